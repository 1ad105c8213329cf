/*
 * Releases what a control record owns, picking the union member to read by the record's type.
 * Types with no owned data (remove, ref, show frame) fall through untouched. The static_assert
 * keeps a placement within 88 bytes.
 */
#include "movie/control_record.h"

#include "foundation/memory.h"

void FreeControlRecord(ControlRecord* record)
{
    switch (record->type) {
    case CONTROL_PLACE:
        llMemFree(record->place.instanceName);
        record->place.instanceName = nullptr;
        // The items and their scripts go first, through FreeClipActions, and then the header
        // itself.
        if (record->place.clipActions) {
            FreeClipActions(record->place.clipActions);
            llMemFree(record->place.clipActions);
            record->place.clipActions = nullptr;
        }
        break;
    case CONTROL_LABEL:
        llMemFree(record->label.label);
        record->label.label = nullptr;
        break;
    // Only the sound info's envelope is freed; the audio record's pointer fields are not cleared
    // here.
    case CONTROL_AUDIO: SoundInfoFree(&record->audio.info); break;
    case CONTROL_EXPORT:
        llMemFree(record->exportAsset.exportName);
        record->exportAsset.exportName = nullptr;
        break;
    default: break;
    }
}

static_assert(sizeof(PlaceRecord) <= 88, "a placement holds no padding");
