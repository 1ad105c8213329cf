/*
 * Checks that ParseClipEventFlags turns event words, split by commas or spaces and matched in any
 * letter case, into the OR of their CLIP_EVENT bits. Unknown words, empty text and null give 0. It
 * also checks that a clip action list appends items in order and is emptied by FreeClipActions.
 */
#include "movie/clip_actions.h"

#include <gtest/gtest.h>

TEST(ParseClipEventFlags, EventWords)
{
    const struct {
        const char16_t* text;
        uint32_t flags;
    } cases[] = {
        {u"load", CLIP_EVENT_LOAD},
        {u"unload", CLIP_EVENT_UNLOAD},
        {u"unload,load", CLIP_EVENT_UNLOAD | CLIP_EVENT_LOAD},
        {u"UNLOAD", CLIP_EVENT_UNLOAD},
        {u"keyPress", CLIP_EVENT_KEY_PRESS},
        {u"KEYPRESS", CLIP_EVENT_KEY_PRESS},
        {u"press,release", 0xC00},
        {u"keypress press", CLIP_EVENT_KEY_PRESS | CLIP_EVENT_PRESS},
        {u"releaseOutside", CLIP_EVENT_RELEASE_OUTSIDE},
        {u"release releaseOutside", CLIP_EVENT_RELEASE | CLIP_EVENT_RELEASE_OUTSIDE},
        {u"enterFrame", CLIP_EVENT_ENTER_FRAME},
        {u"mouseMove mouseDown mouseUp", 0x38},
        {u"keyDown,keyUp", 0xC0},
        {u"data", CLIP_EVENT_DATA},
        {u"initialize", CLIP_EVENT_INITIALIZE},
        {u"rollOver rollOut dragOver dragOut", 0x1E000},
        {u"click", 0},
        {u"", 0},
    };
    // The failure message gives the text's length in UTF-16 units and the expected flags, because
    // the char16_t text itself isn't printed.
    for (const auto& c : cases)
        EXPECT_EQ(ParseClipEventFlags(c.text), c.flags) << std::u16string(c.text).size() << " chars, flags " << c.flags;
    EXPECT_EQ(ParseClipEventFlags(nullptr), 0u);
}

TEST(ClipActionList, AddAndFree)
{
    ClipActionList list;
    ClipActionListInit(&list);
    // Item i gets i + 1 as its event flags, so the twentieth item reading 20 shows that items keep
    // their insertion order.
    for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(ClipActionListAdd(&list, i + 1, 0, nullptr), 1);
    EXPECT_EQ(list.count, 20u);
    EXPECT_EQ(list.items[19].eventFlags, 20u);
    FreeClipActions(&list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, nullptr);

    // A list filled in by hand instead of by ClipActionListInit is refused: Add returns 0 rather
    // than appending to it.
    ClipActionList borrowed{1, nullptr, 0, 0, 0, 0};
    EXPECT_EQ(ClipActionListAdd(&borrowed, 1, 0, nullptr), 0);
}
