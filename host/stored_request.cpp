/*
 * ServerVariable looks the name up exactly in the variables map, so case matters there, while
 * FirstHeader scans the header list in order with ASCII case-insensitive comparison. Both accept a
 * null value pointer to test presence only.
 */
#include "host/stored_request.h"

#include "host/host_text.h"

namespace Korvane {

bool StoredRequest::ServerVariable(const std::string& name, std::string* value) const
{
    auto it = variables.find(name);
    if (it == variables.end()) return false;
    if (value) *value = it->second;
    return true;
}

bool FirstHeader(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name,
                 std::string* value)
{
    for (const auto& header : headers) {
        if (AsciiEqualInsensitive(header.first, name)) {
            if (value) *value = header.second;
            return true;
        }
    }
    return false;
}

}  // namespace Korvane
