// The base of every media input: binding to the environment, the movie and
// the target clip, and the default text format built from the variables.
#include "movie/media_input.h"

#include "engine/env_store.h"
#include "movie/session_defaults.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

// Compatibility level from which the text box follows the stage size.
constexpr int32_t kCompatibilityStageTextBox = 70432;

// A variable's number floored, when it is set and reads as a number.
int GetFlooredVar(DataStoreClass& data, const char16_t* name, int32_t* out)
{
    // Returns 0 and leaves *out untouched when the variable is unset or not a number, so each
    // caller's prior value stands as its default. The text format's size of 320 survives an unset
    // font size this way.
    double value;
    if (!data.GetVarDouble(name, &value)) return 0;
    *out = llTruncToInt32(llFloor(value));
    return 1;
}

}  // namespace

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
      flags(0),
      markupparser(nullptr)
{
    // The text format and bounds start all zero. Nothing here fills the text format from the
    // variables.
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
    // The root is cleared before any check, so a failed bind leaves no root from an earlier
    // dictionary. The own id is taken before the root check, so a 0 result can still have changed
    // ownid.
    rootentry = nullptr;
    rootclip = nullptr;
    if (!dictionary) return 0;
    ownid = dictionary->NextId();
    rootentry = dictionary->RootEntry();
    if (!rootentry) return 0;
    // A root entry whose object is not a movie clip keeps rootentry set with rootclip null.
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

// The defaults are opaque black, size 320 twips, any charset, leading 40 and face Arial. With a
// null environment only the box is set, scaled: at scale 20 it is 2640 by 3120.
void BuildDefaultTextFormat(MMLTextFormat* format, EnvStoreClass* env, double scale)
{
    MMLTextFormat& textformat = *format;
    llMemSet(&textformat, 0, sizeof(textformat));
    textformat.color = 0xFF000000u;
    textformat.size = 320;
    textformat.charset = -1;
    textformat.leading = 40;
    llStrCopyW(textformat.face, u"Arial");
    if (!env) {
        textformat.box.xmax = llTruncToInt32(scale * 132);
        textformat.box.ymax = llTruncToInt32(scale * 156);
        return;
    }
    DataStoreClass& data = env->data;

    unsigned int color;
    const char16_t* text = data.GetVarString(setting::kFontColor.name);
    // A parsed colour with no alpha byte becomes opaque, so 0x00FF0000 gives 0xFFFF0000. Larger
    // values keep the alpha they carry.
    if (text && llStrToColorW(text, &color)) textformat.color = color <= 0xFFFFFFu ? color | 0xFF000000u : color;

    // Above this level, width and height each fall back to the scaled 132 or 156 on their own, and
    // a width of 640.7 floors to 640. At or below it, the box is always the scaled 200 by 150.
    if (env->compatibility > kCompatibilityStageTextBox) {
        if (!GetFlooredVar(data, u"media.width", &textformat.box.xmax))
            textformat.box.xmax = llTruncToInt32(scale * 132);
        if (!GetFlooredVar(data, u"media.height", &textformat.box.ymax))
            textformat.box.ymax = llTruncToInt32(scale * 156);
    } else {
        textformat.box.xmax = llTruncToInt32(scale * 200);
        textformat.box.ymax = llTruncToInt32(scale * 150);
    }

    // The default font is the font store's default family: chosen only
    // when a text needs it.
    if (data.IsDeferred(setting::kFontName.name)) {
        // The face stays "Arial" until TextFormatFace replaces it.
        textformat.facedefault = 1;
    } else {
        text = data.GetVarString(setting::kFontName.name);
        if (text) llStrCopyNW(textformat.face, text, int(sizeof(textformat.face)));
    }

    GetFlooredVar(data, setting::kFontSize.name, &textformat.size);
    text = data.GetVarString(setting::kFontStyle.name);
    if (text) {
        // The words are matched as substrings, ignoring case: "Bold Italic" gives 3. Bits are only
        // added, never cleared.
        if (llStrStrInsensitiveW(text, u"bold")) textformat.style |= 1;
        if (llStrStrInsensitiveW(text, u"italic")) textformat.style |= 2;
    }
    GetFlooredVar(data, setting::kFontCharset.name, &textformat.charset);
}

const char16_t* TextFormatFace(MMLTextFormat* format, EnvStoreClass* env)
{
    // The lookup runs once. Clearing the flag makes later calls return the stored face, which
    // holds at most 63 characters plus the terminator.
    if (format->facedefault) {
        SessionDefaultFontName(env, format->face, kTextFormatFaceMax + 1);
        format->facedefault = 0;
    }
    return format->face;
}

void SetTextFormatFace(MMLTextFormat* format, const char16_t* face)
{
    // A null face stores an empty name. Either way, any pending default lookup is cancelled.
    llStrCopyNW(format->face, face ? face : u"", int(sizeof(format->face)));
    format->facedefault = 0;
}
