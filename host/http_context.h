// The request and response of one page as the web component sees them, and
// the thread's current context. A host (the HTTP server, the command-line
// renderer, the recording host of the tests) implements the two interfaces
// and installs its context with HttpContextScope for the time of one page.
//
// Texts are bytes as they travel over HTTP (UTF-8 where the host decodes
// anything); the component widens them for the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {

class HttpRequest {
public:
    virtual ~HttpRequest() = default;

    // A server variable (SERVER_PROTOCOL, SERVER_NAME, SERVER_PORT,
    // SCRIPT_NAME, QUERY_STRING, HTTP_USER_AGENT, HTTP_ACCEPT, ...): true with
    // the value when the host has it (possibly empty), false when it is absent.
    virtual bool ServerVariable(const std::string& name, std::string* value) const = 0;
    // The request method as sent ("GET", "POST", ...).
    virtual std::string RequestType() const = 0;
    // The posted form fields in the order they were sent, decoded.
    virtual const std::vector<std::pair<std::string, std::string>>& Form() const = 0;
    // The file the request names, and the web application's root folder.
    virtual std::string PhysicalPath() const = 0;
    virtual std::string PhysicalApplicationPath() const = 0;
};

// Thrown by HttpResponse::End to leave the page at once. It is no
// std::exception, so that a page's own handlers of std::exception do not
// swallow it; the host that runs the page catches it.
class ResponseEnd {
public:
    ResponseEnd() = default;
};

class HttpResponse {
public:
    virtual ~HttpResponse() = default;

    virtual void SetContentType(const std::string& type) = 0;
    // Adds a header as written; headers keep the order they were added in.
    virtual void AddHeader(const std::string& name, const std::string& value) = 0;
    virtual void BinaryWrite(const uint8_t* bytes, size_t size) = 0;
    // The file at the path becomes the body (what was written is dropped),
    // sent from the file as the client takes it; maxAgeSeconds >= 0 tells
    // how long the answer stays valid. False when the host cannot send a
    // file so (the caller then writes the bytes itself) or cannot open it.
    virtual bool TransmitFile(const std::string& path, long long maxAgeSeconds)
    {
        (void)path;
        (void)maxAgeSeconds;
        return false;
    }
    // Output buffering (on until a page switches it off).
    virtual void SetBuffer(bool on) = 0;
    // Finishes the response: the host sends what was written and the page is
    // left by a ResponseEnd exception.
    [[noreturn]] void End();

protected:
    // Marks the response finished (the host sends nothing more after it).
    virtual void Finish() = 0;
};

class HttpContext {
public:
    virtual ~HttpContext() = default;
    // Either may be null (a context without request or response).
    virtual HttpRequest* Request() = 0;
    virtual HttpResponse* Response() = 0;

    // The context of the page running on this thread, or null.
    static HttpContext* Current();
};

// Installs a context as the thread's current one; the previous one comes
// back when the scope ends.
class HttpContextScope {
public:
    explicit HttpContextScope(HttpContext* context);
    ~HttpContextScope();
    HttpContextScope(const HttpContextScope&) = delete;
    HttpContextScope& operator=(const HttpContextScope&) = delete;

private:
    HttpContext* previous;
};

}  // namespace Korvane
