// The information page and the font list: diagnostic HTML for whoever sets
// up a server. Paths, names and values are escaped, so that a query or a
// font name cannot add markup to the page.
#include "korvane/korvane.h"
#include "foundation/directory.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_escape.h"
#include "movie/font/font_store.h"

namespace {

// "label: path" when the bin directory's folder can be listed, else the
// "not found" line with the path expected.
void DirectoryLine(MFileClass* out, const char16_t* bin, const char16_t* folder, const char16_t* found,
                   const char16_t* missing)
{
    char16_t path[KorvaneClass::kPathChars * 2];
    llStrCopyNW(path, bin, int(KorvaneClass::kPathChars * sizeof(char16_t)));
    llStrCatW(path, folder);
    char16_t* escaped = llXMLEscapeDupW(path);
    out->mwprintf(llDirExists(path) ? found : missing, escaped ? escaped : u"");
    llMemFree(escaped);
}

const char16_t* Finish(MFileClass* out)
{
    if (!out->mputwc(0) || !out->mgetstartpointer()) return nullptr;
    return reinterpret_cast<const char16_t*>(out->mgetstartpointer());
}

}  // namespace

const char16_t* KorvaneClass::Info()
{
    if (!usable) {
        Refuse(0);
        return nullptr;
    }
    env.MarkLog();
    scratch.mclear();
    scratch.mwprintf(u"<br/>\n");
    char16_t* base = llXMLEscapeDupW(basedirectory);
    char16_t* bin = llXMLEscapeDupW(bindirectory);
    scratch.mwprintf(u"Base Directory: %ls<br/>\n", base ? base : u"");
    scratch.mwprintf(u"Binary Directory: %ls<br/>\n", bin ? bin : u"");
    llMemFree(base);
    llMemFree(bin);
    DirectoryLine(&scratch, bindirectory, u"cache/", u"Cache Directory Location: %ls<br/>\n",
                  u"Cache Directory not found, was expecting %ls<br/>\n");
    DirectoryLine(&scratch, bindirectory, u"font/", u"Font Directory Location: %ls<br/>\n",
                  u"Font Directory not found, was expecting %ls<br/>\n");
    env.DumpSettings(&scratch);
    scratch.mwprintf(u"<br/>\n");
    if (env.fontstore) env.fontstore->Dump(&scratch);
    scratch.mwprintf(u"<br/>\n");
    const char16_t* text = Finish(&scratch);
    if (!text) lasterror = KORVANE_ERROR_MEMORY;
    return text;
}

const char16_t* KorvaneClass::ListFonts()
{
    if (!usable) {
        Refuse(0);
        return nullptr;
    }
    env.MarkLog();
    scratch.mclear();
    if (env.fontstore) env.fontstore->Dump(&scratch);
    const char16_t* text = Finish(&scratch);
    if (!text) lasterror = KORVANE_ERROR_MEMORY;
    return text;
}
