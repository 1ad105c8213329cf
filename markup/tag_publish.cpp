// <PublishVar name array namedarray> and <PublishDataSet dataset array
// namedarray>: assignments of the script language built from the store and
// run as a frame script in the target clip's current frame.
#include "markup/tag_publish.h"

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "script/publishing.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_script.h"
#include "script/script.h"

namespace {

// One more than the longest name, to leave room for the terminator.
constexpr int kNameChars = DataStoreClass::kMaxNameLength + 1;

// The trimmed value (null: missing) cut to 51 characters into out; 1 when
// present and not empty.
int ReadArrayName(const char16_t* value, char16_t* out)
{
    out[0] = 0;
    if (!value || !value[0]) return 0;
    // The third argument is a byte size, so at most kNameChars-1 characters are kept before the
    // terminator.
    llStrCopyNW(out, value, kNameChars * int(sizeof(char16_t)));
    return 1;
}

// The array options of both tags (keys of the same names): "array", else
// "namedarray".
template <class Key>
void ReadArrayOptions(const MMLTableAttributes& attributes, char16_t* name, PublishOptions* options)
{
    // "array" is tried first. If neither attribute has text, the format and array name keep their
    // PublishOptions defaults.
    if (ReadArrayName(attributes.Text(Key::array), name)) {
        options->format = PUBLISH_ARRAY;
        options->arrayName = name;
    } else if (ReadArrayName(attributes.Text(Key::namedarray), name)) {
        options->format = PUBLISH_NAMED_ARRAY;
        options->arrayName = name;
    }
}

// Compiles the finished text and references it at the target clip's cursor.
// The memory messages carry the tag's name ("PublishVar1", "PublishVar2").
int CompileAndPlace(MMLMediaInputClass& input, MFileClass* text, int32_t version, const char16_t* tag)
{
    // The compiler reads the text up to this terminator. "%ls1" expands with the tag, giving
    // "PublishVar1" or "PublishDataSet1".
    if (!text->mputwc(0)) {
        input.ReportOutOfMemory(u"%ls1", tag);
        return 0;
    }
    int result = 0;
    ScriptClass* script =
        CompilePublishedText(input.env, reinterpret_cast<const char16_t*>(text->mgetstartpointer()), version, &result);
    if (!script) {
        // A result of -4 is handled as lack of memory. Any other failure is logged and returns 1,
        // so the rest of the markup is still read.
        if (result == -4) {
            input.ReportOutOfMemory(u"%ls1", tag);
            return 0;
        }
        // The compiler has logged why; the tag says what was lost.
        input.ReportError(MML_ERROR, kScriptCompileCode, u"Could not compile the script of the <%ls...> tag", tag);
        return 1;
    }
    // The script joins the target clip's current frame through the dictionary. A failure here is
    // reported as lack of memory.
    if (!AttachFrameScript(input.dictionary, input.targetclip, script)) {
        input.ReportOutOfMemory(u"%ls2", tag);
        return 0;
    }
    return 1;
}

}  // namespace

int PublishValue(MMLMediaInputClass& input, MFileClass* out, const char16_t* name, const char16_t* array,
                 const char16_t* namedArray, uint32_t index)
{
    // The value comes from the environment's data store.
    return PublishVarValue(&input.env->data, out, name, array, namedArray, index, nullptr, 1);
}

int PublishRowValue(MMLMediaInputClass& input, MFileClass* out, const char16_t* cellName, const char16_t* column,
                    const char16_t* array, const char16_t* namedArray, uint32_t row, uint32_t columnIndex)
{
    return PublishDataSetCell(&input.env->data, out, cellName, column, array, namedArray, row, columnIndex, nullptr);
}

