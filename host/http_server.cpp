#include "host/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "host/connection_slots.h"
#include "host/file_answer.h"
#include "host/host_text.h"
#include "host/http_answer.h"
#include "host/http_request_parser.h"
#include "host/posted_form.h"
#include "host/url_encoding.h"

namespace Korvane {

// ---------------------------------------------------------- the response

void ServerResponse::BinaryWrite(const uint8_t* bytes, size_t size)
{
    if (size) body.append(reinterpret_cast<const char*>(bytes), size);
}

void ServerResponse::Clear()
{
    status = 200;
    contentType = "text/html";
    headers.clear();
    body.clear();
    file.reset();
    filePath.clear();
    fileMaxAge = -1;
    ended = false;
}

bool ServerResponse::TransmitFile(const std::string& path, long long maxAgeSeconds)
{
    std::unique_ptr<FileBody> opened = FileBody::Open(path);
    if (!opened) return false;
    TransmitOpenFile(std::move(opened), path, maxAgeSeconds);
    return true;
}

void ServerResponse::TransmitOpenFile(std::unique_ptr<FileBody> opened, const std::string& path,
                                      long long maxAgeSeconds)
{
    std::string().swap(body);
    file = std::move(opened);
    filePath = path;
    fileMaxAge = maxAgeSeconds;
}

void ServerResponse::SetText(int statusCode, const std::string& type, const std::string& text)
{
    Clear();
    status = statusCode;
    contentType = type;
    body = text;
}

// ------------------------------------------------------------ the server

namespace {

// A closed connection is read (and what comes is dropped) this long after the
// answer, so that a client still sending gets the answer before a reset.
constexpr int64_t kLingerMs = 2000;
// Bytes taken from a socket at once.
constexpr size_t kReadChunk = 64u << 10;
// What one connection may hold for requests whatever all hold: a head and a
// small request are never kept waiting.
constexpr size_t kFreeBytes = 64u << 10;
// Pipelined requests of one connection answered at once in one turn of its
// watching thread, before its other connections are looked at.
constexpr int kAnswersPerTurn = 64;

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// HTTP_ACCEPT_LANGUAGE for the header Accept-Language.
std::string CgiHeaderName(const std::string& header)
{
    std::string name = "HTTP_";
    for (char c : header) {
        if (c >= 'a' && c <= 'z') {
            name += char(c - 'a' + 'A');
        } else if (c == '-') {
            name += '_';
        } else {
            name += c;
        }
    }
    return name;
}

// "1.2.3.4" or "::1", and the port, of a socket address.
void AddressText(const sockaddr_storage& address, std::string* text, int* port)
{
    char buffer[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer);
        *port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer);
        *port = ntohs(v6->sin6_port);
    } else {
        *port = 0;
    }
    *text = buffer;
}

// Where a connection is: read by the watching thread, its request with a
// worker, its answer being written, or closing (the answer sent, the rest of
// what the client sends dropped).
enum class Phase { kReading, kBusy, kWriting, kClosing };

struct Connection {
    explicit Connection(const HttpRequestLimits& limits) : parser(limits) {}

    int fd = -1;
    uint64_t id = 0;
    Phase phase = Phase::kReading;
    HttpRequestParser parser;
    std::string pending;        // received bytes the parser has not taken (a pipelined request)
    size_t held = 0;            // the bytes counted for it in the server's total
    size_t jobBytes = 0;        // those of its request while a worker has it
    uint64_t bodyOrder = 0;     // when its body began, among all bodies (0: no body coming)
    std::string out;            // the answer being written (a file's head)
    size_t sent = 0;
    size_t answerHeld = 0;      // the bytes of out counted in the server's answer total
    std::unique_ptr<FileBody> file;  // the file sent after out
    uint64_t fileAt = 0, fileEnd = 0;
    uint64_t fileAcked = 0;     // the bytes the client had acknowledged when the file's time began
    bool ackedKnown = false;    // fileAcked taken (once the socket first made the file wait)
    uint64_t bytesIn = 0;       // bytes read from the client
    RateWindow rate;            // the body being received, or the file being sent, judged by its rate
    bool waitsForRoom = false;  // its page waits until answers are within their bound (the deadline its limit)
    bool waitsForTurn = false;  // pipelined requests left for the watching thread's next turn
    bool advancing = false;     // its pipelined requests are being taken (see Advance)
    bool resumed = false;       // answered at once while advancing: the next may be taken
    bool closeAfterWrite = false;
    bool keptAlive = false;     // waiting for a request after an answer
    bool continueSent = false;  // "100 Continue" written for this request
    // While its request is with a page: the client's end was seen closed,
    // so the start of the answer went out to tell a half-close (the client
    // still reads) from a client gone (its system refuses the bytes).
    bool probed = false;
    size_t probeSent = 0;       // the bytes of the answer's start sent so
    bool hungUp = false;        // the connection broke: nothing more to watch until its answer
    int64_t deadline = 0;       // ms on the steady clock
    int64_t headSince = 0;      // when its head began: accepted, or a kept-alive one's first byte
    int64_t idleSince = 0;      // when it was last kept alive after an answer
    HttpRequestParser::State seen = HttpRequestParser::State::kIdle;
    std::string localAddress, remoteAddress;
    int localPort = 0, remotePort = 0;
};

struct Watcher;

// A whole request on its way to a worker, and its answer on the way back.
struct Job {
    Watcher* watcher = nullptr;  // the watching thread of its connection
    uint64_t connection = 0;
    int fd = -1;  // the connection's socket, open while its request is with the workers
    ParsedHttpRequest request;
    std::string localAddress, remoteAddress;
    int localPort = 0, remotePort = 0;
    // The request as the handler sees it, once the quick stage has made it.
    std::unique_ptr<ServerExchange> exchange;
};

