// The settings-file text ("korvanix.system.settings" and every variables
// file): name=value lines, '#' starts a comment line.
#include "engine/data_store.h"

#include "foundation/data_marks.h"
#include "foundation/string_functions.h"

int DataStoreClass::LoadSettings(const char16_t* text)
{
    return LoadSettings(text, text ? uint32_t(llStrLenW(text)) : 0);
}

int DataStoreClass::LoadSettings(const char16_t* text, uint32_t textLength, SettingsNameSkipped skipped, void* context)
{
    if (!text) return 1;
    // A zero character read from a file ends no text: the lines after it
    // are settings too.
    const char16_t* p = text;
    const char16_t* textEnd = text + textLength;
    while (p < textEnd) {
        // A line end in marked data (a value from outside) ends no line.
        const char16_t* line = p;
        while (p < textEnd && *p != u'\r' && *p != u'\n') {
            const char16_t* after = llSkipDataRegionW(p, textEnd);
            p = after != p ? after : p + 1;
        }
        uint32_t length = uint32_t(p - line);
        while (p < textEnd && (*p == u'\r' || *p == u'\n')) p++;
        if (length == 0 || line[0] == u'#') continue;

        // Work on a terminated copy of the line in the scratch buffer; the
        // store's writes below never touch the scratch buffer. The copy
        // ends at a zero character in the line.
        scratch.mclear();
        if (!scratch.mgrow((length + 1) * 2)) return 0;
        scratch.mwrite(line, length * 2);
        scratch.mputwc(0);
        char16_t* copy = reinterpret_cast<char16_t*>(scratch.mgetstartpointer());

        char16_t* equals = llStrChrW(copy, u'=');
        if (!equals) continue;
        *equals = 0;
        char16_t* name = copy;
        char16_t* value = equals + 1;
        llStrTrimW(name);
        llStrTrimCharsW(name, u'{', u'}');
        // CheckName looks only up to a '}': a longer name after it is no
        // name either, and must not stop the reading of the lines after it.
        if (!CheckName(name, 0) || llStrLenW(name) > kMaxNameLength) {
            if (skipped) skipped(context, name);
            continue;
        }
        llStrTrimW(value);
        if (!SetVarString(name, value)) return 0;
    }
    return 1;
}