int BuildPublishVar(MMLMediaInputClass& input, MFileClass* out)
{
    const MMLTableAttributes attributes(input.reader, MMLPublishVarAttributes());
    char16_t arrayName[kNameChars];
    PublishOptions options;
    // Names are cut and trimmed, and a variable with no text publishes an empty string.
    options.nameStyle = PUBLISH_NAMES_CUT_TRIM;
    options.emptyWhenNoText = 1;
    ReadArrayOptions<MMLPublishVarKey>(attributes, arrayName, &options);

    const char16_t* value = attributes.Text(MMLPublishVarKey::name);
    if (!value || !value[0]) {
        input.ReportError(MML_ERROR, kPublishVarNameCode, u"Name attribute must be defined on <PublishVar...> tag");
        return PUBLISH_BUILD_OK;
    }
    // The builder works on a copy of the attribute text, which is freed as soon as the text is
    // built.
    char16_t* names = llStrDupW(value);
    if (!names) return PUBLISH_BUILD_NO_MEMORY;
    const int built = BuildPublishVarText(&input.env->data, out, names, options);
    llMemFree(names);
    // Other results go back unlogged; ParsePublishVar handles PUBLISH_BUILD_NO_MEMORY.
    if (built == PUBLISH_BUILD_BAD_NAME)
        input.ReportError(MML_ERROR, kPublishVarNameCode, u"Array name is not valid on <PublishVar...> tag");
    return built;
}

int BuildPublishDataSet(MMLMediaInputClass& input, MFileClass* out)
{
    const MMLTableAttributes attributes(input.reader, MMLPublishDataSetAttributes());
    char16_t arrayName[kNameChars];
    PublishOptions options;
    ReadArrayOptions<MMLPublishDataSetKey>(attributes, arrayName, &options);

    const char16_t* value = attributes.Text(MMLPublishDataSetKey::dataset);
    if (!value || !value[0]) {
        input.ReportError(MML_ERROR, kPublishDataSetNameCode,
                          u"DataSet attribute must be defined on <PublishDataSet...> tag");
        // This result stops the caller from compiling anything for this element.
        return PUBLISH_BUILD_NO_DATA_SET;
    }
    char16_t* dataSet = llStrDupW(value);
    if (!dataSet) return PUBLISH_BUILD_NO_MEMORY;
    const int built = BuildPublishDataSetText(&input.env->data, out, dataSet, options);
    llMemFree(dataSet);
    // A missing data set and a bad range both log as "not found", quoting the dataset attribute.
    if (built == PUBLISH_BUILD_NO_DATA_SET || built == PUBLISH_BUILD_BAD_RANGE)
        input.ReportError(MML_ERROR, kPublishDataSetMissingCode, u"DataSet '%ls' not found on <PublishDataSet...> tag",
                          attributes.Text(MMLPublishDataSetKey::dataset));
    else if (built == PUBLISH_BUILD_BAD_NAME)
        input.ReportError(MML_ERROR, kPublishDataSetNameCode, u"Array name is not valid on <PublishDataSet...> tag");
    return built;
}

int MMLMediaInputClass::ParsePublishVar()
{
    // Without a reader or an environment there is no element or store to read, so 0 is returned.
    if (!reader || !env) return 0;
    MFileClass text;
    const int built = BuildPublishVar(*this, &text);
    if (built == PUBLISH_BUILD_NO_MEMORY) {
        ReportOutOfMemory(u"PublishVar1");
        return 0;
    }
    // Other results were already logged by the builder, so 1 lets parsing go on without a script.
    if (built != PUBLISH_BUILD_OK) return 1;
    return CompileAndPlace(*this, &text, kMarkupScriptVersion, u"PublishVar");
}

int MMLMediaInputClass::ParsePublishDataSet()
{
    if (!reader || !env) return 0;
    MFileClass text;
    const int built = BuildPublishDataSet(*this, &text);
    if (built == PUBLISH_BUILD_NO_MEMORY) {
        ReportOutOfMemory(u"PublishDataSet1");
        return 0;
    }
    if (built != PUBLISH_BUILD_OK) return 1;
    // The movie's scripts need version 5 at least.
    double version = 0;
    // For example, a stored version of 7.5 compiles for 7 and 250 for 100. A missing version, or
    // one of 4 or lower, compiles for 5 and stores "5".
    int32_t target = 5;
    if (env->data.GetVarDouble(u"media.flash.version", &version) && version > 4)
        target = version < 100 ? int32_t(version) : 100;
    else
        env->data.SetVarString(u"media.flash.version", u"5");
    return CompileAndPlace(*this, &text, target, u"PublishDataSet");
}
