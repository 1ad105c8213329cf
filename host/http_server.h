// The HTTP server of `korvanix serve`: a pool of threads answering HTTP/1.0
// and 1.1 requests (with keep-alive) on one listening address. Each request
// becomes a ServerExchange, an HttpContext whose request carries the CGI
// server variables and whose response is sent when the handler returns (or
// ends it). The server name of the page URLs comes from the configuration or
// the local address, never from the client's Host header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/http_context.h"
#include "host/stored_request.h"

namespace Korvane {

class ServerRequest : public StoredRequest {
public:
    // The first header of the name (case-insensitive).
    bool Header(const std::string& name, std::string* value) const { return FirstHeader(headers, name, value); }

    std::string version;   // "HTTP/1.0" or "HTTP/1.1"
    std::string path;      // decoded path of the target
    std::string rawPath;   // the target's path as sent
    std::string query;     // the target's query as sent (no '?')
    bool hasQuery = false; // the target held a '?'
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class ServerResponse : public HttpResponse {
public:
    void SetContentType(const std::string& type) override { contentType = type; }
    void AddHeader(const std::string& name, const std::string& value) override
    {
        headers.emplace_back(name, value);
    }
    void BinaryWrite(const uint8_t* bytes, size_t size) override;
    void SetBuffer(bool on) override { buffer = on; }

    // Forgets everything written (status back to 200).
    void Clear();
    // A whole answer: status, content type and text.
    void SetText(int statusCode, const std::string& type, const std::string& text);

    int status = 200;
    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool buffer = true;
    bool ended = false;

protected:
    void Finish() override { ended = true; }
};

class ServerExchange : public HttpContext {
public:
    HttpRequest* Request() override { return &request; }
    HttpResponse* Response() override { return &response; }

    ServerRequest request;
    ServerResponse response;
};

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;           // 0: any free port
    std::string serverName;    // empty: the local address of each connection
    int threads = 8;
    size_t maxBodyBytes = 8u << 20;
};

class HttpServer {
public:
    using Handler = std::function<void(ServerExchange&)>;

    explicit HttpServer(HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void SetHandler(Handler handler);
    // Binds the listening socket; false when the address cannot be used.
    bool Bind();
    int BoundPort() const { return boundPort; }
    // Answers requests until Stop; false when it could not listen.
    bool Run();
    // Stops a running server (from any thread).
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    HttpServerOptions options;
    int boundPort = -1;
};

}  // namespace Korvane
