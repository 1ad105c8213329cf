// The DefineButton2 condition bits that stand for each button event: the
// writer sets the push button's or the menu's bit of an event, the importer
// turns either bit back into the event.
#pragma once

#include <cstdint>

#include "movie/button.h"
#include "movie/swf_flags.h"

struct ButtonEventConditions {
    int32_t event;        // a ButtonConditionFlags bit
    uint32_t pushButton;  // its condition bit on a push button
    uint32_t menu;        // its condition bit on a menu button (0: none)
};

constexpr ButtonEventConditions kButtonEventConditions[] = {
    {BUTTON_EVENT_PRESS, BUTTON_COND_OVER_UP_TO_OVER_DOWN, BUTTON_COND_OVER_UP_TO_OVER_DOWN},
    {BUTTON_EVENT_RELEASE, BUTTON_COND_OVER_DOWN_TO_OVER_UP, BUTTON_COND_OVER_DOWN_TO_OVER_UP},
    {BUTTON_EVENT_RELEASE_OUTSIDE, BUTTON_COND_OUT_DOWN_TO_IDLE, 0},
    {BUTTON_EVENT_ROLL_OVER, BUTTON_COND_IDLE_TO_OVER_UP, BUTTON_COND_IDLE_TO_OVER_UP},
    {BUTTON_EVENT_ROLL_OUT, BUTTON_COND_OVER_UP_TO_IDLE, BUTTON_COND_OVER_UP_TO_IDLE},
    {BUTTON_EVENT_DRAG_OVER, BUTTON_COND_OUT_DOWN_TO_OVER_DOWN, BUTTON_COND_IDLE_TO_OVER_DOWN},
    {BUTTON_EVENT_DRAG_OUT, BUTTON_COND_OVER_DOWN_TO_OUT_DOWN, BUTTON_COND_OVER_DOWN_TO_IDLE},
};
