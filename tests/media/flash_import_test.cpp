// Importing Flash movies: stage variables, frames, placements, includes
// with renumbered ids and exports, actions, sprites, raw tags, errors, and
// the markup road (a movie as template, <Include>, <MovieClip src>).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash_test_support.h"
#include "media/flash_media_input.h"
#include "movie/shape.h"
#include "script/script.h"

namespace {

using namespace flashtest;

// Tags of the fixtures.
Bytes ShowFrame() { return Tag(1, Bytes{}); }
Bytes Shape(uint32_t id, int32_t size = 400, uint32_t rgb = 0xff0000) { return Tag(22, SquareShape(id, size, rgb)); }
Bytes Place(uint32_t id, uint32_t depth, int32_t tx = 0) { return Tag(4, Body().U16(id).U16(depth).Matrix(tx, 0)); }
Bytes Sprite(uint32_t id, const std::vector<Bytes>& tags, uint32_t frames = 1)
{
    Body body;
    body.U16(id).U16(frames);
    for (const Bytes& t : tags) body.Raw(t);
    body.Raw(Tag(0, Bytes{}));
    return Tag(39, body);
}
// A sprite whose body stops without its End tag.
Bytes SpriteWithoutEnd(uint32_t id, const std::vector<Bytes>& tags)
{
    Body body;
    body.U16(id).U16(1);
    for (const Bytes& t : tags) body.Raw(t);
    return Tag(39, body);
}
Bytes Export(uint32_t id, const std::string& name) { return Tag(56, Body().U16(1).U16(id).Str(name)); }
// PlaceObject2 of a character with an instance name.
Bytes PlaceNamed(uint32_t id, uint32_t depth, const std::string& name)
{
    return Tag(26, Body().U8(0x02 | 0x20).U16(depth).U16(id).Str(name));
}
Bytes Label(const std::string& name) { return Tag(43, Body().Str(name)); }
Bytes DoAction(const Bytes& code) { return Tag(12, code); }
// Push of one string, then End.
Bytes PushCode(const std::string& text)
{
    Body body;
    body.U8(0x96).U16(uint32_t(text.size() + 2)).U8(0).Str(text).U8(0);
    return body.b;
}

std::string Code(ScriptClass* script)
{
    uint32_t size = 0;
    const uint8_t* bytes = script ? script->GetByteCode(&size) : nullptr;
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : "<none>";
}

TEST(FlashImport, ABaseMovieFillsTheStageVariablesThePageLeftUnset)
{
    const Bytes movie = Movie({Tag(9, Body().U8(0x12).U8(0x34).U8(0x56)), ShowFrame()}, 7, 550, 400, 0x1800);
    ImportedMovie m;
    m.env.data.SetVarString(u"media.width", u"1000");
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Var(u"media.width"), "1000");
    EXPECT_EQ(m.Var(u"media.height"), "8000");
    EXPECT_EQ(m.Var(u"media.framerate"), "24");
    EXPECT_EQ(m.Var(u"media.compress"), "0");
    EXPECT_EQ(m.Var(u"media.flashversion"), "7");
    EXPECT_EQ(m.Var(u"media.color"), "#123456");

    // An include leaves the stage alone.
    ImportedMovie included;
    ASSERT_EQ(included.Import(movie, kIncludeFlagsTagInclude), 1);
    for (const char16_t* name : {u"media.width", u"media.height", u"media.framerate", u"media.compress",
                                 u"media.flashversion", u"media.color"})
        EXPECT_EQ(included.Var(name), "<unset>") << N(name);
}

TEST(FlashImport, TheLastShowFrameLeavesTheMovieOnItsOpenFrame)
{
    const Bytes movie = Movie({Shape(2), Place(2, 1), ShowFrame(), Label("two"), ShowFrame(), ShowFrame()});
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Timeline(), "X2 P2@1 | L:two |");
    EXPECT_EQ(m.Root()->GetNumFrames(), 3u);
    // What comes next lands in the third frame.
    EXPECT_EQ(m.Root()->cursor, m.Root()->records.count);
    EXPECT_EQ(m.Root()->FrameOfRecord(m.Root()->cursor), -1);
}

TEST(FlashImport, ExportsDefinedWhereTheyWereExportedLeaveTheCursorAtTheEnd)
{
    // Two exports no frame places, in the first and the second frame: each
    // is defined and exported where it was exported (a shape's name through
    // an export record), and what the page adds afterwards still lands in
    // the open third frame.
    const Bytes movie = Movie({Shape(2), Export(2, "first"), ShowFrame(), Label("two"), Shape(3, 100, 0x00ff00),
                               Export(3, "second"), ShowFrame(), ShowFrame()});
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    ASSERT_TRUE(m.Root()->AddLabel("after", -1));
    EXPECT_EQ(m.Timeline(), "X2 E2:first X2 | L:two X3 E3:second X3 | L:after");
    EXPECT_EQ(m.Root()->GetNumFrames(), 3u);

    // Many of them: one pass, in the order of the file.
    std::vector<Bytes> tags;
    for (int i = 0; i < 3000; ++i) {
        tags.push_back(Export(uint32_t(10 + i), "n" + std::to_string(i)));
        if (i % 1000 == 999) tags.push_back(ShowFrame());
    }
    tags.push_back(ShowFrame());
    ImportedMovie many;
    ASSERT_EQ(many.Import(Movie(tags), kIncludeFlagsLoad), 1) << many.Messages();
    MovieClipClass* root = many.Root();
    ASSERT_EQ(root->GetNumFrames(), 4u);
    uint32_t first = 0, count = 0;
    for (uint32_t f = 0; f < 3; ++f) {
        ASSERT_TRUE(root->GetFrameRange(f, &first, &count));
        EXPECT_EQ(first, f * 1001) << f;
        EXPECT_EQ(count, 1001u) << f;  // 1,000 REF records and the frame's end
        for (uint32_t k = 1; k + 1 < count; ++k)
            ASSERT_EQ(root->RecordAt(first + k)->ref.id, root->RecordAt(first + k - 1)->ref.id + 1) << f << " " << k;
    }
    EXPECT_EQ(root->cursor, root->records.count);
}

