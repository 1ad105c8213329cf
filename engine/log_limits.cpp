// What keeps a session's log bounded whatever the template: at most
// kMaxLogRecords records (the rest counted and summed up by one record) and
// sources of at most kMaxSourceChars characters; and the listener that hears
// every record as it is stored.
#include "engine/env_store.h"
#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/paths.h"
#include "foundation/string_functions.h"

void EnvStoreClass::SetLogListener(EnvLogListener func, void* context)
{
    loglistener = func;
    loglistenercontext = func ? context : nullptr;
}

void EnvStoreClass::FinishLog()
{
    if (!droppedcount) return;
    char16_t buffer[kMessageChars];
    llStrFormatW(buffer, sizeof(buffer), u"%u more messages were not logged (a session keeps at most %u)", droppedcount,
                 kMaxLogRecords);
    LogRecord record;
    record.source = nullptr;
    record.frame = -1;
    record.message = llStrDupW(buffer);
    record.code = kLogOverflowCode;
    record.flags = droppedflags;
    droppedcount = 0;
    droppedflags = 0;
    if (record.message) StoreLogRecord(record);
}

// The source of an include chain too long for kMaxSourceChars: the
// outermost names that fit half of it, "... (n more)", and the innermost
// names that fit the rest (the innermost one alone keeps its end).
char16_t* EnvStoreClass::MakeShortLogSource()
{
    const uint32_t separator = 3;  // " - "
    const uint32_t half = kMaxSourceChars / 2;
    auto nameLength = [this](uint32_t i) { return uint32_t(llStrLenW(llFileNameW(IncludeAt(i)))); };

    uint32_t head = 0, used = 0;
    while (head + 1 < includecount && used + nameLength(head) + separator <= half) {
        used += nameLength(head) + separator;
        head++;
    }
    char16_t marker[48];
    uint32_t tail = includecount;
    uint32_t room = kMaxSourceChars - used - uint32_t(sizeof(marker) / sizeof(marker[0]));
    while (tail - 1 > head && nameLength(tail - 1) + separator <= room) {
        room -= nameLength(tail - 1) + separator;
        tail--;
    }
    // Not even the innermost name fits whole: it keeps its end.
    const int cutInnermost = tail == includecount;
    const uint32_t omitted = tail - head - uint32_t(cutInnermost);
    if (omitted)
        llStrFormatW(marker, sizeof(marker), u"... (%u more)", omitted);
    else
        llStrCopyW(marker, u"...");

    MFileClass text(kMaxSourceChars * 2 + 64, 256, 1.5f);
    auto append = [&text](const char16_t* part, uint32_t count) { return text.mwrite(part, count * 2) == count * 2; };
    int ok = 1;
    for (uint32_t i = 0; i < head && ok; i++) {
        const char16_t* name = llFileNameW(IncludeAt(i));
        ok = append(name, nameLength(i)) && append(u" - ", separator);
    }
    ok = ok && append(marker, uint32_t(llStrLenW(marker)));
    if (cutInnermost) {
        const char16_t* name = llFileNameW(IncludeAt(includecount - 1));
        const uint32_t length = nameLength(includecount - 1);
        const uint32_t keep = length < room ? length : room;
        ok = ok && append(u" - ", separator) && append(name + (length - keep), keep);
    }
    for (uint32_t i = tail; i < includecount && ok; i++)
        ok = append(u" - ", separator) && append(llFileNameW(IncludeAt(i)), nameLength(i));
    if (!ok || !text.mputwc(0)) return nullptr;
    return llStrDupW(reinterpret_cast<const char16_t*>(text.mgetstartpointer()));
}
