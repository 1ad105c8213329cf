// Placements and removals: PlaceObject, PlaceObject2, RemoveObject and
// RemoveObject2.
#include "movie/clip_actions.h"
#include "movie/control_record.h"
#include "movie/swf_flags.h"
#include "swf/flash_writer.h"
#include "swf/script_bytes.h"

namespace {

// Clip event flags that a version-5 (16-bit) flags field cannot hold.
constexpr uint32_t kWideClipEvents = 0xffff0000u;

// A list counts as having clip actions only when it is non-null, not borrowed and non-empty;
// PlaceObject2 reaches its writing loop only through this check.
bool HasClipActions(const ClipActionList* list) { return list && !list->borrowed && list->count > 0; }

// An item the tag can carry: it has events, and below version 6 all of them
// fit the 16-bit field.
bool ClipActionFits(const ClipAction& item, int32_t version)
{
    // An item with no event flags is never written, and PlaceObject2 drops it without a warning.
    if (item.eventFlags == 0) return false;
    // Below version 6 the flags field is 16 bits, so any bit in the upper half makes the item
    // unfit; for example, 0x00040001 at version 5 is dropped, while 0x0001 is kept.
    if (version < 6 && (item.eventFlags & kWideClipEvents)) return false;
    return true;
}

}  // namespace

// Picks the short PlaceObject tag when the record needs nothing beyond a character, matrix and
// alpha-free colour transform, and PlaceObject2 otherwise; both paths return 1.
int FlashWriterClass::Place(const PlaceRecord& record)
{
    const Matrix* matrix = nullptr;
    const ColorTransform* cxform = nullptr;
    const int move = (record.flags & PLACE_MOVE) ? 1 : 0;
    // A flagged matrix is kept on a move even when it is identity; on a new placement an identity
    // matrix is left out, so the tag carries none.
    if ((record.flags & PLACE_MATRIX) && (move || !llMatrixIsIdentity(&record.matrix))) matrix = &record.matrix;
    if ((record.flags & PLACE_CXFORM) && (move || !llColorTransformIsIdentity(&record.cxform))) cxform = &record.cxform;
    const ClipActionList* actions = (record.flags & PLACE_CLIP_ACTIONS) ? record.clipActions : nullptr;
    // A borrowed list is treated as no actions, the same rule HasClipActions applies.
    if (actions && actions->borrowed) actions = nullptr;

    // PlaceObject needs a character and carries nothing but matrix and a
    // colour transform without alpha.
    const bool simple = (record.flags & PLACE_ID) && !(record.flags & PLACE_NAME) && !move &&
                        !(record.flags & (PLACE_RATIO | PLACE_CLIP_DEPTH)) &&
                        !(cxform && (cxform->flags & COLORTRANSFORM_ALPHA)) && !actions;
    if (simple) return PlaceObject(record.id, record.depth, matrix, cxform);

    // Zero-initialised, so every field not set below is null or 0.
    PlaceObject2Fields fields = {};
    fields.depth = record.depth;
    fields.hasId = (record.flags & PLACE_ID) ? 1 : 0;
    fields.id = record.id;
    fields.name = (record.flags & PLACE_NAME) ? record.instanceName : nullptr;
    fields.matrix = matrix;
    fields.cxform = cxform;
    fields.move = move;
    fields.hasRatio = (record.flags & PLACE_RATIO) ? 1 : 0;
    fields.ratio = record.ratio;
    fields.hasClipDepth = (record.flags & PLACE_CLIP_DEPTH) ? 1 : 0;
    fields.clipDepth = record.clipDepth;
    fields.clipActions = actions;
    PlaceObject2(fields);
    return 1;
}

// Depth and id pass through SwfCapId for their 16-bit fields.
int FlashWriterClass::PlaceObject(uint32_t id, uint32_t depth, const Matrix* matrix, const ColorTransform* cxform)
{
    BeginTag(SWF_PLACE_OBJECT);
    WriteU16(SwfCapId(id));
    WriteU16(SwfCapId(depth));
    // The matrix field is mandatory here: a null matrix writes the 7-bit empty form that
    // WriteMatrix produces.
    WriteMatrix(matrix);
    // The optional colour transform comes last and is written in the three-channel form, without
    // alpha.
    if (cxform) WriteCxform(cxform, 0);
    EndTag();
    return 1;
}

