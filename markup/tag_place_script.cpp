// The children of <Place>: clip event scripts (<Script type=...>) and
// component parameters (<Param name value>), compiled into clip actions.
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/data_marks.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/component_registry.h"
#include "markup/element_attributes.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "markup/tag_script.h"
#include "movie/clip_actions.h"
#include "script/publishing.h"
#include "script/script.h"

namespace {

// Characters 1 to 32 count as blank, which covers the control characters and space. The terminator
// 0 does not count, so the trimming loops stop at the end of the text.
bool IsBlank(char16_t c) { return c > 0 && c <= 32; }

// Appends wide text without its terminator; 1, 0 when memory runs out.
int PutText(MFileClass* out, const char16_t* text)
{
    // The text is UTF-16 at two bytes a character, so "ab" writes 4 bytes. A shorter write means
    // the file could not grow.
    const uint32_t bytes = uint32_t(llStrLenW(text)) * 2;
    return out->mwrite(text, bytes) == bytes ? 1 : 0;
}

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The element after a run of children is turned back for the main loop,
// unless it is the closing </Place>.
void TurnBack(XMLReaderClass* in, const char16_t* name)
{
    // llStrCmpInsensitiveW is true on a match. So any element other than </Place> is pushed back,
    // and the main loop reads it next.
    if (!llStrCmpInsensitiveW(name, u"/place")) in->UngetTag();
}

}  // namespace

// ParseScript sets compiled only when the script went into the given object. A dropped or failed
// <Script> gives 0, and the caller deletes the object.
int CompileElementScript(MMLMediaInputClass& input, ScriptClass* script)
{
    // The <Script> handler compiles into the given object and moves past
    // the element's </Script>.
    int compiled = 0;
    ParseScript(input, script, &compiled);
    return compiled;
}

int ParsePlaceScript(MMLMediaInputClass& input, ClipActionList* list)
{
    XMLReaderClass* in = input.reader;
    // The count is taken before the loop. If no action is added by the end, the run of <Script>
    // children is reported as an error.
    const uint32_t before = list->count;
    char16_t name[kXMLNameSize];
    llStrCopyNW(name, in->GetName(), int(sizeof(name)));
    int ended = 0;
    // The loop runs while the current element is <Script>. Each pass ends with FindNext, which
    // copies the next element's name into name.
    while (llStrCmpInsensitiveW(name, u"script")) {
        const MMLTableAttributes attributes(in, MMLScriptAttributes());
        const char16_t* typeText = attributes.Untrimmed(MMLScriptKey::type);
        // A missing type, or one naming no clip event, ends the run. The element is pushed back
        // unread so the main loop can handle it.
        const uint32_t events = typeText ? ParseClipEventFlags(typeText) : 0;
        if (!events) {
            in->UngetTag();
            ended = 1;
            break;
        }
        uint32_t keyCode = 0;
        if (events & CLIP_EVENT_KEY_PRESS) {
            const char16_t* key = attributes.Untrimmed(MMLScriptKey::key);
            // Only key-press scripts read "key", and they keep the low byte of its first
            // character. For example, "a" gives 0x61 and an empty key leaves 0.
            if (key && key[0]) keyCode = uint32_t(key[0]) & 0xffu;
        }
        ScriptClass* script = new (std::nothrow) ScriptClass();
        if (!script) {
            // Running out of memory frees every action already in the list, not only this
            // element's.
            FreeClipActions(list);
            input.ReportOutOfMemory(u"ParsePlaceScript2");
            return 0;
        }
        if (CompileElementScript(input, script)) {
            // On success the list holds the script. On failure it is deleted here first, because
            // the list never took it.
            if (!ClipActionListAdd(list, events, keyCode, script)) {
                delete script;
                FreeClipActions(list);
                input.ReportOutOfMemory(u"ParsePlaceScript1");
                return 0;
            }
        } else {
            // A script that did not compile is dropped, and the loop goes on to the next element.
            delete script;
        }
        // FindNext failing means the input has ended, so no element is turned back.
        if (!in->FindNext(name, nullptr)) {
            ended = 1;
            break;
        }
    }
    if (!ended) TurnBack(in, name);
    // The result is 1 even then, so the <Place> element goes on being read after the logged error.
    if (list->count == before) input.ReportError(MML_ERROR, kPlaceScriptCode, u"Error compiling <Place> script");
    return 1;
}

