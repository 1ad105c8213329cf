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
    // The attribute readers' words about values go into this input's log.
    XMLValueListening listening(reader, &valuewarnings);
    // An input that reads the content of an element of the document (an
    // inline <MovieClip>, up to its stop tag) starts on its start tag.
    XMLElementFrame owner = {};
    const XMLElementFrame* first = reader->Top();
    const bool reading = stoptag[0] && readerborrowed && first && first->content;
    if (reading) owner = *first;
    char16_t name[kXMLNameSize];
    bool ended = true;
    // The work of the tags (an image's or a video's pixels) answers to the
    // page's time too.
    EnvTimeLimitScope timeLimit(env);
    while (reader->FindNext(name, nullptr)) {
        // A page past its time limit reads no further.
        if (env && env->PastTimeLimit()) return -1;
        const int result = DispatchTag(name);
        if (result == MML_DISPATCH_ERROR) return -1;
        if (result == MML_DISPATCH_STOP) {
            ended = false;
            break;
        }
        if (result == MML_DISPATCH_UNKNOWN)
            ReportUnhandled(name);
        else if (name[0] == u'/')
            EndUnhandled(name);
        if (skiplabel[0]) continue;
        if (stoptag[0] && llStrCmpInsensitiveW(name, stoptag)) return 0;
        if (name[0] == u'/' && (name[1] == u'F' || name[1] == u'f') && count != 0xffffffffu &&
            targetclip->currentFrame - start >= count) {
            ended = false;
            break;
        }
    }
    // The document ended inside <Button>: the button is never made.
    if (ended && currentbutton && !unclosedreported) {
        unclosedreported = 1;
        ReportUnclosedAt(buttontag, u"it is left out");
    }
    // The document ended inside <Mask>: the mask is never placed, and what
    // was placed inside it shows unmasked.
    if (ended && maskstack.size) {
        maskstack.mclear();
        ReportUnclosedAt(masktag, u"it is left out");
    }
    if (ended && reading) ReportUnclosedAt(owner, u"the rest of the document is its content");
    element = nullptr;
    const uint32_t closed = targetclip->frameCount;
    return closed > start ? int(closed - start) : 0;
}
