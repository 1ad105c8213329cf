// The tag table: every element name of the language with its handler. Names
// compare without regard to case; prefix entries are tried, in table order,
// after the exact names ("textfield" before "text").
#include <cstdint>

#include "engine/input_limits.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/element_attributes.h"
#include "markup/mml_media_input.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

namespace {

// How a handler's result becomes the dispatcher's.
enum TagRule : uint8_t {
    RULE_HANDLER,  // 0 fails the document, anything else is done
    RULE_ALWAYS,   // done whatever the handler answers
    RULE_NOTHING,  // no handler: done
    RULE_STOP,     // the handler runs, then the document stops
};

enum TagMatch : uint8_t {
    MATCH_EXACT,
    MATCH_PREFIX,
};

using TagHandler = int (MMLMediaInputClass::*)();

struct TagEntry {
    const char16_t* name;  // lower case
    TagMatch match;
    TagRule rule;
    TagHandler handler;
};

using M = MMLMediaInputClass;

constexpr TagEntry kTagTable[] = {
    {u"autolayout", MATCH_EXACT, RULE_HANDLER, &M::ParseAutoLayout},
    {u"audio", MATCH_EXACT, RULE_HANDLER, &M::ParseAudio},
    {u"sound", MATCH_EXACT, RULE_HANDLER, &M::ParseAudio},
    {u"button", MATCH_EXACT, RULE_HANDLER, &M::ParseButton},
    {u"/button", MATCH_EXACT, RULE_HANDLER, &M::ParseButtonEnd},
    {u"basedepth", MATCH_EXACT, RULE_HANDLER, &M::ParseBaseDepth},
    {u"/basedepth", MATCH_EXACT, RULE_HANDLER, &M::ParseBaseDepthEnd},
    {u"defaulttext", MATCH_EXACT, RULE_HANDLER, &M::ParseDefaultText},
    {u"font", MATCH_EXACT, RULE_HANDLER, &M::ParseFont},
    {u"frame", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"/frame", MATCH_EXACT, RULE_HANDLER, &M::ParseFrameEnd},
    {u"image", MATCH_EXACT, RULE_HANDLER, &M::ParseImage},
    {u"img", MATCH_EXACT, RULE_HANDLER, &M::ParseImage},
    {u"include", MATCH_EXACT, RULE_HANDLER, &M::ParseInclude},
    {u"injectdata", MATCH_EXACT, RULE_ALWAYS, &M::ParseInjectData},
    {u"label", MATCH_EXACT, RULE_HANDLER, &M::ParseLabel},
    {u"move", MATCH_EXACT, RULE_HANDLER, &M::ParseMove},
    {u"movieclip", MATCH_EXACT, RULE_HANDLER, &M::ParseMovieClip},
    {u"/movieclip", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"mask", MATCH_EXACT, RULE_HANDLER, &M::ParseMask},
    {u"/mask", MATCH_EXACT, RULE_HANDLER, &M::ParseMaskEnd},
    {u"media", MATCH_EXACT, RULE_HANDLER, &M::ParseMedia},
    {u"/media", MATCH_EXACT, RULE_HANDLER, &M::ParseMediaEnd},
    {u"mml", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"/mml", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"param", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"/place", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"/script", MATCH_EXACT, RULE_NOTHING, nullptr},
    {u"skiplabel", MATCH_EXACT, RULE_NOTHING, nullptr},  // outside a skip
    {u"origin", MATCH_EXACT, RULE_HANDLER, &M::ParseOrigin},
    {u"/origin", MATCH_EXACT, RULE_HANDLER, &M::ParseOriginEnd},
    {u"place", MATCH_EXACT, RULE_HANDLER, &M::DispatchPlace},
    {u"publishvar", MATCH_EXACT, RULE_ALWAYS, &M::ParsePublishVar},
    {u"publishdataset", MATCH_EXACT, RULE_ALWAYS, &M::ParsePublishDataSet},
    {u"quit", MATCH_EXACT, RULE_STOP, &M::ParseQuit},
    {u"remove", MATCH_EXACT, RULE_HANDLER, &M::ParseRemove},
    {u"shape", MATCH_EXACT, RULE_HANDLER, &M::ParseShape},
    {u"script", MATCH_EXACT, RULE_HANDLER, &M::DispatchScript},
    {u"state", MATCH_EXACT, RULE_HANDLER, &M::ParseState},
    {u"/state", MATCH_EXACT, RULE_HANDLER, &M::ParseStateEnd},
    {u"use", MATCH_EXACT, RULE_HANDLER, &M::ParseUse},
    {u"video", MATCH_EXACT, RULE_HANDLER, &M::ParseVideo},
    // Prefixes, in this order.
    {u"textfield", MATCH_PREFIX, RULE_HANDLER, &M::ParseTextField},
    {u"text", MATCH_PREFIX, RULE_HANDLER, &M::ParseText},
    {u"dataset", MATCH_PREFIX, RULE_HANDLER, &M::SkipDataElement},
    {u"var", MATCH_PREFIX, RULE_HANDLER, &M::SkipDataElement},
    {u"xmldataset", MATCH_PREFIX, RULE_HANDLER, &M::SkipDataElement},
    {u"?", MATCH_PREFIX, RULE_NOTHING, nullptr},  // processing instructions
};

constexpr size_t kTagCount = sizeof(kTagTable) / sizeof(kTagTable[0]);
static_assert(kTagCount <= 64, "an entry's bit fits a word");

// The entries of each match by the first character of their names (its
// code & 63): one bit per entry, the lowest first in table order, so that
// an element is compared with the few entries of its first letter only.
struct TagLetters {
    uint64_t exact[64];
    uint64_t prefix[64];
};

constexpr TagLetters IndexTagLetters()
{
    TagLetters letters{};
    for (size_t i = 0; i < kTagCount; i++) {
        const size_t letter = kTagTable[i].name[0] & 63;
        if (kTagTable[i].match == MATCH_EXACT)
            letters.exact[letter] |= uint64_t(1) << i;
        else
            letters.prefix[letter] |= uint64_t(1) << i;
    }
    return letters;
}

constexpr TagLetters kTagLetters = IndexTagLetters();

// The lowest entry of a set of entry bits (not empty).
inline const TagEntry& LowestEntry(uint64_t entries) { return kTagTable[MMLLowestEntry(entries)]; }

// Every element goes through the table: the exact names first, then the
// prefixes, each in table order (the table's names are lower case).
const TagEntry* FindTag(const char16_t* name)
{
    const char16_t first = llCharLowerW(name[0]);
    for (uint64_t entries = kTagLetters.exact[first & 63]; entries; entries &= entries - 1) {
        const TagEntry& entry = LowestEntry(entries);
        if (entry.name[0] == first && llStrCmpInsensitiveW(name, entry.name)) return &entry;
    }
    for (uint64_t entries = kTagLetters.prefix[first & 63]; entries; entries &= entries - 1) {
        const TagEntry& entry = LowestEntry(entries);
        if (entry.name[0] == first && llStrCmpPrefixInsensitiveW(name, entry.name)) return &entry;
    }
    return nullptr;
}

// The attribute table of an entry (element_attributes.h), found once for
// every entry; null for an end tag and an element of no table.
const MMLElementAttributes* EntryAttributes(const TagEntry& entry)
{
    struct Tables {
        const MMLElementAttributes* of[kTagCount];
    };
    static const Tables tables = [] {
        Tables found{};
        for (size_t i = 0; i < kTagCount; i++)
            if (kTagTable[i].name[0] != u'/') found.of[i] = MMLFindElementAttributes(kTagTable[i].name);
        return found;
    }();
    return tables.of[&entry - kTagTable];
}

// The end tags of a document's root element (<mml> or <Media>) and of an
// inline clip: a pending frame end is not carried out at them, so that a
// timeline never ends with an empty frame.
int EndsTheDocument(const char16_t* name)
{
    return llStrCmpInsensitiveW(name, u"/media") || llStrCmpInsensitiveW(name, u"/movieclip") ||
           llStrCmpInsensitiveW(name, u"/mml");
}

}  // namespace

