#include "host/page_variables.h"

#include "host/host_text.h"
#include "host/url_encoding.h"

namespace Korvane {

PageFields FieldsOfQuery(const std::string& query) { return ParseUrlEncodedFields(query); }

bool IsReservedVariableName(const std::string& name)
{
    // The engine trims blanks and drops a leading '{' before it stores a
    // name; a leading '&' names the same variable in references.
    size_t start = 0;
    while (start < name.size() &&
           (static_cast<unsigned char>(name[start]) <= 32 || name[start] == '{' || name[start] == '&')) {
        start++;
    }
    std::string bare = AsciiLower(name.substr(start));
    return bare.rfind("system.", 0) == 0 || bare.rfind("media.", 0) == 0;
}

}  // namespace Korvane
