// FontStore::Dump: the HTML report of the cached fonts and both mappings.
// Names and paths come from templates and font files, so they are escaped
// for the page they end up in.
#include "movie/font/font_store.h"

#include <pthread.h>
#include <unistd.h>

#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/xml_escape.h"

namespace {

// Appends the text escaped for HTML.
void PutEscaped(MFileClass* out, const char16_t* text)
{
    char16_t* escaped = llXMLEscapeDupW(text ? text : u"");
    if (escaped) {
        out->mwprintf(u"%ls", escaped);
        llMemFree(escaped);
    }
}

void DumpMapping(MFileClass* out, const MHashClass* mapping)
{
    if (!mapping) return;
    for (uint32_t i = 0; i < mapping->entries.count; ++i) {
        const hashentry& entry = mapping->entries[i];
        if (entry.next == HASHENTRY_EMPTY) continue;
        out->mwprintf(u"'");
        PutEscaped(out, static_cast<const char16_t*>(mapping->mgetkey(i)));
        out->mwprintf(u"' => '");
        PutEscaped(out, reinterpret_cast<const char16_t*>(entry.value));
        out->mwprintf(u"'<br/>\n");
    }
}

}  // namespace

void FontStore::Dump(MFileClass* out)
{
    if (!out) return;
    // The font-file mapping is part of the report.
    EnsureScanned();
    if (!EnterRead()) return;
    out->mwprintf(u"Cached Fonts (FontStore id=%x@%x.%x):<br/>\n", uint32_t(uintptr_t(this)),
                  uint32_t(uintptr_t(pthread_self())), uint32_t(getpid()));
    uint32_t listed = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const FontCacheEntry& entry = entries[i];
        if (!entry.glyphs) continue;
        out->mwprintf(u"'");
        PutEscaped(out, entry.info.faceName);
        out->mwprintf(u"/%ls%ls/%x' use=%u<br/>\n", (entry.info.style & FONT_STYLE_BOLD) ? u"B" : u"",
                      (entry.info.style & FONT_STYLE_ITALIC) ? u"I" : u"", uint32_t(entry.info.charset),
                      uint32_t(__atomic_load_n(&entry.openCount, __ATOMIC_RELAXED)));
        listed++;
    }
    if (listed == 0) out->mwprintf(u"No fonts cached.<br/>\n");
    out->mwprintf(u"<br/>\nInternal Font Name Mapping:<br/>\n");
    DumpMapping(out, faceMapping);
    out->mwprintf(u"<br/>\nInternal Font File Mapping:<br/>\n");
    DumpMapping(out, fileMapping);
    LeaveRead();
}
