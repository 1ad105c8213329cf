/*
 * Implements the server's response bodies and its lifecycle over one ServerCore shared by every
 * watching and worker thread. A response holds at most one body source at a time: its text, an
 * open file or a held file, each Transmit call dropping the others. Bind resolves the address and
 * opens the listening descriptor; Run binds first if needed, starts the page workers and watching
 * threads, and blocks until they end, then joins and closes everything. Shutdown and Stop only set
 * flags in the core and wake each watcher, so they may be called from any thread while Run blocks.
 */
#include "host/http_server.h"

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/connection_watcher.h"
#include "host/server_core.h"

namespace Korvane {

// ---------------------------------------------------------- the response

void ServerResponse::BinaryWrite(const uint8_t* bytes, size_t size)
{
    // A zero size appends nothing, so a null bytes pointer with size zero never reaches append.
    if (size) body.append(reinterpret_cast<const char*>(bytes), size);
}

// Every field returns to its declared default except buffer, which keeps what the handler set.
void ServerResponse::Clear()
{
    status = 200;
    contentType = "text/html";
    headers.clear();
    body.clear();
    file.reset();
    filePath.clear();
    fileMaxAge = -1;
    held.reset();
    ended = false;
}

bool ServerResponse::TransmitFile(const std::string& path, long long maxAgeSeconds)
{
    std::unique_ptr<FileBody> opened = FileBody::Open(path);
    // When the file cannot be opened the response is left as it was, and the handler decides what
    // to answer.
    if (!opened) return false;
    TransmitOpenFile(std::move(opened), path, maxAgeSeconds);
    return true;
}

void ServerResponse::TransmitOpenFile(std::unique_ptr<FileBody> opened, const std::string& path,
                                      long long maxAgeSeconds)
{
    // Swapping with an empty string releases the text body's storage, which clear alone may keep,
    // since the file now stands in for it.
    std::string().swap(body);
    held.reset();
    file = std::move(opened);
    filePath = path;
    fileMaxAge = maxAgeSeconds;
}

void ServerResponse::TransmitHeldFile(std::shared_ptr<const HeldFile> heldFile)
{
    // The open file and its name are dropped too, so the held file is the only body source.
    std::string().swap(body);
    file.reset();
    filePath.clear();
    held = std::move(heldFile);
}

void ServerResponse::SetText(int statusCode, const std::string& type, const std::string& text)
{
    // Clear comes first, so headers, a file or a held file from earlier writes never leak into
    // this answer, and ended is false again.
    Clear();
    status = statusCode;
    contentType = type;
    body = text;
}

// ------------------------------------------------------------ the server

using serving::AddressText;
using serving::ServerCore;
using serving::Watcher;

struct HttpServer::Impl {
    explicit Impl(const HttpServerOptions& options) : core(options)
    {
        // The watcher count is clamped to at least one and to no more than the connection cap:
        // watchers 4 with maxConnections 2 gives 2; watchers 0 gives 1; a maxConnections of 0 or
        // less counts as 1.
        const int count = std::max(1, std::min(options.watchers, std::max(1, options.maxConnections)));
        for (int i = 0; i < count; i++) {
            // The unique_ptrs in watchers own each Watcher; core.watching holds raw pointers to
            // the same objects, valid as long as Impl lives.
            watchers.emplace_back(new Watcher(core));
            watchers.back()->index = i;
            core.watching.push_back(watchers.back().get());
        }
        core.watchers = count;
    }

    ServerCore core;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::vector<std::thread> workers;
};

// impl is declared before options, so Impl is built from the parameter before the parameter is
// moved into the member.
HttpServer::HttpServer(HttpServerOptions options) : impl(new Impl(options)), options(std::move(options)) {}

HttpServer::~HttpServer()
{
    // Stop only sets the flag and wakes the watchers; the listening descriptor is closed here
    // whether or not Run ever ran.
    Stop();
    if (impl->core.listenFd >= 0) close(impl->core.listenFd);
}

void HttpServer::SetHandler(Handler handler) { impl->core.handler = std::move(handler); }

void HttpServer::SetShutdownEnd(std::function<void()> end) { impl->core.shutdownEnd = std::move(end); }

void HttpServer::SetNotice(std::function<void(const std::string&)> notice) { impl->core.notice = std::move(notice); }

size_t HttpServer::BufferedBytes() const { return impl->core.buffered.load(); }

size_t HttpServer::AnswerBytes() const { return impl->core.answered.load(); }

bool HttpServer::Bind()
{
    // After a successful Bind a second call binds nothing and returns true.
    if (impl->core.listenFd >= 0) return boundPort > 0;
    bindProblem.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With an empty host the null node and AI_PASSIVE give the wildcard address; AI_NUMERICSERV is
    // set because the service is the port number as text.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(options.port);
    const int looked = getaddrinfo(options.host.empty() ? nullptr : options.host.c_str(), port.c_str(), &hints, &found);
    if (looked != 0) {
        // EAI_SYSTEM means the reason is in errno rather than in the resolver's own code.
        bindProblem = looked == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(looked);
        return false;
    }
    int fd = -1;
    // Each resolved address is tried until one socket both binds and listens; bindProblem keeps
    // the reason of the last failure.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            bindProblem = std::strerror(errno);
            continue;
        }
        int on = 1;
        // SO_REUSEADDR lets the port be bound again while connections of an earlier run linger in
        // TIME_WAIT; a failure here is ignored.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 511) != 0) {
            bindProblem = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        // An empty address list leaves no system reason, so a text of its own is given.
        if (bindProblem.empty()) bindProblem = "no address found";
        return false;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    std::string text;
    int number = -1;
    // A requested port of 0 is resolved only here: getsockname reads the port the system chose,
    // and number stays -1 when it cannot be read.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) AddressText(bound, &text, &number);
    if (number <= 0) {
        bindProblem = "the bound address cannot be read";
        close(fd);
        return false;
    }
    // The listening descriptor and port are stored only once every step has succeeded.
    impl->core.listenFd = fd;
    boundPort = number;
    return true;
}

