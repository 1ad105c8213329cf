// <Place> and the placement every character-making tag shares: the
// character, its depth, transform, size, background, placepoint, automatic
// layout, wrapper clip, clip scripts and the record on the timeline or in the
// button being defined.
#include <cstdint>
#include <cstring>
#include <new>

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
#include "movie/button.h"
#include "movie/character_nesting.h"
#include "movie/clip_actions.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "movie/shape.h"

namespace {

// Button records of a wrapped character in the hit state go this far above
// the character's own depth.
constexpr int32_t kHitDepthOffset = 10000;

// Frees the items of a clip-action list on every way out (AddPlace takes
// them on success and leaves the list empty).
class ClipActionScope {
public:
    ClipActionScope() { ClipActionListInit(&list); }
    ~ClipActionScope() { FreeClipActions(&list); }
    ClipActionScope(const ClipActionScope&) = delete;
    ClipActionScope& operator=(const ClipActionScope&) = delete;
    ClipActionList list;
};

int32_t ToFixed(double value) { return llTruncToInt32(value * 65536.0); }

// Sums of coordinates, saturated to 32 bits.
int32_t Sum(int64_t value)
{
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// Kinds that the Flash player cannot give an instance name.
bool NeedsWrapperForName(int32_t kind)
{
    return kind == OBJECT_BITMAP || kind == OBJECT_SHAPE || kind == OBJECT_MORPH_SHAPE || kind == OBJECT_TEXT;
}

// Raises media.flash.version to 5 when it is unset, not a number or lower.
void RequireVersion5(EnvStoreClass* env)
{
    double version;
    if (!env->data.GetVarDouble(u"media.flash.version", &version) || version < 5)
        env->data.SetVarString(u"media.flash.version", u"5");
}

// The children of a <Place> start tag with content: clip scripts or
// component parameters. Anything else is turned back for the main loop; a
// component then still gets its default parameters.
void ReadPlaceChildren(MMLMediaInputClass& input, ClipActionList* list, const ComponentEntry* component)
{
    XMLReaderClass* in = input.reader;
    char16_t name[kXMLNameSize];
    if (!in->FindNext(name, nullptr)) {
        if (component) ParsePlaceParam(input, list, component, 0);
        return;
    }
    if (llStrCmpInsensitiveW(name, u"script") &&
        MMLTableAttributes(in, MMLScriptAttributes()).Untrimmed(MMLScriptKey::type)) {
        ParsePlaceScript(input, list);
    } else if (llStrCmpInsensitiveW(name, u"param")) {
        ParsePlaceParam(input, list, component, 1);
    } else {
        in->UngetTag();
        if (component) ParsePlaceParam(input, list, component, 0);
    }
}

}  // namespace

namespace {

// A size read as MMLGetAttrSize reads it (read: its result) in twips, as
// ReadSizeAttribute gives it.
int SizeInTwips(int read, float w, float h, double scale, double ownWidth, double ownHeight, int32_t* outW,
                int32_t* outH)
{
    if (read <= 0) return 0;
    int32_t tw, th;
    if (read == 3) {
        tw = llTruncToInt32(llFloor(double(w) * scale));
        th = llTruncToInt32(llFloor(double(h) * scale));
    } else if (read == 1) {
        tw = llTruncToInt32(llFloor(double(w) * scale));
        th = llTruncToInt32(llFloor(double(tw) * ownHeight / ownWidth));
    } else {
        th = llTruncToInt32(llFloor(double(h) * scale));
        tw = llTruncToInt32(llFloor(double(th) * ownWidth / ownHeight));
    }
    const int32_t unit = llTruncToInt32(scale);
    *outW = tw > 0 ? tw : unit;
    *outH = th > 0 ? th : unit;
    return 1;
}

}  // namespace

int ReadSizeAttribute(XMLReaderClass* in, double scale, double ownWidth, double ownHeight, int32_t* outW, int32_t* outH)
{
    float w = 0, h = 0;
    const int read = MMLGetAttrSize(in, u"size", &w, &h, float(ownWidth), float(ownHeight), MML_BAD_AS_READ);
    return SizeInTwips(read, w, h, scale, ownWidth, ownHeight, outW, outH);
}

int ResolveDepthAttribute(MMLMediaInputClass& input, const char* text, uint32_t* depth)
{
    unsigned int number;
    if (llStrToUIntA(text, &number)) {
        *depth = number;
        return 1;
    }
    int32_t value;
    if (input.FindInstance(text, &value)) {
        *depth = uint32_t(value);
        return 1;
    }
    return 0;
}

namespace {

// One placement, step by step: each step reads what it needs of the tag and
// leaves what the later ones need in the members. A step that returns
// false ends the tag with `result`.
class Placement {
public:
    Placement(MMLMediaInputClass& inputIn, const PlacePreset& presetIn)
        : input(inputIn),
          preset(presetIn),
          in(inputIn.reader),
          dictionary(inputIn.dictionary),
          scale(inputIn.scale),
          button(inputIn.currentbutton),
          layout(inputIn.currentbutton ? inputIn.buttonlayout : inputIn.timelinelayout),
          attributes(inputIn.reader, MMLPlacementAttributes())
    {
        // One look at the tag instead of a lookup for each of the twenty
        // attributes, most of which a tag does not write.
        attributes.Screen();
    }
    ~Placement() { delete box; }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    bool FindCharacter();
    bool FitsTarget();
    bool AddExport();
    bool OnlyDefines();
    void WarnOfClipInHitArea();
    bool ChooseDepth();
    void ReadRatio();
    void ReadTransform();
    void StartPosition();
    bool FitArea();
    void ReadColorTransform();
    void ReadInstanceName();
    bool Wrap();
    void ReadChildren(int readChildren);
    void AddRecord();
    // A position or factors beyond what a movie holds get a warning for the
    // attribute that gave them (the writer writes them at the edge).
    bool FactorsBeyond() const;
    void WarnOfBeyond();

