// The root clip's frames as the page moves through them.
#include "engine/korvane.h"
#include "movie/movie_clip.h"

int KorvaneClass::ShowFrame(int count)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // The first failing frame stops the loop with a memory error, and frames already shown stay; a
    // count of zero or less succeeds unchanged.
    for (int i = 0; i < count; i++) {
        if (root->ShowFrame() < 0) {
            lasterror = KORVANE_ERROR_MEMORY;
            return 0;
        }
    }
    if (count > 0) modified = 1;
    return 1;
}

int KorvaneClass::SetFrame(int frame)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // A negative frame succeeds without moving.
    if (frame < 0) return 1;
    // Counted before the move: with 10 frames, SetFrame(12) marks the page modified, SetFrame(3)
    // does not.
    uint32_t frames = root->GetNumFrames();
    if (root->GotoFrameAdding(uint32_t(frame), 1) < 0) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    if (uint32_t(frame) >= frames) modified = 1;
    return 1;
}

int KorvaneClass::GetFrame()
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    return int(root->currentFrame);
}

int KorvaneClass::GetNumFrames()
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    return int(root->GetNumFrames());
}
