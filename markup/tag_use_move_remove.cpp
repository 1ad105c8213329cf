// <Use>, <Move> and <Remove>: define a character without placing it, change
// what a depth shows, take placements off the display list.
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/component_registry.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"

// An exported character, else "#" and an id (markup/tag_helpers.h).
DictionaryEntry* FindNamedCharacter(DictionaryClass* dictionary, const char* name)
{
    // A character exported under the name counts only when its entry holds an object. Otherwise a
    // name of the form "#" and digits is looked up by id, so "#12" finds the entry with id 12.
    DictionaryEntry* entry = dictionary->FindByExportName(name);
    if (entry && entry->object) return entry;
    if (name[0] == '#') {
        unsigned int id;
        // The bound keeps the int32_t cast non-negative, so a written id above 0x7fffffff finds
        // nothing.
        if (llStrToUIntA(name + 1, &id) && id <= 0x7fffffffu) {
            entry = dictionary->FindById(int32_t(id));
            if (entry && entry->object) return entry;
        }
    }
    // Null when neither form names an entry that holds an object.
    return nullptr;
}

int MMLMediaInputClass::ParseUse()
{
    // Return convention of these handlers: 1 lets the document go on, even after an error is
    // reported; 0 comes only after memory runs out. An included document places nothing, so the
    // tag is passed over.
    if (flags & MEDIA_INCLUDE) return 1;
    if (RefusedInButton(MML_ERROR, kUseInButtonCode, u"Use")) return 1;
    // The name is "id", else "component": the character exported under it,
    // else the registered component's character, else "#" and an id.
    const MMLTableAttributes attributes(reader, MMLUseAttributes());
    HeldTextA id(attributes.NameA(MMLUseKey::id));
    const char* componentText = attributes.TextA(MMLUseKey::component);
    // If the copy fails, component stays null and counts as not given.
    HeldTextA component(componentText ? llStrDupA(componentText) : nullptr);
    if (!id.get() && !component.get()) {
        ReportError(MML_ERROR, kUseNoIdCode, u"Tag <Use> must have an id or component attribute");
        return 1;
    }
    // When both attributes are given, the id names the character.
    const char* name = id.get() ? id.get() : component.get();
    DictionaryEntry* entry = dictionary->FindByExportName(name);
    // The registry is asked only after the export lookup fails, and then with the component even
    // if an id was given. For example, id='a' component='b' with nothing exported as "a" tries the
    // registered "b" next.
    if ((!entry || !entry->object) && component.get() && env && env->registry) {
        const ComponentEntry* registered = env->registry->FindA(component.get());
        entry = registered ? dictionary->FindByExportNameW(registered->id) : nullptr;
    }
    // After this, entry is either null or holds an object, because FindNamedCharacter returns only
    // such entries.
    if (!entry || !entry->object) entry = FindNamedCharacter(dictionary, name);
    if (!entry) {
        ReportError(MML_ERROR, kUnknownIdCode, u"Unknown id '%ls'",
                    attributes.Untrimmed(id.get() ? MMLUseKey::id : MMLUseKey::component));
        return 1;
    }
    // The character is referenced in the target clip without being placed at a depth.
    if (!targetclip->AddRef(uint32_t(entry->object->id))) {
        ReportOutOfMemory(u"Use");
        return 0;
    }
    return 1;
}

// Reports the attribute's raw trimmed text rather than the resolved value. A missing value shows
// as empty, and a long one is cut to the buffer.
void MMLMediaInputClass::ReportUnknownDepth(const char16_t* attribute)
{
    // The depth as written (the first characters of a long one).
    char16_t shown[kMMLQuotedValueChars + 1];
    const char16_t* value = reader->GetAttributeTrim(attribute);
    llStrCopyWholeNW(shown, value ? value : u"", int(sizeof shown));
    ReportError(MML_ERROR, kUnknownDepthCode, u"Unknown depth '%ls'", shown);
}