// Builds one "variable=value;\n" statement per named <Param> (only when withParams is set) and one
// per unnamed component parameter that has a variable. It compiles them as one script and adds it
// as the clip's initialize action.
int ParsePlaceParam(MMLMediaInputClass& input, ClipActionList* list, const ComponentEntry* component, int withParams)
{
    XMLReaderClass* in = input.reader;
    MFileClass text;
    // Which of the component's parameters a <Param> named.
    const uint32_t parameterCount = component ? component->parametercount : 0;
    // This holds one zeroed flag per component parameter. With no component there are no flags and
    // no defaults.
    HeldText<uint8_t> named(parameterCount ? static_cast<uint8_t*>(llMemAllocZero(parameterCount)) : nullptr);
    if (parameterCount && !named.get()) {
        input.ReportOutOfMemory(u"ParsePlaceParam1");
        return 0;
    }
    ScriptClass* script = new (std::nothrow) ScriptClass();
    if (!script) {
        input.ReportOutOfMemory(u"ParsePlaceParam2");
        return 0;
    }
    // The line is taken before the children are read, so compile messages count from the <Place>
    // element.
    const int32_t line = in->GetLineNumber();
    int ended = 0;
    char16_t name[kXMLNameSize];
    name[0] = 0;
    if (withParams) {
        llStrCopyNW(name, in->GetName(), int(sizeof(name)));
        // Closing </Param> elements are stepped over. Any other element ends the run and is turned
        // back on exit.
        while (llStrCmpInsensitiveW(name, u"param") || llStrCmpInsensitiveW(name, u"/param")) {
            if (name[0] == u'/') {
                if (!in->FindNext(name, nullptr)) {
                    ended = 1;
                    break;
                }
                continue;
            }
            const MMLTableAttributes attributes(in, MMLParamAttributes());
            MMLCheckElementAttributes(in, MMLParamAttributes());
            // Data marks are kept while the attributes are read, so a name or value that came from
            // a request can still be recognised.
            XMLDataMarksKept marks(in);
            const char16_t* paramName = attributes.Text(MMLParamKey::name);
            if (!paramName || !paramName[0]) {
                input.ReportError(MML_WARNING, kParamNameCode, u"Name not found on <Param>");
            } else if (llHasDataMarksW(paramName)) {
                // A name is code: a value from outside cannot be one.
                input.ReportError(MML_ERROR, kParamNameCode,
                                  u"A request value cannot name a <Param>; publish it with <PublishVar> instead");
            } else {
                // A component's own parameter goes to its variable.
                uint32_t index = 0;
                const ComponentParameter* parameter =
                    ComponentRegistryClass::FindParameter(component, paramName, &index);
                const char16_t* target = paramName;
                if (parameter) {
                    // Flags the parameter as given, so the defaults loop below skips it.
                    named.get()[index] = 1;
                    if (parameter->variable && parameter->variable[0]) {
                        input.ReportError(MML_INFO, kParamMappedCode,
                                          u"Mapped component parameter name '%ls' to variable '%ls'", paramName,
                                          parameter->variable);
                        // For example, <Param name="color" value="#ff0000"> on a parameter mapped
                        // to variable "c" writes c=0xff0000;
                        target = parameter->variable;
                    }
                }
                PutText(&text, target);
                text.mputwc(u'=');
                const char16_t* value = attributes.Untrimmed(MMLParamKey::value);
                MMLParseParamValue(value ? value : u"", &text);
                PutText(&text, u";\n");
            }
            if (!in->FindNext(name, nullptr)) {
                ended = 1;
                break;
            }
        }
    }
    // The component's other parameters get their defaults.
    for (uint32_t i = 0; i < parameterCount; i++) {
        const ComponentParameter* parameter = component->Parameter(i);
        if (named.get()[i] || !parameter->variable || !parameter->variable[0]) continue;
        // A parameter with no default is written as an empty string, because MMLParseParamValue
        // turns "" into the literal "" (quotes only).
        const char16_t* value = parameter->defaultvalue ? parameter->defaultvalue : u"";
        input.ReportError(MML_INFO, kParamInsertedCode, u"Auto-inserted missing parameter '%ls' set to '%ls'",
                          parameter->variable, value);
        PutText(&text, parameter->variable);
        text.mputwc(u'=');
        MMLParseParamValue(value, &text);
        PutText(&text, u";\n");
    }
    // The terminator ends the text that Compile reads. Failing to add it is reported as lack of
    // memory.
    if (!text.mputwc(0)) {
        delete script;
        input.ReportOutOfMemory(u"ParsePlaceParam1");
        return 0;
    }
    script->SetContext(input.env, line, nullptr);
    script->SetIncludeEnabled(0);
    const char16_t* source = reinterpret_cast<const char16_t*>(text.mgetstartpointer());
    if (script->Compile(source, -1) != 0) {
        delete script;
        input.ReportError(MML_ERROR, kPlaceScriptCode, u"Error compiling <Place> parameters");
        // Every exit after the children were read turns back the element that ended their run.
        if (withParams && !ended) TurnBack(in, name);
        return 0;
    }
    // The script is added with key 0, and from here the list holds it.
    if (!ClipActionListAdd(list, CLIP_EVENT_INITIALIZE, 0, script)) {
        delete script;
        input.ReportOutOfMemory(u"ParsePlaceParam1");
        if (withParams && !ended) TurnBack(in, name);
        return 0;
    }
    if (withParams && !ended) TurnBack(in, name);
    return 1;
}

