// The fields of a posted form (application/x-www-form-urlencoded or
// multipart/form-data), split from a request's body only when a page needs
// them and never past the fields a request may carry: a url-encoded form is
// counted before any field of it is stored, a multipart one stops at the
// first field too many, so that a form of too many fields costs at most a
// pass over its body, never a stored field for each of them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Korvane {

enum class FormSplit {
    kDone,       // every field split
    kMalformed,  // a multipart body that breaks its rules (400)
    kTooMany,    // more fields than the request may carry (413)
};

// Appends the fields of the body of a POST of either form type to *fields,
// at most `most` of them (past them nothing is kept); any other type or
// method carries none.
FormSplit SplitPostedForm(const std::string& method, const std::string& contentType, const std::string& body,
                          size_t most, std::vector<std::pair<std::string, std::string>>* fields);

// The text of the answer (413) to a request that carries more fields than
// the `most` it may.
std::string TooManyFieldsText(size_t most);

}  // namespace Korvane
