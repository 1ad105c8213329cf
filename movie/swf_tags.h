// The Flash tag table: the one place that knows each tag's code, name, the
// first player version that reads it, whether it defines a character, and
// whether it always keeps the 6-byte header. The writer, the dumps, the Flash
// importer and the tests all read it. The flag bits inside the records are
// in swf_flags.h.
#pragma once

#include <cstdint>

// The codes of every tag written or read. Those without an entry in
// kSwfTags below are only read (by the Flash importer).
enum SwfTagCode : uint16_t {
    SWF_END = 0,
    SWF_SHOW_FRAME = 1,
    SWF_DEFINE_SHAPE = 2,
    SWF_PLACE_OBJECT = 4,
    SWF_REMOVE_OBJECT = 5,
    SWF_DEFINE_BITS = 6,
    SWF_DEFINE_BUTTON = 7,
    SWF_JPEG_TABLES = 8,
    SWF_SET_BACKGROUND_COLOR = 9,
    SWF_DEFINE_FONT = 10,
    SWF_DEFINE_TEXT = 11,
    SWF_DO_ACTION = 12,
    SWF_DEFINE_FONT_INFO = 13,
    SWF_DEFINE_SOUND = 14,
    SWF_START_SOUND = 15,
    SWF_DEFINE_BUTTON_SOUND = 17,
    SWF_SOUND_STREAM_HEAD = 18,
    SWF_SOUND_STREAM_BLOCK = 19,
    SWF_DEFINE_BITS_LOSSLESS = 20,
    SWF_DEFINE_BITS_JPEG2 = 21,
    SWF_DEFINE_SHAPE2 = 22,
    SWF_DEFINE_BUTTON_CXFORM = 23,
    SWF_PROTECT = 24,
    SWF_PLACE_OBJECT2 = 26,
    SWF_REMOVE_OBJECT2 = 28,
    SWF_DEFINE_SHAPE3 = 32,
    SWF_DEFINE_TEXT2 = 33,
    SWF_DEFINE_BUTTON2 = 34,
    SWF_DEFINE_BITS_JPEG3 = 35,
    SWF_DEFINE_BITS_LOSSLESS2 = 36,
    SWF_DEFINE_EDIT_TEXT = 37,
    SWF_DEFINE_SPRITE = 39,
    SWF_NAME_CHARACTER = 40,
    SWF_FRAME_LABEL = 43,
    SWF_SOUND_STREAM_HEAD2 = 45,
    SWF_DEFINE_MORPH_SHAPE = 46,
    SWF_DEFINE_FONT2 = 48,
    SWF_EXPORT_ASSETS = 56,
    SWF_IMPORT_ASSETS = 57,
    SWF_DO_INIT_ACTION = 59,
    SWF_DEFINE_VIDEO_STREAM = 60,
    SWF_VIDEO_FRAME = 61,
    SWF_DEFINE_FONT_INFO2 = 62,
    SWF_SET_TAB_INDEX = 66,
    SWF_FILE_ATTRIBUTES = 69,
    SWF_PLACE_OBJECT3 = 70,
    SWF_IMPORT_ASSETS2 = 71,
    SWF_DEFINE_FONT_ALIGN_ZONES = 73,
    SWF_CSM_TEXT_SETTINGS = 74,
    SWF_DEFINE_FONT3 = 75,
    SWF_SYMBOL_CLASS = 76,
    SWF_DEFINE_SCALING_GRID = 78,
    SWF_DEFINE_SHAPE4 = 83,
    SWF_DEFINE_MORPH_SHAPE2 = 84,
    SWF_DEFINE_BINARY_DATA = 87,
    SWF_DEFINE_FONT_NAME = 88,
    SWF_DEFINE_BITS_JPEG4 = 90,
    SWF_DEFINE_FONT4 = 91,
};

struct SwfTagInfo {
    uint16_t code;
    const char* name;
    uint8_t minVersion;     // first player version that reads the tag
    bool definesCharacter;  // the body starts with a new character id
    bool alwaysLong;        // keeps the 6-byte header even for a short body
    bool allowedInSprite;   // a control tag that may appear in a DefineSprite body
};

