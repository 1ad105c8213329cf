// The root clip's frames as the page moves through them.
#include "engine/input_limits.h"
#include "korvane/korvane.h"
#include "movie/movie_clip.h"

namespace {

// Logs a warning that names the calling operation and the kMaxFrames limit. ShowFrame calls it
// when the root refuses another frame, and SetFrame calls it when it clamps the frame.
void LogFrameLimit(EnvStoreClass& env, const char16_t* operation)
{
    env.Log(kLogWarning, -1, kFrameLimitCode, u"A timeline holds at most %u frames: %ls stops at the last one",
            MovieClipClass::kMaxFrames, operation);
}

}  // namespace

int KorvaneClass::ShowFrame(int count)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    // Each pass asks the root to close one frame. A count of zero or less makes no pass but still
    // returns 1.
    for (int i = 0; i < count; i++) {
        const int32_t closed = root->ShowFrame();
        // Reaching the limit is a warning and not a failure: the loop stops, the call returns 1,
        // and modified is still set when count is positive.
        if (closed == MovieClipClass::kFrameLimitReached) {
            LogFrameLimit(env, u"ShowFrame");
            break;
        }
        // Any other negative result counts as a memory failure. Frames already shown stay, but
        // modified is not set.
        if (closed < 0) {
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
    // A negative frame is ignored and reported as success.
    if (frame < 0) return 1;
    // The count is read before GotoFrameAdding, so the check at the end can tell whether this call
    // lengthened the timeline.
    uint32_t frames = root->GetNumFrames();
    // An out-of-range frame is clamped to the last allowed one; for example, kMaxFrames + 5
    // becomes kMaxFrames - 1.
    if (uint32_t(frame) >= MovieClipClass::kMaxFrames) {
        LogFrameLimit(env, u"Frame");
        frame = int(MovieClipClass::kMaxFrames - 1);
    }
    if (root->GotoFrameAdding(uint32_t(frame), 1) < 0) {
        lasterror = KORVANE_ERROR_MEMORY;
        return 0;
    }
    // Only a frame at or past the old count marks the movie modified. With 10 frames, SetFrame(10)
    // sets modified and SetFrame(3) does not.
    if (uint32_t(frame) >= frames) modified = 1;
    return 1;
}

int KorvaneClass::GetFrame()
{
    // -1 on refusal keeps failure apart from frame 0.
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