// Every answer begins so: a client whose end is closed is sent these bytes
// early (see Connection::probed).
constexpr char kAnswerStart[] = "HTTP/1.1 ";
constexpr size_t kAnswerStartSize = sizeof kAnswerStart - 1;

// True when the connection broke (a reset, also the client's answer to the
// start of an answer sent after it had gone): its request is not worth
// running. A client that only closed its sending end still reads.
bool ClientGone(int fd)
{
    pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

struct Finished {
    uint64_t connection = 0;
    std::string bytes;
    bool close = false;
    std::unique_ptr<FileBody> file;  // sent after bytes, from fileFirst to fileEnd
    uint64_t fileFirst = 0, fileEnd = 0;
};

// The request as a handler sees it: the target split and decoded, the CGI
// server variables (the posted form is split later, for a page only). False
// (with a 400 answer in *problem) when the target is malformed.
bool FillRequest(Job& job, const HttpServerOptions& options, ServerRequest* out, std::string* problem)
{
    ParsedHttpRequest& in = job.request;
    out->method = in.method;
    out->version = in.version;
    std::string target = in.target;
    // An absolute target ("http://host/path") names its path after the authority.
    if (target[0] != '/') {
        size_t scheme = target.find("://");
        size_t slash = scheme == std::string::npos ? std::string::npos : target.find('/', scheme + 3);
        if (scheme == std::string::npos) {
            *problem = "Bad request: malformed request target\n";
            return false;
        }
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    size_t question = target.find('?');
    out->rawPath = target.substr(0, question);
    out->hasQuery = question != std::string::npos;
    out->query = out->hasQuery ? target.substr(question + 1) : std::string();
    size_t fragment = out->query.find('#');
    if (fragment != std::string::npos) out->query.erase(fragment);
    if (!DecodeTargetPath(out->rawPath, &out->path)) {
        *problem = "Bad request: zero byte in the path\n";
        return false;
    }
    out->headers = std::move(in.headers);
    out->body = std::move(in.body);

    std::string contentType;
    out->Header("Content-Type", &contentType);

    auto& v = out->variables;
    v["SERVER_PROTOCOL"] = in.version;
    v["REQUEST_METHOD"] = in.method;
    std::string serverName = options.serverName.empty() ? job.localAddress : options.serverName;
    if (serverName.find(':') != std::string::npos && serverName[0] != '[') serverName = "[" + serverName + "]";
    v["SERVER_NAME"] = serverName;
    v["SERVER_PORT"] = std::to_string(job.localPort);
    v["SCRIPT_NAME"] = out->rawPath;
    v["PATH_INFO"] = out->path;
    v["QUERY_STRING"] = out->query;
    v["REMOTE_ADDR"] = job.remoteAddress;
    v["REMOTE_PORT"] = std::to_string(job.remotePort);
    v["SERVER_SOFTWARE"] = "korvanix";
    if (!contentType.empty()) v["CONTENT_TYPE"] = contentType;
    std::string length;
    if (out->Header("Content-Length", &length)) v["CONTENT_LENGTH"] = length;
    for (const auto& header : out->headers) {
        std::string name = CgiHeaderName(header.first);
        auto it = v.find(name);
        if (it == v.end()) {
            v[name] = header.second;
        } else {
            it->second += ", " + header.second;
        }
    }
    return true;
}

// On a page worker: the posted form's fields into the request, no more than
// it may carry beside its query's. False, with the refusal in done, when
// there are more or the form is malformed.
bool SplitRequestForm(ServerRequest& request, size_t maxFields, Finished* done)
{
    const size_t inQuery = CountUrlEncodedFields(request.query);
    std::string contentType;
    request.Header("Content-Type", &contentType);
    const FormSplit split = inQuery > maxFields ? FormSplit::kTooMany
                                                : SplitPostedForm(request.method, contentType, request.body,
                                                                  maxFields - inQuery, &request.form);
    if (split == FormSplit::kDone) return true;
    std::vector<std::pair<std::string, std::string>>().swap(request.form);
    done->close = true;
    done->bytes = split == FormSplit::kTooMany ? HttpTextAnswerBytes(413, TooManyFieldsText(maxFields))
                                               : HttpTextAnswerBytes(400, "Bad request: malformed multipart form\n");
    return false;
}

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

    // A page worker.
    void Work();
    void QueuePage(Job job);
    // The handler on the job's request, into done; *deferred when the quick
    // stage left it to a page worker (nothing to send yet).
    void RunPage(Job& job, bool quickStage, Finished* done, bool* deferred);

    HttpServerOptions options;
    HttpRequestLimits limits;
    TransferRule rate;                // the least a body or a file must move
    ConnectionSlots slots;            // the connections open, or being taken
    HttpServer::Handler handler;
    std::function<void(const std::string&)> notice;
    int listenFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> nextId{1};
    std::atomic<size_t> buffered{0};  // the request bytes all connections hold
    std::atomic<size_t> answered{0};  // the answer bytes all connections hold
    std::mutex noticeLock;
    int64_t lastNotice[kNotices] = {};  // when each kind was last told

    std::mutex lock;                  // the pages' queue
    std::condition_variable pageWanted;
    std::deque<Job> pages;
    bool quit = false;
};

// One watching thread and the connections it took: only it reads, writes
// and closes them. Every watching thread takes new connections from the one
// listener; the quick stage runs on the thread itself.
struct Watcher {
    explicit Watcher(ServerCore& core) : core(core), options(core.options)
    {
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Watcher()
    {
        CloseAll();
        if (wakeFd >= 0) close(wakeFd);
    }

    void Loop();
    void Accept(int64_t now);
    // The connection of this thread that gives way to a new one now (0:
    // none may; see GiveWayChoice), and when the first head still in its
    // grace may (0: none is).
    uint64_t GiveWay(int64_t now, int64_t* graceEnds = nullptr);
    // accept() found no descriptor: new connections wait a while, or until
    // one of ours is closed (said once while it lasts).
    void AcceptStalled(int error, int64_t now);
    void Read(Connection& c, int64_t now);
    // New bytes of the connection: the parser takes them at once, and only
    // what it cannot take yet (a pipelined request) is kept in pending.
    void Take(Connection& c, const char* data, size_t size, int64_t now);
    // Gives the parser what is pending, and acts on what it found; the
    // requests answered at once are taken one after another here, never by
    // a call within a call.
    void Advance(Connection& c, int64_t now);
    // Acts on the parser's state after it took bytes; false when the
    // connection reads no further now (answered, dispatched, closed, or
    // nothing taken).
    bool Settle(Connection& c, size_t taken, int64_t now);
    // How many bytes the connection may read now (0: it waits).
    size_t Allowance(const Connection& c) const;
    // Brings the connection's count in the total up to date.
    void Recount(Connection& c);
    void Dispatch(Connection& c, int64_t now);
    // The request goes to a page worker, or waits (at most the head time)
    // while answers are past their bound.
    void QueuePage(Connection& c, Job job, int64_t now);
    // Pages that waited go to the workers while answers are within their bound.
    void ResumeWaitingPages();
    // Takes up the pipelined requests left for this turn; true when one
    // is left again.
    bool ResumeTurns(int64_t now);
    // What the socket of a connection whose request is with a page shows:
    // a client that closed its end is sent the start of the answer (see
    // Connection::probed).
    void Watch(Connection& c, short revents);
    void Answer(Connection& c, std::string bytes, bool close, int64_t now);
    void Answer(Connection& c, Finished& done, int64_t now);
    // Counts the connection's answer bytes in memory anew.
    void HoldAnswer(Connection& c, size_t bytes);
    void Write(Connection& c, int64_t now);
    // When a file first waits for the socket: what the client has
    // acknowledged then (a file sent at once never asks), where its rate's
    // first window begins.
    void NoteAcknowledged(Connection& c, int64_t now)
    {
        if (!c.file || c.ackedKnown) return;
        c.fileAcked = SocketAcknowledgedBytes(c.fd);
        c.ackedKnown = true;
        c.rate.Begin(core.rate, now, c.fileAcked);
    }
    void BeginClose(Connection& c, int64_t now);
    void Drain(Connection& c);
    // Closes the connection; keepPlace hands its place to a new one.
    void Close(uint64_t id, bool keepPlace = false);
    void CloseAll();
    void Expire(Connection& c, int64_t now);
    // The end of a window of the connection's rate: false when it ended
    // the connection.
    bool JudgeRate(Connection& c, int64_t now);
    void TakeFinished(int64_t now);
    // An answer of a page worker, for the watching thread (from any thread).
    void Post(Finished done);
    void Wake()
    {
        uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) {
            // the thread is woken by its poll timeout at the latest
        }
    }

    ServerCore& core;
    const HttpServerOptions& options;
    int wakeFd = -1;
    std::map<uint64_t, std::unique_ptr<Connection>> connections;
    std::deque<Job> waitingPages;   // pages waiting for answers to drain, in their order
    uint64_t bodiesBegun = 0;
    uint64_t firstBody = 0;         // the connection whose body being received began first
    int64_t acceptPausedUntil = 0;  // the listener is not polled until then (0: polled)
    bool acceptStalled = false;     // accept() is failing for want of descriptors
    std::mutex lock;                // finished
    std::deque<Finished> finished;
};

void Watcher::Loop()
{
    std::vector<pollfd> polled;
    std::vector<uint64_t> ids;
    while (!core.stopping.load()) {
        int64_t now = NowMs();
        polled.clear();
        ids.clear();
        polled.push_back({wakeFd, POLLIN, 0});
        if (!waitingPages.empty() && !core.AnswersFull()) ResumeWaitingPages();
        // The listener is polled while a new connection can be taken: there
        // is room, or a connection that may give way to it. Otherwise new
        // connections wait in the listen queue; it is looked at again when a
        // head has had its grace (or a connection of this thread is closed).
        if (acceptPausedUntil && now >= acceptPausedUntil) acceptPausedUntil = 0;
        int64_t nearest = acceptPausedUntil ? std::min(now + 1000, acceptPausedUntil) : now + 1000;
        bool listening = false;
        if (!acceptPausedUntil) {
            int64_t graceEnds = 0;
            listening = !core.slots.Full() || GiveWay(now, &graceEnds);
            if (!listening && graceEnds && graceEnds < nearest) nearest = graceEnds;
        }
        polled.push_back({core.listenFd, short(listening ? POLLIN : 0), 0});
        // The body begun first may always be read, so that bodies end one
        // after another however many wait.
        firstBody = 0;
        uint64_t firstOrder = 0;
        for (auto& entry : connections) {
            const Connection& c = *entry.second;
            if (c.phase == Phase::kReading && c.bodyOrder && (!firstOrder || c.bodyOrder < firstOrder)) {
                firstOrder = c.bodyOrder;
                firstBody = entry.first;
            }
        }
        // Pipelined requests left after a turn's share of answers at once.
        if (ResumeTurns(now)) nearest = now;
        for (auto& entry : connections) {
            Connection& c = *entry.second;
            if (c.phase == Phase::kBusy) {
                // With a page: only the client's closing is watched, and the
                // limit of a page's wait for answers to drain.
                if (c.waitsForRoom && c.deadline < nearest) nearest = c.deadline;
                if (c.hungUp) continue;
                polled.push_back({c.fd, short(c.probed ? 0 : POLLRDHUP), 0});
                ids.push_back(entry.first);
                continue;
            }
            // A connection that waits for bytes to be given back is not
            // read (a failure of its socket still shows), and its rate is
            // not judged meanwhile.
            short events = POLLIN;
            if (c.phase == Phase::kWriting) {
                events = POLLOUT;
            } else if (c.phase == Phase::kReading && !Allowance(c)) {
                events = 0;
                c.rate.Excuse();
            }
            polled.push_back({c.fd, events, 0});
            ids.push_back(entry.first);
            if (c.deadline < nearest) nearest = c.deadline;
            if (c.rate.EndsAt() && c.rate.EndsAt() < nearest) nearest = c.rate.EndsAt();
        }
        int timeout = nearest > now ? int(nearest - now) : 0;
        int ready = poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR) break;
        now = NowMs();
        if (polled[0].revents) TakeFinished(now);
        if (polled[1].revents & POLLIN) Accept(now);
        for (size_t i = 0; i < ids.size(); i++) {
            short revents = polled[i + 2].revents;
            if (!revents) continue;
            auto it = connections.find(ids[i]);
            if (it == connections.end()) continue;
            Connection& c = *it->second;
            if (c.phase == Phase::kBusy) {
                Watch(c, revents);
            } else if (c.phase == Phase::kWriting) {
                Write(c, now);
            } else if (c.phase == Phase::kReading) {
                if (polled[i + 2].events) {
                    Read(c, now);
                } else {
                    Close(c.id);  // a waiting client broke off
                }
            } else if (c.phase == Phase::kClosing) {
                Drain(c);
            }
        }
        // Deadlines and the ends of rate windows.
        now = NowMs();
        std::vector<uint64_t> late;
        for (auto& entry : connections) {
            Connection& c = *entry.second;
            const bool timed = c.phase != Phase::kBusy || c.waitsForRoom;
            if ((timed && c.deadline <= now) || (c.rate.EndsAt() && c.rate.EndsAt() <= now)) late.push_back(entry.first);
        }
        for (uint64_t id : late) {
            auto it = connections.find(id);
            if (it != connections.end()) Expire(*it->second, now);
        }
    }
}

