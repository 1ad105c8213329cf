// The flag bits and small codes inside Flash records, named once for both
// directions: the writer (swf/) sets them and the Flash importer (media/)
// tests them. Tag codes are in swf_tags.h; the DefineEditText flag word is
// TextFieldFlags (text/text_field.h), which both sides use as it stands.
#pragma once

#include <cstdint>

// PlaceObject2 and PlaceObject3: the first flags byte.
enum SwfPlaceFlags : uint32_t {
    PO2_MOVE = 0x01,
    PO2_HAS_CHARACTER = 0x02,
    PO2_HAS_MATRIX = 0x04,
    PO2_HAS_CXFORM = 0x08,
    PO2_HAS_RATIO = 0x10,
    PO2_HAS_NAME = 0x20,
    PO2_HAS_CLIP_DEPTH = 0x40,
    PO2_HAS_CLIP_ACTIONS = 0x80,
};

// PlaceObject3: the second flags byte (read, never written).
enum SwfPlace3Flags : uint32_t {
    PO3_HAS_CLASS_NAME = 0x08,
    PO3_HAS_IMAGE = 0x10,
};

// DefineFont2 and DefineFont3: the flags byte.
enum SwfFont2Flags : uint32_t {
    FONT2_HAS_LAYOUT = 0x80,
    FONT2_SHIFT_JIS = 0x40,
    // Small text; the writer also sets it for a Unicode code page, and the
    // importer reads it as pixel alignment.
    FONT2_SMALL_TEXT = 0x20,
    FONT2_ANSI = 0x10,
    FONT2_WIDE_OFFSETS = 0x08,
    FONT2_WIDE_CODES = 0x04,
    FONT2_ITALIC = 0x02,
    FONT2_BOLD = 0x01,
};

// DefineFontInfo and DefineFontInfo2: the flags byte (read, never written).
enum SwfFontInfoFlags : uint32_t {
    INFO_WIDE_CODES = 0x01,
    INFO_BOLD = 0x02,
    INFO_ITALIC = 0x04,
    INFO_ANSI = 0x08,
    INFO_SHIFT_JIS = 0x10,
    INFO_SMALL_TEXT = 0x20,
};

// DefineText and DefineText2: the first byte of a text record. A style
// record has TEXT_RECORD_STYLE set; a glyph record starts with a 0 bit and
// its 7-bit glyph count. A 0 byte ends the records.
enum SwfTextRecordFlags : uint32_t {
    TEXT_RECORD_STYLE = 0x80,
    TEXT_RECORD_HAS_FONT = 0x08,  // font id and height follow
    TEXT_RECORD_HAS_COLOR = 0x04,
    TEXT_RECORD_HAS_Y = 0x02,
    TEXT_RECORD_HAS_X = 0x01,
};

// A shape record's five state bits after its 0 type bit (a style change;
// all five 0 ends the records).
enum SwfShapeStateFlags : uint32_t {
    SHAPE_STATE_NEW_STYLES = 0x10,
    SHAPE_STATE_LINE_STYLE = 0x08,
    SHAPE_STATE_FILL_STYLE1 = 0x04,
    SHAPE_STATE_FILL_STYLE0 = 0x02,
    SHAPE_STATE_MOVE_TO = 0x01,
};

// Fill style types.
enum SwfFillType : uint32_t {
    FILL_SOLID = 0x00,
    FILL_LINEAR = 0x10,
    FILL_RADIAL = 0x12,
    FILL_FOCAL = 0x13,
    FILL_TILED = 0x40,
    FILL_CLIPPED = 0x41,
    FILL_TILED_HARD = 0x42,
    FILL_CLIPPED_HARD = 0x43,
};

// Sound info (StartSound, DefineButtonSound): the flags byte.
enum SwfSoundInfoFlags : uint32_t {
    SOUND_INFO_STOP = 0x20,
    SOUND_INFO_NO_MULTIPLE = 0x10,
    SOUND_INFO_HAS_ENVELOPE = 0x08,
    SOUND_INFO_HAS_LOOPS = 0x04,
    SOUND_INFO_HAS_OUT_POINT = 0x02,
    SOUND_INFO_HAS_IN_POINT = 0x01,
};

// DefineButton and DefineButton2: the first byte of a button record. The
// low four bits are the states (up, over, down, hit test); a 0 byte ends
// the records.
enum SwfButtonRecordFlags : uint32_t {
    BUTTON_RECORD_STATES = 0x0f,
    BUTTON_RECORD_FILTERS = 0x10,     // read, never written
    BUTTON_RECORD_BLEND_MODE = 0x20,  // read, never written
};

// DefineButton2: the flags byte after the id.
constexpr uint32_t kButton2TrackAsMenu = 0x01;

// DefineButton2: the condition word of an action record. The key code
// sits in the top seven bits.
enum SwfButtonConditions : uint32_t {
    BUTTON_COND_IDLE_TO_OVER_UP = 0x001,
    BUTTON_COND_OVER_UP_TO_IDLE = 0x002,
    BUTTON_COND_OVER_UP_TO_OVER_DOWN = 0x004,
    BUTTON_COND_OVER_DOWN_TO_OVER_UP = 0x008,
    BUTTON_COND_OVER_DOWN_TO_OUT_DOWN = 0x010,
    BUTTON_COND_OUT_DOWN_TO_OVER_DOWN = 0x020,
    BUTTON_COND_OUT_DOWN_TO_IDLE = 0x040,
    BUTTON_COND_IDLE_TO_OVER_DOWN = 0x080,
    BUTTON_COND_OVER_DOWN_TO_IDLE = 0x100,
};
constexpr int kButtonConditionKeyShift = 9;
constexpr uint32_t kButtonConditionKeyMask = 0x7f;
