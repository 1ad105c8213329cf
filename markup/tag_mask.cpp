// <Mask ...> ... </Mask>: the content placed between the tags is clipped by
// the character that the <Mask> start tag names and places.
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/tag_helpers.h"
#include "movie/button.h"
#include "movie/movie_clip.h"

int MMLMediaInputClass::ParseMask()
{
    const int32_t depth = currentbutton ? currentbutton->NextDepth() : targetclip->NextDepth();
    if (maskstack.size == 0) masktag = *reader->Top();
    maskstack.mseek(maskstack.size);
    if (maskstack.mwrite(&depth, sizeof(depth)) != sizeof(depth)) {
        ReportOutOfMemory(u"Mask");
        return 0;
    }
    if (!reader->Push()) {
        maskstack.mtruncate(maskstack.size - uint32_t(sizeof(depth)));
        ReportOutOfMemory(u"Mask");
        return 0;
    }
    return 1;
}

int MMLMediaInputClass::ParseMaskEnd()
{
    int32_t depth;
    if (!MMLPopSaved(&maskstack, &depth, sizeof(depth))) {
        ReportError(MML_ERROR, kEndMaskMismatchCode, u"Unmatched </Mask>");
        return 1;
    }
    const int32_t clipDepth = currentbutton ? currentbutton->LastDepth() : targetclip->LastDepth();
    // The saved <Mask> start tag becomes current for its attributes.
    if (!reader->SwapTop()) return 0;
    ParsePlace(*this, PlacePreset{-1, depth, clipDepth, 0});
    reader->Pop();
    return 1;
}
