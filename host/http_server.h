// The HTTP server of `korvanix serve`: HTTP/1.0 and 1.1 requests (kept-alive
// and pipelined connections answered in order) on one listening address.
//
// Watching threads (one or several) each watch the connections they took
// and read requests as their bytes arrive; only a whole request goes to one
// of the worker threads, which runs the page, and the answer goes back to
// the watching thread to be written. What needs no page (a static file, a
// stored movie, a refusal) is answered by the watching thread itself. So a
// slow or idle client holds a connection, never a worker. Every request
// is bounded: its head in size and in time, its body (sent with a length or
// in chunks) in size, in time and in rate; a kept-alive connection waits a
// while for its next request; an answer must be taken within a time, a file
// at a least rate; the connections are capped, in all and for each client
// address (who takes a slot and who gives way: connection_slots.h). A
// request that breaks a bound or a rule gets a short text answer and the
// connection is closed after it. A request whose client has gone (its
// connection reset, also when the client refuses the start of the answer
// sent once it closed its end) is dropped when a worker would take it; a
// client that only half-closed gets its answer. When accept() finds no
// descriptor, the listener rests until a connection is closed or a second
// has passed (told once).
//
// The bytes held for requests (heads, bodies, pipelined bytes, and a request
// while a worker runs it) are bounded in total: past maxBufferedBytes a
// connection is not read until others give bytes back, and so its client
// waits (and its body runs into its time). A connection holding less than
// 64 KiB is always read, so heads and small requests are never kept
// waiting, and on each watching thread the body begun first among those
// being received is always read, so that bodies past the bound still end
// one after another.
//
// The answers held in memory (rendered movies and pages waiting to be sent,
// error texts, heads) are bounded in total too: past maxAnswerBytes no new
// page is run until answers drain (a request the quick stage answers, such
// as a file or a refusal, is still taken and answered; a page waits, and is
// answered 503 with Retry-After if answers have not drained within the head
// time), and an answer in memory must be taken within the write time, so
// memory stays bounded whatever the clients do. A file (a static file, a
// cached movie) is no answer in memory: it is sent from its open descriptor
// as the socket takes it, and its time runs anew whenever the client takes
// some of it.
//
// Each request becomes a ServerExchange, an HttpContext whose request carries
// the CGI server variables and whose response is sent when the handler
// returns (or ends it). The server name of the page URLs comes from the
// configuration or the local address, never from the client's Host header.
//
// The watching threads are in connection_watcher.h, the page workers in
// page_workers.cpp, and what they share, with the exchange of requests and
// answers between them, in server_core.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/file_body.h"
#include "host/held_file.h"
#include "host/http_context.h"
#include "host/stored_request.h"

namespace Korvane {

class ServerRequest : public StoredRequest {
public:
    // The first header of the name (case-insensitive).
    bool Header(const std::string& name, std::string* value) const { return FirstHeader(headers, name, value); }

    std::string version;    // "HTTP/1.0" or "HTTP/1.1"
    std::string path;       // decoded path of the target
    std::string rawPath;    // the target's path as sent
    std::string query;      // the target's query as sent (no '?')
    bool hasQuery = false;  // the target held a '?'
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class ServerResponse : public HttpResponse {
public:
    void SetContentType(const std::string& type) override { contentType = type; }
    void AddHeader(const std::string& name, const std::string& value) override { headers.emplace_back(name, value); }
    void BinaryWrite(const uint8_t* bytes, size_t size) override;
    void SetBuffer(bool on) override { buffer = on; }
    bool TransmitFile(const std::string& path, long long maxAgeSeconds) override;
    // The same for a file already open.
    void TransmitOpenFile(std::unique_ptr<FileBody> opened, const std::string& path, long long maxAgeSeconds);
    // The same for a file held in memory (its life is its own).
    void TransmitHeldFile(std::shared_ptr<const HeldFile> file);

    // Forgets everything written (status back to 200).
    void Clear();
    // A whole answer: status, content type and text.
    void SetText(int statusCode, const std::string& type, const std::string& text);

    int status = 200;
    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::unique_ptr<FileBody> file;  // the body instead of body, when set
    std::string filePath;            // the file's name, when set
    long long fileMaxAge = -1;
    std::shared_ptr<const HeldFile> held;  // the body instead of body, when set
    bool buffer = true;
    bool ended = false;

protected:
    void Finish() override { ended = true; }
};

class ServerExchange : public HttpContext {
public:
    HttpRequest* Request() override { return &request; }
    HttpResponse* Response() override { return &response; }
    // On the quick stage: the request needs a page worker; what the handler
    // wrote is dropped and it runs again there.
    void WantPage() { pageWanted = true; }

