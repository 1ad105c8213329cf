#include "movie/button_conditions.h"

#include <gtest/gtest.h>

// The writer sets one condition bit per event and button kind; the importer
// turns any bit back into its event. Each event must be in the table once
// and no bit may stand for two events, or a movie read back would gain or
// lose events.
TEST(ButtonEventConditions, EveryEventOnceAndEveryBitForOneEvent)
{
    const int32_t allEvents = BUTTON_EVENT_PRESS | BUTTON_EVENT_RELEASE | BUTTON_EVENT_RELEASE_OUTSIDE |
                              BUTTON_EVENT_ROLL_OVER | BUTTON_EVENT_ROLL_OUT | BUTTON_EVENT_DRAG_OVER |
                              BUTTON_EVENT_DRAG_OUT;
    int32_t seen = 0;
    for (const ButtonEventConditions& c : kButtonEventConditions) {
        EXPECT_EQ(seen & c.event, 0) << "event 0x" << std::hex << c.event << " twice";
        seen |= c.event;
        EXPECT_NE(c.pushButton, 0u) << "event 0x" << std::hex << c.event;
        for (uint32_t bit : {c.pushButton, c.menu}) {
            if (!bit) continue;
            EXPECT_EQ(bit & (bit - 1), 0u) << "one bit per event";
            EXPECT_EQ(bit >> kButtonConditionKeyShift, 0u) << "clear of the key code";
            for (const ButtonEventConditions& other : kButtonEventConditions) {
                if (other.event == c.event) continue;
                EXPECT_EQ((other.pushButton | other.menu) & bit, 0u)
                    << "bit 0x" << std::hex << bit << " stands for two events";
            }
        }
    }
    EXPECT_EQ(seen, allEvents);
}
