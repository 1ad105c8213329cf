/*
 * Builds and holds a button character: placements of characters in its states, event actions with
 * their scripts, and four sound slots. The constructor and Reset produce the same empty state, and
 * Reset deletes event scripts and frees sound envelopes, which lets the destructor and Clear reuse
 * it. AddRecord, AddEventAction and SetSound fill the lists and raise the hasCXForm, scriptCount
 * and hasSounds summaries that Dump reads. NextDepth hands out depths above baseDepth, CollectIds
 * writes every referenced character id, and Dump prints everything as indented text.
 */
#include "movie/button.h"

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "movie/dump_records.h"
#include "movie/held_script.h"

namespace {

// Counted in entries; the constructor multiplies it by each element size to size both vectors in
// bytes.
constexpr uint32_t kButtonRoom = 128;

// A transform without the alpha flag that leaves red, green and blue as they
// are changes nothing.
bool ChangesColor(const ColorTransform& cx)
{
    // A multiply of 256 on all of red, green and blue counts as no change, so MULTIPLY with red
    // 256, green 128, blue 256 returns true. Alpha values are not looked at here because AddRecord
    // tests the alpha flag itself.
    if ((cx.flags & COLORTRANSFORM_MULTIPLY) &&
        !(cx.red.multiply == 256 && cx.green.multiply == 256 && cx.blue.multiply == 256))
        return true;
    // A set ADD flag whose three adds are all 0 changes nothing, so a transform with only that
    // returns false.
    if ((cx.flags & COLORTRANSFORM_ADD) && !(cx.red.add == 0 && cx.green.add == 0 && cx.blue.add == 0)) return true;
    return false;
}

}  // namespace

ButtonClass::ButtonClass()
    : records(kButtonRoom * sizeof(ButtonRecord), kButtonRoom * sizeof(ButtonRecord), 1.5f),
      events(kButtonRoom * sizeof(ButtonEventAction), kButtonRoom * sizeof(ButtonEventAction), 1.5f),
      hasCXForm(0),
      scriptCount(0),
      hasSounds(0),
      depthCounter(1),
      baseDepth(0),
      trackAsMenu(0)
{
    kind = OBJECT_BUTTON;
    // Each slot's info is initialised before Reset runs, because Reset calls SoundInfoFree on
    // every slot.
    for (ButtonSound& s : sounds) {
        s.id = -1;
        SoundInfoInit(&s.info);
    }
    Reset();
}

// Reset deletes the event scripts and sound envelopes; the objects that records point to are not
// owned and stay.
ButtonClass::~ButtonClass() { Reset(); }

void ButtonClass::Reset()
{
    EmptyBounds();
    records.count = 0;
    if (records.store) records.store->mclear();
    // The scripts must be deleted before the count is zeroed, since the loop is bounded by
    // events.count.
    for (uint32_t i = 0; i < events.count; ++i) DeleteHeldScript(events[i].action);
    events.count = 0;
    if (events.store) events.store->mclear();
    for (ButtonSound& s : sounds) {
        s.id = -1;
        SoundInfoFree(&s.info);
        // Re-initialising after the free leaves the slot as an empty info that a later SetSound or
        // Reset can handle again.
        SoundInfoInit(&s.info);
    }
    hasCXForm = 0;
    scriptCount = 0;
    hasSounds = 0;
    trackAsMenu = 0;
    // The counter restarts at 1, so the first NextDepth after a reset returns baseDepth + 1.
    depthCounter = 1;
    baseDepth = 0;
}

int32_t ButtonClass::NextDepth()
{
    // The addition is done in unsigned arithmetic, so a wrap is defined rather than signed
    // overflow. With baseDepth 0 and counter 1, this returns 1 and the counter becomes 2.
    int32_t depth = static_cast<int32_t>(static_cast<uint32_t>(baseDepth) + static_cast<uint32_t>(depthCounter));
    depthCounter = static_cast<int32_t>(static_cast<uint32_t>(depthCounter) + 1u);
    return depth;
}

int32_t ButtonClass::LastDepth() const
{
    // The test compares the counter with baseDepth, not with 1. For example, base 0 after two
    // NextDepth calls (counter 3) gives 2; when the counter is not above baseDepth, baseDepth
    // itself is returned.
    if (depthCounter > baseDepth)
        return static_cast<int32_t>(static_cast<uint32_t>(baseDepth) + static_cast<uint32_t>(depthCounter) - 1u);
    return baseDepth;
}

int ButtonClass::AddRecord(int32_t states, int32_t id, MovieObjectClass* object, int32_t depth, const Matrix* matrix,
                           const ColorTransform* cxform)
{
    if (states == 0) return 0;
    ButtonRecord record;
    // The whole record, padding included, is zeroed before the fields are set.
    llMemSet(&record, 0, sizeof(record));
    record.states = states;
    record.id = id;
    record.object = object;
    record.depth = depth;
    if (matrix)
        record.matrix = *matrix;
    else
        llMatrixIdentity(&record.matrix);
    // A transform with the alpha flag is always kept, since ChangesColor never checks alpha. A
    // null transform, or one that changes no colour, becomes the identity.
    bool keep = cxform && ((cxform->flags & COLORTRANSFORM_ALPHA) || ChangesColor(*cxform));
    if (keep)
        record.cxform = *cxform;
    else
        llColorTransformIdentity(&record.cxform);
    // hasCXForm is raised only after the add succeeds, so a failed add leaves the summary as it
    // was.
    if (records.madd(record) < 0) return 0;
    if (keep) hasCXForm = 1;
    return 1;
}

