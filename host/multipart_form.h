// The fields of a posted multipart/form-data body: the parts without a file
// name, in the order they were sent (uploaded files are no fields).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/posted_form.h"

namespace Korvane {

// True when the content type is multipart/form-data.
bool IsMultipartForm(const std::string& contentType);

// Appends the body's fields to fields (parts that carry a file are
// skipped): kMalformed when the body is malformed, has no boundary, or holds
// more than maxParts parts; kTooMany at the field past maxFields (the fields
// before it stay appended).
FormSplit ReadMultipartFormFields(const std::string& contentType, const std::string& body,
                                  std::vector<std::pair<std::string, std::string>>* fields, size_t maxFields,
                                  size_t maxParts = 1024);

}  // namespace Korvane
