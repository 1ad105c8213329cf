// Frame actions and init actions: DoAction and DoInitAction.
#include "swf/flash_writer.h"
#include "swf/script_bytes.h"
#include "script/script.h"

#include <cstdio>
#include <string>

#include "foundation/memory.h"
#include "media/byte_code_substitution.h"

namespace {

// Collects the characters a recoding lacked into the writer's list.
struct WriterRecoding final : ByteCodeRecoding {
    explicit WriterRecoding(FlashWriterClass& writerIn) : writer(writerIn) {}
    // A character already listed is ignored; once kNamedCharacters are listed, each further
    // unlisted call, repeats included, only increments missingOthers.
    void Missing(uint32_t character) override
    {
        for (int i = 0; i < writer.missingNamed; ++i)
            if (writer.missingCharacters[i] == character) return;
        if (writer.missingNamed < FlashWriterClass::kNamedCharacters)
            writer.missingCharacters[writer.missingNamed++] = character;
        else
            writer.missingOthers++;
    }
    FlashWriterClass& writer;
};

}  // namespace

const uint8_t* SwfScriptBytes(ScriptClass* script, uint32_t* size)
{
    *size = 0;
    // Size is set to zero before every early return, so a null result always comes with size 0.
    if (!script) return nullptr;
    uint32_t n = 0;
    const uint8_t* bytes = script->GetByteCode(&n);
    if (!bytes) return nullptr;
    *size = n;
    return bytes;
}

const uint8_t* FlashWriterClass::ScriptBytes(ScriptClass* script, uint32_t* size)
{
    const uint8_t* bytes = SwfScriptBytes(script, size);
    // Recoding applies only to movies below version 6 whose script has compiledStrings; when
    // recoding fails, the unrecoded bytes are returned.
    if (!bytes || version >= 6 || !script->compiledStrings) return bytes;
    WriterRecoding recoding(*this);
    recoding.shiftJis = scriptShiftJis;
    const uint8_t* code = bytes;
    uint32_t length = *size;
    if (!RecodeByteCodeStrings(&code, &length, &recoding)) return bytes;
    // recodedScript holds the recoded buffer and the previous one is freed, so a returned recoded
    // pointer lasts until the next successful recoding.
    llMemFree(recodedScript);
    recodedScript = const_cast<uint8_t*>(code);
    *size = length;
    return code;
}

void FlashWriterClass::ReportScriptCharacters()
{
    if (missingNamed > 0 && env) {
        std::u16string list;
        for (int i = 0; i < missingNamed; ++i) {
            const uint32_t c = missingCharacters[i];
            char16_t unit[3] = {char16_t(c), 0, 0};
            // Characters above 0xFFFF become a surrogate pair: 0x1F600 gives 0xD83D followed by
            // 0xDE00.
            if (c > 0xFFFF) {
                unit[0] = char16_t(0xD800 + ((c - 0x10000) >> 10));
                unit[1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            char hex[16];
            // At least four hex digits are written: 0xE9 gives U+00E9.
            std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
            if (i) list += u", ";
            list += u"'";
            list += unit;
            list += u"' (";
            for (const char* h = hex; *h; ++h) list += char16_t(*h);
            list += u")";
        }
        if (missingOthers) list += u" and others";
        Warn(u"Script strings of a version %d movie are written in %ls, which lacks %ls: written as blanks",
             int(version), scriptShiftJis ? u"Shift-JIS" : u"Windows-1252", list.c_str());
    }
    // The counters are cleared even when no warning was written, so each report covers only what
    // was collected since the last one.
    missingNamed = 0;
    missingOthers = 0;
}

int FlashWriterClass::DoAction(ScriptClass* script, int32_t spriteId)
{
    uint32_t size = 0;
    const uint8_t* bytes = ScriptBytes(script, &size);
    if (!bytes) return 0;
    // Missing byte code fails, while empty byte code succeeds without writing any tag.
    if (size == 0) return 1;
    // A negative sprite id selects DoAction; otherwise DoInitAction, whose body begins with the
    // sprite id.
    if (spriteId < 0) {
        BeginTag(SWF_DO_ACTION);
    } else {
        BeginTag(SWF_DO_INIT_ACTION);
        WriteU16(SwfCapId(static_cast<uint32_t>(spriteId)));
    }
    WriteBytes(bytes, size);
    EndTag();
    return 1;
}
