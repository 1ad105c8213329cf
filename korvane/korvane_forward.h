// How the engine object's operations report the result of the store or of
// the markup road they forward to. Internal to korvane/korvane_*.cpp.
#pragma once

#include "korvane/korvane.h"

// 1 when it succeeded (the movie then counts as modified); 0 with error 2
// (argument) left as the last error when it failed.
inline int KorvaneForward(int result, int* lasterror, int* modified)
{
    if (!result) {
        *lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    *modified = 1;
    return 1;
}
