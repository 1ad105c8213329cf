// The four factories of the include road.
#include "markup/media_factories.h"

#include <new>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/media_type.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/auto_media_input.h"
#include "markup/mml_media_input.h"
#include "media/flash_media_input.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

constexpr const char16_t* kAlreadyIncluded = u"File '%ls' was already included and cannot be included again";

// 1 when one more document fits on the include stack; else error 18 (the
// document cannot be opened) naming it without a leading "*/".
int RoomToNest(EnvStoreClass* environment, const char16_t* name)
{
    if (environment->GetIncludeCount() < kMaxMediaNesting) return 1;
    if (llStrCmpPrefixW(name, u"*/")) name += 2;
    environment->Log(kLogError, -1, kMediaNotOpenedCode,
                     u"Error opening media '%ls': documents are nested more than %u deep", name, kMaxMediaNesting);
    return 0;
}

// The markup input for the flags: with MEDIA_GENERATORS the one that also
// knows the generator tags.
MMLMediaInputClass* CreateMarkupInput(uint32_t flags)
{
    if (flags & MEDIA_GENERATORS) return new (std::nothrow) AutoMediaInputClass();
    return new (std::nothrow) MMLMediaInputClass();
}

MediaInputClass* CreateFlashInput() { return new (std::nothrow) FlashMediaInputClass(); }

// Pops the include pushed by a factory on every way out.
class IncludeScope {
public:
    explicit IncludeScope(EnvStoreClass* environment) : env(environment) {}
    ~IncludeScope() { env->PopInclude(); }
    IncludeScope(const IncludeScope&) = delete;
    IncludeScope& operator=(const IncludeScope&) = delete;

private:
    EnvStoreClass* env;
};

class InputScope {
public:
    explicit InputScope(MediaInputClass* inputIn) : input(inputIn) {}
    ~InputScope() { delete input; }
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

private:
    MediaInputClass* input;
};

// What one document is bound to and where its content goes: the arguments
// common to the factories, handed on as one record.
struct MediaBinding {
    const char16_t* sourceName;
    const char16_t* stopTag;  // markup inputs only; null: none
    uint32_t flags;
    const MMLTextFormat* format;
    double scale;
    uint32_t frame;
    DictionaryEntry* target;  // null: the root, until TargetClip settles it
    DictionaryClass* dictionary;
    EnvStoreClass* environment;
};

// The target entry (the root when none is given) when it holds a clip;
// else null, logged.
MovieClipClass* TargetClip(MediaBinding& binding)
{
    if (!binding.target) binding.target = binding.dictionary->RootEntry();
    DictionaryEntry* entry = binding.target;
    if (!entry || !entry->object || entry->object->kind != OBJECT_MOVIECLIP) {
        binding.environment->Log(kLogError, -1, kRootNotClipCode, u"Root is not a MovieClip");
        return nullptr;
    }
    return static_cast<MovieClipClass*>(entry->object);
}

void Bind(MediaInputClass* input, MMLMediaInputClass* markup, const MediaBinding& binding)
{
    input->SetEnvironment(binding.environment);
    input->SetDictionary(binding.dictionary);
    input->SetScale(binding.scale);
    input->SetFlags(binding.flags);
    input->SetMarkupParser(ParseMMLMedia);
    if (markup) {
        markup->SetDefaultFont(binding.format);
        markup->SetStopTag(binding.stopTag);
    }
    input->SetSourceName(binding.sourceName);
    input->SetTarget(binding.target);
}

// GotoFrame, ParseAll, the bounds copy and Finish.
int Run(MediaInputClass* input, MovieClipClass* clip, const MediaBinding& binding)
{
    clip->GotoFrame(binding.frame, (binding.flags & MEDIA_AT_FRAME_START) ? 0 : 1);
    if (!input->ParseAll()) return 0;
    if (binding.flags & MEDIA_COPY_BOUNDS) clip->SetBounds(input->bounds);
    input->Finish();
    return 1;
}

// The body shared by the file and memory factories, after the include was
// pushed: the input for the type their first bytes gave (markup or a Flash
// movie), opened on the path, or else on the bytes, and parsed.
int ParseFileOrMemory(int32_t type, const char16_t* creationError, const void* data, uint32_t size,
                      const char16_t* path, MediaBinding binding)
{
    EnvStoreClass* environment = binding.environment;
    MediaInputClass* input = nullptr;
    MMLMediaInputClass* markup = nullptr;
    if (type == MediaTypeUnknown) {
        input = markup = CreateMarkupInput(binding.flags);
    } else if (llMediaTypeGroup(type) == MediaGroupFlash) {
        input = CreateFlashInput();
    } else {
        environment->Log(kLogError, -1, kUnknownMediaTypeCode, u"Unknown Media type");
        return 0;
    }
    if (!input) {
        environment->Log(kLogError, -1, kMediaNotOpenedCode, creationError);
        return 0;
    }
    InputScope inputScope(input);
    MovieClipClass* clip = TargetClip(binding);
    if (!clip) return 0;
    Bind(input, markup, binding);
    const int opened = input->Reset() && (path ? input->OpenFileW(path) : input->OpenMemory(data, size));
    if (!opened) {
        environment->Log(kLogError, -1, kMediaNotOpenedCode, u"Error opening media");
        return 0;
    }
    return Run(input, clip, binding);
}

