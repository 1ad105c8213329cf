// A request whose parts are plain fields, filled in by the host that owns it
// (the HTTP server from the wire, the recording host from its caller).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/http_context.h"

namespace Korvane {

class StoredRequest : public HttpRequest {
public:
    bool ServerVariable(const std::string& name, std::string* value) const override;
    std::string RequestType() const override { return method; }
    const std::vector<std::pair<std::string, std::string>>& Form() const override { return form; }
    std::string PhysicalPath() const override { return physicalPath; }
    std::string PhysicalApplicationPath() const override { return applicationPath; }

    std::string method;
    std::string physicalPath;
    std::string applicationPath;
    std::map<std::string, std::string> variables;           // server variables
    std::vector<std::pair<std::string, std::string>> form;  // decoded posted fields
};

// The value of the first header of the name (compared without regard to
// case): true with the value, false when there is none.
bool FirstHeader(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name,
                 std::string* value);

}  // namespace Korvane
