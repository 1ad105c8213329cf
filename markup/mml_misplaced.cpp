// Elements the dispatcher did not handle: known ones out of their place, and
// unknown ones, reported once with what they hold.
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/tag_helpers.h"

namespace {

// Elements that do something only inside another one, and where.
struct ChildPlace {
    const char16_t* name;  // lower case
    const char16_t* parents;
};

constexpr ChildPlace kChildPlaces[] = {
    {u"glyph", u"<Font>"}, {u"kerning", u"<Font>"}, {u"b", u"<Text>"},   {u"i", u"<Text>"},
    {u"p", u"<Text>"},     {u"br", u"<Text>"},      {u"pre", u"<Text>"}, {u"textformat", u"<Text>"},
};

constexpr const char16_t* kDrawingParents = u"<Shape> or <Glyph>";

// Where an element belongs when it is a child-only element; null otherwise.
const char16_t* ParentsOf(const char16_t* name)
{
    if (IsDrawingTag(name)) return kDrawingParents;
    for (const ChildPlace& place : kChildPlaces)
        if (llStrCmpInsensitiveW(name, place.name)) return place.parents;
    return nullptr;
}

// Elements reported with content whose closing tag is awaited: at most this
// many are remembered (deeper ones are only counted, and a closing tag among
// them closes one), and a closing tag is looked for among the innermost few.
constexpr uint32_t kOpenRemembered = 4096;
constexpr uint32_t kOpenSearched = 64;

}  // namespace

void MMLMediaInputClass::ReportUnhandled(const char16_t* name)
{
    if (!warnunknown) return;
    const uint32_t count = unhandledopen.size / sizeof(uint32_t);
    if (name[0] == u'/') {
        if (unhandleddeeper) {
            unhandleddeeper--;
            return;
        }
        // The closing tag of an element reported with its start tag ends it
        // (and those inside it that were never closed).
        const uint32_t hash = llHashStrInsensitiveW(name + 1);
        const uint32_t* open = reinterpret_cast<const uint32_t*>(unhandledopen.mgetstartpointer());
        for (uint32_t i = count; i > 0 && count - i < kOpenSearched; i--) {
            if (open[i - 1] == hash) {
                unhandledopen.mtruncate((i - 1) * uint32_t(sizeof(uint32_t)));
                return;
            }
        }
        ReportError(MML_WARNING, kUnknownTagCode, u"Unknown tag '%ls'", name);
        return;
    }
    // What an element so reported holds is not reported again.
    if (!count) {
        if (const char16_t* parents = ParentsOf(name))
            ReportError(MML_WARNING, kMisplacedTagCode, u"<%ls> belongs inside %ls", name, parents);
        else
            ReportError(MML_WARNING, kUnknownTagCode, u"Unknown tag '%ls'", name);
    }
    // A declaration (<!DOCTYPE ...>) is read as an element with content but
    // has no closing tag.
    if (name[0] != u'!' && reader && reader->HasContent()) {
        if (count >= kOpenRemembered) {
            unhandleddeeper++;
            return;
        }
        const uint32_t hash = llHashStrInsensitiveW(name);
        unhandledopen.mseek(unhandledopen.size);
        unhandledopen.mwrite(&hash, sizeof(hash));
    }
}

void MMLMediaInputClass::EndUnhandled(const char16_t* name)
{
    // The document's own end closes every element it holds, and one whose
    // closing tag is never written (or misspelt) keeps the unknown elements
    // after it quiet for no longer than a frame.
    if (unhandledopen.size && (llStrCmpInsensitiveW(name, u"/frame") || llStrCmpInsensitiveW(name, u"/media") ||
                               llStrCmpInsensitiveW(name, u"/mml"))) {
        unhandledopen.mtruncate(0);
        unhandleddeeper = 0;
    }
}

void MMLMediaInputClass::ReportNotDrawing(const char16_t* name, const char16_t* drawing)
{
    if (!warnunknown) return;
    if (KnowsTag(name)) {
        ReportError(MML_WARNING, kMisplacedTagCode, u"<%ls> does not belong inside <%ls>", name, drawing);
    } else if (const char16_t* parents = ParentsOf(name)) {
        ReportError(MML_WARNING, kMisplacedTagCode, u"<%ls> belongs inside %ls", name, parents);
    } else {
        ReportError(MML_WARNING, kUnknownTagCode, u"Unknown tag '%ls'", name);
    }
}
