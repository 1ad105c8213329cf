/*
 * Sets up, deep-copies and frees a SoundInfo; the envelope is its only heap part, so a copy gets
 * its own block.
 */
#include "movie/sound_info.h"

#include "foundation/memory.h"

void SoundInfoInit(SoundInfo* info)
{
    info->style = AUDIO_INFO_START;
    info->inPoint = -1;
    info->outPoint = -1;
    info->loopCount = -1;
    info->envelopeCount = 0;
    info->envelope = nullptr;
}

int SoundInfoCopy(SoundInfo* dst, const SoundInfo* src)
{
    *dst = *src;
    // Cleared first, so that an empty or failed copy never leaves dst pointing at src's points.
    dst->envelope = nullptr;
    if (src->envelopeCount <= 0 || !src->envelope) {
        dst->envelopeCount = 0;
        return 1;
    }
    // The count is widened before the multiply, so a large count does not overflow int32.
    size_t bytes = sizeof(EnvelopePoint) * static_cast<size_t>(src->envelopeCount);
    dst->envelope = static_cast<EnvelopePoint*>(llMemDup(src->envelope, bytes));
    if (!dst->envelope) {
        dst->envelopeCount = 0;
        return 0;
    }
    return 1;
}

void SoundInfoFree(SoundInfo* info)
{
    llMemFree(info->envelope);
    info->envelope = nullptr;
    info->envelopeCount = 0;
}