    int result = 1;

private:
    void FitSize(const Rect& own, bool measurable);
    bool MakeBackground(const Rect& own);
    void ApplyPlacepoint(const Rect& own, bool measurable, const FloatMatrix& linear);
    void AdvanceLayout(const Rect& own, const FloatMatrix& linear, Rect* mapped);
    void AddPlacedBounds(const Rect& mapped);
    bool AddBoxToWrapper(MovieClipClass* wrapper, uint32_t* innerDepth);

    MMLMediaInputClass& input;
    const PlacePreset& preset;
    XMLReaderClass* in;
    DictionaryClass* dictionary;
    const double scale;
    ButtonClass* button;
    AutoLayoutState& layout;
    MMLTableAttributes attributes;
    using Key = MMLPlacementKey;

    const ComponentEntry* component = nullptr;
    MovieObjectClass* object = nullptr;
    int32_t id = -1;
    int32_t depth = 0;
    uint32_t placeFlags = PLACE_ID | PLACE_MATRIX;
    int32_t ratio = 0;
    FloatMatrix transform;
    Matrix matrix;
    int fixed = 0;
    // The translation given (by the matrix or the position), and by which.
    bool positionGiven = false;
    MMLTransformKey fixedBy = MMLTransformKey::pos;
    // The attribute that gave factors beyond what a movie holds, if any.
    Key factorsBy = Key::scale;
    int32_t x = 0, y = 0;
    // The placepoint taken off the position, when one applied.
    bool usePoint = false;
    int32_t px = 0, py = 0;
    Rect own = {0, 0, 0, 0};
    ShapeClass* box = nullptr;  // owned until the dictionary takes it
    ColorTransform cxform;
    HeldTextA instanceName;
    bool wrapped = false;
    MovieObjectClass* hitObject = nullptr;
    int32_t hitId = -1;
    ClipActionScope actions;
};

// 1. The character: the caller's (an "id" then names it), a registered
// component's, or the one "id" names.
bool Placement::FindCharacter()
{
    DictionaryEntry* entry = nullptr;
    if (preset.id >= 0) {
        entry = dictionary->FindById(preset.id);
        if (!entry || !entry->object) return false;
        const HeldTextA name(attributes.NameA(Key::id));
        if (name.get()) dictionary->SetExportName(entry, name.get());
    } else {
        // A registered component is the character exported under its id;
        // without a registry (or an unknown name) "id" names the character.
        const char* componentName = attributes.TextA(Key::component);
        if (componentName && input.env->registry) component = input.env->registry->FindA(componentName);
        if (component) {
            input.ReportError(MML_INFO, kComponentMappedCode, u"Mapped component name '%hs' into id '%ls'",
                              componentName, component->id);
            entry = dictionary->FindByExportNameW(component->id);
            if (!entry || !entry->object) {
                input.ReportError(MML_ERROR, kUnknownComponentCode, u"Unknown component '%hs'", componentName);
                return false;
            }
        } else {
            const HeldTextA name(attributes.NameA(Key::id));
            if (!name.get()) {
                input.ReportError(MML_ERROR, kNoIdCode, u"Must specify an id");
                return false;
            }
            entry = FindNamedCharacter(dictionary, name.get());
            if (!entry) {
                input.ReportError(MML_ERROR, kUnknownIdCode, u"Unknown id '%ls'", attributes.Untrimmed(Key::id));
                return false;
            }
        }
    }
    object = entry->object;
    id = object->id;
    return true;
}

// A clip is never shown inside itself: the character may not hold the
// clip it goes into (inside a button: the clip the button goes into).
bool Placement::FitsTarget()
{
    if (!CharacterHolds(dictionary, id, input.targetclip->id)) return true;
    input.ReportError(MML_ERROR, kUnknownIdCode, u"Character #%i holds the clip it would be placed in", id);
    return false;
}

// 3. Export.
bool Placement::AddExport()
{
    const HeldTextA name(attributes.NameA(Key::exported));
    if (!name.get() || input.rootclip->AddExport(uint32_t(id), name.get())) return true;
    input.ReportOutOfMemory(u"Place export");
    return false;
}

// 4. Flags: a mask places nothing; define and noplace only define.
bool Placement::OnlyDefines()
{
    const char* flagText = attributes.TextA(Key::flags);
    if (!flagText) return false;
    if (llStrStrInsensitiveA(flagText, "mask")) return true;
    if (!llStrStrInsensitiveA(flagText, "define") && !llStrStrInsensitiveA(flagText, "noplace")) return false;
    if (!input.rootclip->AddRef(uint32_t(id))) input.ReportOutOfMemory(u"Place ref");
    return true;
}

// 5. Movie clips do not make a hit area.
void Placement::WarnOfClipInHitArea()
{
    if (button && (input.buttonstates & BUTTON_STATE_HIT) && object->kind == OBJECT_MOVIECLIP)
        input.ReportError(MML_WARNING, kClipInHitStateCode,
                          u"MovieClips should not be placed in the Hit state of a <Button> - to "
                          u"define the Hit area place the MovieClip contents instead");
}

// 6. Depth: a number, else the preset's, else the next free one (a name
// given then names it).
bool Placement::ChooseDepth()
{
    if (const HeldTextA depthText(attributes.NameA(Key::depth)); depthText.get()) {
        unsigned int number;
        if (llStrToUIntA(depthText.get(), &number)) {
            depth = int32_t(number);
        } else if (preset.depth >= 0) {
            depth = preset.depth;
        } else {
            depth = button ? button->NextDepth() : input.targetclip->NextDepth();
            input.AddInstance(depthText.get(), depth);
        }
    } else if (preset.depth >= 0) {
        depth = preset.depth;
    } else {
        depth = button ? button->NextDepth() : input.targetclip->NextDepth();
    }
    return input.DepthFits(uint32_t(depth)) != 0;
}

// 7. Ratio.
void Placement::ReadRatio()
{
    if (preset.clipDepth >= 0) placeFlags |= PLACE_CLIP_DEPTH;
    if (attributes.Integer(Key::ratio, &ratio) != 1) return;
    if (button)
        input.ReportError(MML_WARNING, kRatioInButtonCode, u"Ratio attribute is not possible inside <Button>");
    else
        placeFlags |= PLACE_RATIO;
}

// 8. Transform.
void Placement::ReadTransform()
{
    llFloatMatrixIdentity(&transform);
    MMLTransformKey transformFactorsBy = MMLTransformKey::scale;
    fixed = input.ParseTransform(attributes, &transform, &fixedBy, &transformFactorsBy);
    // The transform's keys are the placement's first.
    factorsBy = Key(uint8_t(transformFactorsBy));
    positionGiven = fixed != 0;
    matrix.a = ToFixed(transform.a);
    matrix.b = ToFixed(transform.b);
    matrix.c = ToFixed(transform.c);
    matrix.d = ToFixed(transform.d);
}

// 9. Position: the one given (the layout's cursor goes there), else the
// cursor; outside a button the origin is added.
void Placement::StartPosition()
{
    if (fixed) {
        x = llTruncToInt32(double(transform.tx) * scale);
        y = llTruncToInt32(double(transform.ty) * scale);
        layout.cursorx = x;
        layout.cursory = y;
    } else {
        x = layout.cursorx;
        y = layout.cursory;
    }
    if (!button) {
        x = Sum(int64_t(x) + input.originx);
        y = Sum(int64_t(y) + input.originy);
    }
}

// 10. Geometry of characters with an area: size fitting, background,
// placepoint, automatic layout and the bounds of what holds them.
bool Placement::FitArea()
{
    if (object->bounded) {
        BoundedObjectClass* bounded = static_cast<BoundedObjectClass*>(object);
        own = *bounded->GetBounds();
        const bool empty = bounded->IsEmpty() != 0;
        const bool degenerate = !empty && (own.xmin == own.xmax || own.ymin == own.ymax);
        // Size fitting and the placepoint need a width and a height.
        const bool measurable = !empty && !degenerate;
        if (!empty && (!degenerate || object->kind == OBJECT_BUTTON)) {
            FitSize(own, measurable);
            if (!MakeBackground(own)) return false;
            FloatMatrix linear;
            llMatrixToFloatMatrix(&matrix, &linear);
            linear.tx = 0;
            linear.ty = 0;
            ApplyPlacepoint(own, measurable, linear);
            Rect mapped = own;
            AdvanceLayout(own, linear, &mapped);
            AddPlacedBounds(mapped);
        }
    }
    matrix.tx = x;
    matrix.ty = y;
    WarnOfBeyond();
    return true;
}

bool Placement::FactorsBeyond() const
{
    return MMLMatrixFieldBeyond(matrix.a) || MMLMatrixFieldBeyond(matrix.b) || MMLMatrixFieldBeyond(matrix.c) ||
           MMLMatrixFieldBeyond(matrix.d);
}

void Placement::WarnOfBeyond()
{
    if (FactorsBeyond()) MMLWarnFactorBeyond(in, attributes.Name(factorsBy));
    // A position of the layout's cursor was given by no attribute of this
    // tag.
    if (positionGiven && (MMLMatrixFieldBeyond(x) || MMLMatrixFieldBeyond(y)))
        MMLWarnPositionBeyond(in, attributes.Name(fixedBy), scale);
}

// 11. Size fitting.
void Placement::FitSize(const Rect& area, bool measurable)
{
    if (!measurable || (preset.flags & PLACE_PRESET_NO_SIZE)) return;
    // Spans of a character across the whole coordinate range do not fit
    // 32 bits.
    const int64_t ownW = int64_t(area.xmax) - area.xmin, ownH = int64_t(area.ymax) - area.ymin;
    const double ownWidth = double(ownW) / scale, ownHeight = double(ownH) / scale;
    float w = 0, h = 0;
    const int read = attributes.Size(Key::size, &w, &h, float(ownWidth), float(ownHeight), MML_BAD_AS_READ);
    int32_t tw, th;
    if (!SizeInTwips(read, w, h, scale, ownWidth, ownHeight, &tw, &th)) return;
    const double sx = double(tw) / double(ownW);
    const double sy = double(th) / double(ownH);
    if (sx == 1.0 && sy == 1.0) return;
    transform.a = float(double(transform.a) * sx);
    transform.b = float(double(transform.b) * sx);
    transform.c = float(double(transform.c) * sy);
    transform.d = float(double(transform.d) * sy);
    const bool beyond = FactorsBeyond();
    matrix.a = llTruncToInt32(double(matrix.a) * sx);
    matrix.b = llTruncToInt32(double(matrix.b) * sx);
    matrix.c = llTruncToInt32(double(matrix.c) * sy);
    matrix.d = llTruncToInt32(double(matrix.d) * sy);
    if (!beyond) factorsBy = Key::size;
}

// 12. Background box.
bool Placement::MakeBackground(const Rect& area)
{
    const char* background = attributes.TextA(Key::background);
    if (!background || !background[0]) return true;
    if (preset.flags & PLACE_PRESET_NO_WRAP) {
        input.ReportError(MML_ERROR, kBackgroundNotAllowedCode, u"Background attribute is not allowed for element");
        return true;
    }
    box = MMLGetAttrBoxStyle(in, attributes.Name(Key::background), area, scale);
    if (box) return true;
    input.ReportOutOfMemory(u"Place2");
    return false;
}

// 13. Placepoint: the point of the character that goes to the position.
void Placement::ApplyPlacepoint(const Rect& area, bool measurable, const FloatMatrix& linear)
{
    int h = -1, v = -1;
    MMLPlacepoint point;
    if (attributes.Placepoint(Key::placepoint, 1, &point) >= 0) {
        if (point.origin) {
            fixed = 1;
        } else {
            h = point.h;
            v = point.v;
            usePoint = true;
        }
    } else if (!fixed && (layout.type & 4)) {
        h = layout.alignx;
        v = layout.aligny;
        usePoint = true;
    } else if (!fixed && layout.type == 0) {
        fixed = 1;
    }
    if (!usePoint || !measurable) {
        usePoint = false;
        return;
    }
    px = int32_t(area.xmin + (int64_t(area.xmax) - area.xmin) * (h + 1) / 2);
    py = int32_t(area.ymin + (int64_t(area.ymax) - area.ymin) * (v + 1) / 2);
    llFloatMatrixTransformPoint(&linear, &px, &py);
    x = Sum(int64_t(x) - px);
    y = Sum(int64_t(y) - py);
}

// 14. Automatic layout: the cursor moves past the character, whose edge
// goes to the cursor unless its position was given.
void Placement::AdvanceLayout(const Rect& area, const FloatMatrix& linear, Rect* mapped)
{
    *mapped = area;
    llFloatMatrixTransformRect(&linear, mapped);
    if (layout.type & 1) {
        if (fixed) {
            layout.cursory = Sum(int64_t(layout.cursory) + layout.spacing + mapped->ymax);
        } else {
            layout.cursory = Sum(int64_t(layout.cursory) + layout.spacing + mapped->ymax - int64_t(mapped->ymin));
            y = Sum(int64_t(y) - mapped->ymin + (usePoint ? py : 0));
        }
    }
    if (layout.type & 2) {
        if (fixed) {
            layout.cursorx = Sum(int64_t(layout.cursorx) + layout.spacing + mapped->xmax);
        } else {
            layout.cursorx = Sum(int64_t(layout.cursorx) + layout.spacing + mapped->xmax - int64_t(mapped->xmin));
            x = Sum(int64_t(x) - mapped->xmin + (usePoint ? px : 0));
        }
    }
}

// 15. Bounds of the button or of the clip's first frame.
void Placement::AddPlacedBounds(const Rect& mapped)
{
    Rect placed = mapped;
    llRectTranslate(&placed, x, y);
    if (button) {
        if (input.buttonstates & BUTTON_STATE_UP) button->AddRect(placed);
    } else if (input.targetclip->currentFrame == 0) {
        input.targetclip->AddRect(placed);
    }
}

// 16. Colour transform.
void Placement::ReadColorTransform()
{
    input.ParseColorTransform(attributes, &cxform);
    if (cxform.flags) placeFlags |= PLACE_CXFORM;
}

// 17. Instance name.
void Placement::ReadInstanceName()
{
    instanceName.reset(attributes.NameA(Key::instance));
    if (!instanceName.get()) instanceName.reset(attributes.NameA(Key::name));
    if (instanceName.get()) placeFlags |= PLACE_NAME;
}

// The background box at depth 1 of the wrapper; the character then goes
// above it.
bool Placement::AddBoxToWrapper(MovieClipClass* wrapper, uint32_t* innerDepth)
{
    int32_t boxId = -1;
    DictionaryEntry* boxEntry = nullptr;
    const int added = dictionary->Add(box, 1, &boxId, &boxEntry, nullptr, 1, nullptr);
    if (added != DICT_ADDED && added != DICT_EXISTS) {
        // Past the last id the element is left out (the dictionary said so).
        if (added == DICT_IDS_EXHAUSTED)
            result = 0;
        else
            input.ReportOutOfMemory(u"Place2");
        return false;
    }
    // An equal box is the dictionary's already; else the dictionary's now.
    if (added == DICT_EXISTS) delete box;
    box = nullptr;
    MovieObjectClass* boxObject = boxEntry->object;
    if (!wrapper->AddPlace(PLACE_ID, 1, uint32_t(boxId), boxObject, nullptr, nullptr, nullptr, 0, 0, nullptr)) {
        input.ReportOutOfMemory(u"Place2");
        return false;
    }
    wrapper->AddRect(*static_cast<BoundedObjectClass*>(boxObject)->GetBounds());
    hitObject = boxObject;
    hitId = boxId;
    *innerDepth = 2;
    return true;
}

// 18. Wrapper clip, for a name the character cannot carry and for a
// background box: it is placed instead of the character.
bool Placement::Wrap()
{
    wrapped =
        !(preset.flags & PLACE_PRESET_NO_WRAP) && ((instanceName.get() && NeedsWrapperForName(object->kind)) || box);
    if (!wrapped) return true;
    MovieClipClass* wrapper = new (std::nothrow) MovieClipClass();
    if (!wrapper) {
        input.ReportOutOfMemory(u"Place1");
        return false;
    }
    uint32_t innerDepth = 1;
    if (box && !AddBoxToWrapper(wrapper, &innerDepth)) {
        delete wrapper;
        return false;
    }
    if (!wrapper->AddPlace(PLACE_ID, innerDepth, uint32_t(id), object, nullptr, nullptr, nullptr, 0, 0, nullptr)) {
        input.ReportOutOfMemory(u"Place3");
        delete wrapper;
        return false;
    }
    wrapper->AddRect(own);
    if (!hitObject) {
        hitObject = object;
        hitId = id;
    }
    int32_t wrapperId = -1;
    DictionaryEntry* wrapperEntry = nullptr;
    const int added = dictionary->Add(wrapper, 0, &wrapperId, &wrapperEntry, nullptr, 0, nullptr);
    if (added != DICT_ADDED) {
        delete wrapper;
        if (added == DICT_IDS_EXHAUSTED)
            result = 0;
        else
            input.ReportOutOfMemory(u"Place3");
        return false;
    }
    object = wrapper;
    id = wrapperId;
    return true;
}

// 19. Clip scripts and component parameters.
void Placement::ReadChildren(int readChildren)
{
    if (readChildren && in->HasContent())
        ReadPlaceChildren(input, &actions.list, component);
    else if (component)
        ParsePlaceParam(input, &actions.list, component, 0);
    if (actions.list.count) {
        placeFlags |= PLACE_CLIP_ACTIONS;
        RequireVersion5(input.env);
    }
}

// 20. The record, in the button being defined or on the timeline.
void Placement::AddRecord()
{
    const ColorTransform* cxformGiven = (placeFlags & PLACE_CXFORM) ? &cxform : nullptr;
    if (button) {
        if (!button->AddRecord(int32_t(input.buttonstates), id, object, depth, &matrix, cxformGiven)) {
            if (input.buttonstates) input.ReportOutOfMemory(u"Place button");
            return;
        }
        if ((input.buttonstates & BUTTON_STATE_HIT) && wrapped &&
            !button->AddRecord(BUTTON_STATE_HIT, hitId, hitObject, depth + kHitDepthOffset, &matrix, cxformGiven))
            input.ReportOutOfMemory(u"Place button");
        return;
    }
    if (!input.targetclip->AddPlace(placeFlags, uint32_t(depth), uint32_t(id), object, &matrix, cxformGiven,
                                    instanceName.get(), uint32_t(ratio),
                                    preset.clipDepth >= 0 ? uint32_t(preset.clipDepth) : 0,
                                    (placeFlags & PLACE_CLIP_ACTIONS) ? &actions.list : nullptr)) {
        input.ReportOutOfMemory(u"Place");
        return;
    }
    AddPlacedDepth(input, uint32_t(depth));
}

}  // namespace

int ParsePlace(MMLMediaInputClass& input, const PlacePreset& preset, int readChildren)
{
    Placement place(input, preset);
    if (!place.FindCharacter()) return 1;
    // 2. Included documents define only.
    if (input.flags & MEDIA_INCLUDE) return 1;
    if (!place.FitsTarget() || !place.AddExport() || place.OnlyDefines()) return 1;
    place.WarnOfClipInHitArea();
    if (!place.ChooseDepth()) return 1;
    place.ReadRatio();
    place.ReadTransform();
    place.StartPosition();
    if (!place.FitArea()) return 1;
    place.ReadColorTransform();
    place.ReadInstanceName();
    if (!place.Wrap()) return place.result;
    place.ReadChildren(readChildren);
    place.AddRecord();
    return 1;
}

int MMLMediaInputClass::DispatchPlace()
{
    const int32_t start = reader->Top()->tagStart;
    ParsePlace(*this, PlacePresetNone(), 1);
    // A placement that was not made (an error, flags that only define, an
    // included document) leaves its clip scripts unread: they are skipped,
    // not run as frame scripts.
    XMLElementFrame* top = reader->Top();
    if (top && top->tagStart == start && top->content) SkipElementContent(0);
    return 1;
}