int MMLMediaInputClass::KnowsTag(const char16_t* name) { return FindTag(name) != nullptr; }

void MMLMediaInputClass::CheckAttributes(const char16_t* element)
{
    if (element[0] == u'/') return;
    if (const MMLElementAttributes* table = MMLFindElementAttributes(element))
        MMLCheckElementAttributes(reader, *table);
}

void MMLMediaInputClass::LeaveOutElement(int32_t tagStart)
{
    // Still on the element's start tag: its content goes with it.
    const XMLElementFrame* top = reader ? reader->Top() : nullptr;
    if (tagStart < 0 || !top || !top->content || top->tagStart != tagStart) return;
    char16_t closing[kXMLNameSize + 1];
    closing[0] = u'/';
    llStrCopyNW(closing + 1, top->name, int(sizeof(closing) - sizeof(char16_t)));
    if (!reader->FindNext(nullptr, closing)) ReaderToEnd();
}

int MMLMediaInputClass::DispatchTag(const char16_t* name)
{
    element = const_cast<char16_t*>(name);
    if (HandleConditional(name)) return MML_DISPATCH_DONE;

    if (frameflush) {
        frameflush = 0;
        const int32_t closed = !EndsTheDocument(name) && targetclip ? targetclip->ShowFrame() : 0;
        if (closed == MovieClipClass::kFrameLimitReached) {
            // The rest of the document goes into the last frame.
            if (!framelimitreported)
                ReportError(MML_WARNING, kFrameLimitCode,
                            u"A timeline holds at most %u frames: this and later frame ends are ignored",
                            MovieClipClass::kMaxFrames);
            framelimitreported = 1;
        } else if (closed < 0) {
            ReportOutOfMemory(u"ShowFrame");
            return MML_DISPATCH_ERROR;
        }
    }

    const TagEntry* entry = FindTag(name);
    if (!entry) return MML_DISPATCH_UNKNOWN;
    if (entry->rule == RULE_NOTHING) return MML_DISPATCH_DONE;
    if (const MMLElementAttributes* table = EntryAttributes(*entry)) MMLCheckElementAttributes(reader, *table);
    const uint32_t refused = dictionary ? dictionary->refusedAdds : 0;
    const XMLElementFrame* tag = reader ? reader->Top() : nullptr;
    const int32_t tagStart = tag && tag->content ? tag->tagStart : -1;
    const int result = (this->*(entry->handler))();
    if (result == kTagUnsupported) return MML_DISPATCH_UNKNOWN;
    switch (entry->rule) {
    case RULE_STOP: return MML_DISPATCH_STOP;
    case RULE_ALWAYS: return MML_DISPATCH_DONE;
    default:
        // An element that failed because the movie holds as many characters
        // as it can (logged once by the dictionary) is left out: the rest of
        // the document still makes its movie.
        if (!result && dictionary && dictionary->refusedAdds != refused) {
            LeaveOutElement(tagStart);
            return MML_DISPATCH_DONE;
        }
        return result ? MML_DISPATCH_DONE : MML_DISPATCH_ERROR;
    }
}
