#include "host/connection_watcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>

#include <algorithm>
#include <unordered_map>
#include <cstring>
#include <vector>

#include "host/file_answer.h"
#include "host/http_answer.h"

namespace Korvane {
namespace serving {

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
// How long a shutdown waits, past its grace, for the answers of the pages
// it told to stop.
constexpr int64_t kStoppedPagesMs = 2000;

}  // namespace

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

void Watcher::Loop()
{
    std::vector<pollfd> polled;
    std::vector<uint64_t> ids;
    while (!core.stopping.load()) {
        int64_t now = NowMs();
        TakeAdopted();
        if (core.Draining() && !WindDown(now)) break;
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
        if (listenerLeft) {
            const int64_t graceEnds = core.drainEnds.load();
            nearest = std::min(nearest, now < graceEnds ? graceEnds : graceEnds + kStoppedPagesMs);
        }
        bool listening = false;
        if (!acceptPausedUntil && !listenerLeft) {
            int64_t graceEnds = 0;
            listening = core.slots.Full() ? GiveWay(now, &graceEnds) != 0 : TakesConnections();
            if (!listening && graceEnds && graceEnds < nearest) nearest = graceEnds;
        }
        polled.push_back({listenerLeft ? -1 : core.listenFd, short(listening ? POLLIN : 0), 0});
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
        // Answers posted while this thread was at work are taken now, and
        // only those posted once it polls wake it.
        polling.store(true);
        bool posted;
        {
            std::lock_guard<std::mutex> hold(lock);
            posted = !finished.empty() || !adopted.empty();
        }
        int ready = poll(polled.data(), polled.size(), posted ? 0 : timeout);
        polling.store(false);
        if (ready < 0 && errno != EINTR) break;
        now = NowMs();
        if (polled[0].revents || posted) TakeFinished(now, polled[0].revents != 0);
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
            if ((timed && c.deadline <= now) || (c.rate.EndsAt() && c.rate.EndsAt() <= now))
                late.push_back(entry.first);
        }
        for (uint64_t id : late) {
            auto it = connections.find(id);
            if (it != connections.end()) Expire(*it->second, now);
        }
    }
}

bool Watcher::WindDown(int64_t now)
{
    if (!listenerLeft) {
        listenerLeft = true;
        core.LeaveListener();
    }
    // Nothing new is answered: a connection that has not begun a request
    // is closed (one whose request is begun, with a page or being answered
    // is finished, then closed). Past the grace only the pages told to stop
    // are waited for, a little while, so that their clients hear why.
    const int64_t graceEnds = core.drainEnds.load();
    const bool graceOver = now >= graceEnds;
    if (graceOver) {
        core.EndGrace();
        if (now >= graceEnds + kStoppedPagesMs) return false;
    }
    std::vector<uint64_t> closing;
    for (auto& entry : connections) {
        const Connection& c = *entry.second;
        const bool waiting =
            c.phase == Phase::kReading && c.parser.GetState() == HttpRequestParser::State::kIdle && c.pending.empty();
        if (waiting || (graceOver && c.phase != Phase::kBusy)) closing.push_back(entry.first);
    }
    for (uint64_t id : closing) Close(id);
    return !connections.empty() || (!graceOver && !waitingPages.empty());
}

void Watcher::Accept(int64_t now)
{
    // At most so many at once, so that clients reconnecting as fast as they
    // are made to give way never hold the watching thread here.
    for (int taken = 0; taken < 64; taken++) {
        // When full, a connection gives way only to one that is there.
        const bool placed = core.slots.TakePlace();
        int transferShare = 0;
        const uint64_t givesWay = placed ? 0 : GiveWay(now, nullptr, &transferShare);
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
        if (acceptStalled) core.acceptStalls.fetch_sub(1);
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
        // A transfer gives way only to an address holding fewer slots than
        // its own, this one counted.
        if (transferShare && core.slots.Share(address) >= transferShare) {
            core.slots.GiveShare(address);
            close(fd);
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
        c->takenAt = now;
        c->remoteAddress = std::move(address);
        c->remotePort = port;
        sockaddr_storage local{};
        size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            AddressText(local, &c->localAddress, &c->localPort);
        // With room, the first thread hands what it takes to all in turn
        // (itself among them).
        Watcher* owner = this;
        if (placed && index == 0 && core.acceptStalls.load() == 0) {
            owner = core.watching[size_t(nextOwner)];
            nextOwner = (nextOwner + 1) % core.watchers;
        }
        if (owner == this)
            connections[c->id] = std::move(c);
        else
            owner->Adopt(std::move(c));
    }
}

void Watcher::Adopt(std::unique_ptr<Connection> c)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        adopted.push_back(std::move(c));
    }
    if (polling.load()) Wake();
}

void Watcher::TakeAdopted()
{
    std::lock_guard<std::mutex> hold(lock);
    for (auto& c : adopted) connections[c->id] = std::move(c);
    adopted.clear();
}

