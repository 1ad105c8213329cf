// A host that keeps everything in memory: the request is filled in by the
// caller, the response records what the page wrote. Used by the tests and by
// `korvanix render`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/http_context.h"
#include "host/stored_request.h"

namespace Korvane {

class RecordingRequest : public StoredRequest {
public:
    RecordingRequest() { method = "GET"; }

    // Sets (or replaces) a server variable; RemoveVariable makes it absent.
    void SetVariable(const std::string& name, const std::string& value) { variables[name] = value; }
    void RemoveVariable(const std::string& name) { variables.erase(name); }
    void AddFormField(const std::string& name, const std::string& value) { form.emplace_back(name, value); }
};

class RecordingResponse : public HttpResponse {
public:
    void SetContentType(const std::string& type) override { contentType = type; }
    void AddHeader(const std::string& name, const std::string& value) override { headers.emplace_back(name, value); }
    void BinaryWrite(const uint8_t* bytes, size_t size) override;
    void SetBuffer(bool on) override { buffer = on; }

    // The first header of the name (compared without regard to case).
    bool FindHeader(const std::string& name, std::string* value) const;

    std::string contentType = "text/html";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;
    bool buffer = true;
    bool ended = false;
    int writes = 0;  // BinaryWrite calls

protected:
    void Finish() override { ended = true; }
};

// A request and a response; with `withRequest` / `withResponse` false the
// context lacks that part.
class RecordingContext : public HttpContext {
public:
    explicit RecordingContext(bool withRequest = true, bool withResponse = true)
        : hasRequest(withRequest), hasResponse(withResponse)
    {
    }
    HttpRequest* Request() override { return hasRequest ? &request : nullptr; }
    HttpResponse* Response() override { return hasResponse ? &response : nullptr; }

    // A GET of http://serverName:port/scriptName?query over HTTP/1.1 (port
    // "80" stays out of the page's URL).
    void SetPage(const std::string& serverName, const std::string& port, const std::string& scriptName,
                 const std::string& query);

    RecordingRequest request;
    RecordingResponse response;

private:
    bool hasRequest;
    bool hasResponse;
};

}  // namespace Korvane