// The markup road of ParseMMLMedia and ParseMMLDocument, on one record.
int ParseDocument(XMLReaderClass* reader, MediaBinding binding, const char16_t* source)
{
    EnvStoreClass* environment = binding.environment;
    if (!binding.sourceName) binding.sourceName = u"";
    const char16_t* sourceName = binding.sourceName;
    if (!llStrCmpPrefixW(sourceName, u"*/") && IsIncludedExactly(environment, sourceName)) {
        environment->Log(kLogError, -1, kAlreadyIncludedCode, kAlreadyIncluded, sourceName);
        return 0;
    }
    if (!RoomToNest(environment, sourceName) || !environment->PushInclude(sourceName)) return 0;
    IncludeScope includeScope(environment);

    MMLMediaInputClass* input = CreateMarkupInput(binding.flags);
    if (!input) {
        environment->Log(kLogError, -1, kMediaInputCreateCode, u"Error creating Media Input");
        return 0;
    }
    InputScope inputScope(input);
    MovieClipClass* clip = TargetClip(binding);
    if (!clip) return 0;
    Bind(input, input, binding);
    if (!input->Reset()) {
        environment->Log(kLogError, -1, kMediaInputResetCode, u"Error opening media");
        return 0;
    }
    input->AttachReader(reader, source);
    return Run(input, clip, binding);
}

}  // namespace

int IsIncludedExactly(EnvStoreClass* environment, const char16_t* name)
{
    if (!environment || !name) return 0;
    // The stack holds one owned name pointer per include, outermost first.
    const uint8_t* base = environment->includes.mgetstartpointer();
    for (uint32_t i = 0; base && i < environment->includecount; i++) {
        const char16_t* entry;
        llMemCopy(&entry, base + i * sizeof(entry), sizeof(entry));
        if (entry && llStrCmpW(entry, name)) return 1;
    }
    return 0;
}

int ParseMMLMedia(int expand, const char16_t* text, const char16_t* sourceName, const char16_t* stopTag, uint32_t flags,
                  const MMLTextFormat* format, double scale, uint32_t frame, DictionaryEntry* target,
                  DictionaryClass* dictionary, EnvStoreClass* environment)
{
    if (!text || !environment || !dictionary) return 0;
    XMLReaderClass* reader = new (std::nothrow) XMLReaderClass();
    if (!reader) return 0;
    int loaded;
    if (expand) {
        MFileClass expanded;
        environment->Substitute(text, &expanded, 1);
        loaded = expanded.mgetstartpointer() && expanded.position >= 2 &&
                 reader->SetText(reinterpret_cast<const char16_t*>(expanded.mgetstartpointer()),
                                 int32_t(expanded.position / 2 - 1));
    } else {
        loaded = reader->SetText(text);
    }
    // Markup passed unexpanded (generated text holding data values) is never
    // expanded, also not after a pre-pass that defined variables.
    int result = 0;
    if (loaded)
        result =
            ParseDocument(reader, {sourceName, stopTag, flags, format, scale, frame, target, dictionary, environment},
                          expand ? text : nullptr);
    delete reader;
    return result;
}

int ParseMMLDocument(XMLReaderClass* reader, const char16_t* sourceName, const char16_t* stopTag, uint32_t flags,
                     const MMLTextFormat* format, double scale, uint32_t frame, DictionaryEntry* target,
                     DictionaryClass* dictionary, EnvStoreClass* environment, const char16_t* source)
{
    if (!reader || !environment || !dictionary) return 0;
    return ParseDocument(reader, {sourceName, stopTag, flags, format, scale, frame, target, dictionary, environment},
                         source);
}

int ParseFileMedia(const char16_t* path, uint32_t flags, const MMLTextFormat* format, double scale, uint32_t frame,
                   DictionaryEntry* target, DictionaryClass* dictionary, EnvStoreClass* environment)
{
    if (!path || !environment || !dictionary) return 0;
    // A path ending in '/' names a folder, never a document: the page's own
    // folder stands on the stack, yet an empty src resolved to it was never
    // included; the reading below says it is a folder.
    const int length = llStrLenW(path);
    const int folder = length > 0 && path[length - 1] == u'/';
    if (!folder && IsIncludedExactly(environment, path)) {
        environment->Log(kLogError, -1, kAlreadyIncludedCode, kAlreadyIncluded, path);
        return 0;
    }
    if (!RoomToNest(environment, path) || !environment->PushInclude(path)) return 0;
    IncludeScope includeScope(environment);
    // Neither a FIFO nor a device is waited on, nor a huge file read.
    // Checked and sniffed in one look.
    uint8_t header[kMediaTypeHeaderSize] = {};
    const int64_t n = ReadInputFileStart(environment, path, header, kMediaTypeHeaderSize);
    if (n < 0) return 0;
    const int32_t type = llMediaTypeFromHeader(header, int32_t(n), MediaGroupFlash);
    return ParseFileOrMemory(type, u"Error opening media", nullptr, 0, path,
                             {path, nullptr, flags, format, scale, frame, target, dictionary, environment});
}

int ParseMemoryMedia(const void* data, uint32_t size, const char16_t* sourceName, uint32_t flags,
                     const MMLTextFormat* format, double scale, uint32_t frame, DictionaryEntry* target,
                     DictionaryClass* dictionary, EnvStoreClass* environment)
{
    if (!environment || !dictionary) return 0;
    if (!data) size = 0;
    if (!sourceName) sourceName = u"";
    if (!RoomToNest(environment, sourceName) || !environment->PushInclude(sourceName)) return 0;
    IncludeScope includeScope(environment);
    const int32_t type = llMediaTypeFromHeader(data, int32_t(size < 0x7fffffffu ? size : 0x7fffffffu), MediaGroupFlash);
    return ParseFileOrMemory(type, u"Error opening media from memory", data ? data : u"", size, nullptr,
                             {sourceName, nullptr, flags, format, scale, frame, target, dictionary, environment});
}