TEST(FlashImport, FramesPastTheMostATimelineHoldsGoIntoItsLastFrame)
{
    std::vector<Bytes> tags(MovieClipClass::kMaxFrames + 2, ShowFrame());
    tags.push_back(Label("late"));
    tags.push_back(ShowFrame());
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie(tags), kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Root()->GetNumFrames(), MovieClipClass::kMaxFrames);
    const std::string messages = m.Messages();
    const size_t warning = messages.find("A timeline holds at most 65535 frames");
    EXPECT_NE(warning, std::string::npos) << messages;
    EXPECT_EQ(messages.substr(0, 4), "202 ") << messages;
    EXPECT_EQ(messages.find("A timeline holds", warning + 1), std::string::npos) << "warned once: " << messages;
    const ControlRecord* last = m.Root()->RecordAt(m.Root()->records.count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, CONTROL_LABEL);
}

TEST(FlashImport, TagsPastTheMostAFileMayHoldAreLeftOutWithOneError)
{
    // Tags of two bytes cost a character each: past system.maxflashtags the
    // rest of the file is skipped (frame ends still count), with one error.
    std::vector<Bytes> tags;
    for (int i = 0; i < 5; ++i) tags.push_back(Tag(200 + i, Bytes{}));
    tags.push_back(ShowFrame());
    tags.push_back(Tag(210, Bytes{}));
    tags.push_back(ShowFrame());
    ImportedMovie m;
    m.env.data.SetVarString(u"system.maxflashtags", u"3");
    ASSERT_EQ(m.Import(Movie(tags), kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Timeline(), "T200 T201 T202 |");
    EXPECT_EQ(m.Root()->GetNumFrames(), 2u);
    const std::string messages = m.Messages();
    EXPECT_EQ(messages.substr(0, 4), "208 ") << messages;
    EXPECT_NE(messages.find("holds more than 3 tags"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("208 ", 4), std::string::npos) << "one error: " << messages;
}

TEST(FlashImport, ParseFrameReadsOneFrameAtATime)
{
    const Bytes movie = Movie({Label("a"), ShowFrame(), Label("b"), ShowFrame(), Label("c"), ShowFrame()});
    ImportedMovie m;
    FlashMediaInputClass input;
    input.SetEnvironment(&m.env);
    input.SetDictionary(&m.dictionary);
    input.SetFlags(kIncludeFlagsLoad);
    input.SetSourceName(u"frames.swf");
    input.SetTarget(m.dictionary.RootEntry());
    ASSERT_EQ(input.Reset(), 1);
    ASSERT_EQ(input.OpenMemory(movie.data(), uint32_t(movie.size())), 1);
    input.file.Seek(input.firstTag);
    EXPECT_EQ(input.ParseFrame(), 1);
    EXPECT_EQ(m.Timeline(), "L:a |");
    EXPECT_EQ(input.ParseFrame(), 1);
    EXPECT_EQ(m.Timeline(), "L:a | L:b |");
    EXPECT_EQ(input.ParseFrame(), 0);
    EXPECT_EQ(m.Timeline(), "L:a | L:b | L:c");
    input.Finish();
}

TEST(FlashImport, PlacementsMovesAndRemovals)
{
    // PlaceObject2: move, name, ratio, clip depth, and a colour transform
    // with alpha (multiply terms, 9 bits).
    BitPacker cx;
    cx.Put(0, 1);
    cx.Put(1, 1);
    cx.Put(10, 4);
    for (int32_t v : {256, 128, 64, 200}) cx.PutSigned(v, 10);
    const Bytes move = Tag(26, Body()
                                   .U8(0x01 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40)
                                   .U16(3)
                                   .Matrix(100, 200)
                                   .Raw(cx.Take())
                                   .U16(777)
                                   .Str("thing")
                                   .U16(9));
    const Bytes movie = Movie(
        {Shape(2), Place(2, 3), ShowFrame(), move, ShowFrame(), Tag(5, Body().U16(2).U16(3)), Tag(28, Body().U16(4))});
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    EXPECT_EQ(m.Timeline(), "X2 P2@3 | M@3 | R@3 R@4");
    const PlaceRecord& first = m.Root()->RecordAt(1)->place;
    EXPECT_EQ(first.flags, uint32_t(PLACE_ID | PLACE_MATRIX));
    EXPECT_NE(first.object, nullptr);
    const PlaceRecord& moved = m.Root()->RecordAt(3)->place;
    EXPECT_EQ(moved.flags,
              uint32_t(PLACE_MOVE | PLACE_MATRIX | PLACE_CXFORM | PLACE_RATIO | PLACE_NAME | PLACE_CLIP_DEPTH));
    EXPECT_EQ(moved.matrix.tx, 100);
    EXPECT_EQ(moved.matrix.ty, 200);
    EXPECT_EQ(moved.cxform.flags, uint32_t(COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ALPHA));
    EXPECT_EQ(moved.cxform.green.multiply, 128);
    EXPECT_EQ(moved.cxform.alpha.multiply, 200);
    EXPECT_EQ(moved.cxform.red.add, 0);
    EXPECT_EQ(moved.ratio, 777u);
    EXPECT_STREQ(moved.instanceName, "thing");
    EXPECT_EQ(moved.clipDepth, 9u);
    EXPECT_EQ(m.Root()->RecordAt(5)->remove.idGiven, 1u);
    EXPECT_EQ(m.Root()->RecordAt(6)->remove.idGiven, 0u);
}

// A movie whose definitions, placements, labels and scripts an include
// must treat apart.
Bytes LibraryMovie()
{
    return Movie({Shape(2), Sprite(3, {Place(2, 1), ShowFrame(), Label("inner")}, 2), Place(3, 1), Label("outer"),
                  DoAction(PushCode("hello")), Export(3, "clip"), ShowFrame(), Shape(4, 100, 0x00ff00),
                  Export(4, "dot"), Place(4, 2), ShowFrame()});
}

TEST(FlashImport, AnIncludeAddsDefinitionsSpritesAndExportsOnly)
{
    ImportedMovie m;
    // Id 2 is the movie's already: the file's shape 2 is renumbered.
    ShapeClass* own = new ShapeClass();
    own->SetSolidFill(0x0000ff, SHAPE_SIDE_LEFT, 0);
    own->Rectangle(0, 0, 20, 20, 1);
    int32_t ownId = 2;
    m.dictionary.NextId();
    m.dictionary.NextId();
    ASSERT_EQ(m.dictionary.Add(own, 0, &ownId, nullptr, nullptr, 0, nullptr), DICT_ADDED);
    ASSERT_EQ(m.Import(LibraryMovie(), kIncludeFlagsTagInclude), 1) << m.Messages();
    // No frames, placements, labels or scripts of the file reach the root:
    // its exports are defined where they were exported.
    DictionaryEntry* clip = m.dictionary.FindByExportName("clip");
    DictionaryEntry* dot = m.dictionary.FindByExportName("dot");
    ASSERT_TRUE(clip && clip->object && dot && dot->object);
    const std::string dotId = std::to_string(dot->object->id);
    EXPECT_EQ(m.Timeline(), "X" + std::to_string(clip->object->id) + " E" + dotId + ":dot X" + dotId);
    EXPECT_EQ(m.Root()->GetNumFrames(), 1u);
    // The sprite keeps its own timeline, with the renumbered shape.
    MovieClipClass* sprite = static_cast<MovieClipClass*>(clip->object);
    const uint32_t shapeId = sprite->RecordAt(0)->place.id;
    EXPECT_NE(shapeId, 2u);
    EXPECT_EQ(m.dictionary.GetObject(int32_t(shapeId), OBJECT_SHAPE) != nullptr, true);
    EXPECT_EQ(m.Timeline(sprite), "P" + std::to_string(shapeId) + "@1 | L:inner");

    // A second include of the same movie adds nothing to the output.
    const Bytes once = m.Write();
    ASSERT_EQ(m.Import(LibraryMovie(), kIncludeFlagsTagInclude), 1) << m.Messages();
    EXPECT_EQ(m.dictionary.FindByExportName("clip"), clip);
    EXPECT_TRUE(m.Write() == once) << FirstDifference(once, m.Write());
    // The exported shape that the file placed only on its own timeline is
    // in the movie, after the clip, with its name.
    const std::string listing = Listing(once);
    EXPECT_NE(listing.find("ExportAssets code=56 length=9\nDefineShape2 code=22 length=24\n"
                           "ExportAssets code=56 length=8\nShowFrame"),
              std::string::npos)
        << listing;
}

TEST(FlashImport, SharedContentAndExportNamesTheMovieHasAlready)
{
    ImportedMovie m;
    ASSERT_EQ(m.Import(Movie({Shape(2), Place(2, 1)}), kIncludeFlagsLoad), 1);
    // The same shape under another id in a second movie is the first one.
    ASSERT_EQ(m.Import(Movie({Shape(9), Place(9, 2)}), kIncludeFlagsLoad), 1);
    EXPECT_EQ(m.Timeline(), "X2 P2@1 X2 P2@2");

    // A name exported before points every later use of the file's id at
    // the movie's character.
    ImportedMovie named;
    ASSERT_EQ(named.Import(Movie({Shape(2, 400), Export(2, "logo")}), kIncludeFlagsTagInclude), 1);
    ASSERT_EQ(named.Import(Movie({Shape(2, 800), Export(2, "logo"), Place(2, 5)}), kIncludeFlagsLoad), 1)
        << named.Messages();
    const DictionaryEntry* logo = named.dictionary.FindByExportName("logo");
    ASSERT_TRUE(logo && logo->object);
    EXPECT_EQ(named.Root()->RecordAt(named.Root()->records.count - 1)->place.id, uint32_t(logo->object->id));
}

TEST(FlashImport, ActionsArePassedThroughWithTheirVariablesExpanded)
{
    ImportedMovie m;
    m.env.data.SetVarString(u"who", u"world");
    m.env.data.SetVarString(u"media.flash.version", u"6");
    const Bytes movie = Movie({DoAction(PushCode("plain")), DoAction(PushCode("hello {who}")), DoAction({0x00}),
                               Sprite(3, {ShowFrame()}), Tag(59, Body().U16(3).Raw(PushCode("first"))),
                               Tag(59, Body().U16(3).Raw(PushCode("second")))});
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    // The End-only DoAction is dropped.
    EXPECT_EQ(m.Timeline(), "A A X3");
    ScriptClass* plain = m.Object<ScriptClass>(int32_t(m.Root()->RecordAt(0)->ref.id), OBJECT_SCRIPT);
    ScriptClass* expanded = m.Object<ScriptClass>(int32_t(m.Root()->RecordAt(1)->ref.id), OBJECT_SCRIPT);
    ASSERT_TRUE(plain && expanded);
    EXPECT_EQ(Code(plain), std::string(reinterpret_cast<const char*>(PushCode("plain").data()), 11));
    const Bytes rewritten = PushCode("hello world");
    EXPECT_EQ(Code(expanded), std::string(rewritten.begin(), rewritten.end()));
    EXPECT_EQ(expanded->attachment, 0);
    EXPECT_EQ(expanded->version, 6);
    EXPECT_GE(m.Root()->RecordAt(0)->ref.id, uint32_t(kFirstTempId));
    // One init script per sprite: the second is dropped.
    MovieClipClass* sprite = m.Object<MovieClipClass>(3, OBJECT_MOVIECLIP);
    ASSERT_NE(sprite, nullptr);
    uint32_t order = 0;
    const Bytes first = PushCode("first");
    EXPECT_EQ(Code(sprite->GetInitScript(&order)), std::string(first.begin(), first.end()));
    EXPECT_EQ(order >> 16, 1u);  // the input's own id, then the count within the frame
    EXPECT_EQ(order & 0xffff, 0u);

    // An include takes no frame scripts.
    ImportedMovie included;
    ASSERT_EQ(included.Import(movie, kIncludeFlagsTagInclude), 1);
    EXPECT_EQ(included.Timeline(), "");
}

TEST(FlashImport, ClipActionsOfPlacements)
{
    // PlaceObject2 with clip actions (version 6: 32-bit event flags): load,
    // and keyPress with its key.
    Body actions;
    actions.U16(0).U32(0x20001);
    const Bytes load = PushCode("{who}");
    actions.U32(0x1).U32(uint32_t(load.size())).Raw(load);
    actions.U32(0x20000).U32(3).U8('k').U8(0x07).U8(0x00);
    actions.U32(0);
    const Bytes place = Tag(26, Body().U8(0x02 | 0x80).U16(1).U16(3).Raw(actions.b));
    ImportedMovie m;
    m.env.data.SetVarString(u"who", u"me");
    ASSERT_EQ(m.Import(Movie({Sprite(3, {ShowFrame()}), place}, 6), kIncludeFlagsLoad), 1) << m.Messages();
    const PlaceRecord& record = m.Root()->RecordAt(1)->place;
    ASSERT_TRUE(record.flags & PLACE_CLIP_ACTIONS);
    ASSERT_EQ(record.clipActions->count, 2u);
    EXPECT_EQ(record.clipActions->items[0].eventFlags, 1u);
    const Bytes me = PushCode("me");
    EXPECT_EQ(Code(record.clipActions->items[0].action), std::string(me.begin(), me.end()));
    EXPECT_EQ(record.clipActions->items[1].eventFlags, 0x20000u);
    EXPECT_EQ(record.clipActions->items[1].keyCode, uint32_t('k'));
}

TEST(FlashImport, RawTagsKeepTheirPlaceAndTheirIdsAreRenumbered)
{
    ImportedMovie m;
    m.dictionary.NextId();  // the ids below 5 are taken
    for (int i = 0; i < 4; ++i) m.dictionary.NextId();
    const Bytes sound = Tag(14, Body().U16(2).U8(0x02).U32(4).U32(0));
    const Bytes start = Tag(15, Body().U16(2).U8(0));
    const Bytes unknown = Tag(200, Body().U8(1).U8(2));
    const Bytes movie =
        Movie({sound, Sprite(3, {start, unknown, Tag(18, Body().U8(0).U8(0).U16(0)), ShowFrame()}), Export(3, "noisy"),
               unknown, Tag(87, Body().U16(4).U32(0).U8(9)), Tag(78, Body().U16(4).Rect(0, 1, 0, 1))});
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    const int32_t soundId = m.Root()->RecordAt(0)->ref.id;
    MovieClipClass* sprite = static_cast<MovieClipClass*>(m.dictionary.FindByExportName("noisy")->object);
    // The sprite keeps its place, and is defined again where it was
    // exported (no frame places it).
    const std::string spriteRef = "X" + std::to_string(sprite->id);
    EXPECT_EQ(m.Timeline(), "T14 " + spriteRef + " " + spriteRef + " T200 T87 T78");
    // Inside the sprite: the sound named for the sprite's dependencies,
    // the StartSound, the unknown tag and the stream head stay there.
    EXPECT_EQ(m.Timeline(sprite), "T14 T15 T200 T18");
    EXPECT_EQ(sprite->RecordAt(0)->ref.id, uint32_t(soundId));
    NativeObjectClass* raw = m.Object<NativeObjectClass>(int32_t(sprite->RecordAt(1)->ref.id), OBJECT_NATIVE);
    uint32_t size = 0;
    const uint8_t* bytes = raw->GetData(&size);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, soundId);
    // DefineBinaryData takes a new id, and DefineScalingGrid names it.
    NativeObjectClass* binary = m.Object<NativeObjectClass>(int32_t(m.Root()->RecordAt(4)->ref.id), OBJECT_NATIVE);
    const int32_t binaryId = binary->id;
    EXPECT_NE(binaryId, 4);
    EXPECT_EQ(binary->GetData(&size)[2] | binary->GetData(&size)[3] << 8, binaryId);
    NativeObjectClass* grid = m.Object<NativeObjectClass>(int32_t(m.Root()->RecordAt(5)->ref.id), OBJECT_NATIVE);
    EXPECT_EQ(grid->GetData(&size)[2] | grid->GetData(&size)[3] << 8, binaryId);
    ASSERT_EQ(grid->ReferenceCount(), 1u);
    EXPECT_EQ(grid->ReferenceAt(0), uint32_t(binaryId));

    // Written: the sound before the sprite that starts it.
    const std::string listing = Listing(m.Write());
    EXPECT_NE(listing.find("DefineSound code=14 length=11\nDefineSprite"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  StartSound code=15"), std::string::npos) << listing;
}

TEST(FlashImport, AnIncludedSpriteStartsItsSoundAndVideoFramesOfTheTimelineAreSkipped)
{
    const Bytes movie =
        Movie({Tag(14, Body().U16(2).U8(0x02).U32(4).U32(0)), Sprite(3, {Tag(15, Body().U16(2).U8(0)), ShowFrame()}),
               Export(3, "noisy"), Tag(60, Body().U16(4).U16(1).U16(8).U16(8).U8(0).U8(2)),
               Tag(61, Body().U16(4).U16(0).U8(1)), Tag(15, Body().U16(2).U8(0))});
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsTagInclude), 1) << m.Messages();
    const std::string listing = Listing(m.Write());
    EXPECT_NE(listing.find("DefineSound code=14 length=11\nDefineSprite"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Tag61"), std::string::npos) << listing;
    // The root's own StartSound is not taken either.
    EXPECT_EQ(listing.find("\nStartSound"), std::string::npos) << listing;
}

TEST(FlashImport, AnIncludedButtonBringsItsSound)
{
    // A library: a shape, a sound the main timeline never starts, a button
    // that plays it when pressed, the button exported.
    Body button;
    button.U16(4).U8(0);
    Body records;
    records.U8(0x0f).U16(2).U16(1).Matrix().U8(0x00).U8(0);  // an empty colour transform, the end
    button.U16(0).Raw(records.b);
    const Bytes movie = Movie({Shape(2), Tag(14, Body().U16(3).U8(0x02).U32(4).U32(0)), Tag(34, button),
                               Tag(17, Body().U16(4).U16(0).U16(0).U16(3).U8(0).U16(0)), Export(4, "clicker")});
    ImportedMovie m;
    ASSERT_EQ(m.Import(movie, kIncludeFlagsTagInclude), 1) << m.Messages();
    const std::string listing = Listing(m.Write());
    const size_t sound = listing.find("\nDefineSound code=14");
    const size_t defined = listing.find("\nDefineButton2 code=34");
    const size_t buttonSound = listing.find("\nDefineButtonSound code=17");
    ASSERT_NE(sound, std::string::npos) << listing;
    ASSERT_NE(defined, std::string::npos) << listing;
    ASSERT_NE(buttonSound, std::string::npos) << listing;
    EXPECT_LT(sound, defined) << listing;
    EXPECT_LT(defined, buttonSound) << listing;
}

TEST(FlashImport, OpenAndHeaderErrors)
{
    ImportedMovie m;
    FlashMediaInputClass input;
    input.SetEnvironment(&m.env);
    input.SetDictionary(&m.dictionary);
    input.SetTarget(m.dictionary.RootEntry());
    ASSERT_EQ(input.Reset(), 1);
    const Bytes lower = {'c', 'w', 's', 6, 30, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(input.OpenMemory(lower.data(), uint32_t(lower.size())), 0);
    EXPECT_EQ(input.OpenFileA("/nonexistent/movie.swf"), 0);
    EXPECT_EQ(input.OpenFileW(u"/nonexistent/other.swf"), 0);
    const Bytes cut = {'F', 'W', 'S', 6, 30, 0, 0, 0, 0xff};
    EXPECT_EQ(input.OpenMemory(cut.data(), uint32_t(cut.size())), 0);
    EXPECT_EQ(m.Messages(),
              "13 Unable to open Flash source\n"
              "14 Unable to open Flash file '/nonexistent/movie.swf'\n"
              "14 Unable to open Flash file '/nonexistent/other.swf'\n"
              "15 Unable to read Flash file header\n");

    // A file that ends without End: what came before stays, the import fails
    // and says why.
    Bytes noEnd = Movie({Shape(2), Place(2, 1)});
    noEnd.resize(noEnd.size() - 2);
    ImportedMovie partial;
    EXPECT_EQ(partial.Import(noEnd, kIncludeFlagsLoad), 0);
    EXPECT_EQ(partial.Timeline(), "X2 P2@1");
    EXPECT_EQ(partial.Messages(), "15 Flash file 'test.swf' ends without an End tag (cut short at byte " +
                                      std::to_string(noEnd.size()) + ")\n");
}

TEST(FlashImport, ASpriteWithoutEndEndsWhereItsTagEnds)
{
    // Players take the end of the sprite's tag as its End: its tags are
    // kept (a frame end just before it leaves the open frame, as before
    // End), and the movie goes on after it.
    struct Case {
        const char* what;
        std::vector<Bytes> inner;
        std::string timeline;
    };
    const Case cases[] = {
        {"frames and a label", {Place(2, 1), ShowFrame(), Label("two")}, "P2@1 | L:two"},
        {"a frame end last", {Place(2, 1), ShowFrame()}, "P2@1"},
        {"half a tag header last", {Place(2, 1), Bytes{0x40}}, "P2@1"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        ImportedMovie m;
        const Bytes movie = Movie({Shape(2), SpriteWithoutEnd(3, c.inner), Place(3, 1), Label("after"), ShowFrame()});
        if (&c == cases) SaveSeed("sprite_without_end", movie);
        ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << c.what << "\n" << m.Messages();
        EXPECT_EQ(m.Messages(), "") << c.what;
        EXPECT_EQ(m.Timeline(), "X2 X3 P3@1 L:after") << c.what;
        MovieClipClass* sprite = m.Object<MovieClipClass>(3, OBJECT_MOVIECLIP);
        ASSERT_NE(sprite, nullptr) << c.what;
        EXPECT_EQ(m.Timeline(sprite), c.timeline) << c.what;
        // Written, the sprite keeps its tags as they were, without End.
        const std::string listing = Listing(m.Write());
        EXPECT_EQ(listing.find("  End code=0"), std::string::npos) << c.what << "\n" << listing;
        EXPECT_NE(listing.find("\nPlaceObject code=4"), std::string::npos) << c.what << "\n" << listing;
        EXPECT_EQ(listing.find("bad data"), std::string::npos) << c.what << "\n" << listing;
    }
}

TEST(FlashImport, ANameTheFileExportsTwiceBelongsToTheLaterCharacter)
{
    // Players let the later ExportAssets of a name win; a second name of a
    // character is exported beside its first.
    struct Case {
        const char* what;
        std::vector<Bytes> tags;
        std::vector<std::string> exports;  // the written ExportAssets: "id:name"
    };
    const Bytes two = Sprite(2, {ShowFrame()}), three = Sprite(3, {Label("three"), ShowFrame()});
    const Case cases[] = {
        {"two clips", {two, Export(2, "logo"), three, Export(3, "LOGO"), Place(3, 1)}, {"3:LOGO"}},
        {"the later with a name of its own",
         {two, Export(2, "logo"), three, Export(3, "own"), Export(3, "logo")},
         {"3:own", "3:logo"}},
        {"the same clip again", {two, Export(2, "logo"), Export(2, "logo")}, {"2:logo"}},
    };
    for (const Case& c : cases) {
        ImportedMovie m;
        if (&c == cases) SaveSeed("export_twice", Movie(c.tags));
        ASSERT_EQ(m.Import(Movie(c.tags), kIncludeFlagsLoad), 1) << c.what << "\n" << m.Messages();
        const DictionaryEntry* logo = m.dictionary.FindByExportName("logo");
        ASSERT_TRUE(logo && logo->object) << c.what;
        EXPECT_EQ(logo->object->id, c.exports[0][0] - '0') << c.what;
        if (MovieObjectClass* first = m.dictionary.GetObject(2, 0); first && logo->object != first) {
            EXPECT_EQ(first->exportName, nullptr) << c.what;
        }
        std::vector<std::string> written;
        for (const Bytes& b : BodiesOf(m.Write(), 56))
            written.push_back(std::to_string(U16At(b, 2)) + ":" + std::string(b.begin() + 4, b.end() - 1));
        EXPECT_EQ(written, c.exports) << c.what;
    }
}

TEST(FlashImport, NamesKeepTheCharactersTheFileGivesThem)
{
    // From version 6 on names are UTF-8: instance names, labels, exports
    // and variable names come out as the file has them; below version 6
    // what Windows-1252 holds of them.
    struct Case {
        const char* what;
        std::string utf8;      // in the file (version 6)
        std::string written5;  // written for version 5
        const char16_t* wide;  // what a template names it by
    };
    const Case cases[] = {
        {"ASCII", "plain", "plain", u"plain"},
        {"Latin", "caf\xc3\xa9", "caf\xe9", u"caf\u00e9"},
        {"the euro sign",
         "\xe2\x82\xac"
         "5",
         "\x80"
         "5",
         u"\u20ac5"},
        {"Japanese", "\xe6\x97\xa5\xe6\x9c\xac", "??", u"\u65e5\u672c"},
        {"a control character of the 0x80 row", "\xc2\x81x", "\x81x", u"\u0081x"},
    };
    for (const Case& c : cases) {
        const Bytes movie =
            Movie({Sprite(2, {ShowFrame()}), PlaceNamed(2, 1, c.utf8), Label(c.utf8), Export(2, c.utf8)}, 6);
        if (&c == cases + 3) SaveSeed("utf8_names", movie);
        for (const char16_t* version : {u"6", u"5"}) {
            ImportedMovie m;
            m.env.data.SetVarString(u"media.flashversion", version);
            ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << c.what << "\n" << m.Messages();
            EXPECT_EQ(m.Root()->FindIdByInstanceName(c.wide), 2u) << c.what;
            const std::string want = version[0] == u'6' ? c.utf8 : c.written5;
            const Bytes written = m.Write();
            const std::vector<Bytes> places = BodiesOf(written, 26), labels = BodiesOf(written, 43),
                                     exports = BodiesOf(written, 56);
            ASSERT_EQ(places.size(), 1u) << c.what;
            ASSERT_EQ(labels.size(), 1u) << c.what;
            ASSERT_EQ(exports.size(), 1u) << c.what;
            EXPECT_EQ(std::string(places[0].begin() + 5, places[0].end() - 1), want) << c.what << " " << N(version);
            EXPECT_EQ(std::string(labels[0].begin(), labels[0].end() - 1), want) << c.what << " " << N(version);
            EXPECT_EQ(std::string(exports[0].begin() + 4, exports[0].end() - 1), want) << c.what << " " << N(version);
        }
    }
}

TEST(FlashImport, FileAttributesStayTheFirstTagOfTheMovie)
{
    // Players of version 8 and later read FileAttributes only as the first
    // tag: the base movie's comes first, wherever the file had it; a second
    // one, and those of movies merged into clips or included, are dropped.
    const Bytes attributes = Tag(69, Body().U32(0x08));
    const Bytes movie = Movie({Tag(9, Body().U8(1).U8(2).U8(3)), Shape(2), attributes, Place(2, 1), ShowFrame(),
                               Tag(69, Body().U32(0x01)), Label("two"), ShowFrame()},
                              8);
    SaveSeed("file_attributes", movie);
    ImportedMovie base;
    ASSERT_EQ(base.Import(movie, kIncludeFlagsLoad), 1) << base.Messages();
    const std::vector<TagView> tags = TagsOf(base.Write());
    ASSERT_GT(tags.size(), 2u);
    EXPECT_EQ(tags[0].code, 69u) << Listing(base.Write());
    EXPECT_EQ(tags[0].body, Body().U32(0x08).b);
    EXPECT_EQ(tags[1].code, 9u);
    EXPECT_EQ(BodiesOf(base.Write(), 69).size(), 1u);

    // Merged into a clip of the movie, or included: none.
    ImportedMovie clip;
    MovieClipClass* target = new MovieClipClass();
    int32_t clipId = -1;
    DictionaryEntry* entry = nullptr;
    ASSERT_EQ(clip.dictionary.Add(target, 0, &clipId, &entry, nullptr, 0, nullptr), DICT_ADDED);
    ASSERT_TRUE(clip.Root()->AddRef(uint32_t(clipId)));
    ASSERT_EQ(clip.Import(movie, kIncludeFlagsLoad, entry), 1) << clip.Messages();
    ASSERT_EQ(clip.Import(movie, kIncludeFlagsTagInclude), 1) << clip.Messages();
    EXPECT_EQ(BodiesOf(clip.Write(), 69).size(), 0u) << Listing(clip.Write());
}

TEST(FlashImport, PlacementsOfCharactersLeftOutGetAnEmptyShape)
{
    // Whatever could not be kept (or was never defined), a placement names
    // a defined character: an empty shape stands in at its depth.
    const Bytes cut = [] {
        Body body = SquareShape(4, 300);
        body.b.resize(body.b.size() - 6);
        return Tag(22, body);
    }();
    const Bytes empty = Tag(22, Body().U16(4).Rect(0, 0, 0, 0).U8(0).U8(0).U8(0x00).U8(0x00));
    const Bytes editText =
        Tag(37, Body().U16(4).Rect(0, 2000, 0, 400).U16(0x0001 | 0x0080).U16(9).U16(240).Str("").Str("x"));
    Body staticText;
    staticText.U16(4).Rect(0, 100, 0, 100).Matrix().U8(1).U8(1).U8(0x80 | 0x08).U16(9).U16(240).U8(1).U8(0).U8(0);
    Body button;
    button.U16(5).U8(0x0f).U16(4).U16(1).Matrix().U8(0).U8(0);
    struct Case {
        const char* what;
        std::vector<Bytes> tags;
        std::string messages;
    };
    const Case cases[] = {
        {"an empty shape", {empty, Place(4, 1)}, ""},
        {"a shape that cannot be read", {cut, Place(4, 1)}, "2 Error loading shape\n"},
        {"an edit text without its font", {editText, Place(4, 1)}, "12 Could not load required font\n"},
        {"a static text without its font",
         {Tag(11, staticText), Place(4, 1)},
         "12 Static text 4 of 'test.swf' has no font 9: it is left out\n"},
        {"never defined", {Place(4, 1)}, ""},
        {"in a sprite", {empty, Sprite(3, {Place(4, 1), ShowFrame()}), Place(3, 1)}, ""},
        {"in a button", {empty, Tag(7, button), Place(5, 1)}, ""},
    };
    for (const Case& c : cases) {
        ImportedMovie m;
        SaveSeed("left_out_" + std::to_string(&c - cases), Movie(c.tags));
        ASSERT_EQ(m.Import(Movie(c.tags), kIncludeFlagsLoad), 1) << c.what << "\n" << m.Messages();
        EXPECT_EQ(m.Messages(), c.messages) << c.what;
        const Bytes written = m.Write();
        EXPECT_EQ(IdsOf(written).Dangling(), "") << c.what << "\n" << Listing(written);
        const std::vector<Bytes> shapes = BodiesOf(written, 2);
        ASSERT_EQ(shapes.size(), 1u) << c.what << "\n" << Listing(written);
        EXPECT_EQ(shapes[0], Body().U16(4).U8(0).U8(0).U8(0).U8(0).U8(0).b) << c.what;
    }

    // A character another movie defines (ImportAssets) gets none.
    ImportedMovie imported;
    ASSERT_EQ(imported.Import(Movie({Tag(57, Body().Str("lib.swf").U16(1).U16(8).Str("thing")), Place(8, 1)}),
                              kIncludeFlagsLoad),
              1);
    EXPECT_EQ(BodiesOf(imported.Write(), 2).size(), 0u);

    // A placement before its shape keeps naming the shape, also when the
    // movie has the same shape already.
    ImportedMovie shared;
    ASSERT_EQ(shared.Import(Movie({Shape(2), Place(2, 1)}), kIncludeFlagsLoad), 1);
    ASSERT_EQ(shared.Import(Movie({Place(5, 2), Shape(5)}), kIncludeFlagsLoad), 1);
    const ControlRecord* last = shared.Root()->RecordAt(shared.Root()->records.count - 2);
    ASSERT_EQ(last->type, CONTROL_PLACE);
    EXPECT_NE(shared.dictionary.GetObject(int32_t(last->place.id), OBJECT_SHAPE), nullptr);
    EXPECT_EQ(IdsOf(shared.Write()).Dangling(), "");
}

TEST(FlashImport, LaterTagsThatNameCharactersAreRenumbered)
{
    // Ids 1 to 9 are the movie's: every id of the file gets a new one, also
    // inside the tags carried as they are.
    ImportedMovie m;
    m.TakeIds(9);
    const Bytes place3 = Tag(70, Body().U8(0x02 | 0x04).U8(0x02).U16(1).U16(2).Matrix(20, 0).U8(3));
    const Bytes font4 = Tag(91, Body().U16(3).U8(0).Str("F").U8(0));
    const Bytes fontName = Tag(88, Body().U16(3).Str("F").Str("(c)"));
    const Bytes symbols = Tag(76, Body().U16(2).U16(0).Str("Main").U16(3).Str("F"));
    const Bytes assets2 = Tag(71, Body().Str("lib.swf").U8(1).U8(0).U16(1).U16(4).Str("thing"));
    const Bytes movie = Movie({Shape(2), place3, font4, fontName, symbols, assets2, Place(4, 2)}, 9);
    SaveSeed("later_tags_with_ids", movie);
    ASSERT_EQ(m.Import(movie, kIncludeFlagsLoad), 1) << m.Messages();
    const Bytes written = m.Write();
    const std::vector<Bytes> shapes = BodiesOf(written, 22), places = BodiesOf(written, 70),
                             fonts = BodiesOf(written, 91), names = BodiesOf(written, 88),
                             classes = BodiesOf(written, 76), imports = BodiesOf(written, 71),
                             placed = BodiesOf(written, 4);
    ASSERT_TRUE(shapes.size() == 1 && places.size() == 1 && fonts.size() == 1 && names.size() == 1 &&
                classes.size() == 1 && imports.size() == 1 && placed.size() == 1)
        << Listing(written);
    const uint32_t shape = U16At(shapes[0], 0), font = U16At(fonts[0], 0), asset = U16At(imports[0], 12);
    EXPECT_GT(shape, 9u);
    EXPECT_GT(font, 9u);
    EXPECT_GT(asset, 9u);
    EXPECT_EQ(U16At(places[0], 4), shape);
    EXPECT_EQ(U16At(names[0], 0), font);
    EXPECT_EQ(U16At(classes[0], 2), 0u);  // the movie itself
    EXPECT_EQ(U16At(classes[0], 9), font);
    EXPECT_EQ(U16At(placed[0], 0), asset);
    // The shape is defined before the PlaceObject3 that shows it.
    const std::string listing = Listing(written);
    EXPECT_LT(listing.find("DefineShape2"), listing.find("Tag70")) << listing;

    // A tag that belongs to a definition comes with it into an include.
    ImportedMovie library;
    library.TakeIds(9);
    ASSERT_EQ(library.Import(Movie({Sprite(3, {ShowFrame()}), Tag(78, Body().U16(3).Rect(0, 100, 0, 100)),
                                    Export(3, "clip")}),
                             kIncludeFlagsTagInclude),
              1)
        << library.Messages();
    const DictionaryEntry* clip = library.dictionary.FindByExportName("clip");
    ASSERT_TRUE(clip && clip->object);
    const std::vector<Bytes> grids = BodiesOf(library.Write(), 78);
    ASSERT_EQ(grids.size(), 1u) << Listing(library.Write());
    EXPECT_EQ(U16At(grids[0], 0), uint32_t(clip->object->id));
}

// --- the markup road --------------------------------------------------------------

class FlashMarkupRoad : public FlashEngineTest {};

TEST_F(FlashMarkupRoad, AClipMergedFromAMovieWhoseSpriteHasNoEnd)
{
    const std::string path = Save("noend.swf", Movie({Shape(2), SpriteWithoutEnd(3, {Place(2, 1), ShowFrame()}),
                                                      Place(3, 1), Label("after"), ShowFrame()}));
    auto engine = NewEngine();
    const std::u16string clip = u"<mml><MovieClip src='" + W(path) + u"' flags='merge'/></mml>";
    ASSERT_EQ(engine->ParseMML(clip.c_str(), nullptr), 1) << LogText(*engine);
    EXPECT_EQ(LogText(*engine), "");
    const std::string listing = Listing(Generated(*engine));
    EXPECT_NE(listing.find("DefineSprite"), std::string::npos) << listing;
    EXPECT_NE(listing.find("FrameLabel"), std::string::npos) << listing;
}

TEST_F(FlashMarkupRoad, AMovieAsTemplateAsIncludeAndAsClip)
{
    const std::string library = Save("library.swf", LibraryMovie());
    // As the template itself.
    std::string errors;
    const Bytes asTemplate = RenderFile(library, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_NE(Listing(asTemplate).find("DoAction"), std::string::npos);

    // Included by a template, its exported clip placed by name.
    const std::u16string included =
        u"<mml><Var>\nmedia.flashversion=6\n</Var><Media width='100' height='50'/>"
        u"<Include src='" +
        W(library) + u"'/><Place id='clip' depth='7'/></mml>";
    auto engine = NewEngine();
    ASSERT_EQ(engine->ParseMML(included.c_str(), nullptr), 1) << LogText(*engine);
    const std::string listing = Listing(Generated(*engine));
    EXPECT_EQ(listing.find("DoAction"), std::string::npos) << listing;
    EXPECT_NE(listing.find("DefineSprite"), std::string::npos) << listing;
    // The sprite's label after its last frame end stays there.
    EXPECT_NE(listing.find("  FrameLabel code=43 length=6\n  End"), std::string::npos) << listing;

    // A clip made from the movie, its frames its own.
    const std::u16string clip = u"<mml><MovieClip src='" + W(library) + u"' id='lib'/></mml>";
    auto other = NewEngine();
    ASSERT_EQ(other->ParseMML(clip.c_str(), nullptr), 1) << LogText(*other);
    const std::string clipListing = Listing(Generated(*other));
    EXPECT_NE(clipListing.find("  DoAction"), std::string::npos) << clipListing;
    EXPECT_NE(clipListing.find("  FrameLabel code=43 length=6"), std::string::npos) << clipListing;
}

}  // namespace
