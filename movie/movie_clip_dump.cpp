/*
 * Writes a readable listing of a movie clip for debugging. It starts with a header line holding
 * the frame count, the record count, the bounds and the export name. One indented line per record
 * follows, prefixed by its index, and then the init script if there is one. The helpers print only
 * the fields that a record's flags or type mark as present.
 */
#include "foundation/file_stream.h"
#include "movie/dump_records.h"
#include "movie/held_script.h"
#include "movie/movie_clip.h"

namespace {

void DumpPlace(FILE* stream, const PlaceRecord& p, int level)
{
    llFilePrintfA(stream, "PLACE depth=%u flags=%x", p.depth, p.flags);
    // The id is printed only with PLACE_ID, even though every record holds one.
    if (p.flags & PLACE_ID) llFilePrintfA(stream, " id=%u", p.id);
    if (p.object) llFilePrintfA(stream, " objType=%s", ObjectKindName(p.object->kind));
    if (p.flags & PLACE_MOVE) llFilePrintfA(stream, " hasMOVE");
    // A name flag with a null name prints an empty quoted name.
    if (p.flags & PLACE_NAME) llFilePrintfA(stream, " instance=\"%s\"", p.instanceName ? p.instanceName : "");
    if (p.flags & PLACE_MATRIX) {
        llFilePrintfA(stream, " mat=");
        DumpMatrix(stream, p.matrix);
    }
    if (p.flags & PLACE_CXFORM) {
        llFilePrintfA(stream, " cx=");
        DumpColorTransform(stream, p.cxform);
    }
    if (p.flags & PLACE_RATIO) llFilePrintfA(stream, " ratio=%u", p.ratio);
    if (p.flags & PLACE_CLIP_DEPTH) llFilePrintfA(stream, " clipDepth=%u", p.clipDepth);
    if (p.flags & PLACE_CLIP_ACTIONS) {
        llFilePrintfA(stream, " hasExtra:");
        const ClipActionList* list = p.clipActions;
        // A borrowed list prints only the marker; its items belong to another list and are not
        // listed here.
        if (list && !list->borrowed) {
            llFilePrintfA(stream, " flash - %u records:\n", list->count);
            for (uint32_t i = 0; i < list->count; ++i) {
                const ClipAction& item = list->items[i];
                DumpIndent(stream, level + 2);
                // The key code is shown only for key-press events; otherwise 0 is printed.
                uint32_t key = (item.eventFlags & CLIP_EVENT_KEY_PRESS) ? item.keyCode : 0;
                llFilePrintfA(stream, "--->%u: event=%u keyCode=%u\n", i, item.eventFlags, key);
                DumpHeldScript(item.action, stream, level + 3);
            }
        }
    }
}

void DumpAudio(FILE* stream, const AudioRecord& a)
{
    llFilePrintfA(stream, "AUDIO id=%u ", a.id);
    switch (a.audioType) {
    case AUDIO_TYPE_EVENT:
        llFilePrintfA(stream, "AUDIO_TYPE_EVENT - audioInfo.flags=");
        // The style is named only for event sounds; a style matching none of the three prints
        // nothing.
        if (a.info.style == AUDIO_INFO_START)
            llFilePrintfA(stream, "AUDIO_INFO_START ");
        else if (a.info.style == AUDIO_INFO_START_NO_MULTIPLE)
            llFilePrintfA(stream, "AUDIO_INFO_START_NO_MULTIPLE ");
        else if (a.info.style == AUDIO_INFO_STOP)
            llFilePrintfA(stream, "AUDIO_INFO_STOP ");
        break;
    case AUDIO_TYPE_STREAM: llFilePrintfA(stream, "AUDIO_TYPE_STREAM "); break;
    case AUDIO_TYPE_STREAM_FRAME: llFilePrintfA(stream, "AUDIO_TYPE_STREAM_FRAME "); break;
    default: break;
    }
}

}  // namespace

void MovieClipClass::Dump(FILE* stream, int level)
{
    DumpIndent(stream, level);
    // GetBounds may recompute and store the bounds, so Dump is not free of side effects.
    const Rect* b = GetBounds();
    llFilePrintfA(stream, "MovieClip numFrames=%u numControl=%u bounds=(%i %i %i %i) alias=%s\n", GetNumFrames(),
                  records.count, b->xmin, b->ymin, b->xmax, b->ymax, exportName ? exportName : "(NULL)");
    for (uint32_t i = 0; i < records.count; ++i) {
        const ControlRecord& r = records[i];
        DumpIndent(stream, level + 1);
        // The index printed is the record's position in the array, so it matches FrameIndexEntry
        // ranges and cursor values.
        llFilePrintfA(stream, "%u ", i);
        switch (r.type) {
        case CONTROL_PLACE: DumpPlace(stream, r.place, level); break;
        case CONTROL_REMOVE:
            llFilePrintfA(stream, "REMOVE depth=%u", r.remove.depth);
            // The id is shown only when the REMOVE record says it was given.
            if (r.remove.idGiven) llFilePrintfA(stream, " id=%u", r.remove.id);
            break;
        case CONTROL_REF: llFilePrintfA(stream, "REF id=%u", r.ref.id); break;
        case CONTROL_SHOW_FRAME: llFilePrintfA(stream, "SHOW_FRAME"); break;
        case CONTROL_LABEL: llFilePrintfA(stream, "LABEL %s", r.label.label ? r.label.label : ""); break;
        case CONTROL_AUDIO: DumpAudio(stream, r.audio); break;
        case CONTROL_EXPORT:
            llFilePrintfA(stream, "EXPORT id=%u", r.exportAsset.id);
            if (r.exportAsset.exportName) llFilePrintfA(stream, " exportName=%s", r.exportAsset.exportName);
            break;
        default: break;
        }
        llFilePrintfA(stream, "\n");
    }
    // The init script comes after all records and is indented two levels deeper than the header.
    if (initScript) {
        DumpIndent(stream, level);
        llFilePrintfA(stream, "Has InitScript, order=%u (0x%x):\n", initOrder, initOrder);
        DumpHeldScript(initScript, stream, level + 2);
    }
}
