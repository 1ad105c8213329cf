#include "host/page_variables.h"

#include "foundation/data_marks.h"
#include "host/host_text.h"
#include "host/url_encoding.h"

namespace Korvane {

PageFields FieldsOfQuery(const std::string& query) { return ParseUrlEncodedFields(query); }

bool IsReservedVariableName(const std::string& name)
{
    // The engine trims blanks and drops a leading '{' before it stores a
    // name; a leading '&' names the same variable in references. Names are
    // compared as the engine folds them, so that no other spelling (say a
    // capital I with a dot above, which folds to 'i') reaches its variables.
    size_t start = 0;
    while (start < name.size() &&
           (static_cast<unsigned char>(name[start]) <= 32 || name[start] == '{' || name[start] == '&')) {
        start++;
    }
    std::u16string bare = WideLower(WideFromUtf8(name.substr(start)));
    return bare.rfind(u"system.", 0) == 0 || bare.rfind(u"media.", 0) == 0;
}

namespace {

bool IsPlainFieldName(const std::string& name)
{
    bool plain = !name.empty();
    for (char c : name) {
        plain = plain &&
                ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.');
    }
    return plain;
}

}  // namespace

std::string RequestFieldProblem(const std::string& name)
{
    if (IsReservedVariableName(name)) return "A request may not set the variable " + name;
    if (!IsPlainFieldName(name)) return "A request field name holds only letters, digits, '_' and '.': " + name;
    return std::string();
}

FieldFate RequestFieldFate(const std::string& name)
{
    if (IsReservedVariableName(name)) return FieldFate::kRefused;
    return IsPlainFieldName(name) ? FieldFate::kTaken : FieldFate::kLeftOut;
}

std::u16string RequestFieldValue(const std::string& value)
{
    std::u16string text = WideFromUtf8(value);
    // A request cannot mark text of its own.
    llReplaceDataMarksW(&text[0]);
    return kDataMarkOpen + text + kDataMarkClose;
}

}  // namespace Korvane
