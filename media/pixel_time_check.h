// Whether the page's time is up, asked by the loops that may run over many
// pixels: an image's rows, strips or scanlines, a resampling, an effect, an
// encoder. The time limit is the one the work on this thread answers to
// (PastThreadTimeLimit, engine/env_store.h: the markup's tag loop and the
// Flash writer set it to their page's); the clock is read once every
// kPixelsPerLook pixels and at the first ask, so that a loop begun after
// the limit stops at once and one running past it within a few megapixels.
// The first look past the limit logs the page's time-limit error.
#pragma once

#include <cstdint>

#include "engine/env_store.h"

class PixelTimeCheck {
public:
    static constexpr uint64_t kPixelsPerLook = uint64_t(1) << 20;

    // Counts the pixels just done (or to be done); true once the limit has
    // passed, and from then on.
    bool TimeUp(uint64_t pixels)
    {
        if (up) return true;
        done += pixels;
        if (done < kPixelsPerLook) return false;
        done = 0;
        up = PastThreadTimeLimit() != 0;
        return up;
    }

private:
    uint64_t done = kPixelsPerLook;  // the first ask looks
    bool up = false;
};