// Sorted by code.
constexpr SwfTagInfo kSwfTags[] = {
    {SWF_END, "End", 1, false, false, true},
    {SWF_SHOW_FRAME, "ShowFrame", 1, false, false, true},
    {SWF_PLACE_OBJECT, "PlaceObject", 1, false, false, true},
    {SWF_REMOVE_OBJECT, "RemoveObject", 1, false, false, true},
    {SWF_DEFINE_BITS, "DefineBits", 1, true, true, false},
    {SWF_DEFINE_BUTTON, "DefineButton", 1, true, false, false},
    {SWF_JPEG_TABLES, "JPEGTables", 1, false, false, false},
    {SWF_SET_BACKGROUND_COLOR, "SetBackgroundColor", 1, false, false, false},
    {SWF_DEFINE_TEXT, "DefineText", 1, true, false, false},
    {SWF_DO_ACTION, "DoAction", 3, false, false, true},
    {SWF_DEFINE_SOUND, "DefineSound", 2, true, false, false},
    {SWF_START_SOUND, "StartSound", 2, false, false, true},
    {SWF_DEFINE_BUTTON_SOUND, "DefineButtonSound", 2, false, false, false},
    {SWF_SOUND_STREAM_BLOCK, "SoundStreamBlock", 2, false, true, true},
    {SWF_DEFINE_BITS_LOSSLESS, "DefineBitsLossless", 2, true, true, false},
    {SWF_DEFINE_BITS_JPEG2, "DefineBitsJPEG2", 2, true, true, false},
    {SWF_DEFINE_SHAPE2, "DefineShape2", 2, true, false, false},
    {SWF_PROTECT, "Protect", 2, false, false, false},
    {SWF_PLACE_OBJECT2, "PlaceObject2", 3, false, false, true},
    {SWF_REMOVE_OBJECT2, "RemoveObject2", 3, false, false, true},
    {SWF_DEFINE_SHAPE3, "DefineShape3", 3, true, false, false},
    {SWF_DEFINE_TEXT2, "DefineText2", 3, true, false, false},
    {SWF_DEFINE_BUTTON2, "DefineButton2", 3, true, false, false},
    {SWF_DEFINE_BITS_JPEG3, "DefineBitsJPEG3", 3, true, true, false},
    {SWF_DEFINE_BITS_LOSSLESS2, "DefineBitsLossless2", 3, true, true, false},
    {SWF_DEFINE_EDIT_TEXT, "DefineEditText", 4, true, false, false},
    {SWF_DEFINE_SPRITE, "DefineSprite", 3, true, false, false},
    {SWF_FRAME_LABEL, "FrameLabel", 3, false, false, true},
    {SWF_SOUND_STREAM_HEAD2, "SoundStreamHead2", 3, false, false, true},
    {SWF_DEFINE_MORPH_SHAPE, "DefineMorphShape", 3, true, false, false},
    {SWF_DEFINE_FONT2, "DefineFont2", 3, true, false, false},
    {SWF_EXPORT_ASSETS, "ExportAssets", 5, false, false, false},
    {SWF_DO_INIT_ACTION, "DoInitAction", 6, false, false, false},
    // Only from an imported movie's raw tag, and always right after the header.
    {SWF_FILE_ATTRIBUTES, "FileAttributes", 8, false, false, false},
};

// The table entry of a code, or null for a code the writer never writes.
constexpr const SwfTagInfo* FindSwfTag(uint32_t code)
{
    for (const SwfTagInfo& info : kSwfTags)
        if (info.code == code) return &info;
    return nullptr;
}

// Tags of these codes always keep the long header; any other may be shortened.
constexpr bool SwfTagAlwaysLong(uint32_t code)
{
    const SwfTagInfo* info = FindSwfTag(code);
    return info != nullptr && info->alwaysLong;
}

// "Tag<code>" is not produced here: unknown codes give null.
constexpr const char* SwfTagName(uint32_t code)
{
    const SwfTagInfo* info = FindSwfTag(code);
    return info ? info->name : nullptr;
}

static_assert(SwfTagAlwaysLong(SWF_DEFINE_BITS) && SwfTagAlwaysLong(SWF_SOUND_STREAM_BLOCK) &&
                  SwfTagAlwaysLong(SWF_DEFINE_BITS_LOSSLESS) && SwfTagAlwaysLong(SWF_DEFINE_BITS_JPEG2) &&
                  SwfTagAlwaysLong(SWF_DEFINE_BITS_JPEG3) && SwfTagAlwaysLong(SWF_DEFINE_BITS_LOSSLESS2),
              "bitmap tags and SoundStreamBlock keep the long header");
static_assert(!SwfTagAlwaysLong(SWF_DEFINE_SPRITE) && !SwfTagAlwaysLong(SWF_DEFINE_SHAPE2), "other tags are shortened");