    ServerRequest request;
    ServerResponse response;
    bool quickStage = false;  // the handler runs on the watching thread (see HttpServerOptions::quickStage)
    bool pageWanted = false;
};

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;         // 0: any free port
    std::string serverName;  // empty: the local address of each connection
    int threads = 8;         // worker threads running pages
    // Threads watching connections (at most one per connection): each takes
    // new connections from the one listener and reads and writes its own.
    int watchers = 1;
    // The quick stage: every request goes first to the handler on the
    // watching thread that read it, and only one whose handler calls
    // WantPage waits for a page worker, so that static files and stored
    // answers never wait behind pages. The handler must then answer the
    // quick stage without waiting on anything slow; the posted form is not
    // split there (request.form stays empty until a page worker runs the
    // handler). Off: the page workers take every request.
    bool quickStage = false;
    size_t maxBodyBytes = 8u << 20;   // a request body, sent with a length or in chunks
    size_t maxHeadBytes = 16u << 10;  // request line and header fields (and a chunked body's trailers)
    int headerTimeoutSeconds = 10;    // from a request's first byte to the end of its head
    int bodyTimeoutSeconds = 30;      // from the end of the head to the end of the body
    int idleTimeoutSeconds = 5;       // a kept-alive connection waiting for its next request
    int writeTimeoutSeconds = 30;     // for the client to take a whole answer
    int maxConnections = 1000;        // open connections at once
    // Connections one client address may hold at once (0: no cap). Past
    // it a new connection of the address is closed as soon as it is taken.
    int maxConnectionsPerAddress = 0;
    // Bytes per second a body being received and a file being sent must
    // move over each window of rateWindowMs, or the connection ends (408 for
    // a body); 0: no least. A window asks a body no more than it still owes
    // spread over what is left of its time; one in which the server held a
    // body back (past maxBufferedBytes) is not judged.
    size_t minRate = 0;
    int rateWindowMs = 10000;
    // Fields a request may carry, its query's and its posted form's
    // together: a page worker splits the form (only there, never the quick
    // stage) and stops at the first field past them (413).
    size_t maxFields = 1000;
    size_t maxBufferedBytes = 256u << 20;  // request bytes held by all connections (past each one's first 64 KiB)
    size_t maxAnswerBytes = 256u << 20;    // answer bytes held by all connections, past which no new page is run
    // Seconds a shutdown waits for the requests and answers under way
    // (see HttpServer::Shutdown).
    int shutdownTimeoutSeconds = 10;
};

class HttpServer {
public:
    using Handler = std::function<void(ServerExchange&)>;

    explicit HttpServer(HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void SetHandler(Handler handler);
    // Hears what the server has to tell about itself (from the watching
    // thread), such as a shortage of descriptors.
    void SetNotice(std::function<void(const std::string&)> notice);
    // Binds the listening socket; false when the address cannot be used,
    // with the reason in BindProblem.
    bool Bind();
    // Why the last Bind failed (the system's words), else "".
    const std::string& BindProblem() const { return bindProblem; }
    int BoundPort() const { return boundPort; }
    // Answers requests until Stop; false when it could not listen.
    bool Run();
    // Stops a running server (from any thread): the connections are closed
    // and Run returns once the pages running have ended.
    void Stop();
    // Stops it gently (from any thread): the listener is closed at once, so
    // that another server may take the address, and connections waiting for
    // a request are closed; the requests begun and the answers under way
    // are finished (each connection closed after its answer) for at most
    // shutdownTimeoutSeconds. Then the shutdown's end is told (SetShutdownEnd),
    // so that the pages still running stop, and the rest is closed as by
    // Stop. A second call, or Stop, ends the grace at once.
    void Shutdown();
    // Hears the end of a shutdown's grace (once, from a server thread).
    void SetShutdownEnd(std::function<void()> end);
    // The request bytes all connections hold now (from any thread).
    size_t BufferedBytes() const;
    // The answer bytes held in memory now (from any thread).
    size_t AnswerBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    HttpServerOptions options;
    int boundPort = -1;
    std::string bindProblem;
};

}  // namespace Korvane
