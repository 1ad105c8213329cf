// <Script src type event>: compiled code or ready byte code for a frame, a
// button event or a given script object.
#include "markup/attribute_parsers.h"
#include "markup/tag_script.h"

#include <new>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "script/publishing.h"
#include "foundation/data_marks.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "movie/button.h"
#include "script/script.h"

namespace {

bool IsBlank(char16_t c) { return c > 0 && c <= 32; }

// The source of the element: its "src" file (the script's context names the
// file) or its text. New wide text (llMemFree), or null after a logged
// failure; *memory is set when memory ran out.
char16_t* ReadScriptSource(MMLMediaInputClass& input, ScriptClass* script, int* memory)
{
    XMLReaderClass* reader = input.reader;
    EnvStoreClass* env = input.env;
    *memory = 0;
    const MMLTableAttributes attributes(reader, MMLScriptAttributes());
    if (const char16_t* src = attributes.Path(MMLScriptKey::src)) {
        char16_t* name = llStrDupW(src);
        if (!name) {
            *memory = 1;
            return nullptr;
        }
        char16_t path[EnvStoreClass::kPathChars];
        char16_t* text = nullptr;
        if (!env->ResolvePath(name, path, nullptr)) {
            env->Log(kLogError, -1, kSourceNotAccessibleCode, u"Could not access script '%ls'", name);
        } else {
            text = LoadInputText(env, path, nullptr);
            if (!text)
                env->Log(kLogError, -1, kSourceNotOpenedCode, u"Could not open script '%ls'", path);
            else
                script->SetContext(env, 0, name);
        }
        llMemFree(name);
        return text;
    }
    // The script's lines count from the line where its text starts: the end
    // of the start tag, which may stand lines below its '<'.
    const XMLElementFrame* tag = reader->Top();
    script->SetContext(env, tag ? reader->CountLines(tag->tagStart + tag->tagLength) : 0, nullptr);
    // Values from outside keep their marks: the compiler reads them as data.
    XMLDataMarksKept marks(reader);
    const char16_t* content = reader->HasContent() ? reader->GetText(1) : nullptr;
    if (!content) {
        input.ReportError(MML_ERROR, kScriptCompileCode, u"Could not compile <Script>");
        return nullptr;
    }
    char16_t* text = llStrDupW(content);
    if (!text) *memory = 1;
    return text;
}

// Compiles (or reads the byte code of) the element into the script: 1 when
// it holds code, 0 when it was dropped (logged), -1 when memory ran out.
int FillScript(MMLMediaInputClass& input, ScriptClass* script)
{
    const MMLTableAttributes attributes(input.reader, MMLScriptAttributes());
    const char16_t* type = attributes.Text(MMLScriptKey::type);
    const int byteCode = type && llStrCmpInsensitiveW(type, u"bytecode");
    int memory = 0;
    char16_t* source = ReadScriptSource(input, script, &memory);
    if (!source) return memory ? -1 : 0;
    if (!input.TagTextFits(uint64_t(llStrLenW(source)))) {
        llMemFree(source);
        return 0;
    }

    int result = 0;
    if (byteCode && llHasDataMarksW(source)) {
        input.ReportError(MML_ERROR, kByteCodeCode,
                          u"A request value cannot be byte code in <Script type=\"bytecode\">; publish it with "
                          u"<PublishVar> instead");
    } else if (byteCode) {
        MFileClass bytes;
        uint32_t bad = 0;
        const int read = ReadScriptByteCode(source, &bytes, &bad);
        if (read < 0) {
            result = -1;
        } else if (read == 0) {
            input.ReportError(MML_ERROR, kByteCodeCode, u"Could not read bytecode in position %u", unsigned(bad));
        } else {
            result = script->SetByteCode(bytes.mgetstartpointer(), bytes.size) ? 1 : -1;
        }
    } else {
        // Compile messages are logged by the compiler.
        result = script->Compile(source, kMarkupScriptVersion) == 0 ? 1 : 0;
    }
    llMemFree(source);
    return result;
}

}  // namespace

int ReadScriptByteCode(const char16_t* text, MFileClass* bytes, uint32_t* badIndex)
{
    uint32_t index = 0;
    int last = -1;
    const char16_t* cursor = text ? text : u"";
    for (;;) {
        while (IsBlank(*cursor)) cursor++;
        if (!*cursor) break;
        unsigned int value = 0;
        const int digits = llParseHexW(&cursor, &value);
        if (digits == 0 || value > 255 || (*cursor && !IsBlank(*cursor))) {
            *badIndex = index;
            return 0;
        }
        if (!bytes->mputc(int(value))) return -1;
        last = int(value);
        index++;
    }
    if (last != 0 && !bytes->mputc(0)) return -1;
    return 1;
}

int ParseScript(MMLMediaInputClass& input, ScriptClass* given, int* compiled)
{
    if (compiled) *compiled = 0;
    if (!input.reader || !input.env) return 0;
    if (!given && (input.flags & MEDIA_INCLUDE)) {
        input.SkipElementContent(0);
        return 1;
    }
    ScriptClass* script = given ? given : new (std::nothrow) ScriptClass();
    if (!script) return 0;

    const int filled = FillScript(input, script);
    int result = filled < 0 ? 0 : 1;
    if (filled > 0 && given) {
        if (compiled) *compiled = 1;
    } else if (filled > 0 && input.currentbutton) {
        char16_t event[256] = u"";
        const MMLTableAttributes attributes(input.reader, MMLScriptAttributes());
        const char16_t* eventText = attributes.Untrimmed(MMLScriptKey::event);
        if (eventText) llStrCopyNW(event, eventText, int(sizeof(event)));
        int32_t conditions = 1;
        int32_t key = 0;
        if (eventText) {
            conditions = ParseButtonEvents(event);
            key = ParseKeyPress(event);
        }
        if (!conditions && !key) {
            // No event the button knows: the script could never run.
            input.ReportError(MML_ERROR, kScriptCompileCode, u"Could not compile <Script>: no button event in '%ls'",
                              event);
        } else if (input.currentbutton->AddEventAction(conditions, key, script)) {
            if (compiled) *compiled = 1;
            script = nullptr;  // the button's now
        } else {
            result = 0;
        }
    } else if (filled > 0) {
        script->attachment = 0;
        if (AttachFrameScript(input.dictionary, input.targetclip, script)) {
            if (compiled) *compiled = 1;
        } else {
            result = 0;
        }
        script = nullptr;  // kept by the dictionary, or deleted
    }
    if (script && script != given) delete script;
    input.SkipElementContent(0);
    return result;
}

int MMLMediaInputClass::DispatchScript() { return ParseScript(*this, nullptr); }
