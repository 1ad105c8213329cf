// An imported movie written again keeps what players take from its tags:
// the frame count its root declares, the frame counts and tag order of its
// sprites, the all-events masks of
// its clip actions, its static texts without glyphs (which placements
// name) and the export names of every kind of character.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "flash_test_support.h"
#include "movie/clip_actions.h"
#include "movie/movie_clip.h"
#include "movie/text/text.h"
#include "tests/swf/swf_test_util.h"

namespace {

using namespace flashtest;

class FlashRewriteFidelity : public FlashEngineTest {};

// The tag codes inside a DefineSprite body, in order.
std::vector<uint32_t> SpriteCodes(const Bytes& body)
{
    std::vector<uint32_t> codes;
    size_t at = 4;
    while (at + 2 <= body.size()) {
        const uint32_t header = U16At(body, at);
        uint32_t length = header & 0x3f;
        at += 2;
        if (length == 0x3f) {
            if (at + 4 > body.size()) break;
            length = U16At(body, at) | U16At(body, at + 2) << 16;
            at += 4;
        }
        codes.push_back(header >> 6);
        at += length;
    }
    return codes;
}

// The written movie of an imported one (as the base of an empty movie).
Bytes Rewritten(const Bytes& movie, ImportedMovie& m)
{
    if (m.Import(movie, kIncludeFlagsLoad) != 1) return {};
    return m.Write();
}

Bytes Rewritten(const Bytes& movie)
{
    ImportedMovie m;
    return Rewritten(movie, m);
}

struct SpriteCase {
    const char* name;
    uint32_t frames;              // declared
    std::vector<Bytes> tags;      // as the file has them
    std::vector<uint32_t> codes;  // their codes, as they must be written again
};

TEST_F(FlashRewriteFidelity, SpritesKeepTheirDeclaredFramesAndTheirTagsAsTheFileHasThem)
{
    const Bytes showFrame = Tag(1, Bytes{}), end = Tag(0, Bytes{});
    const Bytes trace = TraceAction("x");
    const std::vector<SpriteCase> cases = {
        {"action after the last frame, then End", 1, {trace, showFrame, trace, end}, {12, 1, 12, 0}},
        {"two frames without End", 2, {trace, showFrame, trace, showFrame}, {12, 1, 12, 1}},
        {"one frame, ShowFrame and End (as the writer writes it)", 1, {trace, showFrame, end}, {12, 1, 0}},
        {"more frames declared than shown", 5, {trace, showFrame, end}, {12, 1, 0}},
        {"fewer frames declared than shown", 1, {trace, showFrame, trace, showFrame, end}, {12, 1, 12, 1, 0}},
        {"no frame declared", 0, {trace, end}, {12, 0}},
        {"only End", 1, {end}, {0}},
        {"no tags at all", 1, {}, {}},
        {"trailing action without End", 3, {showFrame, trace}, {1, 12}},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes movie = Movie({SpriteOf(1, c.frames, c.tags), Tag(26, Body().U8(0x02).U16(1).U16(1))});
        const Bytes written = Rewritten(movie);
        ASSERT_FALSE(written.empty());
        const std::vector<Bytes> sprites = BodiesOf(written, 39);
        ASSERT_EQ(sprites.size(), 1u) << Listing(written);
        EXPECT_EQ(U16At(sprites[0], 2), c.frames) << Listing(written);
        EXPECT_EQ(SpriteCodes(sprites[0]), c.codes) << Listing(written);
    }
}

TEST_F(FlashRewriteFidelity, TheSpriteFramesFixtureIsWrittenAsItIs)
{
    const Bytes written = Rewritten(SpriteFramesMovie());
    const std::vector<Bytes> sprites = BodiesOf(written, 39);
    ASSERT_EQ(sprites.size(), 2u) << Listing(written);
    EXPECT_EQ(U16At(sprites[0], 2), 1u);
    EXPECT_EQ(SpriteCodes(sprites[0]), (std::vector<uint32_t>{12, 1, 12, 0}));
    EXPECT_EQ(U16At(sprites[1], 2), 2u);
    EXPECT_EQ(SpriteCodes(sprites[1]), (std::vector<uint32_t>{12, 1, 12, 1}));
}

TEST_F(FlashRewriteFidelity, AClipGivenMoreRecordsAfterTheImportIsWrittenAsItsRecordsSay)
{
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({SpriteOf(1, 1, {TraceAction("x"), Tag(1, Bytes{}), TraceAction("y")})}),
                       kIncludeFlagsLoad),
              1);
    MovieClipClass* clip = nullptr;
    for (int32_t id = 1; id < 10 && !clip; ++id) clip = m.Object<MovieClipClass>(id, OBJECT_MOVIECLIP);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->fileForm.kept, 1u);
    ASSERT_GE(clip->ShowFrame(), 0);
    EXPECT_EQ(clip->fileForm.kept, 0u);
    const std::vector<Bytes> sprites = BodiesOf(m.Write(), 39);
    ASSERT_EQ(sprites.size(), 1u);
    // Three frames: two closed ones and the open one, ended as always.
    EXPECT_EQ(U16At(sprites[0], 2), 3u);
    EXPECT_EQ(SpriteCodes(sprites[0]), (std::vector<uint32_t>{12, 1, 12, 1, 1, 0}));
}

