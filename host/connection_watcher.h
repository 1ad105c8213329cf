// The watching threads of the HTTP server: each watches connections of its
// own (handed to it by the first, which alone takes new connections from
// the one listener while there is room; see ServerCore::watching), reads
// requests as their bytes arrive, answers what needs no page itself (the
// quick stage), hands whole requests to the page workers (server_core.h)
// and writes the answers they post back.
#pragma once

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/connection_slots.h"
#include "host/file_body.h"
#include "host/http_request_parser.h"
#include "host/server_core.h"

namespace Korvane {
namespace serving {

// "1.2.3.4" or "::1", and the port, of a socket address.
void AddressText(const sockaddr_storage& address, std::string* text, int* port);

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
    std::string pending;               // received bytes the parser has not taken (a pipelined request)
    size_t held = 0;                   // the bytes counted for it in the server's total
    size_t jobBytes = 0;               // those of its request while a worker has it
    uint64_t bodyOrder = 0;            // when its body began, among all bodies (0: no body coming)
    std::string out;                   // the answer being written (a file's head)
    SpentAnswers* outMaker = nullptr;  // the worker that made out, given it back once written
    size_t sent = 0;
    size_t answerHeld = 0;           // the bytes of out counted in the server's answer total
    std::unique_ptr<FileBody> file;  // the file sent after out
    uint64_t fileAt = 0, fileEnd = 0;
    std::shared_ptr<const std::string> memory;  // or the bytes in memory sent after out
    size_t memoryAt = 0, memoryEnd = 0;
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
    size_t probeSent = 0;   // the bytes of the answer's start sent so
    bool hungUp = false;    // the connection broke: nothing more to watch until its answer
    int64_t deadline = 0;   // ms on the steady clock
    int64_t headSince = 0;  // when its head began: accepted, or a kept-alive one's first byte
    int64_t idleSince = 0;  // when it was last kept alive after an answer
    int64_t takenAt = 0;    // when it was taken
    HttpRequestParser::State seen = HttpRequestParser::State::kIdle;
    std::string localAddress, remoteAddress;
    int localPort = 0, remotePort = 0;
};

// One watching thread and the connections it took or was handed: only it
// reads, writes and closes them. The quick stage runs on the thread itself.
struct Watcher final : AnswerInbox {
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
    // While the server shuts down: lets go of the listener, closes the
    // connections waiting for a request, and tells the grace's end; false
    // when this thread is done (nothing left, or the grace is over).
    bool WindDown(int64_t now);
    void Accept(int64_t now);
    // Whether this thread takes new connections while there is room (see
    // ServerCore::watching): the first one, or all while accept() stalls.
    bool TakesConnections() const { return index == 0 || core.acceptStalls.load() > 0; }
    // A new connection taken by another watching thread, for this one
    // (from any thread); TakeAdopted makes them its own.
    void Adopt(std::unique_ptr<Connection> c);
    void TakeAdopted();
    // The connection of this thread that gives way to a new one now (0:
    // none may; see GiveWayChoice), and when the first head still in its
    // grace may (0: none is).
    // A transfer chosen gives way only to an address holding fewer slots
    // than *transferShare (0: the chosen one is no transfer).
    uint64_t GiveWay(int64_t now, int64_t* graceEnds = nullptr, int* transferShare = nullptr);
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
    // The answer written: its bytes go back to the worker that made them,
    // else are freed here.
    void LetGoOfOut(Connection& c);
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
    // The answers posted; woken: the wake descriptor is to be read.
    void TakeFinished(int64_t now, bool woken);
    // An answer of a page worker, for the watching thread (from any thread).
    void Post(Finished done) override;
    void Wake()
    {
        uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) {
            // the thread is woken by its poll timeout at the latest
        }
    }

    ServerCore& core;
    const HttpServerOptions& options;
    int index = 0;      // among the watching threads
    int nextOwner = 0;  // the thread the next connection taken goes to
    int wakeFd = -1;
    // In poll, or about to be: an answer posted meanwhile wakes it. A
    // thread at work takes what was posted before it polls again, unwoken.
    std::atomic<bool> polling{false};
    std::map<uint64_t, std::unique_ptr<Connection>> connections;
    std::deque<Job> waitingPages;  // pages waiting for answers to drain, in their order
    uint64_t bodiesBegun = 0;
    uint64_t firstBody = 0;         // the connection whose body being received began first
    int64_t acceptPausedUntil = 0;  // the listener is not polled until then (0: polled)
    bool acceptStalled = false;     // accept() is failing for want of descriptors
    bool listenerLeft = false;      // no longer polls the listener (shutting down)
    std::mutex lock;                // finished
    // The answers posted, and those being taken: swapped, so that their
    // room stays (no block a worker allocated is freed here).
    std::vector<Finished> finished, taking;
    std::vector<std::unique_ptr<Connection>> adopted;  // under lock too
};

}  // namespace serving
}  // namespace Korvane