void Watcher::Accept(int64_t now)
{
    // At most so many at once, so that clients reconnecting as fast as they
    // are made to give way never hold the watching thread here.
    for (int taken = 0; taken < 64; taken++) {
        // When full, a connection gives way only to one that is there.
        const bool placed = core.slots.TakePlace();
        const uint64_t givesWay = placed ? 0 : GiveWay(now);
        if (!placed && !givesWay) return;
        sockaddr_storage remote{};
        socklen_t size = sizeof remote;
        int fd = accept4(core.listenFd, reinterpret_cast<sockaddr*>(&remote), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (placed) core.slots.GivePlace();
            // Another watching thread took it, or none is waiting.
            if (errno != EAGAIN && errno != EWOULDBLOCK) AcceptStalled(errno, now);
            return;
        }
        acceptStalled = false;
        std::string address;
        int port = 0;
        AddressText(remote, &address, &port);
        // Past its address's share it is closed at once, and nothing gives
        // way to it.
        if (!core.slots.TakeShare(address)) {
            if (placed) core.slots.GivePlace();
            close(fd);
            core.Tell(ServerCore::kShareTaken,
                      "connections from " + address + " past the " + std::to_string(options.maxConnectionsPerAddress) +
                          " one address may hold are closed",
                      now);
            continue;
        }
        // It takes the place of the one that gives way.
        if (givesWay) Close(givesWay, true);
        // An answer goes out as one write; without this, a kept-alive
        // connection's answers wait for the client's delayed acknowledgement.
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Connection>(core.limits);
        c->fd = fd;
        c->id = core.nextId.fetch_add(1, std::memory_order_relaxed);
        c->deadline = now + int64_t(options.headerTimeoutSeconds) * 1000;
        c->headSince = now;
        c->remoteAddress = std::move(address);
        c->remotePort = port;
        sockaddr_storage local{};
        size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            AddressText(local, &c->localAddress, &c->localPort);
        connections[c->id] = std::move(c);
    }
}

