/*
 * Helpers shared by the watching threads and the page workers: a steady-clock time, closing the
 * listener once every watcher has left it, ending a shutdown's grace once, rate-limited notices,
 * and queueing jobs for the workers.
 */
#include "host/server_core.h"

#include <unistd.h>

#include <chrono>

namespace Korvane {
namespace serving {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ServerCore::LeaveListener()
{
    // Only the thread whose leave brings the count up to watchers closes the listener. With three
    // watchers, the third call closes it.
    if (listenerLeft.fetch_add(1) + 1 != watchers || listenFd < 0) return;
    close(listenFd);
    listenFd = -1;
}

void ServerCore::EndGrace()
{
    // The exchange lets only the first caller run shutdownEnd.
    if (graceEnded.exchange(true)) return;
    if (shutdownEnd) shutdownEnd();
}

void ServerCore::Tell(Notice kind, const std::string& text, int64_t now)
{
    std::lock_guard<std::mutex> hold(noticeLock);
    // A kind whose last time is still 0 is told at once. Otherwise it stays silent for 60000 ms
    // after it was last told.
    if (!notice || (lastNotice[kind] && now - lastNotice[kind] < 60000)) return;
    lastNotice[kind] = now;
    notice(text);
}

void ServerCore::QueuePage(Job job) { pages.Give(std::move(job)); }

}  // namespace serving
}  // namespace Korvane