bool HttpServer::Run()
{
    if (boundPort <= 0 && !Bind()) return false;
    ServerCore& core = impl->core;
    // A watcher without a wake descriptor could never be woken to see a stop, so Run refuses
    // before starting any thread.
    for (auto& watcher : impl->watchers)
        if (watcher->wakeFd < 0) return false;
    // A threads option of zero or less still runs one page worker.
    int threads = options.threads > 0 ? options.threads : 1;
    core.pages.Open();
    // Each worker's answers given back to it; they outlive every connection
    // and answer of this run.
    std::vector<std::unique_ptr<serving::SpentAnswers>> spent;
    // All SpentAnswers are created before any worker starts and the vector outlives every thread,
    // so each worker's raw pointer stays valid.
    for (int i = 0; i < threads; i++) spent.emplace_back(new serving::SpentAnswers);
    for (int i = 0; i < threads; i++) {
        serving::SpentAnswers* mine = spent[size_t(i)].get();
        impl->workers.emplace_back([&core, mine] {
            pthread_setname_np(pthread_self(), "page worker");
            core.Work(*mine);
        });
    }
    // The first watching thread is this one.
    std::vector<std::thread> watching;
    // Runs one watcher's loop on whichever thread calls it, the first watcher on the caller's own.
    auto watch = [&core](Watcher* watcher) {
        watcher->Loop();
        // One that ends (stopped, or its poll failed) ends them all; in a
        // shutdown each ends when its own connections are done.
        if (!core.Draining()) core.stopping.store(true);
    };
    for (size_t i = 1; i < impl->watchers.size(); i++) {
        watching.emplace_back(
            [watch](Watcher* watcher) {
                pthread_setname_np(pthread_self(), "watcher");
                watch(watcher);
            },
            impl->watchers[i].get());
    }
    // Blocks until the first watcher's loop ends; the wakes that follow make every other watcher
    // see the stopping flag so the joins can finish.
    watch(impl->watchers[0].get());
    for (auto& watcher : impl->watchers) watcher->Wake();
    for (std::thread& thread : watching) thread.join();
    // Pages still running after a shutdown's grace are told to stop.
    if (core.Draining()) core.EndGrace();
    core.pages.Close();
    for (std::thread& worker : impl->workers) worker.join();
    // Joined threads are dropped so the vector is empty should Run be called again.
    impl->workers.clear();
    for (auto& watcher : impl->watchers) {
        {
            // The finished list is emptied under the watcher's lock before CloseAll closes its
            // connections.
            std::lock_guard<std::mutex> hold(watcher->lock);
            watcher->finished.clear();
        }
        watcher->CloseAll();
    }
    return true;
}

void HttpServer::Shutdown()
{
    if (!impl) return;
    ServerCore& core = impl->core;
    // A second Shutdown during the grace ends it at once, as Stop does.
    if (core.Draining()) {
        Stop();
        return;
    }
    // The grace's end is known before any watching thread sees the shutdown.
    core.drainEnds.store(serving::NowMs() + int64_t(std::max(0, options.shutdownTimeoutSeconds)) * 1000);
    core.draining.store(true);
    for (auto& watcher : impl->watchers) watcher->Wake();
}

void HttpServer::Stop()
{
    if (!impl) return;
    // Stop sets the flag in the core and does not wait for Run to return.
    impl->core.stopping.store(true);
    // Each watching thread sees the flag at its next wake.
    for (auto& watcher : impl->watchers) watcher->Wake();
}

}  // namespace Korvane
