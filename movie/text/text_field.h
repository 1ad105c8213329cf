// TextFieldClass: the edit text field character (kind 6): flags, a font and
// height, colour, maximum length, layout, a variable name and an initial
// (possibly HTML) text; written as DefineEditText. Its bounds are the
// field's rectangle. A text field has no content key and is never shared.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mvector.h"
#include "movie/movie_object.h"

class MFileClass;

// Text-field flags (the DefineEditText flag word).
enum TextFieldFlags : int32_t {
    TEXTFIELD_HAS_FONT = 0x0001,        // SetFont
    TEXTFIELD_HAS_MAX_LENGTH = 0x0002,  // SetMaxLength
    TEXTFIELD_HAS_TEXT_COLOR = 0x0004,  // SetColor
    TEXTFIELD_READ_ONLY = 0x0008,
    TEXTFIELD_PASSWORD = 0x0010,
    TEXTFIELD_MULTILINE = 0x0020,
    TEXTFIELD_WORD_WRAP = 0x0040,
    TEXTFIELD_HAS_TEXT = 0x0080,  // SetText
    TEXTFIELD_USE_OUTLINES = 0x0100,
    TEXTFIELD_HTML = 0x0200,
    TEXTFIELD_WAS_STATIC = 0x0400,  // never written
    TEXTFIELD_BORDER = 0x0800,
    TEXTFIELD_NO_SELECT = 0x1000,
    TEXTFIELD_HAS_LAYOUT = 0x2000,  // SetLayout
    TEXTFIELD_AUTO_SIZE = 0x4000,
    TEXTFIELD_HAS_FONT_CLASS = 0x8000,  // never written
};

class TextFieldClass : public BoundedObjectClass {
public:
    TextFieldClass();
    ~TextFieldClass() override;

    // Slot 1: empty bounds, flags 0, colour alpha flag 0, text and variable
    // name freed. (The font list is kept.)
    void Reset();
    // Frees the export name, then Reset.
    void Clear() override;

    // The first font id becomes fontId (appended when the list is empty);
    // the height is stored; HasFont.
    void SetFont(uint32_t fontId, int32_t fontHeight);
    // Appends the id unless the list has it; 1 (0 when memory runs out).
    int AddFont(uint32_t fontId);
    // Alpha 0xFF unless hasAlpha; HasTextColor.
    void SetColor(uint32_t color, int hasAlpha);
    void SetMaxLength(int32_t n);
    void SetLayout(int32_t alignment, int32_t leftMargin, int32_t rightMargin, int32_t indent, int32_t leading);
    // Replaces (and frees) the old name; copied, or taken over (an
    // llMemAlloc block) without copy. 1 when there is a name.
    int SetVariableName(char* name, int copy);
    int SetVariableName(const char* name) { return SetVariableName(const_cast<char*>(name), 1); }
    // Replaces the old text the same way; HasText set when there is a text,
    // cleared when not. 1, or 0 (no text, or the copy failed).
    int SetText(char16_t* text, int copy);
    int SetText(const char16_t* text) { return SetText(const_cast<char16_t*>(text), 1); }

    // Slot 4: every font id; their number.
    int CollectIds(MFileClass* idList) override;
    // Slot 5.
    void Dump(FILE* stream, int level) override;

    uint32_t FontCount() const { return fontIds.count; }
    uint32_t FontAt(uint32_t i) const { return fontIds[i]; }

    // --- fields, in this order -------------------------------------------
    char* variableName;         // 8-bit, owned (llMemAlloc)
    char16_t* text;             // owned (llMemAlloc)
    MVector<uint32_t> fontIds;  // first: the base font
    int32_t flags;              // TextFieldFlags
    uint32_t color;             // ARGB
    int32_t colorHasAlpha;
    int32_t fontHeight;  // twips
    int32_t maxLength;
    int32_t alignment;  // 0 left, 1 right, 2 center, 3 justify
    int32_t leftMargin;
    int32_t rightMargin;
    int32_t indent;
    int32_t leading;
};

// 1 when the text contains "rig", else 2 for "cent", else 3 for "just",
// else 0 (case-insensitive).
int32_t llTextAlignFromStringW(const char16_t* text);
