#include "engine/path_confinement.h"

#include <string>

#include "foundation/data_marks.h"
#include "foundation/string_functions.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool IsSchemeCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           c == u'.';
}

// "~/", "'/" or "^/" (either separator).
bool HasFolderPrefix(const std::u16string& path)
{
    return path.size() >= 2 && (path[0] == u'~' || path[0] == u'\'' || path[0] == u'^') && IsSeparator(path[1]);
}

// The index of the ':' that ends a scheme or a drive letter at the start, or
// npos when the path has none.
size_t SchemeColon(const std::u16string& path)
{
    size_t i = 0;
    while (i < path.size() && IsSchemeCharacter(path[i])) i++;
    return i > 0 && i < path.size() && path[i] == u':' ? i : std::u16string::npos;
}

// ".." also as percent escapes of its dots.
bool IsParentSegment(const std::u16string& segment)
{
    std::u16string dots;
    for (size_t i = 0; i < segment.size(); i++) {
        if (segment[i] == u'%' && i + 2 < segment.size() && segment[i + 1] == u'2' &&
            (segment[i + 2] == u'e' || segment[i + 2] == u'E')) {
            dots += u'.';
            i += 2;
        } else {
            dots += segment[i];
        }
    }
    return dots == u"..";
}

}  // namespace

unsigned URLAuthorityLength(const char16_t* url)
{
    const char16_t* scheme = llStrStrW(url, u"://");
    if (!scheme) return 0;
    const char16_t* p = scheme + 3;
    while (*p && *p != u'/' && *p != u'?' && *p != u'#') p++;
    return unsigned(p - url);
}

int SameURLOrigin(const char16_t* a, const char16_t* b)
{
    const unsigned na = URLAuthorityLength(a), nb = URLAuthorityLength(b);
    if (na != nb || !na) return 0;
    for (unsigned i = 0; i < na; i++)
        if (llCharLowerW(a[i]) != llCharLowerW(b[i])) return 0;
    return 1;
}

const char16_t* OutsidePathProblem(const char16_t* path)
{
    // The path without its marks, and how much of it the template wrote
    // before the first value.
    std::u16string bare;
    size_t lead = std::u16string::npos;
    for (const char16_t* p = path; *p; p++) {
        if (llIsDataMarkW(*p)) {
            if (lead == std::u16string::npos) lead = bare.size();
            continue;
        }
        bare += *p;
    }
    if (lead == std::u16string::npos) return nullptr;

    // The root the template chose: where the value may begin.
    size_t root = 0;
    const size_t colon = SchemeColon(bare);
    if (!bare.empty() && IsSeparator(bare[0])) {
        if (lead < 1) return u"a request value may not begin an absolute path";
        root = 1;
    } else if (HasFolderPrefix(bare)) {
        if (lead < 2) return u"a request value may not begin a path with a folder prefix (~/, '/ or ^/)";
        root = 2;
    } else if (colon != std::u16string::npos) {
        if (lead <= colon) return u"a request value may not name a URL's scheme or a drive";
        root = colon + 1;
        if (bare.compare(colon, 3, u"://") == 0) {
            // The host is the template's: the value begins after the '/'
            // that follows it.
            const size_t host = URLAuthorityLength(bare.c_str());
            if (lead <= host) return u"a request value may not name a URL's host";
            root = host + 1;
        }
    }

    // From the folder of the text before the value: no ".." climbs out.
    size_t start = root;
    for (size_t i = root; i < lead && i < bare.size(); i++)
        if (IsSeparator(bare[i])) start = i + 1;
    long depth = 0;
    size_t i = start;
    while (i <= bare.size()) {
        size_t end = i;
        while (end < bare.size() && !IsSeparator(bare[end])) end++;
        const std::u16string segment = bare.substr(i, end - i);
        if (IsParentSegment(segment)) {
            if (--depth < 0) return u"a request value may not climb out of the template's folder with '..'";
        } else if (!segment.empty() && segment != u".") {
            depth++;
        }
        i = end + 1;
    }
    return nullptr;
}

const char16_t* RemotePathProblem(const char16_t* path, const char16_t* documentURL, const char16_t* baseURL)
{
    const std::u16string text(path);
    const size_t colon = SchemeColon(text);
    const bool drive = colon == 1 && text.size() > 2 && IsSeparator(text[2]);
    if ((!text.empty() && IsSeparator(text[0])) || HasFolderPrefix(text) || drive)
        return u"a document from a URL names only what lies relative to its URL, never a local file";
    if (llStrCmpPrefixInsensitiveW(path, u"http://")) {
        // "http://./name": relative to the page's own URL.
        const bool pageRelative = path[7] == u'.' && path[8] == u'/';
        const char16_t* target = pageRelative ? baseURL : path;
        if (!target || !target[0] || !SameURLOrigin(target, documentURL))
            return u"a document from a URL names only URLs of its own origin";
    }
    return nullptr;
}
