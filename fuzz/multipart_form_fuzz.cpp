// Fuzzes the multipart form reader at the sizes forms are posted with:
// uploaded files of megabytes beside small fields.
//
// Input: the Content-Type value up to the first line feed, then the body, in
// which a byte 0x01 followed by a count n and a byte c stands for n * 4096
// copies of c (at most 4 MiB of body in all), so that a short input makes a
// part as long as an upload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/multipart_form.h"
#include "host/posted_form.h"
#include "fuzz/fuzz_text.h"

namespace {

constexpr size_t kMaxBody = 4u << 20;
constexpr size_t kMaxFields = 64;
constexpr size_t kMaxParts = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    size_t at = 0;
    std::string contentType;
    while (at < size && data[at] != '\n') contentType += char(data[at++]);
    if (at < size) at++;
    std::string body;
    while (at < size && body.size() < kMaxBody) {
        if (data[at] == 0x01 && at + 2 < size) {
            const size_t count = size_t(data[at + 1]) * 4096;
            body.append(count < kMaxBody - body.size() ? count : kMaxBody - body.size(), char(data[at + 2]));
            at += 3;
        } else {
            body += char(data[at++]);
        }
    }

    std::vector<std::pair<std::string, std::string>> fields;
    const Korvane::FormSplit split =
        Korvane::ReadMultipartFormFields(contentType, body, &fields, kMaxFields, kMaxParts);
    fuzz::Check(fields.size() <= kMaxFields);
    size_t held = 0;
    for (const auto& field : fields) held += field.first.size() + field.second.size();
    fuzz::Check(held <= body.size());
    if (split == Korvane::FormSplit::kMalformed || !Korvane::IsMultipartForm(contentType)) return 0;
    // A body read without a fault reads the same again.
    std::vector<std::pair<std::string, std::string>> again;
    fuzz::Check(Korvane::ReadMultipartFormFields(contentType, body, &again, kMaxFields, kMaxParts) == split);
    fuzz::Check(again == fields);
    return 0;
}
