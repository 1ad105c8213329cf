// The engine's page operations over the publishing texts (see
// script/publishing.h).
#include "korvane/page_publishing.h"

#include <new>

#include "engine/env_store.h"
#include "foundation/mfile.h"
#include "korvane/korvane.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "script/publishing.h"
#include "script/script.h"

namespace {

// Compiles the finished text (terminated here) and attaches it. 0 or the
// error code.
int CompileAndAttach(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip, MFileClass* text,
                     int compileError)
{
    // Appends a zero character so the buffer's start can be read as a terminated string; if the
    // append fails, that is a memory error.
    if (!text->mputwc(0)) return KORVANE_ERROR_MEMORY;
    int result = 0;
    ScriptClass* script = CompilePublishedText(env, reinterpret_cast<const char16_t*>(text->mgetstartpointer()),
                                               kPublishedScriptVersion, &result);
    // A compile result of -4 becomes a memory error. Any other failure gets the caller's code:
    // argument for PublishVar, processing for PublishDataSet.
    if (!script) return result == -4 ? KORVANE_ERROR_MEMORY : compileError;
    return AttachFrameScript(dictionary, clip, script) ? 0 : KORVANE_ERROR_MEMORY;
}

// Only format, arrayName and instance are set; every other option keeps PublishOptions' defaults.
// The format word is turned into its enum by PublishFormatFromWord.
PublishOptions EngineOptions(const char16_t* format, const char16_t* array, const char16_t* instance)
{
    PublishOptions options;
    options.format = PublishFormatFromWord(format);
    options.arrayName = array;
    options.instance = instance;
    return options;
}

}  // namespace

int KorvanePublishVarText(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip, const char16_t* names,
                          const char16_t* format, const char16_t* array, const char16_t* instance)
{
    // Nothing is built unless all three objects are given. The text buffer is local and goes away
    // on every return path.
    if (!env || !dictionary || !clip) return KORVANE_ERROR_ARGUMENT;
    MFileClass text;
    const int built = BuildPublishVarText(&env->data, &text, names, EngineOptions(format, array, instance));
    // Every build result other than OK or no memory is treated as a bad argument.
    if (built == PUBLISH_BUILD_NO_MEMORY) return KORVANE_ERROR_MEMORY;
    if (built != PUBLISH_BUILD_OK) return KORVANE_ERROR_ARGUMENT;
    return CompileAndAttach(env, dictionary, clip, &text, KORVANE_ERROR_ARGUMENT);
}

int KorvanePublishDataSetText(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip,
                              const char16_t* dataSet, const char16_t* format, const char16_t* array,
                              const char16_t* instance)
{
    if (!env || !dictionary || !clip) return KORVANE_ERROR_ARGUMENT;
    MFileClass text;
    const int built = BuildPublishDataSetText(&env->data, &text, dataSet, EngineOptions(format, array, instance));
    // A missing data set maps to the path code, so it stays distinct from a bad range or name.
    switch (built) {
    case PUBLISH_BUILD_OK: break;
    case PUBLISH_BUILD_NO_MEMORY: return KORVANE_ERROR_MEMORY;
    case PUBLISH_BUILD_NO_DATA_SET: return KORVANE_ERROR_PATH;
    default: return KORVANE_ERROR_ARGUMENT;
    }
    // A compile failure here is reported as a processing error, not an argument error.
    return CompileAndAttach(env, dictionary, clip, &text, KORVANE_ERROR_PROCESSING);
}

int KorvanePageScript(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip, const char16_t* source)
{
    // Unlike the publish calls, a null source is rejected, because the text comes straight from
    // the page.
    if (!env || !dictionary || !clip || !source) return KORVANE_ERROR_ARGUMENT;
    ScriptClass* script = new (std::nothrow) ScriptClass();
    if (!script) return KORVANE_ERROR_MEMORY;
    script->SetContext(env, 0, nullptr);
    script->attachment = 0;
    // Any nonzero Compile result is a failure. The script is deleted here because nothing else
    // holds it yet.
    if (script->Compile(source, kPublishedScriptVersion) != 0) {
        delete script;
        return KORVANE_ERROR_ARGUMENT;
    }
    return AttachFrameScript(dictionary, clip, script) ? 0 : KORVANE_ERROR_MEMORY;
}
