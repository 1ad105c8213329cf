// Media inputs: the abstract reader of one document (markup or a Flash
// movie) that merges its content into a movie clip of a dictionary, the
// include flags the factories pass, and the default text format every
// markup input carries. Inputs are made, bound, parsed and destroyed inside
// one factory call (markup/media_factories.h).
#pragma once

#include <cstdint>

#include "foundation/geometry.h"

class EnvStoreClass;
class DictionaryClass;
class MovieClipClass;
struct DictionaryEntry;

// Include flags. The input keeps the low 16 bits; the upper ones are read by
// the factories alone.
enum MediaInputFlags : uint32_t {
    MEDIA_BASE_MOVIE = 0x1,  // <Media> may fill unset media.* variables
    MEDIA_INCLUDE = 0x2,     // definitions only: no frames, labels, placements
    MEDIA_NO_PREPASS = 0x4,  // no pre-pass over <Var>, <DataSet>, <XMLDataSet>
    // The document shows the session's log (the debug overlay): it logs only
    // its errors. Its warnings would be of the log's own text (the
    // characters a template's warning quotes, which its font may lack too)
    // or of the overlay, never of the template.
    MEDIA_SHOWS_LOG = 0x8,
    MEDIA_GENERATORS = 0x10000,      // generator tags allowed
    MEDIA_AT_FRAME_START = 0x20000,  // content goes to the start of the frame
    MEDIA_COPY_BOUNDS = 0x40000,     // the parsed bounds are given to the target clip
};

// The flags the callers pass (see the factories).
constexpr uint32_t kIncludeFlagsEngineInclude = 0x10003;
constexpr uint32_t kIncludeFlagsTagInclude = 0x10003;
constexpr uint32_t kIncludeFlagsLoad = 0x10001;
constexpr uint32_t kIncludeFlagsInlineClip = 0x10005;
constexpr uint32_t kIncludeFlagsInjectData = 0x10000;
constexpr uint32_t kIncludeFlagsGenerator = 0;
constexpr uint32_t kIncludeFlagsTextFieldMarkup = 0x10001;

// Longest source name kept (characters, without the terminator).
constexpr int kMediaSourceNameMax = 259;
// Face names of the default text format (characters, without the terminator).
constexpr int kTextFormatFaceMax = 63;

// The default format of text tags, copied bytewise into nested inputs.
struct MMLTextFormat {
    Rect box;           // 0, width, 0, height (twips)
    int32_t inherited;  // 1 when copied from a parent input
    uint32_t color;     // ARGB
    char16_t face[kTextFormatFaceMax + 1];
    int32_t style;      // 1 bold, 2 italic
    int32_t size;       // twips
    int32_t charset;    // -1 any
    int32_t alignment;  // 0 left, 1 right, 2 center, 3 justify
    int32_t leading;    // twips
    int32_t spacing;    // letter spacing, twips
    // 1: the face is the session's default font, looked up when a text
    // first asks (TextFormatFace), since that lists the installed fonts.
    int32_t facedefault;
};

// Parses markup text into a target clip the way markup's factories do
// (ParseMMLMedia in markup/media_factories.h, the same arguments): how an
// input below the markup layer, such as the Flash input with markup in its
// edit texts, compiles markup without reaching up to it. The factories give
// it to every input they make.
using MarkupTextParser = int (*)(int expand, const char16_t* text, const char16_t* sourceName, const char16_t* stopTag,
                                 uint32_t flags, const MMLTextFormat* format, double scale, uint32_t frame,
                                 DictionaryEntry* target, DictionaryClass* dictionary, EnvStoreClass* environment);

// The default text format built from the variables (system.fontcolor,
// system.fontname, system.fontsize, system.fontstyle, system.fontcharset,
// media.width, media.height), the text box scaled for a null environment.
// While system.fontname still holds its deferred default, the face is left
// to TextFormatFace.
void BuildDefaultTextFormat(MMLTextFormat* format, EnvStoreClass* env, double scale);
// The face of the format; a default face is looked up now (the same name
// that system.fontname gives).
const char16_t* TextFormatFace(MMLTextFormat* format, EnvStoreClass* env);
// Sets the face (at most 63 characters).
void SetTextFormatFace(MMLTextFormat* format, const char16_t* face);

class MediaInputClass {
public:
    MediaInputClass();
    // Slot 0 (Delete): the destructor of the kind.
    virtual ~MediaInputClass();
    MediaInputClass(const MediaInputClass&) = delete;
    MediaInputClass& operator=(const MediaInputClass&) = delete;

    // Slot 1: stores the scale (twips per markup unit).
    virtual int SetScale(double value);
    // Slots 2 to 8.
    virtual int Reset() = 0;
    // The document in memory, `size` bytes (markup: UTF-16 text, ended
    // earlier by a zero character; nothing past `size` is read).
    virtual int OpenMemory(const void* data, uint32_t size) = 0;
    virtual int OpenTextA(const char* text, int32_t length) = 0;
    virtual int OpenFileW(const char16_t* path) = 0;
    virtual int OpenFileA(const char* path) = 0;
    virtual int ParseFrame() = 0;
    virtual int ParseAll() = 0;
    // Slot 9: 1.
    virtual int Finish();

    // Setters, each 1 unless said otherwise.
    int SetEnvironment(EnvStoreClass* environment);
    // Takes the input's own id; 0 when the dictionary has no root entry.
    int SetDictionary(DictionaryClass* dictionaryIn);
    // Copies the name (a leading "*/" removed, cut to 259 characters) and
    // hashes it lower-cased.
    int SetSourceName(const char16_t* name);
    // The target clip is the entry's object when that is a movie clip.
    int SetTarget(DictionaryEntry* entry);
    void SetFlags(uint32_t includeFlags) { flags = uint16_t(includeFlags & 0xffffu); }
    void SetMarkupParser(MarkupTextParser parser) { markupparser = parser; }

    // --- fields, in order ----------------------------------------------------
    EnvStoreClass* env;
    DictionaryClass* dictionary;
    double scale;
    char16_t sourcename[kMediaSourceNameMax + 1];
    uint32_t sourcehash;
    int32_t ownid;
    MovieClipClass* targetclip;
    DictionaryEntry* targetentry;
    MovieClipClass* rootclip;
    DictionaryEntry* rootentry;
    MMLTextFormat textformat;
    uint16_t flags;
    Rect bounds;
    // How markup inside this input's content is parsed; null: it is not.
    MarkupTextParser markupparser;
};