int MMLMediaInputClass::ParseMove()
{
    if (flags & MEDIA_INCLUDE) return 1;
    if (RefusedInButton(MML_ERROR, kMoveInButtonCode, u"Move")) return 1;
    const MMLTableAttributes attributes(reader, MMLMoveAttributes());
    const HeldTextA depthText(attributes.NameA(MMLMoveKey::depth));
    if (!depthText.get()) {
        ReportError(MML_ERROR, kNoDepthCode, u"Must specify depth");
        return 1;
    }
    uint32_t depth;
    // ResolveDepthAttribute turns the written depth into a number. A failure is reported under the
    // attribute's own name.
    if (!ResolveDepthAttribute(*this, depthText.get(), &depth)) {
        ReportUnknownDepth(attributes.Name(MMLMoveKey::depth));
        return 1;
    }
    // Written capped, a depth past the last would move another placement.
    if (!DepthFits(depth)) return 1;

    // PLACE_MATRIX is always set. A <Move> with no transform attributes therefore applies the
    // identity matrix set up below.
    uint32_t placeFlags = PLACE_MOVE | PLACE_MATRIX;
    uint32_t id = 0;
    MovieObjectClass* object = nullptr;
    // An id that names no exported character is passed over silently. PLACE_ID stays off, and the
    // placement keeps its character.
    if (const HeldTextA name(attributes.NameA(MMLMoveKey::id)); name.get()) {
        DictionaryEntry* entry = dictionary->FindByExportName(name.get());
        if (entry && entry->object) {
            object = entry->object;
            id = uint32_t(object->id);
            placeFlags |= PLACE_ID;
        }
    }

    FloatMatrix transform;
    llFloatMatrixIdentity(&transform);
    const MMLTableAttributes transformAttributes(reader, MMLTransformAttributes());
    // Without a translation fixed, the matrix's own tx, ty (or none) apply.
    MMLTransformKey fixedBy = MMLTransformKey::matrix;
    ParseTransform(transformAttributes, &transform, &fixedBy);
    Matrix matrix;
    // The scale and rotation fields become 16.16 fixed point, truncated toward zero. For example,
    // 1.0 becomes 65536 and 0.5 becomes 32768.
    matrix.a = llTruncToInt32(double(transform.a) * 65536.0);
    matrix.b = llTruncToInt32(double(transform.b) * 65536.0);
    matrix.c = llTruncToInt32(double(transform.c) * 65536.0);
    matrix.d = llTruncToInt32(double(transform.d) * 65536.0);
    // The translation is multiplied by scale instead. With scale 20, tx 10.5 becomes 210.
    matrix.tx = llTruncToInt32(double(transform.tx) * scale);
    matrix.ty = llTruncToInt32(double(transform.ty) * scale);
    // A position out of range is only warned of; the move is still added.
    if (MMLMatrixFieldBeyond(matrix.tx) || MMLMatrixFieldBeyond(matrix.ty))
        MMLWarnPositionBeyond(reader, transformAttributes.Name(fixedBy), scale);

    // A colour given replaces the one before whole, even as the identity
    // (a fade that ends at "alpha='100'" ends there).
    ColorTransform cxform;
    // The colour transform is applied when ParseColorTransform returns nonzero or when any of its
    // flags are set.
    if (ParseColorTransform(reader, &cxform) || cxform.flags) placeFlags |= PLACE_CXFORM;

    if (!targetclip->AddPlace(placeFlags, depth, id, object, &matrix, &cxform, nullptr, 0, 0, nullptr)) {
        ReportOutOfMemory(u"Move");
        return 0;
    }
    return 1;
}

int MMLMediaInputClass::ParseRemove()
{
    if (flags & MEDIA_INCLUDE) return 1;
    if (RefusedInButton(MML_ERROR, kRemoveInButtonCode, u"Remove")) return 1;
    const MMLTableAttributes attributes(reader, MMLRemoveAttributes());
    // With a depth given, exactly one placement is removed.
    if (const HeldTextA depthText(attributes.NameA(MMLRemoveKey::depth)); depthText.get()) {
        uint32_t depth;
        if (!ResolveDepthAttribute(*this, depthText.get(), &depth)) {
            ReportUnknownDepth(attributes.Name(MMLRemoveKey::depth));
            return 1;
        }
        if (!DepthFits(depth)) return 1;
        // idGiven is set only when the named character is found. An unknown id removes the depth
        // without naming a character.
        uint32_t idGiven = 0, id = 0;
        if (const HeldTextA name(attributes.NameA(MMLRemoveKey::id)); name.get()) {
            DictionaryEntry* entry = dictionary->FindByExportName(name.get());
            if (entry && entry->object) {
                idGiven = 1;
                id = uint32_t(entry->object->id);
            }
        }
        if (!targetclip->AddRemove(depth, idGiven, id)) {
            ReportOutOfMemory(u"Remove");
            return 0;
        }
        // RemovePlacedDepth drops the depth from this document's record of placements, so that a
        // later bare <Remove> does not remove it again.
        RemovePlacedDepth(*this, depth);
        return 1;
    }

    // Everything this document placed, newest first.
    for (uint32_t i = PlacedDepthCount(*this); i-- > 0;) {
        const uint32_t depth = PlacedDepthAt(*this, i);
        if (!targetclip->AddRemove(depth, 0, 0)) {
            ReportOutOfMemory(u"Remove");
            return 0;
        }
    }
    // These lines are reached only when every removal was added. A failure part way returns 0 with
    // the record intact. The layout cursor then goes back to its start, so the next placement
    // begins there.
    ClearPlacedDepths(*this);
    timelinelayout.cursorx = timelinelayout.startx;
    timelinelayout.cursory = timelinelayout.starty;
    return 1;
}
