// The variables a request hands to a template page: the fields of its query
// and of its posted form. The names a request may not set are those of the
// system's own variables ("system." and "media.", in any case, also behind
// the '{' and '&' that name references).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Korvane {

using PageFields = std::vector<std::pair<std::string, std::string>>;

// The decoded fields of a query ("a=1&b=x+y"), in order.
PageFields FieldsOfQuery(const std::string& query);

// True when a request must not set a variable of this name.
bool IsReservedVariableName(const std::string& name);

}  // namespace Korvane
