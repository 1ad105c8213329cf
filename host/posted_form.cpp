/*
 * Routes a POST body to the url-encoded or the multipart splitter by its content type, and words
 * the 413 answer.
 */
#include "host/posted_form.h"

#include "host/host_text.h"
#include "host/multipart_form.h"
#include "host/url_encoding.h"

namespace Korvane {

FormSplit SplitPostedForm(const std::string& method, const std::string& contentType, const std::string& body,
                          size_t most, std::vector<std::pair<std::string, std::string>>* fields)
{
    if (method != "POST") return FormSplit::kDone;
    // The type is matched as a lowercase prefix, so parameters after it, such as a charset, are
    // allowed.
    if (AsciiLower(contentType).rfind("application/x-www-form-urlencoded", 0) == 0)
        return ParseUrlEncodedFields(body, most, fields) ? FormSplit::kDone : FormSplit::kTooMany;
    // maxParts keeps its default here.
    if (IsMultipartForm(contentType)) return ReadMultipartFormFields(contentType, body, fields, most);
    // Any other content type carries no fields and is not an error.
    return FormSplit::kDone;
}

std::string TooManyFieldsText(size_t most)
{
    return "Too many fields: a request sets at most " + std::to_string(most) + " variables\n";
}

}  // namespace Korvane