uint64_t Watcher::GiveWay(int64_t now, int64_t* graceEnds)
{
    using State = HttpRequestParser::State;
    GiveWayChoice choice(now);
    for (auto& entry : connections) {
        const Connection& c = *entry.second;
        if (c.phase != Phase::kReading) continue;
        const State state = c.parser.GetState();
        SlotHolder holder;
        if (c.keptAlive && state == State::kIdle && c.pending.empty()) {
            holder.stage = SlotHolder::Stage::kIdle;
            holder.since = c.idleSince;
        } else if (state == State::kIdle || state == State::kHead) {
            holder.stage = SlotHolder::Stage::kHead;
            holder.since = c.headSince;
            holder.headBytes = c.parser.HeldBytes();
        }
        choice.Consider(entry.first, holder);
    }
    if (graceEnds) *graceEnds = choice.GraceEnds();
    return choice.Chosen();
}

void ServerCore::Tell(Notice kind, const std::string& text, int64_t now)
{
    std::lock_guard<std::mutex> hold(noticeLock);
    if (!notice || (lastNotice[kind] && now - lastNotice[kind] < 60000)) return;
    lastNotice[kind] = now;
    notice(text);
}

void Watcher::AcceptStalled(int error, int64_t now)
{
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return;
    // The pending connection stays in the listener's queue, which stays
    // readable: it is not polled again until a second has passed or a
    // connection of ours is closed.
    acceptPausedUntil = now + 1000;
    if (acceptStalled) return;
    acceptStalled = true;
    core.Tell(ServerCore::kNoDescriptor,
              std::string("no descriptor for a new connection (") + std::strerror(error) +
                  "): new connections wait until one is freed",
              now);
}

