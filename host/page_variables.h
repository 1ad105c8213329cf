// The variables a request hands to a template page: the fields of its query
// and of its posted form. The names a request may not set are those of the
// system's own variables ("system." and "media.", in any case, also behind
// the '{' and '&' that name references), and all but plain names.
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

// Why a request may not set a variable of this name, or "" when it may: the
// name must not be reserved and must be a plain one (ASCII letters, digits,
// '_' and '.'; so no data set's row count "#set" or cell "set$column.row").
std::string RequestFieldProblem(const std::string& name);

// What becomes of a request's field: a variable of the page; left out of
// the page's variables, the request still answered (a name that is not
// plain, as the "$version" that every player adds to what a movie sends);
// or the request refused (a reserved name: no accident).
enum class FieldFate { kTaken, kLeftOut, kRefused };
FieldFate RequestFieldFate(const std::string& name);

// A request field's value as it is handed to the page's variable: between
// data marks, so that the engine keeps it as a value from outside, as it was
// sent: wherever a template writes {name} (or {&name}) the expansion
// XML-escapes it, so that it arrives as the text that was sent and never as
// markup of the template, and script text takes it as string data, never as
// code.
std::u16string RequestFieldValue(const std::string& value);

}  // namespace Korvane
