/*
 * Keeps in memory what a page writes, and fills in a request as a plain GET for the page to read.
 */
#include "host/recording_host.h"

#include "host/host_text.h"

namespace Korvane {

void RecordingResponse::BinaryWrite(const uint8_t* bytes, size_t size)
{
    // Every call is counted, an empty one too, but only a non-empty one changes the body.
    writes++;
    if (size) body.insert(body.end(), bytes, bytes + size);
}

bool RecordingResponse::FindHeader(const std::string& name, std::string* value) const
{
    return FirstHeader(headers, name, value);
}

void RecordingContext::SetPage(const std::string& serverName, const std::string& port, const std::string& scriptName,
                               const std::string& query)
{
    // Both the method field and REQUEST_METHOD are set, so the two readings agree.
    request.method = "GET";
    request.SetVariable("REQUEST_METHOD", "GET");
    request.SetVariable("SERVER_PROTOCOL", "HTTP/1.1");
    request.SetVariable("SERVER_NAME", serverName);
    request.SetVariable("SERVER_PORT", port);
    request.SetVariable("SCRIPT_NAME", scriptName);
    // An empty query still sets QUERY_STRING, as an empty value rather than an absent one.
    request.SetVariable("QUERY_STRING", query);
}

}  // namespace Korvane
