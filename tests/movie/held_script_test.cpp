// Scripts held by the movie model: clip actions, init scripts and button
// event actions are deleted exactly once (checked by the sanitizer) and
// dumped inside their holders.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "dump_capture.h"
#include "movie/button.h"
#include "movie/dictionary.h"
#include "movie/held_script.h"
#include "movie/movie_clip.h"
#include "script/script.h"

namespace {

// Builds a two-byte code: the given action byte followed by 0. The caller hands the new script to
// a holder, which deletes it.
ScriptClass* NewScript(uint8_t action)
{
    ScriptClass* script = new ScriptClass();
    const uint8_t bytes[] = {action, 0};
    EXPECT_EQ(script->SetByteCode(bytes, 2), 1);
    return script;
}

}  // namespace

TEST(HeldScripts, ClipActionsAreDeletedOnceWithTheirRecord)
{
    MovieClipClass clip;
    ClipActionList actions;
    ClipActionListInit(&actions);
    // The list takes the script; both actions later show up in the dump as the two records of this
    // place.
    ASSERT_EQ(ClipActionListAdd(&actions, CLIP_EVENT_LOAD, 0, NewScript(0x06)), 1);
    ASSERT_EQ(ClipActionListAdd(&actions, CLIP_EVENT_KEY_PRESS, 'k', NewScript(0x07)), 1);
    ASSERT_EQ(clip.AddPlace(PLACE_ID | PLACE_CLIP_ACTIONS, 1, 3, nullptr, nullptr, nullptr, nullptr, 0, 0, &actions),
              1);
    FreeClipActions(&actions);  // emptied by the record: deletes nothing
    // The copied place record gets scripts of its own, so each record deletes only its own.
    ASSERT_EQ(clip.AddRecordCopy(clip.LastRecord()), 1);

    std::string dump = CaptureDump([&](FILE* f) { clip.Dump(f, 0); });
    // Flags print in hex; in the next check, 131072 is CLIP_EVENT_KEY_PRESS and 107 is the 'k'
    // given above.
    EXPECT_NE(dump.find("  0 PLACE depth=1 flags=101 id=3 hasExtra: flash - 2 records:\n"
                        "    --->0: event=1 keyCode=0\n"
                        "      Version=5\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("--->1: event=131072 keyCode=107\n"), std::string::npos);
    // The copy holds scripts of its own with the same code.
    EXPECT_NE(dump.find("  1 PLACE depth=1 flags=101 id=3 hasExtra: flash - 2 records:\n"), std::string::npos);
    // In both records, index 1 is the key-press action.
    ScriptClass* a = clip.records[0].place.clipActions->items[1].action;
    ScriptClass* b = clip.records[1].place.clipActions->items[1].action;
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    uint32_t sizeA = 0, sizeB = 0;
    const uint8_t* codeA = a->GetByteCode(&sizeA);
    const uint8_t* codeB = b->GetByteCode(&sizeB);
    ASSERT_NE(codeB, nullptr);
    ASSERT_EQ(sizeA, sizeB);
    EXPECT_EQ(codeB[0], 0x07);
    // The byte-code buffers are distinct too, not only the script objects.
    EXPECT_NE(codeA, codeB);
    // Deletes the scripts of both records.
    clip.Clear();
}

TEST(HeldScripts, InitScriptIsReplacedAndDeleted)
{
    MovieClipClass clip;
    clip.SetInitScript(NewScript(0x06), 3);
    clip.SetInitScript(NewScript(0x07), 0x10);  // the first is deleted
    uint32_t order = 0;
    ASSERT_NE(clip.GetInitScript(&order), nullptr);
    EXPECT_EQ(order, 0x10u);
    std::string dump = CaptureDump([&](FILE* f) { clip.Dump(f, 0); });
    // The order is printed in decimal and then in hex.
    EXPECT_NE(dump.find("Has InitScript, order=16 (0x10):\n    Version=5\n"), std::string::npos) << dump;
}

TEST(HeldScripts, ButtonOwnsItsEventScripts)
{
    // The test does not delete the button; the dictionary takes it below.
    ButtonClass* button = new ButtonClass();
    ASSERT_EQ(button->AddEventAction(BUTTON_EVENT_PRESS, 0, NewScript(0x06)), 1);
    EXPECT_EQ(button->scriptCount, 1);
    std::string dump = CaptureDump([&](FILE* f) { button->Dump(f, 0); });
    EXPECT_NE(dump.find(") HasScript\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    event=1 keyPress=0      Version=5\n"), std::string::npos) << dump;
    // Deleted with the dictionary that owns the button.
    DictionaryClass dict;
    // The dictionary owns the button from here on, and the button is deleted along with its script
    // when dict leaves scope.
    ASSERT_EQ(dict.Add(button, 0, nullptr, nullptr, nullptr, 0, nullptr), DICT_ADDED);
}

TEST(HeldScripts, CopyKeepsAnUncompiledScriptUncompiled)
{
    ScriptClass* fresh = new ScriptClass();
    // A script that never received byte code.
    fresh->attachment = 0;
    ScriptClass* copy = CopyHeldScript(fresh);
    ASSERT_NE(copy, nullptr);
    uint32_t size = 0;
    // The copy has no byte code either and keeps attachment 0.
    EXPECT_EQ(copy->GetByteCode(&size), nullptr);
    EXPECT_EQ(copy->attachment, 0);
    // Each of the two scripts is deleted exactly once.
    DeleteHeldScript(copy);
    DeleteHeldScript(fresh);
}

TEST(HeldScripts, NullIsIgnored)
{
    EXPECT_EQ(CopyHeldScript(nullptr), nullptr);
    DeleteHeldScript(nullptr);
    EXPECT_EQ(CaptureDump([](FILE* f) { DumpHeldScript(nullptr, f, 1); }), "");
}
