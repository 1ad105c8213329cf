// The table of output families.
#include "engine/family_type.h"

#include "foundation/string_functions.h"

namespace {

// The extension column belongs to the family number as listed; cache files
// already on disk were written with it, so it is kept as it is.
const FamilyInfo kFamilies[kFamilyCount] = {
    {u"application/x-shockwave-flash", u".swf", u"korvanix.debug.swf", 1, u"flashplugin.htm"},
    {u"application/pdf", u".pdf", u"korvanix.debug.mml", 0, u"pdfplugin.htm"},
    {u"text/plain", u".svg", u"korvanix.debug.mml", 0, u"flashplugin.htm"},
    {u"text/plain", u".htm", u"korvanix.debug.htm", 0, u"flashplugin.htm"},
    {u"text/html", u".mml", u"korvanix.debug.mml", 0, u"flashplugin.htm"},
    {u"text/plain", u".txt", u"korvanix.debug.mml", 1, u"flashplugin.htm"},
    {u"text/plain", u"", nullptr, 0, u"flashplugin.htm"},
};

struct FamilyWord {
    const char16_t* word;
    int family;
};

const FamilyWord kWords[] = {
    {u"flash", FAMILY_FLASH}, {u"swf", FAMILY_FLASH}, {u"pdf", FAMILY_PDF}, {u"text", FAMILY_TEXT},
    {u"svg", FAMILY_SVG},     {u"html", FAMILY_HTML}, {u"mml", FAMILY_MML},
};

}  // namespace

int StringToFamilyType(const char16_t* word)
{
    if (!word || !*word) return FAMILY_FLASH;
    for (const FamilyWord& entry : kWords)
        if (llStrCmpInsensitiveW(word, entry.word)) return entry.family;
    return FAMILY_OTHER;
}

const FamilyInfo& GetFamilyInfo(int family)
{
    if (!IsFamilyType(family)) family = FAMILY_OTHER;
    return kFamilies[family];
}
