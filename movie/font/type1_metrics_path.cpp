// Metrics-file names of Type 1 font files.
#include "movie/font/type1_metrics_path.h"

#include "foundation/string_functions.h"

namespace {

// Offset of the last occurrence of the extension (case-insensitive), or -1.
int LastExtension(const char16_t* path, int length, const char16_t* extension)
{
    for (int i = length - 4; i >= 0; --i) {
        int j = 0;
        while (j < 4 && llCharLowerW(path[i + j]) == extension[j]) j++;
        if (j == 4) return i;
    }
    return -1;
}

char16_t InCaseOf(char16_t replaced, char16_t lower)
{
    if (replaced >= u'A' && replaced <= u'Z') return char16_t(lower - u'a' + u'A');
    return lower;
}

}  // namespace

int Type1MetricsPath(const char16_t* path, char16_t kind, char16_t* out, int chars)
{
    if (!path || !out) return 0;
    int length = llStrLenW(path);
    if (length + 1 > chars) return 0;
    int at = LastExtension(path, length, u".pfb");
    if (at < 0) at = LastExtension(path, length, u".pfa");
    if (at < 0) return 0;
    llStrCopyW(out, path);
    // ".pfb" / ".pfa" -> ".afm" or ".pfm": the second and last letters
    // change, and for ".afm" the first as well.
    out[at + 1] = InCaseOf(path[at + 1], kind == u'a' ? u'a' : u'p');
    out[at + 2] = InCaseOf(path[at + 2], u'f');
    out[at + 3] = InCaseOf(path[at + 3], u'm');
    return 1;
}