// Writes a trimmed value as a script literal. '#' plus hex digits becomes a 0x number; a number,
// array or object goes out as written; true or false in any case becomes a boolean; anything else
// becomes a quoted string. Returns 0 when writing fails.
int MMLParseParamValue(const char16_t* text, MFileClass* out)
{
    while (IsBlank(*text)) ++text;
    int length = llStrLenW(text);
    while (length > 0 && IsBlank(text[length - 1])) --length;
    // A value holding data from outside is a string, whatever it looks like.
    const bool data = llHasDataMarksW(text);

    // '#' and hexadecimal digits: a colour as a number.
    if (!data && length > 1 && text[0] == u'#') {
        // For example, "#FF8800" writes 0xFF8800, while "#FG" falls through and becomes the string
        // "#FG".
        bool hex = true;
        for (int i = 1; i < length; i++)
            if (!IsHexDigit(text[i])) hex = false;
        if (hex) {
            if (!PutText(out, u"0x")) return 0;
            for (int i = 1; i < length; i++)
                if (!out->mputwc(text[i])) return 0;
            return 1;
        }
    }

    // A whole number, an array or object literal, a boolean: as written.
    bool verbatim = false;
    // Only the first character is checked, so "[1,2]" and "{a:1}" are copied unchanged.
    if (!data && length > 0 && (text[0] == u'[' || text[0] == u'{')) verbatim = true;
    if (!data && !verbatim && length > 0) {
        // Every character must be a digit, sign, point or exponent letter, and then the strict
        // parse decides. For example, " 12.5 " is written as 12.5.
        bool numberChars = true;
        for (int i = 0; i < length; i++) {
            const char16_t c = text[i];
            if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E'))
                numberChars = false;
        }
        if (numberChars) {
            // The trimmed run is not terminated at length, so it is copied and terminated before
            // parsing. If the copy has no memory, whole is null and the value becomes a string.
            MFileClass copy;
            for (int i = 0; i < length; i++) copy.mputwc(text[i]);
            copy.mputwc(0);
            double value;
            const char16_t* whole = reinterpret_cast<const char16_t*>(copy.mgetstartpointer());
            verbatim = whole && llStrToDoubleStrictW(whole, &value);
        }
    }
    if (verbatim) {
        for (int i = 0; i < length; i++)
            if (!out->mputwc(text[i])) return 0;
        return 1;
    }
    if (!data && (length == 4 || length == 5)) {
        // Five characters plus the terminator fit here, so "TRUE" writes true and "False" writes
        // false.
        char16_t word[6];
        for (int i = 0; i < length; i++) word[i] = text[i];
        word[length] = 0;
        if (llStrCmpInsensitiveW(word, u"true")) return PutText(out, u"true");
        if (llStrCmpInsensitiveW(word, u"false")) return PutText(out, u"false");
    }

    // Anything else: a string literal.
    if (!out->mputwc(u'"')) return 0;
    for (int i = 0; i < length; i++) {
        const char16_t c = text[i];
        // Data marks are dropped from the string, and each other character is escaped, with hex
        // escapes where needed.
        if (llIsDataMarkW(c)) continue;
        if (!PublishAppendEscapedChar(out, c, SCRIPT_ESCAPE_HEX)) return 0;
    }
    return out->mputwc(u'"') ? 1 : 0;
}