size_t Watcher::Allowance(const Connection& c) const
{
    const size_t total = core.buffered.load(std::memory_order_relaxed);
    size_t own = c.held < kFreeBytes ? kFreeBytes - c.held : 0;
    size_t shared = total < options.maxBufferedBytes ? options.maxBufferedBytes - total : 0;
    size_t first = c.id == firstBody ? kReadChunk : 0;
    return std::min(kReadChunk, std::max({own, shared, first}));
}

void Watcher::Recount(Connection& c)
{
    size_t holds = c.parser.HeldBytes() + (c.pending.empty() ? 0 : c.pending.capacity()) + c.jobBytes;
    if (holds == c.held) return;
    // Unsigned arithmetic: a smaller count wraps to a subtraction.
    core.buffered.fetch_add(holds - c.held, std::memory_order_relaxed);
    c.held = holds;
}

void Watcher::HoldAnswer(Connection& c, size_t bytes)
{
    if (bytes == c.answerHeld) return;
    core.answered.fetch_add(bytes - c.answerHeld, std::memory_order_relaxed);
    c.answerHeld = bytes;
}

void Watcher::Read(Connection& c, int64_t now)
{
    size_t allowed = Allowance(c);
    if (!allowed) return;
    char buffer[kReadChunk];
    ssize_t n = recv(c.fd, buffer, allowed, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Close(c.id);
        return;
    }
    if (n < 0) return;
    c.bytesIn += uint64_t(n);
    Take(c, buffer, size_t(n), now);
}

void Watcher::Take(Connection& c, const char* data, size_t size, int64_t now)
{
    if (!c.pending.empty()) {
        c.pending.append(data, size);
        Advance(c, now);
        return;
    }
    size_t taken = c.parser.Feed(data, size);
    if (taken < size) c.pending.assign(data + taken, size - taken);
    if (Settle(c, taken, now)) Advance(c, now);
}

void Watcher::Advance(Connection& c, int64_t now)
{
    if (c.advancing) return;
    const uint64_t id = c.id;
    c.advancing = true;
    int answered = 0;
    while (c.phase == Phase::kReading && !c.pending.empty()) {
        size_t taken = c.parser.Feed(c.pending.data(), c.pending.size());
        c.pending.erase(0, taken);
        if (Settle(c, taken, now)) continue;
        // The connection may be gone; one answered at once goes on.
        if (connections.find(id) == connections.end()) return;
        if (!c.resumed) break;
        c.resumed = false;
        // So many in a turn: the thread's other connections go first.
        if (++answered >= kAnswersPerTurn && c.phase == Phase::kReading && !c.pending.empty()) {
            c.waitsForTurn = true;
            break;
        }
    }
    c.advancing = false;
}

bool Watcher::Settle(Connection& c, size_t taken, int64_t now)
{
    using State = HttpRequestParser::State;
    if (c.pending.empty()) std::string().swap(c.pending);
    State state = c.parser.GetState();
    // A request's head and body each have their own time.
    if (c.seen == State::kIdle && state != State::kIdle) {
        if (c.keptAlive) c.headSince = now;
        c.keptAlive = false;
        c.deadline = now + int64_t(options.headerTimeoutSeconds) * 1000;
    }
    if (c.seen != State::kBody && state == State::kBody) {
        c.deadline = now + int64_t(options.bodyTimeoutSeconds) * 1000;
        c.bodyOrder = ++bodiesBegun;
        c.rate.Begin(core.rate, now, c.bytesIn);
    }
    if (state != State::kBody) {
        c.bodyOrder = 0;
        c.rate.Stop();
    }
    c.seen = state;
    Recount(c);
    if (state == State::kFailed) {
        Answer(c, HttpTextAnswerBytes(c.parser.ErrorStatus(), c.parser.ErrorText()), true, now);
        return false;
    }
    if (state == State::kBody && c.parser.Request().expectsContinue && !c.continueSent) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        c.continueSent = true;
        if (send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) != ssize_t(sizeof kContinue - 1)) {
            Close(c.id);
            return false;
        }
    }
    if (state == State::kComplete) {
        Dispatch(c, now);
        return false;
    }
    return taken != 0;
}

bool Watcher::ResumeTurns(int64_t now)
{
    std::vector<uint64_t> waiting;
    for (auto& entry : connections)
        if (entry.second->waitsForTurn) waiting.push_back(entry.first);
    bool again = false;
    for (uint64_t id : waiting) {
        auto it = connections.find(id);
        if (it == connections.end()) continue;
        Connection& c = *it->second;
        c.waitsForTurn = false;
        Advance(c, now);
        if (connections.count(id) && c.waitsForTurn) again = true;
    }
    return again;
}

