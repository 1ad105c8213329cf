/*
 * Checks how button text is parsed into state, event and key bits, and how ButtonClass keeps its
 * records, event actions, sounds and depth counter, including what Reset clears and the text Dump
 * prints. Each test builds its own ButtonClass, so no state passes between tests.
 */
#include "movie/button.h"

#include <gtest/gtest.h>

#include <string>

#include "dump_capture.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"

TEST(ButtonParse, States)
{
    // Commas and spaces both separate words and case is ignored. Unknown words such as "none" add
    // nothing, and an empty text gives 0.
    const struct {
        const char16_t* text;
        int32_t states;
    } cases[] = {{u"up,over", 3}, {u"DOWN", 4}, {u"hit", 8}, {u"up over down hit", 15}, {u"", 0}, {u"none", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseButtonStates(c.text), c.states);
}

TEST(ButtonParse, Events)
{
    const struct {
        const char16_t* text;
        int32_t events;
    } cases[] = {
        {u"press,release", 3},  {u"keyPress", 0}, {u"releaseOutside", 4}, {u"release releaseOutside", 6},
        {u"KEYPRESS press", 1}, {u"rollOver", 8}, {u"rollOut", 0x10},     {u"dragOver", 0x20},
        {u"dragOut", 0x40},     {u"PRESS", 1},    {u"click", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseButtonEvents(c.text), c.events);
}

TEST(ButtonParse, KeyPress)
{
    const struct {
        const char16_t* text;
        int32_t key;
    } cases[] = {
        {u"keypress <Left>", 1},
        {u"keyPress(a)", 97},
        {u"keypress 'x'", 120},
        {u"keypress Escape", 19},
        {u"keypress PageDown", 17},
        {u"keypress PageUp", 16},
        {u"keypress", 0},
        {u"keypress   ", 0},
        {u"press", 0},
        {u"keypress <Enter>", 13},
        {u"keypress new", 13},
        {u"keypress Backspace", 8},
        {u"keypress Tab", 18},
        {u"keypress <Up>", 14},
        {u"keypress Down", 15},
        {u"keypress Home", 3},
        {u"keypress End", 4},
        {u"keypress Insert", 5},
        {u"keypress Delete", 6},
        {u"keypress Right", 2},
        {u"keypress F1", 0},
        {u"keypress ' '", 32},
        {u"keypress(~)", 126},
        // Only keys that fit the 7-bit key field.
        {u"keypress(\u00e9)", 0},
        {u"keypress(\u3042)", 0},
        {u"keypress(\x7f)", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseKeyPress(c.text), c.key) << std::u16string(c.text).size();
}

TEST(Button, DepthsAfterReset)
{
    ButtonClass button;
    EXPECT_EQ(button.kind, OBJECT_BUTTON);
    // Depths count up from 1 on each call, LastDepth reads the latest one without advancing, and
    // Reset starts the count again.
    EXPECT_EQ(button.NextDepth(), 1);
    EXPECT_EQ(button.NextDepth(), 2);
    EXPECT_EQ(button.LastDepth(), 2);
    button.Reset();
    EXPECT_EQ(button.NextDepth(), 1);
}

TEST(Button, RecordsKeepOnlyTransformsThatChangeSomething)
{
    ButtonClass button;
    // A record with no state bits is refused.
    EXPECT_EQ(button.AddRecord(0, 1, nullptr, 1, nullptr, nullptr), 0);
    ColorTransform neutral{COLORTRANSFORM_MULTIPLY | COLORTRANSFORM_ADD, {256, 0}, {256, 0}, {256, 0}, {128, 5}};
    // With no ALPHA flag the alpha pair {128, 5} is ignored and the colour parts are neutral, so
    // nothing changes: the stored flags become 0, alpha multiply falls back to 256, and a null
    // matrix is stored as the identity.
    ASSERT_EQ(button.AddRecord(BUTTON_STATE_UP, 1, nullptr, 1, nullptr, &neutral), 1);
    EXPECT_EQ(button.hasCXForm, 0);
    EXPECT_EQ(button.records[0].cxform.flags, 0u);
    EXPECT_EQ(button.records[0].cxform.alpha.multiply, 256);
    Matrix identity;
    llMatrixIdentity(&identity);
    EXPECT_EQ(llMatrixEqual(&button.records[0].matrix, &identity), 1);

    ColorTransform withAlpha = neutral;
    withAlpha.flags |= COLORTRANSFORM_ALPHA;
    // The ALPHA flag makes alpha multiply 128 count as a change, which keeps it and sets
    // hasCXForm.
    ASSERT_EQ(button.AddRecord(BUTTON_STATE_OVER, 2, nullptr, 2, nullptr, &withAlpha), 1);
    EXPECT_EQ(button.hasCXForm, 1);
    EXPECT_EQ(button.records[1].cxform.alpha.multiply, 128);

    ButtonClass tinted;
    ColorTransform red{COLORTRANSFORM_ADD, {256, 40}, {256, 0}, {256, 0}, {256, 0}};
    tinted.AddRecord(BUTTON_STATE_DOWN, 3, nullptr, 1, nullptr, &red);
    EXPECT_EQ(tinted.hasCXForm, 1);
    EXPECT_EQ(tinted.records[0].cxform.red.add, 40);

    ButtonClass later;
    later.AddRecord(BUTTON_STATE_HIT, 3, nullptr, 1, nullptr, nullptr);
    // Index 1 is past the only record, so it is refused.
    EXPECT_EQ(later.SetRecordCxform(1, &red), 0);
    EXPECT_EQ(later.SetRecordCxform(0, &red), 1);
    EXPECT_EQ(later.hasCXForm, 1);
}

TEST(Button, EventsAndSounds)
{
    ButtonClass button;
    // An event is kept if it has an event bit or a key code; with neither it is refused. Null
    // scripts still count as events but not as scripts.
    EXPECT_EQ(button.AddEventAction(0, 0, nullptr), 0);
    EXPECT_EQ(button.AddEventAction(0, 13, nullptr), 1);
    EXPECT_EQ(button.AddEventAction(BUTTON_EVENT_PRESS, 0, nullptr), 1);
    EXPECT_EQ(button.scriptCount, 0);
    EXPECT_EQ(button.events.count, 2u);

    EnvelopePoint* points = static_cast<EnvelopePoint*>(llMemAlloc(sizeof(EnvelopePoint)));
    points[0] = {100, 1, 2};
    SoundInfo info{AUDIO_INFO_START, 5, -1, 2, 1, points};
    // Slot 4 is refused. BUTTON_SOUND_RELEASE lands in sounds[1], and a second sound for a filled
    // slot is refused, which keeps id 7.
    EXPECT_EQ(button.SetSound(4, 7, &info), 0);
    EXPECT_EQ(button.SetSound(BUTTON_SOUND_RELEASE, 7, &info), 1);
    EXPECT_EQ(button.SetSound(BUTTON_SOUND_RELEASE, 8, &info), 0);  // slot taken
    EXPECT_EQ(button.sounds[1].id, 7);
    EXPECT_EQ(button.hasSounds, 1);
    SoundInfoFree(&info);  // the button keeps its own copy
    EXPECT_EQ(button.sounds[1].info.envelope[0].position, 100u);

    button.AddRecord(BUTTON_STATE_UP, 21, nullptr, 1, nullptr, nullptr);
    button.AddRecord(BUTTON_STATE_HIT, 22, nullptr, 2, nullptr, nullptr);
    MFileClass list(64);
    // Record ids come first in record order, then sound ids, each as an int32, and the return
    // value is their count.
    ASSERT_EQ(button.CollectIds(&list), 3);
    int32_t ids[3];
    llMemCopy(ids, list.mgetstartpointer(), sizeof(ids));
    EXPECT_EQ(ids[0], 21);
    EXPECT_EQ(ids[1], 22);
    EXPECT_EQ(ids[2], 7);

    button.Reset();
    // An emptied sound slot reads id -1.
    EXPECT_EQ(button.sounds[1].id, -1);
    EXPECT_EQ(button.hasSounds, 0);
    EXPECT_EQ(button.records.count, 0u);
    EXPECT_EQ(button.events.count, 0u);
}

TEST(Button, DumpText)
{
    ButtonClass button;
    button.trackAsMenu = 1;
    Matrix m{0x10000, 0, 0, 0x10000, 20, 0};
    ColorTransform red{COLORTRANSFORM_ADD, {256, 40}, {256, 0}, {256, 0}, {256, 0}};
    button.AddRecord(BUTTON_STATE_UP | BUTTON_STATE_HIT, 4, nullptr, 1, &m, nullptr);
    button.AddRecord(BUTTON_STATE_OVER, 5, nullptr, 2, nullptr, &red);
    button.AddEventAction(BUTTON_EVENT_RELEASE, 0, nullptr);
    SoundInfo info;
    SoundInfoInit(&info);
    button.SetSound(BUTTON_SOUND_ROLL_OVER, 9, &info);
    // Fixed-point values print scaled to 1: matrix 0x10000 and colour multiply 256. Translation 20
    // and add 40 print as stored, and state 9 is UP|HIT.
    const std::string want =
        "Button bounds=(536870911 536870911 -536870912 -536870912) trackAsMenu HasCXForm \n"
        "  Place num=2:\n"
        "    state=9 id=4 depth=1 [1 0 0 1 20 0]\n"
        "    state=2 id=5 depth=2 [1 0 0 1 0 0] [(Add(B)/) A(rgba)=(1 1 1 1) B(rgba)=(40 0 0 0)]\n"
        "  Event num=1:\n"
        "    event=2 keyPress=0 no script\n"
        "  AudioInfo:\n"
        "    event=2 audioId=9 audioInfo.styleFlags=0 audioInfo.inPoint=-1 "
        "audioInfo.OutPoint=-1 audioInfo.loopCount=-1 audioInfo.numEnvelope=0\n";
    EXPECT_EQ(CaptureDump([&](FILE* f) { button.Dump(f, 0); }), want);
}
