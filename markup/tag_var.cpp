// <Var src>: name=value lines from a file or from the element's text, read
// into the variable store during the pre-pass.
#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/data_tag_text.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"

// Return values: 0 means no src was given and the caller reads the element itself. 1 means the
// text is loaded, -1 means the error is already reported, and -2 means memory ran out. *text is
// cleared first, so it is null on every return but 1.
int MMLMediaInputClass::ReadDataSource(const char16_t* source, char16_t** text, uint32_t* count)
{
    *text = nullptr;
    if (!source) return 0;
    char16_t* name = llStrDupW(source);
    if (!name) return -2;
    char16_t path[EnvStoreClass::kPathChars];
    // The message shows the name as written; the copy is freed on both paths.
    const int resolved = env->ResolvePath(name, path, nullptr);
    if (!resolved) ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name);
    llMemFree(name);
    if (!resolved) return -1;
    *text = LoadInputText(env, path, count);
    if (!*text) {
        const XMLElementFrame* top = reader->Top();
        // ReportFileNotRead may report the failure itself. The generic message is used only when
        // it returns 0, and "Var" is the element name when the reader has no open element.
        if (!ReportFileNotRead(kSourceNotOpenedCode, top ? top->name : u"Var", path))
            ReportError(MML_ERROR, kSourceNotOpenedCode, u"Could not open '%ls'", path);
        return -1;
    }
    return 1;
}

int ReadDataTagText(MMLMediaInputClass* input, const char16_t* source, DataTagContent content, int missingCode,
                    const char16_t* missingMessage, char16_t** text, uint32_t* count)
{
    const int fromFile = input->ReadDataSource(source, text, count);
    // Any nonzero result is passed on as it is. A src that fails therefore never falls back to the
    // element's own text.
    if (fromFile) return fromFile;
    // Values from outside keep their marks: the store flags what it reads
    // from them, and no line end or comma in them splits them.
    XMLDataMarksKept marks(input->reader);
    const char16_t* value =
        content == DATA_TAG_INNER_XML ? input->reader->GetInnerText(0) : input->reader->GetAttribute(nullptr);
    if (!value) {
        input->ReportError(MML_ERROR, missingCode, u"%ls", missingMessage);
        return -1;
    }
    *text = llStrDupW(value);
    // The count is the length of the copy. A failed copy gives a count of 0 and a result of -2.
    if (count) *count = *text ? uint32_t(llStrLenW(*text)) : 0;
    return *text ? 1 : -2;
}

namespace {

// A line of a <Var> whose name is no variable name is left out: say so.
void ReportSkippedName(void* context, const char16_t* name)
{
    // This is the callback of LoadSettings, and the context is the input passed in ParseVar. An
    // overlong name gets the length warning; any other rejected name gets the character-rule
    // warning.
    MMLMediaInputClass* input = static_cast<MMLMediaInputClass*>(context);
    const int length = llStrLenW(name);
    if (length > DataStoreClass::kMaxNameLength)
        input->ReportError(MML_WARNING, kUnstorableNameCode,
                           u"<Var>: the name '%ls' has %i characters, more than a variable name may have (%i): its "
                           u"line is left out",
                           name, length, DataStoreClass::kMaxNameLength);
    else
        input->ReportError(MML_WARNING, kUnstorableNameCode,
                           u"<Var>: '%ls' is no variable name (a letter, '_' or '&' first, then letters, digits, '#', "
                           u"'$', '.', '[', ']' or '_'): its line is left out",
                           name);
}

}  // namespace

int MMLMediaInputClass::ParseVar(int* defined)
{
    char16_t* text = nullptr;
    uint32_t length = 0;
    const MMLTableAttributes attributes(reader, MMLVarAttributes());
    const int read = ReadDataTagText(this, attributes.Path(MMLVarKey::src), DATA_TAG_TEXT, kVarContentCode,
                                     u"Could not read contents of the <Var...> tag", &text, &length);
    // Only -2 (out of memory) stops the document. For -1 the error is already reported and the tag
    // ends.
    if (read == -2) return 0;
    if (read < 0) return 1;
    // The text is freed whether or not the load succeeds.
    const int ok = env->data.LoadSettings(text, length, ReportSkippedName, this);
    llMemFree(text);
    if (!ok) {
        ReportError(MML_ERROR, kVarStringCode, u"Error while reading Korvane vars from a string");
        return 0;
    }
    // *defined is set only after a successful load and is otherwise left as the caller had it.
    if (defined) *defined = 1;
    return 1;
}