void Watcher::Dispatch(Connection& c, int64_t now)
{
    Job job;
    job.watcher = this;
    job.connection = c.id;
    job.fd = c.fd;
    // The request's bytes stay counted until its answer comes back.
    c.jobBytes = c.parser.HeldBytes();
    job.request = std::move(c.parser.Request());
    c.parser.Reset();
    job.localAddress = c.localAddress;
    job.remoteAddress = c.remoteAddress;
    job.localPort = c.localPort;
    job.remotePort = c.remotePort;
    c.phase = Phase::kBusy;
    Recount(c);
    if (!options.quickStage) {
        QueuePage(c, std::move(job), now);
        return;
    }
    // The quick stage: answered here, unless the handler wants a page.
    Finished done;
    done.connection = c.id;
    bool deferred = false;
    core.RunPage(job, true, &done, &deferred);
    if (deferred) {
        QueuePage(c, std::move(job), now);
        return;
    }
    Answer(c, done, now);
}

void Watcher::QueuePage(Connection& c, Job job, int64_t now)
{
    // Past the bound of answers a page waits, its head read: it is answered
    // 503 if answers have not drained within the time a head may take. It
    // never goes before pages waiting already, which the answers may have
    // made room for since this thread last looked.
    if (core.AnswersFull() || !waitingPages.empty()) {
        c.waitsForRoom = true;
        c.deadline = now + int64_t(options.headerTimeoutSeconds) * 1000;
        waitingPages.push_back(std::move(job));
        ResumeWaitingPages();
        return;
    }
    core.QueuePage(std::move(job));
}

void Watcher::ResumeWaitingPages()
{
    while (!waitingPages.empty() && !core.AnswersFull()) {
        Job job = std::move(waitingPages.front());
        waitingPages.pop_front();
        auto it = connections.find(job.connection);
        if (it == connections.end()) continue;
        it->second->waitsForRoom = false;
        core.QueuePage(std::move(job));
    }
}

void Watcher::Watch(Connection& c, short revents)
{
    if (revents & (POLLHUP | POLLERR)) {
        c.hungUp = true;
        return;
    }
    if (!(revents & POLLRDHUP) || c.probed) return;
    // The client closed its end: the start of the answer, which every
    // answer has, goes out now. A client gone refuses it (its system
    // resets the connection, which the page worker sees); one that only
    // half-closed takes it and gets the rest with its answer.
    c.probed = true;
    ssize_t n = send(c.fd, kAnswerStart, kAnswerStartSize, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        c.probeSent = size_t(n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        c.hungUp = true;
    }
}

void Watcher::Answer(Connection& c, std::string bytes, bool close, int64_t now)
{
    Finished done;
    done.bytes = std::move(bytes);
    done.close = close;
    Answer(c, done, now);
}

void Watcher::Answer(Connection& c, Finished& done, int64_t now)
{
    c.out = std::move(done.bytes);
    c.sent = 0;
    c.waitsForRoom = false;
    c.probed = c.hungUp = false;
    c.rate.Stop();
    if (c.probeSent) {
        // The answer's start went out already; an answer without it (a
        // request dropped) only closes.
        const size_t sent = c.probeSent;
        c.probeSent = 0;
        if (c.out.compare(0, sent, kAnswerStart, sent) != 0) {
            Close(c.id);
            return;
        }
        c.sent = sent;
    }
    c.file = std::move(done.file);
    c.fileAt = done.fileFirst;
    c.fileEnd = c.file ? done.fileEnd : 0;
    c.ackedKnown = false;
    HoldAnswer(c, c.out.capacity());
    c.closeAfterWrite = done.close;
    c.phase = Phase::kWriting;
    c.jobBytes = 0;
    c.bodyOrder = 0;
    Recount(c);
    c.deadline = now + int64_t(options.writeTimeoutSeconds) * 1000;
    Write(c, now);
}

void Watcher::Write(Connection& c, int64_t now)
{
    // A file's head goes out with its first bytes.
    const int more = c.file && c.fileAt < c.fileEnd ? MSG_MORE : 0;
    while (c.sent < c.out.size()) {
        ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | more);
        if (n > 0) {
            c.sent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            NoteAcknowledged(c, now);
            return;
        }
        Close(c.id);
        return;
    }
    if (c.answerHeld) {
        std::string().swap(c.out);
        c.sent = 0;
        HoldAnswer(c, 0);
    }
    while (c.file && c.fileAt < c.fileEnd) {
        long long n = c.file->SendTo(c.fd, &c.fileAt, c.fileEnd);
        if (n < 0) {
            Close(c.id);
            return;
        }
        if (n == 0) {
            NoteAcknowledged(c, now);
            return;
        }
        // A client taking a file has its time anew.
        c.deadline = now + int64_t(options.writeTimeoutSeconds) * 1000;
    }
    c.file.reset();
    c.rate.Stop();
    std::string().swap(c.out);
    c.sent = 0;
    if (c.closeAfterWrite || core.stopping.load()) {
        BeginClose(c, now);
        return;
    }
    // The next request: perhaps already here (pipelined).
    c.parser.Reset();
    c.seen = HttpRequestParser::State::kIdle;
    c.continueSent = false;
    c.keptAlive = true;
    c.idleSince = now;
    c.phase = Phase::kReading;
    c.deadline = now + int64_t(options.idleTimeoutSeconds) * 1000;
    Recount(c);
    // Answered at once while its pipelined requests are being taken: the
    // taking goes on there.
    if (c.advancing) {
        c.resumed = true;
        return;
    }
    Advance(c, now);
}