uint64_t Watcher::GiveWay(int64_t now, int64_t* graceEnds, int* transferShare)
{
    using State = HttpRequestParser::State;
    GiveWayChoice choice(now);
    std::unordered_map<std::string, int> shares;  // of the addresses looked at
    for (auto& entry : connections) {
        const Connection& c = *entry.second;
        const State state = c.parser.GetState();
        SlotHolder holder;
        if (c.phase == Phase::kWriting || (c.phase == Phase::kReading && state == State::kBody)) {
            auto share = shares.find(c.remoteAddress);
            if (share == shares.end()) share = shares.emplace(c.remoteAddress, core.slots.Share(c.remoteAddress)).first;
            // Without shares counted (no cap per address) no transfer gives way.
            if (!share->second) continue;
            holder.stage = SlotHolder::Stage::kTransfer;
            holder.since = c.takenAt;
            holder.share = share->second;
        } else if (c.phase != Phase::kReading) {
            continue;
        } else if (c.keptAlive && state == State::kIdle && c.pending.empty()) {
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
    if (transferShare) *transferShare = choice.TransferShare();
    return choice.Chosen();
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
    // Every thread polls the listener while this lasts, each until it
    // stalls too, so that the first to find a descriptor takes the
    // connection.
    if (core.acceptStalls.fetch_add(1) == 0)
        for (Watcher* other : core.watching)
            if (other != this) other->Wake();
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
    // The body's time and its first rate window begin when the server asks
    // for it: at the end of the head, which is when "100 Continue" is sent
    // to a client that waits for it.
    if (c.seen != State::kBody && state == State::kBody) {
        c.deadline = now + int64_t(options.bodyTimeoutSeconds) * 1000;
        c.bodyOrder = ++bodiesBegun;
        c.rate.Begin(core.rate, now, c.bytesIn, c.parser.BodyBytesOwed(), c.deadline);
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
    core.AnswerRequest(job, true, &done, &deferred);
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
    c.outMaker = done.maker;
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
    c.memory = std::move(done.memory);
    c.memoryAt = done.memoryFirst;
    c.memoryEnd = c.memory ? std::min(done.memoryEnd, c.memory->size()) : 0;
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
    // Bytes in memory go out with the head, in one call while the socket
    // takes them.
    while (c.memory && c.memoryAt < c.memoryEnd) {
        iovec parts[2];
        int count = 0;
        if (c.sent < c.out.size()) parts[count++] = {&c.out[c.sent], c.out.size() - c.sent};
        parts[count++] = {const_cast<char*>(c.memory->data()) + c.memoryAt, c.memoryEnd - c.memoryAt};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        ssize_t n = sendmsg(c.fd, &message, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
            Close(c.id);
            return;
        }
        size_t moved = size_t(n);
        const size_t ofHead = std::min(moved, c.out.size() - c.sent);
        c.sent += ofHead;
        c.memoryAt += moved - ofHead;
        // Bytes in memory are an answer held: taken whole within the
        // write time, as a page's movie is.
    }
    c.memory.reset();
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
        LetGoOfOut(c);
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
    LetGoOfOut(c);
    c.sent = 0;
    if (c.closeAfterWrite || core.stopping.load() || core.Draining()) {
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

void Watcher::LetGoOfOut(Connection& c)
{
    if (c.outMaker) c.outMaker->Give(c.out);
    std::string().swap(c.out);
    c.outMaker = nullptr;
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
    if (!keepPlace) {
        // Room again: the first thread may have left the listener while the
        // server was full.
        const bool wasFull = core.slots.Full();
        core.slots.GivePlace();
        if (wasFull && index != 0) core.watching[0]->Wake();
    }
    connections.erase(it);
}

void Watcher::CloseAll()
{
    TakeAdopted();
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
    if (!c.rate.TooSlow(core.rate, now, moved, body ? c.parser.BodyBytesOwed() : kOwedUnknown)) return true;
    if (body) {
        Answer(c, HttpTextAnswerBytes(408, "Request timeout: the body came too slowly\n"), true, now);
    } else {
        Close(c.id);
    }
    return false;
}

void Watcher::TakeFinished(int64_t now, bool woken)
{
    uint64_t count = 0;
    if (woken && read(wakeFd, &count, sizeof count) < 0) count = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        taking.swap(finished);
    }
    for (Finished& f : taking) {
        auto it = connections.find(f.connection);
        if (it == connections.end()) continue;
        Answer(*it->second, f, now);
    }
    taking.clear();
}

void Watcher::Post(Finished done)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        finished.push_back(std::move(done));
    }
    // After the answer is in: a thread that polls from now on was either
    // polling when it went in, or finds it before it polls.
    if (polling.load()) Wake();
}

}  // namespace serving
}  // namespace Korvane