int ButtonClass::SetRecordCxform(uint32_t index, const ColorTransform* cxform)
{
    // Unlike AddRecord, the transform is stored as given, with no identity test, and hasCXForm is
    // raised regardless.
    if (index >= records.count || !cxform) return 0;
    records[index].cxform = *cxform;
    hasCXForm = 1;
    return 1;
}

int ButtonClass::AddEventAction(int32_t conditions, int32_t keyCode, ScriptClass* action)
{
    // An event needs at least a condition or a key. Otherwise it is refused and the script stays
    // with the caller.
    if (conditions == 0 && keyCode == 0) return 0;
    ButtonEventAction event{conditions, keyCode, action};
    if (events.madd(event) < 0) return 0;
    // scriptCount counts the events that carry a script, not all events; Dump only tests whether
    // it is non-zero.
    if (action) ++scriptCount;
    return 1;
}

int ButtonClass::SetSound(int slot, int32_t id, const SoundInfo* info)
{
    // The slot must be 0 to 3 and still empty (id -1), so a set slot is never overwritten.
    if (slot < 0 || slot >= BUTTON_SOUND_SLOTS || sounds[slot].id != -1) return 0;
    SoundInfo copy;
    if (info) {
        // On a failed copy, nothing in the slot has changed yet.
        if (!SoundInfoCopy(&copy, info)) return 0;
    } else {
        SoundInfoInit(&copy);
    }
    sounds[slot].id = id;
    sounds[slot].info = copy;
    hasSounds = 1;
    return 1;
}

// Writes each record's id, then each set sound id, as 4 bytes. Repeated ids are written again, and
// only writes that succeed are counted.
int ButtonClass::CollectIds(MFileClass* idList)
{
    int n = 0;
    for (uint32_t i = 0; i < records.count; ++i) {
        int32_t id = records[i].id;
        if (idList->mwrite(&id, 4) == 4) ++n;
    }
    for (const ButtonSound& s : sounds) {
        if (s.id == -1) continue;
        int32_t id = s.id;
        if (idList->mwrite(&id, 4) == 4) ++n;
    }
    return n;
}

void ButtonClass::Dump(FILE* stream, int level)
{
    const Rect* b = GetBounds();
    DumpIndent(stream, level);
    llFilePrintfA(stream, "Button bounds=(%i %i %i %i) %s%s%s\n", b->xmin, b->ymin, b->xmax, b->ymax,
                  trackAsMenu ? "trackAsMenu " : "", hasCXForm ? "HasCXForm " : "", scriptCount ? "HasScript" : "");
    DumpIndent(stream, level + 1);
    llFilePrintfA(stream, "Place num=%u:\n", records.count);
    for (uint32_t i = 0; i < records.count; ++i) {
        const ButtonRecord& r = records[i];
        DumpIndent(stream, level + 2);
        llFilePrintfA(stream, "state=%u id=%u depth=%u ", static_cast<uint32_t>(r.states), static_cast<uint32_t>(r.id),
                      static_cast<uint32_t>(r.depth));
        DumpMatrix(stream, r.matrix);
        // Only transforms with non-zero flags are printed after the matrix.
        if (r.cxform.flags) {
            llFilePrintfA(stream, " ");
            DumpColorTransform(stream, r.cxform);
        }
        llFilePrintfA(stream, "\n");
    }
    DumpIndent(stream, level + 1);
    llFilePrintfA(stream, "Event num=%u:\n", events.count);
    for (uint32_t i = 0; i < events.count; ++i) {
        const ButtonEventAction& e = events[i];
        DumpIndent(stream, level + 2);
        llFilePrintfA(stream, "event=%u keyPress=%u", static_cast<uint32_t>(e.conditions),
                      static_cast<uint32_t>(e.keyCode));
        if (e.action)
            DumpHeldScript(e.action, stream, level + 3);
        else
            llFilePrintfA(stream, " no script");
        llFilePrintfA(stream, "\n");
    }
    DumpIndent(stream, level + 1);
    llFilePrintfA(stream, "AudioInfo:\n");
    for (int slot = 0; slot < BUTTON_SOUND_SLOTS; ++slot) {
        const ButtonSound& s = sounds[slot];
        // Empty slots are skipped, and the slot index is printed as the event.
        if (s.id == -1) continue;
        DumpIndent(stream, level + 2);
        llFilePrintfA(stream,
                      "event=%u audioId=%u audioInfo.styleFlags=%u audioInfo.inPoint=%i "
                      "audioInfo.OutPoint=%i audioInfo.loopCount=%i audioInfo.numEnvelope=%u\n",
                      static_cast<uint32_t>(slot), static_cast<uint32_t>(s.id), static_cast<uint32_t>(s.info.style),
                      s.info.inPoint, s.info.outPoint, s.info.loopCount, static_cast<uint32_t>(s.info.envelopeCount));
    }
}
