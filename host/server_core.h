// What the watching threads and the page workers of the HTTP server share:
// the server's state (its options, slots, counts of bytes held, the
// handler), and the exchange between them. A watching thread hands a whole
// request to the workers as a Job; a worker runs the page and posts the
// answer, a Finished, back to the watching thread of its connection, which
// writes it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/connection_slots.h"
#include "host/file_body.h"
#include "host/hand_off_queue.h"
#include "host/http_request_parser.h"
#include "host/http_server.h"
#include "host/spent_answers.h"

namespace Korvane {
namespace serving {

// ms on the steady clock.
int64_t NowMs();

// Every answer begins so: a client whose end is closed is sent these bytes
// early (see Connection::probed).
constexpr char kAnswerStart[] = "HTTP/1.1 ";
constexpr size_t kAnswerStartSize = sizeof kAnswerStart - 1;

struct Watcher;

// An answer of a page worker, on its way back to the watching thread of its
// connection.
struct Finished {
    uint64_t connection = 0;
    std::string bytes;
    SpentAnswers* maker = nullptr;  // the worker that made bytes, which frees them once written
    bool close = false;
    std::unique_ptr<FileBody> file;  // sent after bytes, from fileFirst to fileEnd
    uint64_t fileFirst = 0, fileEnd = 0;
    // Or bytes held in memory and shared, sent after bytes from memoryFirst
    // to memoryEnd.
    std::shared_ptr<const std::string> memory;
    size_t memoryFirst = 0, memoryEnd = 0;
};

// Where the answers of a watching thread's connections are posted (from
// any thread).
class AnswerInbox {
public:
    virtual ~AnswerInbox() = default;
    virtual void Post(Finished done) = 0;
};

// A whole request on its way to a worker, and its answer on the way back.
struct Job {
    AnswerInbox* watcher = nullptr;  // the watching thread of its connection
    uint64_t connection = 0;
    int fd = -1;  // the connection's socket, open while its request is with the workers
    ParsedHttpRequest request;
    std::string localAddress, remoteAddress;
    int localPort = 0, remotePort = 0;
    // The request as the handler sees it, once the quick stage has made it.
    std::unique_ptr<ServerExchange> exchange;
};

// What the watching threads and the page workers share.
struct ServerCore {
    explicit ServerCore(const HttpServerOptions& options)
        : options(options), slots(options.maxConnections, options.maxConnectionsPerAddress)
    {
        limits.maxBodyBytes = options.maxBodyBytes;
        limits.maxHeadBytes = options.maxHeadBytes;
        rate.bytesPerSecond = options.minRate;
        rate.windowMs = std::max(1, options.rateWindowMs);
    }

    // Past the bound of answers no new page is run.
    bool AnswersFull() const { return answered.load(std::memory_order_relaxed) >= options.maxAnswerBytes; }
    // What the server has to tell, at most once a minute for each kind
    // whichever watching thread finds it.
    enum Notice { kNoDescriptor, kShareTaken, kNotices };
    void Tell(Notice kind, const std::string& text, int64_t now);

    // A shutdown: the grace has begun (see HttpServer::Shutdown).
    bool Draining() const { return draining.load(std::memory_order_relaxed); }
    // A watching thread lets go of the listener; the last one closes it.
    void LeaveListener();
    // Tells the end of a shutdown's grace, once.
    void EndGrace();

    // A page worker, which frees its answers given back in spent.
    void Work(SpentAnswers& spent);
    void QueuePage(Job job);
    // The answer to any request, into done: refusals (method, request,
    // form), the handler's answer to a page, a static file or a stored movie,
    // and the file plans; *deferred when the quick stage left it to a page
    // worker (nothing to send yet).
    void AnswerRequest(Job& job, bool quickStage, Finished* done, bool* deferred);

    HttpServerOptions options;
    HttpRequestLimits limits;
    TransferRule rate;      // the least a body or a file must move
    ConnectionSlots slots;  // the connections open, or being taken
    HttpServer::Handler handler;
    std::function<void(const std::string&)> notice;
    int listenFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> draining{false};
    std::atomic<int64_t> drainEnds{0};  // when a shutdown's grace ends
    std::atomic<bool> graceEnded{false};
    std::function<void()> shutdownEnd;
    int watchers = 1;                  // the watching threads, which poll the listener
    std::atomic<int> listenerLeft{0};  // those that no longer do
    // While there is room for a new connection the first watching thread
    // alone takes new connections and hands them to all in turn, so that a
    // new connection wakes two threads and not every one. When the server
    // is full (a connection of a thread may give way to a new one) or
    // accept() is stalled for want of descriptors (acceptStalls: the
    // threads it stalls), each thread that may take one polls the listener
    // and keeps what it takes.
    std::vector<Watcher*> watching;
    std::atomic<int> acceptStalls{0};
    std::atomic<uint64_t> nextId{1};
    std::atomic<size_t> buffered{0};  // the request bytes all connections hold
    std::atomic<size_t> answered{0};  // the answer bytes all connections hold
    std::mutex noticeLock;
    int64_t lastNotice[kNotices] = {};  // when each kind was last told

    // The requests waiting for a page worker, each handed to a worker
    // parked for one when there is one; closed when the server ends.
    HandOffQueue<Job> pages;
};

}  // namespace serving
}  // namespace Korvane