int FlashWriterClass::PlaceObject2(const PlaceObject2Fields& f)
{
    // The items that can be written (see ClipActionFits); the others are
    // left out with a warning.
    uint32_t written = 0;
    // The union of the flags of every item that will be written; it becomes the AllEventFlags
    // field unless the list keeps its own value.
    uint32_t allEvents = 0;
    if (HasClipActions(f.clipActions)) {
        for (uint32_t i = 0; i < f.clipActions->count; ++i) {
            const ClipAction& item = f.clipActions->items[i];
            if (ClipActionFits(item, version)) {
                ++written;
                allEvents |= item.eventFlags;
            } else if (item.eventFlags != 0) {
                Warn(u"Clip event 0x%x needs Flash version 6; left out at depth %u",
                     static_cast<unsigned>(item.eventFlags), static_cast<unsigned>(f.depth));
            }
        }
    }
    // Taken before BeginTag, so Truncate(start) removes the tag header as well as its body.
    const uint32_t start = Position();
    uint32_t flags = 0;
    // The clip-actions bit follows the count of items that fit, not the list's size, so a list
    // whose items all fail writes no action block.
    if (written) flags |= PO2_HAS_CLIP_ACTIONS;
    if (f.hasClipDepth) flags |= PO2_HAS_CLIP_DEPTH;
    if (f.name) flags |= PO2_HAS_NAME;
    if (f.hasRatio) flags |= PO2_HAS_RATIO;
    if (f.cxform) flags |= PO2_HAS_CXFORM;
    if (f.matrix) flags |= PO2_HAS_MATRIX;
    if (f.hasId) flags |= PO2_HAS_CHARACTER;
    if (f.move) flags |= PO2_MOVE;

    BeginTag(SWF_PLACE_OBJECT2);
    FlushByte(flags);
    WriteU16(SwfCapId(f.depth));
    if (f.hasId) WriteU16(SwfCapId(f.id));
    if (f.matrix) WriteMatrix(f.matrix);
    // The PlaceObject2 colour transform has alpha; WriteCxform fills in multiply 256 and add 0
    // when the transform has none.
    if (f.cxform) WriteCxform(f.cxform, 1);
    if (f.hasRatio) WriteU16(f.ratio);
    if (f.name) WriteString(f.name);
    if (f.hasClipDepth) WriteU16(f.clipDepth);
    if (written) {
        const bool wide = version >= 6;
        // A list with allEventsKept supplies its stored union in place of the one computed from
        // the kept items.
        if (f.clipActions->allEventsKept) allEvents = f.clipActions->allEvents;
        // The reserved 16-bit field that opens the clip-actions block.
        WriteU16(0);
        if (wide)
            WriteU32(allEvents);
        else
            WriteU16(allEvents);
        for (uint32_t i = 0; i < f.clipActions->count; ++i) {
            const ClipAction& item = f.clipActions->items[i];
            // Same filter as the first pass, so exactly `written` records follow.
            if (!ClipActionFits(item, version)) continue;
            uint32_t size = 0;
            const uint8_t* code = ScriptBytes(item.action, &size);
            // The items already written are discarded with the rest, because output is cut back to
            // before the tag header.
            if (!code) {
                // An action without code drops the whole placement.
                tagOpen = 0;
                Truncate(start);
                return 0;
            }
            const bool keyPress = (item.eventFlags & CLIP_EVENT_KEY_PRESS) != 0;
            if (wide)
                WriteU32(item.eventFlags);
            else
                WriteU16(item.eventFlags);
            // The record size counts the key-code byte when the key-press event is set; 20 bytes
            // of code with key press gives 21.
            WriteU32(size + (keyPress ? 1 : 0));
            if (keyPress) FlushByte(item.keyCode);
            WriteBytes(code, size);
        }
        // The end marker is a zero as wide as the event flags.
        if (wide)
            WriteU32(0);
        else
            WriteU16(0);
    }
    EndTag();
    return 1;
}

int FlashWriterClass::Remove(const RemoveRecord& record)
{
    // A known character id selects RemoveObject, which names both id and depth; otherwise
    // RemoveObject2 removes by depth alone.
    if (record.idGiven)
        RemoveObject(record.id, record.depth);
    else
        RemoveObject2(record.depth);
    return 1;
}

void FlashWriterClass::RemoveObject(uint32_t id, uint32_t depth)
{
    // The short header's length of 4 covers the two 16-bit fields that follow.
    WriteShortHeader(SWF_REMOVE_OBJECT, 4);
    WriteU16(SwfCapId(id));
    WriteU16(SwfCapId(depth));
}

void FlashWriterClass::RemoveObject2(uint32_t depth)
{
    // The length of 2 covers the single depth field.
    WriteShortHeader(SWF_REMOVE_OBJECT2, 2);
    WriteU16(SwfCapId(depth));
}
