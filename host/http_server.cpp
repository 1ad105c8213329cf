#include "host/http_server.h"

#include <httplib.h>

#include "host/host_text.h"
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
    ended = false;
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

void ReadRequest(const httplib::Request& in, const HttpServerOptions& options, ServerRequest* out)
{
    out->method = in.method;
    out->version = in.version;
    out->path = in.path;
    std::string target = in.target.empty() ? in.path : in.target;
    size_t question = target.find('?');
    out->rawPath = target.substr(0, question);
    out->hasQuery = question != std::string::npos;
    out->query = out->hasQuery ? target.substr(question + 1) : std::string();
    out->body = in.body;
    for (const auto& header : in.headers) out->headers.emplace_back(header.first, header.second);

    std::string contentType;
    out->Header("Content-Type", &contentType);
    if (in.method == "POST" &&
        AsciiLower(contentType).rfind("application/x-www-form-urlencoded", 0) == 0) {
        out->form = ParseUrlEncodedFields(in.body);
    } else if (in.method == "POST" && in.is_multipart_form_data()) {
        // The parts without a file name are the form's fields (in name
        // order, as the parser keeps them); uploaded files are no fields.
        for (const auto& part : in.files) {
            if (part.second.filename.empty()) out->form.emplace_back(part.second.name, part.second.content);
        }
    }

    auto& v = out->variables;
    v["SERVER_PROTOCOL"] = in.version;
    v["REQUEST_METHOD"] = in.method;
    std::string serverName = options.serverName.empty() ? in.local_addr : options.serverName;
    if (serverName.find(':') != std::string::npos && serverName[0] != '[') {
        serverName = "[" + serverName + "]";
    }
    v["SERVER_NAME"] = serverName;
    v["SERVER_PORT"] = std::to_string(in.local_port);
    v["SCRIPT_NAME"] = out->rawPath;
    v["PATH_INFO"] = out->path;
    v["QUERY_STRING"] = out->query;
    v["REMOTE_ADDR"] = in.remote_addr;
    v["REMOTE_PORT"] = std::to_string(in.remote_port);
    v["SERVER_SOFTWARE"] = "korvanix";
    if (!contentType.empty()) v["CONTENT_TYPE"] = contentType;
    if (in.has_header("Content-Length")) v["CONTENT_LENGTH"] = in.get_header_value("Content-Length");
    for (const auto& header : in.headers) {
        std::string name = CgiHeaderName(header.first);
        auto it = v.find(name);
        if (it == v.end()) {
            v[name] = header.second;
        } else {
            it->second += ", " + header.second;
        }
    }
}

void WriteResponse(const ServerResponse& in, httplib::Response* out)
{
    out->status = in.status;
    for (const auto& header : in.headers) {
        // The connection's framing is the server's: a length that does not
        // match the body, and hop-by-hop headers, are left out.
        if (AsciiEqualInsensitive(header.first, "Content-Length")) {
            if (header.second != std::to_string(in.body.size())) continue;
        } else if (AsciiEqualInsensitive(header.first, "Transfer-Encoding") ||
                   AsciiEqualInsensitive(header.first, "Connection") ||
                   AsciiEqualInsensitive(header.first, "Content-Type")) {
            continue;
        }
        out->headers.emplace(header.first, header.second);
    }
    out->set_content(in.body, in.contentType.c_str());
}

}  // namespace

struct HttpServer::Impl {
    httplib::Server server;
    Handler handler;
};

HttpServer::HttpServer(HttpServerOptions options) : impl(new Impl), options(std::move(options))
{
    httplib::Server& server = impl->server;
    int threads = this->options.threads > 0 ? this->options.threads : 1;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // An answer goes out as two writes, the head and then the body. With
    // Nagle's algorithm on, the body waits for the client's delayed
    // acknowledgement of the head (about 40 ms on Linux) on every answer of a
    // kept-alive connection, which caps each connection at some 25 answers a
    // second.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100);
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_payload_max_length(this->options.maxBodyBytes);

    auto answer = [this](const httplib::Request& request, httplib::Response& response) {
        ServerExchange exchange;
        ReadRequest(request, this->options, &exchange.request);
        if (impl->handler) {
            try {
                impl->handler(exchange);
            } catch (const ResponseEnd&) {
                // the page ended its response; what it wrote is sent
            }
        } else {
            exchange.response.SetText(404, "text/plain", "Not found\n");
        }
        WriteResponse(exchange.response, &response);
    };
    server.Get(".*", answer);
    server.Post(".*", answer);
    auto refuse = [](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD, POST");
        response.set_content("Method not allowed\n", "text/plain");
    };
    server.Put(".*", refuse);
    server.Delete(".*", refuse);
    server.Patch(".*", refuse);
    server.Options(".*", refuse);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 500;
            response.set_content("Internal server error\n", "text/plain");
        });
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::SetHandler(Handler handler) { impl->handler = std::move(handler); }

bool HttpServer::Bind()
{
    if (options.port == 0) {
        boundPort = impl->server.bind_to_any_port(options.host);
    } else {
        boundPort = impl->server.bind_to_port(options.host, options.port) ? options.port : -1;
    }
    return boundPort > 0;
}

bool HttpServer::Run()
{
    if (boundPort <= 0 && !Bind()) return false;
    return impl->server.listen_after_bind();
}

void HttpServer::Stop()
{
    if (impl) impl->server.stop();
}

}  // namespace Korvane
