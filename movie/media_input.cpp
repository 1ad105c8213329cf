// The base of every media input: binding to the environment, the movie and
// the target clip.
#include "movie/media_input.h"

#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

MediaInputClass::MediaInputClass()
    : env(nullptr),
      dictionary(nullptr),
      scale(1.0),
      sourcehash(0),
      ownid(0),
      targetclip(nullptr),
      targetentry(nullptr),
      rootclip(nullptr),
      rootentry(nullptr),
      flags(0)
{
    sourcename[0] = 0;
    llMemSet(&textformat, 0, sizeof(textformat));
    llRectZero(&bounds);
}

MediaInputClass::~MediaInputClass() = default;

int MediaInputClass::SetScale(double value)
{
    scale = value;
    return 1;
}

int MediaInputClass::Finish() { return 1; }

int MediaInputClass::SetEnvironment(EnvStoreClass* environment)
{
    env = environment;
    return 1;
}

int MediaInputClass::SetDictionary(DictionaryClass* dictionaryIn)
{
    dictionary = dictionaryIn;
    rootentry = nullptr;
    rootclip = nullptr;
    if (!dictionary) return 0;
    ownid = dictionary->NextId();
    rootentry = dictionary->RootEntry();
    if (!rootentry) return 0;
    if (rootentry->object && rootentry->object->kind == OBJECT_MOVIECLIP)
        rootclip = static_cast<MovieClipClass*>(rootentry->object);
    return 1;
}

int MediaInputClass::SetSourceName(const char16_t* name)
{
    if (!name) name = u"";
    if (llStrCmpPrefixW(name, u"*/")) name += 2;
    llStrCopyNW(sourcename, name, int(sizeof(sourcename)));
    sourcehash = llHashStrInsensitiveW(sourcename);
    return 1;
}

int MediaInputClass::SetTarget(DictionaryEntry* entry)
{
    targetentry = entry;
    targetclip = nullptr;
    if (entry && entry->object && entry->object->kind == OBJECT_MOVIECLIP)
        targetclip = static_cast<MovieClipClass*>(entry->object);
    return 1;
}