void Watcher::BeginClose(Connection& c, int64_t now)
{
    shutdown(c.fd, SHUT_WR);
    c.phase = Phase::kClosing;
    std::string().swap(c.pending);
    c.parser.Reset();
    Recount(c);
    c.deadline = now + kLingerMs;
}

void Watcher::Drain(Connection& c)
{
    char buffer[kReadChunk];
    ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close(c.id);
}

void Watcher::Close(uint64_t id, bool keepPlace)
{
    auto it = connections.find(id);
    if (it == connections.end()) return;
    Connection& c = *it->second;
    close(c.fd);
    acceptPausedUntil = 0;  // a descriptor is free for a waiting connection
    if (c.held) core.buffered.fetch_sub(c.held, std::memory_order_relaxed);
    if (c.answerHeld) core.answered.fetch_sub(c.answerHeld, std::memory_order_relaxed);
    core.slots.GiveShare(c.remoteAddress);
    if (!keepPlace) core.slots.GivePlace();
    connections.erase(it);
}

void Watcher::CloseAll()
{
    std::vector<uint64_t> ids;
    for (auto& entry : connections) ids.push_back(entry.first);
    for (uint64_t id : ids) Close(id);
}

void Watcher::Expire(Connection& c, int64_t now)
{
    // A page that waited for answers to drain goes to a worker if they
    // have by now, else it is told to come back later.
    if (c.waitsForRoom) {
        if (!core.AnswersFull()) {
            ResumeWaitingPages();
            return;
        }
        for (auto it = waitingPages.begin(); it != waitingPages.end(); ++it) {
            if (it->connection != c.id) continue;
            waitingPages.erase(it);
            break;
        }
        // Every answer held now has ended within the write time.
        Answer(c,
               HttpTextAnswerBytes(503, "Busy: too many answers wait for their clients; try again later\n",
                                   {{"Retry-After", std::to_string(options.writeTimeoutSeconds)}}),
               true, now);
        return;
    }
    if (c.rate.EndsAt() && c.rate.EndsAt() <= now && !JudgeRate(c, now)) return;
    if (c.deadline > now) return;
    // A file's time runs anew while the client takes bytes of it: what
    // was sent waits in the socket's buffer, so the client's acknowledgements
    // tell, not the server's sends.
    if (c.phase == Phase::kWriting && c.file) {
        uint64_t acked = SocketAcknowledgedBytes(c.fd);
        if (acked > c.fileAcked) {
            c.fileAcked = acked;
            c.deadline = now + int64_t(options.writeTimeoutSeconds) * 1000;
            return;
        }
    }
    // A request begun and not finished in its time is told so; a connection
    // idle, closing or not taking its answer is just closed.
    if (c.phase == Phase::kReading && c.parser.GetState() != HttpRequestParser::State::kIdle) {
        Answer(c, HttpTextAnswerBytes(408, "Request timeout\n"), true, now);
        return;
    }
    Close(c.id);
}

bool Watcher::JudgeRate(Connection& c, int64_t now)
{
    // A body counts the bytes read from the client; a file the bytes the
    // client has acknowledged (what was sent may still wait in the socket).
    const bool body = c.phase == Phase::kReading;
    const uint64_t moved = body ? c.bytesIn : SocketAcknowledgedBytes(c.fd);
    if (!c.rate.TooSlow(core.rate, now, moved)) return true;
    if (body) {
        Answer(c, HttpTextAnswerBytes(408, "Request timeout: the body came too slowly\n"), true, now);
    } else {
        Close(c.id);
    }
    return false;
}

void Watcher::TakeFinished(int64_t now)
{
    uint64_t count = 0;
    if (read(wakeFd, &count, sizeof count) < 0) count = 0;
    std::deque<Finished> done;
    {
        std::lock_guard<std::mutex> hold(lock);
        done.swap(finished);
    }
    for (Finished& f : done) {
        auto it = connections.find(f.connection);
        if (it == connections.end()) continue;
        Answer(*it->second, f, now);
    }
}

void Watcher::Post(Finished done)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        finished.push_back(std::move(done));
    }
    Wake();
}

void ServerCore::QueuePage(Job job)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        pages.push_back(std::move(job));
    }
    pageWanted.notify_one();
}

void ServerCore::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock);
            pageWanted.wait(hold, [this] { return quit || !pages.empty(); });
            if (quit) return;
            job = std::move(pages.front());
            pages.pop_front();
        }
        Finished done;
        done.connection = job.connection;
        // A client that has gone gets nothing run for it: the connection
        // is closed.
        if (ClientGone(job.fd)) {
            done.close = true;
        } else {
            bool deferred = false;
            RunPage(job, false, &done, &deferred);
        }
        job.watcher->Post(std::move(done));
    }
}

