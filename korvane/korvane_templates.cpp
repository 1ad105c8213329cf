// Templates into the movie: includes, loads into the root clip or into new
// named clips placed on it, and markup held in memory.
#include <new>

#include "engine/data_store.h"
#include "korvane/korvane.h"
#include "korvane/korvane_forward.h"
#include "foundation/held_text.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/movie_names.h"

namespace {

// The pseudo include name of markup handed over by the page; "*/" marks a
// name that is no file.
constexpr const char16_t* kPageMarkupSource = u"*/Create scripting command";

uint32_t TextBytes(const char16_t* text) { return (uint32_t(llStrLenW(text)) + 1) * 2; }

}  // namespace

void KorvaneClass::CloseDataSet() { store->CloseDataSet(); }

int KorvaneClass::CreateClip(DictionaryEntry** entry, int32_t* id)
{
    MovieClipClass* clip = new (std::nothrow) MovieClipClass();
    if (!clip) return 0;
    *id = -1;
    if (dictionary->Add(clip, 0, id, entry, nullptr, 0, nullptr) != DICT_ADDED) {
        clip->Delete(1);
        return 0;
    }
    return 1;
}

void KorvaneClass::ReleaseClip(DictionaryEntry* entry) { dictionary->ReleaseEntry(entry); }

int KorvaneClass::PlaceClip(int32_t id, DictionaryEntry* entry, const char16_t* instanceName)
{
    // A name Windows-1252 cannot hold is kept as UTF-8 (movie/movie_names.h).
    HeldTextA utf8(MovieNameFromTemplateW(instanceName));
    char name[256];
    name[0] = 0;
    if (instanceName && !utf8.get()) llStrConvertAW(name, instanceName, sizeof(name), ' ');
    // Above everything placed so far; a template may have used the highest
    // depth there is, and then the clip shares it.
    int64_t above = int64_t(root->highestDepth) + 1;
    if (above > INT32_MAX) above = INT32_MAX;
    int32_t next = root->NextDepth();
    int32_t depth = above > next ? int32_t(above) : next;
    return root->AddPlace(PLACE_ID | PLACE_NAME, uint32_t(depth), uint32_t(id), entry->object, nullptr, nullptr,
                          utf8.get() ? utf8.get() : name, 0, 0, nullptr);
}

int KorvaneClass::LoadIntoNamedClip(const char16_t* path, const char16_t* text, uint32_t bytes,
                                    const char16_t* sourceName, const char16_t* instanceName, int flags,
                                    int32_t families)
{
    DictionaryEntry* entry = nullptr;
    int32_t id = -1;
    if (!CreateClip(&entry, &id)) {
        lasterror = KORVANE_ERROR_MEMORY;
        return -1;
    }
    int ok = path ? markup->parseFile(path, flags, twipsperpixel, 0, entry, dictionary, &env)
                  : markup->parseMemory(text, bytes, sourceName, flags, twipsperpixel, 0, entry, dictionary, &env);
    if (!ok) {
        ReleaseClip(entry);
        lasterror = KORVANE_ERROR_ARGUMENT;
        return -1;
    }
    if (families >= 0) entry->families = families;
    if (!PlaceClip(id, entry, instanceName)) {
        lasterror = KORVANE_ERROR_MEMORY;
        return -1;
    }
    modified = 1;
    return id;
}

int KorvaneClass::Include(const char16_t* path)
{
    char16_t resolved[kPathChars];
    if (!StartFileOperation(path, resolved)) return 0;
    CloseDataSet();
    // Always at the open frame, wherever SetFrame left the cursor.
    const int flags = INCLUDE_BASE_MOVIE | INCLUDE_DEFINITIONS_ONLY | INCLUDE_GENERATORS;
    const int ok = markup->parseFile(resolved, flags, twipsperpixel, root->frameCount, rootentry, dictionary, &env);
    return KorvaneForward(ok, &lasterror, &modified);
}

int KorvaneClass::LoadMedia(const char16_t* path, const char16_t* instanceName)
{
    char16_t resolved[kPathChars];
    if (!StartFileOperation(path, resolved)) return 0;
    CloseDataSet();
    const int flags = INCLUDE_BASE_MOVIE | INCLUDE_GENERATORS;
    // The template, when it is read as text, leaves the check of its bytes.
    env.wanttemplatebytes = 1;
    env.hastemplatebytes = 0;
    const int ok = instanceName ? LoadIntoNamedClip(resolved, nullptr, 0, nullptr, instanceName, flags, -1) >= 0
                                : KorvaneForward(markup->parseFile(resolved, flags, twipsperpixel, root->currentFrame,
                                                                   rootentry, dictionary, &env),
                                                 &lasterror, &modified);
    env.wanttemplatebytes = 0;
    return ok;
}

int KorvaneClass::ParseMML(const char16_t* text, const char16_t* instanceName)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    if (!text) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    CloseDataSet();
    // The markup road expands the text once before it is parsed.
    const int flags = INCLUDE_BASE_MOVIE | INCLUDE_GENERATORS;
    if (instanceName)
        return LoadIntoNamedClip(nullptr, text, TextBytes(text), kPageMarkupSource, instanceName, flags, -1) >= 0;
    const int ok = markup->parseMemory(text, TextBytes(text), kPageMarkupSource, flags, twipsperpixel,
                                       root->currentFrame, rootentry, dictionary, &env);
    return KorvaneForward(ok, &lasterror, &modified);
}

int KorvaneClass::LoadMediaClip(const char16_t* path, const char16_t* instanceName, int flags, int32_t value)
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    CloseDataSet();
    char16_t resolved[kPathChars];
    if (!ResolvePath(path, resolved)) {
        lasterror = KORVANE_ERROR_PATH;
        return -1;
    }
    return LoadIntoNamedClip(resolved, nullptr, 0, nullptr, instanceName, flags, value);
}

int KorvaneClass::ParseMMLClip(const char16_t* text, uint32_t bytes, const char16_t* instanceName, int flags,
                               int32_t value, const char16_t* sourceName)
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    CloseDataSet();
    if (!text) {
        lasterror = KORVANE_ERROR_ARGUMENT;
        return -1;
    }
    return LoadIntoNamedClip(nullptr, text, bytes, sourceName ? sourceName : kPageMarkupSource, instanceName, flags,
                             value);
}