// The frame count of a movie's header.
uint32_t HeaderFrames(const Bytes& movie)
{
    if (movie.size() < 9) return 0xffffffffu;
    const size_t at = 8 + (5 + 4 * size_t(movie[8] >> 3) + 7) / 8 + 2;
    return at + 2 <= movie.size() ? U16At(movie, at) : 0xffffffffu;
}

TEST_F(FlashRewriteFidelity, TheRootKeepsTheFrameCountItsHeaderDeclares)
{
    // Players count a movie's frames by its header (_totalframes), whatever
    // its ShowFrame tags say: written again, the root declares as many while
    // its records are all the file's.
    const struct {
        const char* name;
        uint32_t declared, shown;
    } cases[] = {
        {"more declared than shown", 2, 1},
        {"fewer declared than shown", 1, 3},
        {"as many as shown", 3, 3},
        {"none declared", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes written = Rewritten(DeclaredFramesMovie(c.declared, c.shown));
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(HeaderFrames(written), c.declared) << Listing(written);
        const std::vector<Bytes> showFrames = BodiesOf(written, 1);
        EXPECT_EQ(showFrames.size(), c.shown) << Listing(written);
    }

    // Once the root holds something else, its header counts the frames
    // written: a frame added after the import, a root that had a frame
    // before the file, or a file only included.
    const Bytes movie = DeclaredFramesMovie(5, 1);
    ImportedMovie added;
    ASSERT_EQ(added.Import(movie, kIncludeFlagsLoad), 1);
    ASSERT_GE(added.Root()->ShowFrame(), 0);
    EXPECT_EQ(HeaderFrames(added.Write()), 2u);
    ImportedMovie before;
    ASSERT_GE(before.Root()->ShowFrame(), 0);
    ASSERT_EQ(before.Import(movie, kIncludeFlagsLoad, nullptr, 1), 1);
    EXPECT_EQ(HeaderFrames(before.Write()), 2u);
    ImportedMovie included;
    ASSERT_EQ(included.Import(movie, kIncludeFlagsTagInclude), 1);
    EXPECT_EQ(HeaderFrames(included.Write()), 1u);
    // A library included after it adds the records of its exports: an
    // EXPORT record for a shape, a REF for a clip.
    const Bytes showFrame = Tag(1, Bytes{}), end = Tag(0, Bytes{});
    const std::vector<Bytes> exported[] = {{Tag(22, SquareShape(1, 200)), Tag(56, Body().U16(1).U16(1).Str("square"))},
                                           {SpriteOf(1, 1, {showFrame, end}),
                                            Tag(56, Body().U16(1).U16(1).Str("clip"))}};
    for (const std::vector<Bytes>& tags : exported) {
        ImportedMovie library;
        ASSERT_EQ(library.Import(movie, kIncludeFlagsLoad), 1);
        ASSERT_EQ(library.Import(Movie(tags), kIncludeFlagsTagInclude), 1);
        EXPECT_EQ(HeaderFrames(library.Write()), 1u) << library.Timeline();
    }
}

// The all-events field of each PlaceObject2 with clip actions, by depth.
std::map<uint32_t, uint32_t> AllEventsByDepth(const Bytes& movie, int wide)
{
    std::map<uint32_t, uint32_t> out;
    for (const Bytes& b : BodiesOf(movie, 26)) {
        if (b.size() < 3 || !(b[0] & 0x80) || (b[0] & 0x7c)) continue;  // clip actions, an id at most
        size_t at = 3 + ((b[0] & 0x02) ? 2 : 0) + 2;                    // past the reserved field
        out[U16At(b, 1)] = wide ? (U16At(b, at) | U16At(b, at + 2) << 16) : U16At(b, at);
    }
    return out;
}

TEST_F(FlashRewriteFidelity, ClipActionsKeepTheAllEventsMaskOfTheFile)
{
    const Bytes written = Rewritten(EventMaskMovie());
    ASSERT_FALSE(written.empty());
    // The file's masks, not the OR of the events (3 and 1).
    EXPECT_EQ(AllEventsByDepth(written, 1), (std::map<uint32_t, uint32_t>{{1, 0x01}, {2, 0}})) << Listing(written);
}

TEST_F(FlashRewriteFidelity, ClipActionsOfVersion5KeepTheirSixteenBitMask)
{
    // Load and mouseDown under the mask mouseDown, in a version-5 file.
    Body place;
    place.U8(0x82).U16(1).U16(1).U16(0).U16(0x10);
    for (uint32_t event : {0x01u, 0x10u}) {
        const Bytes code = Body().Raw(Trace("x")).U8(0).b;
        place.U16(event).U32(uint32_t(code.size())).Raw(code);
    }
    place.U16(0);
    const Bytes written = Rewritten(Movie({SpriteOf(1, 1, {Tag(1, Bytes{}), Tag(0, Bytes{})}), Tag(26, place)}, 5));
    EXPECT_EQ(AllEventsByDepth(written, 0), (std::map<uint32_t, uint32_t>{{1, 0x10}})) << Listing(written);
}

TEST_F(FlashRewriteFidelity, ClipActionsTheMarkupMakesGetTheOrOfTheirEvents)
{
    // A copy of a kept mask keeps it; a list without one is computed.
    ClipActionList list;
    ClipActionListInit(&list);
    EXPECT_EQ(list.allEventsKept, 0u);
    MovieClipClass source, copy;
    list.allEventsKept = 1;
    list.allEvents = 0x40;
    ASSERT_EQ(source.AddPlace(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 1, nullptr, nullptr, nullptr, nullptr, 0, 0, &list), 1);
    ASSERT_EQ(copy.AddRecordCopy(source.RecordAt(0)), 1);
    ASSERT_NE(copy.RecordAt(0)->place.clipActions, nullptr);
    EXPECT_EQ(copy.RecordAt(0)->place.clipActions->allEventsKept, 1u);
    EXPECT_EQ(copy.RecordAt(0)->place.clipActions->allEvents, 0x40u);

    const Bytes movie = RenderTemplate(
        u"<mml><Var>\nmedia.flashversion=6\n</Var><MovieClip id='c'></MovieClip>"
        u"<Place id='c' depth='1'><Script type='load'>trace(1);</Script>"
        u"<Script type='enterFrame'>trace(2);</Script></Place></mml>");
    EXPECT_EQ(AllEventsByDepth(movie, 1), (std::map<uint32_t, uint32_t>{{1, 0x03}})) << Listing(movie);
}

// A static text without records: its code, bounds and a placement by name.
Bytes EmptyText(uint32_t code, uint32_t id, int32_t width)
{
    return Tag(code, Body().U16(id).Rect(0, width, 0, 400).Matrix().U8(0).U8(0).U8(0));
}

TEST_F(FlashRewriteFidelity, StaticTextsWithoutGlyphsAreWrittenForThePlacementsThatNameThem)
{
    for (uint32_t code : {11u, 33u}) {
        SCOPED_TRACE(code);
        // Two of them, of other bounds: not one shared character.
        const Bytes movie =
            Movie({EmptyText(code, 1, 1000), EmptyText(code, 2, 2000), Tag(26, Body().U8(0x22).U16(1).U16(1).Str("t")),
                   Tag(26, Body().U8(0x22).U16(2).U16(2).Str("u"))});
        const Bytes written = Rewritten(movie);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(IdsOf(written).Dangling(), "") << Listing(written);
        const std::vector<Bytes> texts = BodiesOf(written, code);
        ASSERT_EQ(texts.size(), 2u) << Listing(written);
        for (size_t i = 0; i < texts.size(); ++i) {
            // The file's bounds, an identity matrix, no record.
            swftest::BitReader r(texts[i], 2);
            const int n = int(r.U(5));
            const std::vector<int32_t> bounds = {r.S(n), r.S(n), r.S(n), r.S(n)};
            EXPECT_EQ(bounds, (std::vector<int32_t>{0, int32_t(1000 * (i + 1)), 0, 400}));
            r.Align();
            // The identity matrix, the index and advance widths, the end.
            const Bytes rest(texts[i].begin() + long(r.Byte()), texts[i].end());
            EXPECT_EQ(rest, (Bytes{0x00, 0x00, 0x01, 0x00})) << Listing(written);
        }
    }
}

TEST_F(FlashRewriteFidelity, TextsWithoutGlyphsTheMarkupMakesStillWriteNothing)
{
    // Only the import keeps an empty text; a text of the markup without
    // glyphs is no character of the movie.
    TextClass text;
    EXPECT_EQ(text.keptEmpty, 0);
    const Bytes movie = RenderTemplate(u"<mml><Text font='DejaVu Sans' size='12' pos='0,0'></Text></mml>");
    ASSERT_FALSE(movie.empty());
    EXPECT_TRUE(BodiesOf(movie, 11).empty() && BodiesOf(movie, 33).empty()) << Listing(movie);
}

// A DefineMorphShape of a solid square growing from 100 to 200 twips.
Bytes Morph(uint32_t id)
{
    Body styles;
    styles.U8(1).U8(0x00).U8(0xff).U8(0).U8(0).U8(0xff).U8(0).U8(0).U8(0xff).U8(0xff).U8(0);
    const Bytes start = SquareRecords(100, 1), finish = SquareRecords(200, 1);
    return Tag(46, Body()
                       .U16(id)
                       .Rect(0, 100, 0, 100)
                       .Rect(0, 200, 0, 200)
                       .U32(uint32_t(styles.b.size() + start.size()))
                       .Raw(styles.b)
                       .Raw(start)
                       .Raw(finish));
}

TEST_F(FlashRewriteFidelity, EveryKindOfCharacterKeepsItsExportName)
{
    const Bytes font = Tag(48, FontBody(4, 0x04, "DejaVu Sans", {{'A', SquareRecords(400, 1)}}, true));
    Body exports;
    const std::vector<std::pair<uint32_t, std::string>> names = {{1, "shape"}, {2, "bitmap"},     {3, "morph"},
                                                                 {5, "text"},  {6, "empty text"}, {7, "clip"},
                                                                 {4, "font"}};
    exports.U16(uint32_t(names.size()));
    for (const auto& n : names) exports.U16(n.first).Str(n.second);
    const Bytes movie = Movie({Tag(22, SquareShape(1, 200)), Lossless(2), Morph(3), font, StaticText(5, 4, {0}),
                               EmptyText(11, 6, 500), SpriteOf(7, 1, {Tag(1, Bytes{}), Tag(0, Bytes{})}),
                               Tag(56, exports), Tag(26, Body().U8(0x02).U16(1).U16(1))},
                              6);
    ImportedMovie m;
    const Bytes written = Rewritten(movie, m);
    ASSERT_FALSE(written.empty()) << m.Messages();
    // Each name once, for the id a definition of the right tag holds.
    std::map<uint32_t, uint32_t> codeOfId;
    for (const TagView& t : TagsOf(written))
        if (!t.inSprite && t.code != 56 && t.body.size() >= 2) codeOfId.emplace(U16At(t.body, 0), t.code);
    std::map<std::string, uint32_t> exported;
    for (const Bytes& b : BodiesOf(written, 56)) {
        ASSERT_EQ(U16At(b, 0), 1u);
        const std::string name(b.begin() + 4, b.end() - 1);
        EXPECT_EQ(exported.count(name), 0u) << name << " twice";
        exported[name] = codeOfId.count(U16At(b, 2)) ? codeOfId[U16At(b, 2)] : 0;
    }
    const std::map<std::string, uint32_t> expected = {{"shape", 22},      {"bitmap", 36}, {"morph", 46}, {"text", 11},
                                                      {"empty text", 11}, {"clip", 39},   {"font", 48}};
    EXPECT_EQ(exported, expected) << m.Messages() << Listing(written);
}

}  // namespace
