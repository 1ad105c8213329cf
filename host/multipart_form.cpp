/*
 * Splits a multipart/form-data body into its named parts that carry no file. IsMultipartForm
 * checks the media type before the first ';'. ReadMultipartFormFields gets the boundary through
 * FieldParameter and walks the body one delimiter at a time. For each part it reads
 * Content-Disposition for name and filename, and appends the content of parts that have a name but
 * no filename. Parts and kept fields are counted as they are met, so the walk stops at the first
 * limit passed.
 */
#include "host/multipart_form.h"

#include <cstdint>

#include "host/host_text.h"

namespace Korvane {

namespace {

std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    // Only spaces and tabs are trimmed; text made of blanks alone gives an empty string.
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// The value of a parameter (name=value or name="value") of a field such as
// Content-Type or Content-Disposition; false when it is not there.
bool FieldParameter(const std::string& field, const std::string& name, std::string* value)
{
    // Parameters start after the first ';', so the value before it (the media type, say) is never
    // read as a parameter.
    size_t i = field.find(';');
    while (i != std::string::npos && i < field.size()) {
        i++;
        while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) i++;
        size_t equals = field.find('=', i);
        size_t semicolon = field.find(';', i);
        // A segment with no '=' before the next ';' is skipped; when no ';' follows, i becomes
        // npos and the loop ends.
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            i = semicolon;
            continue;
        }
        std::string key = Trim(field.substr(i, equals - i));
        std::string text;
        size_t p = equals + 1;
        while (p < field.size() && (field[p] == ' ' || field[p] == '\t')) p++;
        if (p < field.size() && field[p] == '"') {
            p++;
            while (p < field.size() && field[p] != '"') {
                // A backslash keeps the character after it, so an escaped quote does not end the
                // value.
                if (field[p] == '\\' && p + 1 < field.size()) p++;
                text += field[p++];
            }
            if (p >= field.size()) return false;  // no closing quote
            p++;
            // The next parameter is sought after the closing quote, so a ';' inside the quotes
            // does not split the value.
            semicolon = field.find(';', p);
        } else {
            text = Trim(field.substr(p, semicolon == std::string::npos ? std::string::npos : semicolon - p));
        }
        // Names match without regard to ASCII case, and the first match wins, so a repeated
        // parameter yields its first value.
        if (AsciiEqualInsensitive(key, name)) {
            *value = text;
            return true;
        }
        i = semicolon;
    }
    return false;
}

}  // namespace

bool IsMultipartForm(const std::string& contentType)
{
    return AsciiLower(Trim(contentType.substr(0, contentType.find(';')))) == "multipart/form-data";
}

FormSplit ReadMultipartFormFields(const std::string& contentType, const std::string& body,
                                  std::vector<std::pair<std::string, std::string>>* fields, size_t maxFields,
                                  size_t maxParts)
{
    constexpr FormSplit kMalformed = FormSplit::kMalformed;
    std::string boundary;
    // A boundary that is missing, empty or longer than 200 characters makes the body malformed.
    if (!FieldParameter(contentType, "boundary", &boundary) || boundary.empty() || boundary.size() > 200)
        return kMalformed;
    const std::string delimiter = "--" + boundary;
    // The first delimiter starts the body or a line after the preamble.
    size_t at = body.compare(0, delimiter.size(), delimiter) == 0 ? 0 : body.find("\r\n" + delimiter);
    if (at == std::string::npos) return kMalformed;
    // This skips the CRLF found before the delimiter, so at points at the delimiter's first dash.
    if (at) at += 2;
    size_t parts = 0, kept = 0;
    for (;;) {
        size_t after = at + delimiter.size();
        // Whatever follows the closing delimiter is never read.
        if (body.compare(after, 2, "--") == 0) return FormSplit::kDone;  // the closing delimiter
        // Blanks may follow a delimiter before its line end.
        while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) after++;
        if (body.compare(after, 2, "\r\n") != 0) return kMalformed;
        size_t headStart = after + 2;
        // The part's header lines end at an empty line (at once when it has none).
        size_t headEnd = body.compare(headStart, 2, "\r\n") == 0 ? headStart : body.find("\r\n\r\n", headStart);
        if (headEnd == std::string::npos) return kMalformed;
        // With no headers, the empty line is the CRLF at headStart, so content starts 2 bytes on;
        // otherwise it starts after the 4 bytes of CRLF CRLF.
        size_t contentStart = headEnd == headStart ? headStart + 2 : headEnd + 4;
        // The CRLF before the next delimiter belongs to that delimiter, so it is not part of the
        // field's value.
        size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string::npos) return kMalformed;
        // Every part counts toward maxParts, named or not. With 1024, the 1025th part makes the
        // body malformed.
        if (++parts > maxParts) return kMalformed;

        std::string name, filename;
        bool named = false, hasFile = false;
        size_t line = headStart;
        while (line < headEnd) {
            size_t end = body.find("\r\n", line);
            // The last header line ends at headEnd, where the empty line begins.
            if (end == std::string::npos || end > headEnd) end = headEnd;
            std::string header = body.substr(line, end - line);
            size_t colon = header.find(':');
            if (colon != std::string::npos &&
                AsciiEqualInsensitive(Trim(header.substr(0, colon)), "Content-Disposition")) {
                std::string value = header.substr(colon + 1);
                // A later Content-Disposition header replaces what an earlier one set.
                named = FieldParameter(value, "name", &name);
                hasFile = FieldParameter(value, "filename", &filename);
            }
            line = end + 2;
        }
        // A filename parameter, even an empty one, marks an upload, and that part is not kept.
        if (named && !hasFile) {
            if (++kept > maxFields) return FormSplit::kTooMany;
            fields->emplace_back(name, body.substr(contentStart, next - contentStart));
        }
        // The next part's delimiter starts past the CRLF that precedes it.
        at = next + 2;
    }
}

}  // namespace Korvane
