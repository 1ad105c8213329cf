// <InjectData dataset instance id>: hands a data set to a placed component
// through markup: the component's inject script from the registry, or the
// default one that publishes the data set into a named array and gives it to
// the instance's setDataProvider.
#include "markup/tag_publish.h"

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "script/publishing.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_reader.h"
#include "markup/component_registry.h"
#include "markup/media_factories.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

constexpr int kNameChars = DataStoreClass::kMaxNameLength + 1;

// The trimmed attribute cut to 51 characters; 1 when present and not empty.
int ReadName(const MMLTableAttributes& attributes, MMLInjectDataKey key, char16_t* out)
{
    out[0] = 0;
    const char16_t* value = attributes.Text(key);
    if (!value || !value[0]) return 0;
    llStrCopyNW(out, value, kNameChars * int(sizeof(char16_t)));
    return 1;
}

int Put(MFileClass* out, const char16_t* text)
{
    const uint32_t bytes = uint32_t(llStrLenW(text)) * 2;
    return !bytes || out->mwrite(text, bytes) == bytes ? 1 : 0;
}

}  // namespace

int BuildInjectData(MMLMediaInputClass& input, MFileClass* out)
{
    const MMLTableAttributes attributes(input.reader, MMLInjectDataAttributes());
    char16_t dataSet[kNameChars];
    char16_t instance[kNameChars];
    if (!ReadName(attributes, MMLInjectDataKey::dataset, dataSet)) {
        input.ReportError(MML_ERROR, kInjectDataSetCode, u"DataSet attribute must be defined on <InjectData...> tag");
        return 0;
    }
    if (!ReadName(attributes, MMLInjectDataKey::instance, instance)) {
        input.ReportError(MML_ERROR, kInjectInstanceCode, u"Instance attribute must be defined on <InjectData...> tag");
        return 0;
    }
    // The instance becomes script code: only a clip path is taken.
    if (!PublishIsPathName(instance)) {
        input.ReportError(MML_ERROR, kInjectInstanceCode,
                          u"Instance attribute is not a clip path on <InjectData...> tag");
        return 0;
    }

    // The component: "id", else the export name of the character placed
    // under the instance name.
    HeldTextW id;
    if (const char16_t* text = attributes.Text(MMLInjectDataKey::id)) {
        if (text[0]) id.reset(llStrDupW(text));
    } else if (input.targetclip && input.dictionary) {
        const uint32_t placed = input.targetclip->FindIdByInstanceName(instance);
        if (placed) {
            MovieObjectClass* object = input.dictionary->GetObject(int32_t(placed), 0);
            if (object && object->exportName && object->exportName[0]) id.reset(llStrDupWA(object->exportName));
        }
    }

    // A registered component with an inject script of its own.
    const ComponentEntry* component = id.get() && input.env->registry ? input.env->registry->Find(id.get()) : nullptr;
    if (component && component->injectscript) {
        // The names become markup through the script's references: only a
        // data set name is taken.
        if (!input.env->data.CheckName(dataSet, 0)) {
            input.ReportError(MML_ERROR, kInjectDataSetCode,
                              u"DataSet attribute is not a data set name on <InjectData...> tag");
            return 0;
        }
        if (!input.env->data.SetVarString(u"_dataset", dataSet) ||
            !input.env->data.SetVarString(u"_instance", instance)) {
            input.ReportError(MML_ERROR, kInjectVariableCode, u"Could not set Korvane variable");
            return 0;
        }
        input.env->Substitute(component->injectscript, out, 1);
        if (!out->mgetstartpointer() || out->position < 2) {
            input.ReportError(MML_ERROR, kInjectExpansionCode, u"Problems expanding text on <InjectData...> tag");
            return 0;
        }
        return 1;
    }
    if (!id.get())
        input.ReportError(MML_WARNING, kInjectIdCode,
                          u"Id attribute not found or could not be calculated on <InjectData...> tag");
    input.ReportError(MML_INFO, kInjectDefaultScriptCode, u"Using default inject script on <InjectData...> tag");

    char16_t* escaped = llXMLEscapeDupW(dataSet);
    if (!escaped) return -1;
    const int ok = Put(out, u"<publishdataset dataset=\"") && Put(out, escaped) &&
                   Put(out, u"\" namedarray=\"__korvaneTmp\"/><script>") && Put(out, instance) &&
                   Put(out, u".setDataProvider(__korvaneTmp);</script>") && out->mputwc(0);
    llMemFree(escaped);
    return ok ? 1 : -1;
}

int MMLMediaInputClass::ParseInjectData()
{
    if (!reader || !env) return 0;
    MFileClass markup;
    const int built = BuildInjectData(*this, &markup);
    if (built < 0) {
        ReportOutOfMemory(u"InjectData");
        return 0;
    }
    if (built == 0) return 1;
    const uint32_t frame = targetclip ? targetclip->currentFrame : 0;
    if (!ParseMMLMedia(0, reinterpret_cast<const char16_t*>(markup.mgetstartpointer()), u"*/<InjectData> MML", nullptr,
                       kIncludeFlagsInjectData, nullptr, scale, frame, targetentry, dictionary, env)) {
        ReportError(MML_ERROR, kGeneratedMarkupCode, u"Error doing ParseMMLMedia\n");
        return 0;
    }
    return 1;
}
