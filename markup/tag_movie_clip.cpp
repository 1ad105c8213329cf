// <MovieClip flags src ...> ... </MovieClip>: a new movie clip (or, with
// flags=merge, the current one) filled from a document file or from the
// inline content, then placed like <Place> with the start tag's attributes.
#include <new>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/formatter.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/media_factories.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

constexpr int kSourceNameChars = 96;

// Pops the frames above the depth, keeping the topmost one (the current
// element); 1 when the stack then holds exactly that many frames.
int DropFramesAbove(XMLReaderClass* reader, int32_t depth)
{
    while (reader->Depth() > depth) {
        if (!reader->SwapTop()) return 0;
        reader->Pop();
    }
    return reader->Depth() == depth ? 1 : 0;
}

}  // namespace

int MMLMediaInputClass::ParseMovieClip()
{
    if (currentbutton) {
        ReportError(MML_ERROR, kClipInButtonCode,
                    u"Movie clips cannot be defined inside buttons. Please define the movie clip at root "
                    u"and use a <Place> tag instead of the <MovieClip> tag");
        // The document fails: the button is never finished.
        delete currentbutton;
        currentbutton = nullptr;
        buttonstates = 0;
        return 0;
    }
    const MMLTableAttributes attributes(reader, MMLMovieClipAttributes());
    int merge = 0, nativeSize = 0;
    if (const char16_t* flagText = attributes.Untrimmed(MMLMovieClipKey::flags)) {
        merge = llStrStrInsensitiveW(flagText, u"merge") != nullptr;
        nativeSize = llStrStrInsensitiveW(flagText, u"nativesize") != nullptr;
    }
    const uint32_t sizeFlag = nativeSize ? uint32_t(MEDIA_COPY_BOUNDS) : 0u;

    // The clip that receives the content, and where.
    MovieClipClass* clip = nullptr;
    DictionaryEntry* entry = nullptr;
    int32_t id = -1;
    if (!merge) {
        clip = new (std::nothrow) MovieClipClass();
        if (!clip) {
            ReportOutOfMemory(u"MovieClip1");
            return 1;
        }
        const int added = dictionary->Add(clip, 0, &id, &entry, nullptr, 1, nullptr);
        if (added != DICT_ADDED) {
            delete clip;
            // Past the last id the element is left out (the dictionary said so).
            if (added == DICT_IDS_EXHAUSTED) return 0;
            ReportOutOfMemory(u"MovieClip2");
            return 1;
        }
    }
    DictionaryEntry* target = merge ? targetentry : entry;
    const uint32_t frame = merge ? targetclip->currentFrame : 0;

    int parsed;
    int pushed = 0;
    const int inlineContent = !attributes.Has(MMLMovieClipKey::src);
    if (!inlineContent) {
        HeldTextW name(llStrDupW(attributes.Path(MMLMovieClipKey::src)));
        char16_t path[EnvStoreClass::kPathChars];
        if (!name.get() || !env->ResolvePath(name.get(), path, nullptr)) {
            ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name.get() ? name.get() : u"");
            parsed = 0;
        } else {
            parsed =
                ParseFileMedia(path, kIncludeFlagsLoad | sizeFlag, &textformat, scale, frame, target, dictionary, env);
            if (!parsed && !ReportFileNotRead(kClipNotLoadedCode, u"MovieClip", path))
                ReportError(MML_ERROR, kClipNotLoadedCode, u"Error loading MovieClip from '%ls'", path);
        }
    } else if (!reader->HasContent()) {
        // <MovieClip/> has nothing inside: an empty clip.
        parsed = 1;
    } else {
        // Frames the nested input leaves behind (an element it pushed and
        // never closed) are dropped down to the saved start tag.
        const int32_t depth = reader->Depth();
        if (!reader->Push()) {
            if (entry) dictionary->ReleaseEntry(entry);
            return 0;
        }
        pushed = 1;
        char16_t source[kSourceNameChars];
        llStrFormatW(source, sizeof(source), u"*/Inside <MovieClip> tag (line %u)",
                     uint32_t(reader->GetLineNumber() + 1));
        parsed = ParseMMLDocument(reader, source, u"/movieclip", kIncludeFlagsInlineClip | sizeFlag, &textformat, scale,
                                  frame, target, dictionary, env);
        if (!parsed) {
            ReportError(MML_ERROR, kClipContentCode, u"Error reading <MovieClip> contents");
            // Go on after the clip's content: back to the start tag, then
            // over its content by nesting. A clip that is never closed holds
            // the rest of the document (which is then not read again by each
            // clip inside it).
            while (reader->Depth() > depth) reader->Pop();
            if (!SkipElementContent(1)) ReaderToEnd();
            pushed = 0;
        } else if (!DropFramesAbove(reader, depth + 1) || !reader->SwapTop()) {
            if (entry) dictionary->ReleaseEntry(entry);
            return 0;
        }
    }

    if (!parsed) {
        // A clip whose content failed is never placed.
        if (entry) dictionary->ReleaseEntry(entry);
        return 1;
    }
    if (merge)
        targetclip->SyncDepth();
    else
        ParsePlace(*this, PlacePresetId(id));
    // Parsing goes on after </MovieClip>.
    if (pushed) reader->Pop();
    return 1;
}
