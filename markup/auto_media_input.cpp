// The generator input: its dispatch and the clip every generator tag makes
// from its text.
#include "markup/auto_media_input.h"

#include <new>

#include "engine/log_codes.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/media_factories.h"
#include "markup/tag_helpers.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

// The generator tags, after the inherited table.
enum GeneratorTag { GENERATOR_NONE, GENERATOR_MEDIA, GENERATOR_IMAGE, GENERATOR_MOVIECLIP, GENERATOR_CHART };

// A linear, case-insensitive scan of the four generator names. Anything else gives GENERATOR_NONE,
// including a closing tag such as "/chart", because the leading '/' never matches.
GeneratorTag FindGeneratorTag(const char16_t* name)
{
    static const struct {
        const char16_t* name;
        GeneratorTag tag;
    } kGenerators[] = {
        {u"automedia", GENERATOR_MEDIA},
        {u"autoimage", GENERATOR_IMAGE},
        {u"automovieclip", GENERATOR_MOVIECLIP},
        {u"chart", GENERATOR_CHART},
    };
    for (const auto& entry : kGenerators)
        if (llStrCmpInsensitiveW(name, entry.name)) return entry.tag;
    return GENERATOR_NONE;
}

}  // namespace

// The inherited table is tried first, so these tags are reached only when it returns
// MML_DISPATCH_UNKNOWN. CheckAttributes runs only for a recognised generator, before that
// generator's parser. A parser result of 0 becomes MML_DISPATCH_ERROR.
int AutoMediaInputClass::DispatchTag(const char16_t* name)
{
    const int result = MMLMediaInputClass::DispatchTag(name);
    // Closing tags go back with the inherited result, because the generators have no end-tag
    // handling here.
    if (result != MML_DISPATCH_UNKNOWN || name[0] == u'/') return result;
    int done;
    const GeneratorTag tag = FindGeneratorTag(name);
    if (tag != GENERATOR_NONE) CheckAttributes(name);
    switch (tag) {
    case GENERATOR_MEDIA: done = ParseAutoMedia(AUTO_MEDIA); break;
    case GENERATOR_IMAGE: done = ParseAutoMedia(AUTO_IMAGE); break;
    case GENERATOR_MOVIECLIP: done = ParseAutoMedia(AUTO_MOVIECLIP); break;
    case GENERATOR_CHART: done = ParseChart(); break;
    default: return MML_DISPATCH_UNKNOWN;
    }
    return done ? MML_DISPATCH_DONE : MML_DISPATCH_ERROR;
}

int AutoMediaInputClass::KnowsTag(const char16_t* name)
{
    return MMLMediaInputClass::KnowsTag(name) || FindGeneratorTag(name) != GENERATOR_NONE;
}

int AutoMediaInputClass::ParseAutoMedia(int kind)
{
    MFileClass text(4096, 4096, 1.5f);
    // Only AUTO_MEDIA goes to BuildAutoMedia. <AutoImage> and <AutoMovieClip> share
    // BuildAutoImage, which gets the kind to tell them apart. A builder returns 0 only when memory
    // runs out.
    const int built = kind == AUTO_MEDIA ? BuildAutoMedia(&text) : BuildAutoImage(&text, kind);
    if (!built) {
        ReportOutOfMemory(u"AutoMedia");
        return 0;
    }
    return PlaceGeneratedClip(text, u"*/<AutoMedia> MML", u"AutoMedia", u"AutoMedia", kAutoMediaParseCode,
                              u"Error doing ParseMMLMedia");
}

int AutoMediaInputClass::ParseChart()
{
    MFileClass text(4096, 4096, 1.5f);
    if (!BuildChart(&text)) {
        ReportOutOfMemory(u"Chart");
        return 0;
    }
    // Unlike <AutoMedia>, the chart names its clip and entry out-of-memory sites separately and
    // uses the generated-markup parse code.
    return PlaceGeneratedClip(text, u"*/<Chart> MML", u"Chart1", u"Chart2", kGeneratedMarkupCode,
                              u"Error doing ParseMMLMedia\n");
}

// The order matters. The clip is made, then added to the dictionary, which gives the id and entry
// the parse writes into. Then the text is parsed. Only after a successful parse is the clip placed
// by that id.
int AutoMediaInputClass::PlaceGeneratedClip(MFileClass& text, const char16_t* sourceName, const char16_t* noClip,
                                            const char16_t* noEntry, int parseCode, const char16_t* parseFailed)
{
    MovieClipClass* clip = new (std::nothrow) MovieClipClass();
    if (!clip) {
        ReportOutOfMemory(u"%ls", noClip);
        return 0;
    }
    int32_t id = -1;
    DictionaryEntry* entry = nullptr;
    if (dictionary->Add(clip, 0, &id, &entry, nullptr, 1, nullptr) != DICT_ADDED) {
        // Add did not take the clip, so it is still deleted here. Once Add succeeds, the clip is
        // released only through its entry.
        delete clip;
        ReportOutOfMemory(u"%ls", noEntry);
        return 0;
    }
    // Generated text holds data: it is parsed as it is, never expanded, by a
    // plain markup input (no generator tags inside). The reader takes the
    // text's block instead of a copy.
    const uint32_t count = text.position / 2;  // the terminator included
    XMLReaderClass* generated = new (std::nothrow) XMLReaderClass();
    int parsed = 0;
    // The && means mdetach runs only when the reader was made; otherwise text keeps its block.
    if (generated && generated->AdoptText(reinterpret_cast<char16_t*>(text.mdetach()), count ? int32_t(count - 1) : 0))
        parsed = ParseMMLDocument(generated, sourceName, nullptr, kIncludeFlagsGenerator, nullptr, scale, 0, entry,
                                  dictionary, env);
    // The reader is deleted whether or not the parse succeeded, before the result is looked at.
    delete generated;
    if (!parsed) {
        ReportError(MML_ERROR, parseCode, parseFailed);
        // A failed parse releases the dictionary entry made for the clip, so nothing half-built
        // stays registered.
        dictionary->ReleaseEntry(entry);
        return 0;
    }
    // The placement refers to the clip by the dictionary id from Add, which is wrapped as a preset
    // id.
    ParsePlace(*this, PlacePresetId(id));
    return 1;
}
