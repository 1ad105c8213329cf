/*
 * Cleans up terminated UTF-16 paths in place: it turns both separators into '/', squeezes runs of
 * them, collapses '.' segments and 'segment/..' pairs, and splits off directory and name parts.
 * The helpers scan one segment at a time and shift the rest of the text down inside the same
 * buffer, so no call needs a second buffer. llCollapsePathW expects llNormalizePathW or
 * llCleanSeparatorsW to have run first.
 */
#include "foundation/paths.h"

namespace {

inline bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

size_t Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Removes path[from, to) and moves the rest (with its terminator) down.
void RemoveRange(char16_t* path, size_t from, size_t to)
{
    size_t i = from;
    // Copies up to and including the terminator, so the shortened text stays terminated; from must
    // not exceed to.
    while ((path[i] = path[to]) != 0) {
        ++i;
        ++to;
    }
}

bool IsDotDotSegment(const char16_t* path, size_t start, size_t end)
{
    return end - start == 2 && path[start] == u'.' && path[start + 1] == u'.';
}

}  // namespace

void llNormalizePathW(char16_t* path)
{
    for (; *path; ++path)
        if (*path == u'\\') *path = u'/';
}

void llCleanSeparatorsW(char16_t* path)
{
    char16_t* w = path;
    for (const char16_t* r = path; *r; ++r) {
        if (IsSeparator(*r)) {
            // Drops a separator when the last character written is already '/', so "a//\b" becomes
            // "a/b".
            if (w > path && w[-1] == u'/') continue;
            *w++ = u'/';
        } else {
            *w++ = *r;
        }
    }
    *w = 0;
}

void llCollapsePathW(char16_t* path)
{
    size_t i = 0;  // start of the current segment
    while (path[i]) {
        if (path[i] == u'.') {
            char16_t next = path[i + 1];
            if (next == u'/') {  // "./"
                RemoveRange(path, i, i + 2);
                continue;
            }
            if (next == 0) {  // a final "."
                path[i] = 0;
                break;
            }
            if (next == u'.' && (path[i + 2] == u'/' || path[i + 2] == 0) && i > 0) {
                // The segment before: path[prev, i - 1), ended by the '/' at i - 1.
                size_t prev = i - 1;
                while (prev > 0 && path[prev - 1] != u'/') --prev;
                // An empty segment before (prev == i - 1, as after a leading '/') or another ".."
                // is kept, so "../../b" stays and "a/../../b" gives "../b".
                bool keep = prev == i - 1 || IsDotDotSegment(path, prev, i - 1);
                if (!keep) {
                    size_t end = i + 2;
                    if (path[end] == u'/') ++end;
                    RemoveRange(path, prev, end);
                    // Resumes at the removed segment's start, so the text shifted there, possibly
                    // another "..", is examined again.
                    i = prev;
                    continue;
                }
            }
        }
        while (path[i] && path[i] != u'/') ++i;  // on to the next segment
        if (path[i] == u'/') ++i;
    }
}

int llIsAbsolutePathW(const char16_t* path)
{
    if (IsSeparator(path[0])) return 1;
    char16_t c = path[0];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (letter && path[1] == u':' && IsSeparator(path[2]) && path[3] != 0) return 1;
    return 0;
}

int llExtractPathW(const char16_t* path, char16_t* dir, size_t dirSize)
{
    size_t cut = 0;  // length of the directory part
    for (size_t i = 0; path[i]; ++i)
        if (IsSeparator(path[i])) cut = i + 1;
    // Needs room for cut units plus the terminator: for "d/f" cut is 2, so dirSize must be at
    // least 6 bytes.
    if (cut == 0 || (cut + 1) * sizeof(char16_t) > dirSize) {
        if (dirSize >= sizeof(char16_t)) dir[0] = 0;
        return 0;
    }
    for (size_t i = 0; i < cut; ++i) dir[i] = path[i];
    dir[cut] = 0;
    return 1;
}

const char16_t* llFileNameW(const char16_t* path)
{
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p)
        if (IsSeparator(*p)) name = p + 1;
    return name;
}

char16_t* llFileNameW(char16_t* path) { return const_cast<char16_t*>(llFileNameW(static_cast<const char16_t*>(path))); }

int llTerminatePathW(char16_t* path, char16_t ch, int flag, size_t pathSize)
{
    size_t n = Length(path);
    if (n == 0 && !flag) return 1;
    if (n > 0 && path[n - 1] == ch) return 1;
    if ((n + 2) * sizeof(char16_t) > pathSize) return 0;
    path[n] = ch;
    path[n + 1] = 0;
    return 1;
}
