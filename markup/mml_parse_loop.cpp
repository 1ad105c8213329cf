// The main pass: elements in document order through the dispatcher, frame
// by frame.
#include "engine/env_store.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "movie/movie_clip.h"

int MMLMediaInputClass::ParseFrames(uint32_t count)
{
    if (!reader || !targetclip) return -1;
    const uint32_t start = targetclip->currentFrame;
    char16_t name[kXMLNameSize];
    // The work of the tags (an image's or a video's pixels) answers to the
    // page's time too.
    EnvTimeLimitScope timeLimit(env);
    while (reader->FindNext(name, nullptr)) {
        // A page past its time limit reads no further.
        if (env && env->PastTimeLimit()) return -1;
        const int result = DispatchTag(name);
        if (result == MML_DISPATCH_ERROR) return -1;
        if (result == MML_DISPATCH_STOP) break;
        if (result == MML_DISPATCH_UNKNOWN && warnunknown)
            ReportError(MML_WARNING, 30, u"Unknown tag '%ls'", name);
        if (skiplabel[0]) continue;
        if (stoptag[0] && llStrCmpInsensitiveW(name, stoptag)) return 0;
        if (name[0] == u'/' && (name[1] == u'F' || name[1] == u'f') && count != 0xffffffffu &&
            targetclip->currentFrame - start >= count)
            break;
    }
    element = nullptr;
    const uint32_t closed = targetclip->frameCount;
    return closed > start ? int(closed - start) : 0;
}