void ServerCore::RunPage(Job& job, bool quickStage, Finished* done, bool* deferred)
{
    const bool keepAlive = job.request.keepAlive;
    const bool http10 = job.request.version == "HTTP/1.0";
    const std::string method = job.request.method;
    bool* close = &done->close;
    *close = !keepAlive;
    if (method != "GET" && method != "HEAD" && method != "POST") {
        *close = true;
        done->bytes = HttpTextAnswerBytes(405, "Method not allowed\n", {{"Allow", "GET, HEAD, POST"}});
        return;
    }
    if (!job.exchange) {
        job.exchange.reset(new ServerExchange);
        std::string problem;
        if (!FillRequest(job, options, &job.exchange->request, &problem)) {
            *close = true;
            done->bytes = HttpTextAnswerBytes(400, problem);
            return;
        }
    }
    ServerExchange& exchange = *job.exchange;
    exchange.quickStage = quickStage;
    // A page worker splits the posted form, never a watching thread; a
    // request whose handler answers on the quick stage never has it split.
    if (!quickStage && !SplitRequestForm(exchange.request, options.maxFields, done)) return;
    ServerResponse& response = exchange.response;
    try {
        if (handler) {
            try {
                handler(exchange);
            } catch (const ResponseEnd&) {
                // the page ended its response; what it wrote is sent
            }
        } else {
            response.SetText(404, "text/plain", "Not found\n");
        }
    } catch (...) {
        response.SetText(500, "text/plain", "Internal server error\n");
    }
    if (exchange.pageWanted && quickStage) {
        exchange.pageWanted = false;
        response.Clear();
        *deferred = true;
        return;
    }
    HttpAnswer answer;
    answer.status = response.status;
    answer.contentType = response.contentType;
    answer.headers = std::move(response.headers);
    answer.body = &response.body;
    if (response.file && response.status == 200) {
        FileFacts facts;
        facts.size = response.file->Size();
        facts.modifiedSeconds = response.file->ModifiedSeconds();
        facts.modifiedNanoseconds = response.file->ModifiedNanoseconds();
        facts.maxAgeSeconds = response.fileMaxAge;
        FileAnswerPlan plan =
            PlanFileAnswer(method, exchange.request.headers, answer.headers, facts, int64_t(std::time(nullptr)));
        answer.status = plan.status;
        if (plan.status == 304 || plan.status == 416) answer.contentType.clear();
        answer.headers.insert(answer.headers.end(), plan.headers.begin(), plan.headers.end());
        answer.fileLength = (long long)(plan.end - plan.first);
        if (plan.body) {
            done->file = std::move(response.file);
            done->fileFirst = plan.first;
            done->fileEnd = plan.end;
        }
    }
    done->bytes = HttpAnswerBytes(answer, method != "HEAD", *close, http10 && keepAlive);
}


}  // namespace

struct HttpServer::Impl {
    explicit Impl(const HttpServerOptions& options) : core(options)
    {
        const int count = std::max(1, std::min(options.watchers, std::max(1, options.maxConnections)));
        for (int i = 0; i < count; i++) watchers.emplace_back(new Watcher(core));
    }

    ServerCore core;
    std::vector<std::unique_ptr<Watcher>> watchers;
    std::vector<std::thread> workers;
};

HttpServer::HttpServer(HttpServerOptions options) : impl(new Impl(options)), options(std::move(options)) {}

HttpServer::~HttpServer()
{
    Stop();
    if (impl->core.listenFd >= 0) close(impl->core.listenFd);
}

void HttpServer::SetHandler(Handler handler) { impl->core.handler = std::move(handler); }

void HttpServer::SetNotice(std::function<void(const std::string&)> notice) { impl->core.notice = std::move(notice); }

size_t HttpServer::BufferedBytes() const { return impl->core.buffered.load(); }

size_t HttpServer::AnswerBytes() const { return impl->core.answered.load(); }

bool HttpServer::Bind()
{
    if (impl->core.listenFd >= 0) return boundPort > 0;
    bindProblem.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(options.port);
    const int looked = getaddrinfo(options.host.empty() ? nullptr : options.host.c_str(), port.c_str(), &hints, &found);
    if (looked != 0) {
        bindProblem = looked == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(looked);
        return false;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            bindProblem = std::strerror(errno);
            continue;
        }
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 511) != 0) {
            bindProblem = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        if (bindProblem.empty()) bindProblem = "no address found";
        return false;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    std::string text;
    int number = -1;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) AddressText(bound, &text, &number);
    if (number <= 0) {
        bindProblem = "the bound address cannot be read";
        close(fd);
        return false;
    }
    impl->core.listenFd = fd;
    boundPort = number;
    return true;
}

bool HttpServer::Run()
{
    if (boundPort <= 0 && !Bind()) return false;
    ServerCore& core = impl->core;
    for (auto& watcher : impl->watchers)
        if (watcher->wakeFd < 0) return false;
    int threads = options.threads > 0 ? options.threads : 1;
    {
        std::lock_guard<std::mutex> hold(core.lock);
        core.quit = false;
    }
    for (int i = 0; i < threads; i++) impl->workers.emplace_back([&core] { core.Work(); });
    // The first watching thread is this one.
    std::vector<std::thread> watching;
    auto watch = [&core](Watcher* watcher) {
        watcher->Loop();
        // One that ends (stopped, or its poll failed) ends them all.
        core.stopping.store(true);
    };
    for (size_t i = 1; i < impl->watchers.size(); i++) watching.emplace_back(watch, impl->watchers[i].get());
    watch(impl->watchers[0].get());
    for (auto& watcher : impl->watchers) watcher->Wake();
    for (std::thread& thread : watching) thread.join();
    {
        std::lock_guard<std::mutex> hold(core.lock);
        core.quit = true;
        core.pages.clear();
    }
    core.pageWanted.notify_all();
    for (std::thread& worker : impl->workers) worker.join();
    impl->workers.clear();
    for (auto& watcher : impl->watchers) {
        {
            std::lock_guard<std::mutex> hold(watcher->lock);
            watcher->finished.clear();
        }
        watcher->CloseAll();
    }
    return true;
}

void HttpServer::Stop()
{
    if (!impl) return;
    impl->core.stopping.store(true);
    // Each watching thread sees the flag at its next wake.
    for (auto& watcher : impl->watchers) watcher->Wake();
}

}  // namespace Korvane
