// TextFieldClass: construction, the field's settings and its referenced ids;
// llTextAlignFromStringW. The dump is in text_field_dump.cpp.
#include "movie/text/text_field.h"

#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/string_functions.h"
#include "movie/text/text.h"

namespace {

// The number of 32-bit ids the font list is built with room for, passed to it in bytes.
constexpr uint32_t kFontRoom = 16;

}  // namespace

TextFieldClass::TextFieldClass()
    : variableName(nullptr),
      text(nullptr),
      fontIds(kFontRoom * sizeof(uint32_t), kFontRoom * sizeof(uint32_t), 1.5f),
      flags(0),
      color(0),
      colorHasAlpha(0),
      fontHeight(0),
      maxLength(0),
      alignment(0),
      leftMargin(0),
      rightMargin(0),
      indent(0),
      leading(0)
{
    // The kind and the bounded flag are set before Reset, which calls BoundedObjectClass::Reset.
    kind = OBJECT_TEXTFIELD;
    bounded = 1;
    Reset();
}

// Reset frees the owned text and variable name.
TextFieldClass::~TextFieldClass() { Reset(); }

void TextFieldClass::Reset()
{
    BoundedObjectClass::Reset();
    flags = 0;
    colorHasAlpha = 0;
    llMemFree(text);
    text = nullptr;
    llMemFree(variableName);
    variableName = nullptr;
    // Slot 1 returns to the just-constructed content: no fonts either, so
    // that a field rebuilt after a reset lists only the fonts it uses.
    fontIds.msetcount(0);
}

// MovieObjectClass::Clear frees the export name; Reset then does the rest.
void TextFieldClass::Clear()
{
    MovieObjectClass::Clear();
    Reset();
}

void TextFieldClass::SetFont(uint32_t fontId, int32_t height)
{
    // Only slot 0 is the base font. Replacing it keeps any ids that AddFont appended after it.
    if (fontIds.count == 0)
        fontIds.madd(fontId);
    else
        fontIds[0] = fontId;
    // The height is clamped to 1..65535, so 0 becomes 1 and 70000 becomes 65535.
    fontHeight = TextHeightInRange(height);
    flags |= TEXTFIELD_HAS_FONT;
}

// A linear search keeps the ids unique. A duplicate returns 1 without growing the list.
int TextFieldClass::AddFont(uint32_t fontId)
{
    for (uint32_t i = 0; i < fontIds.count; ++i)
        if (fontIds[i] == fontId) return 1;
    return fontIds.madd(fontId) < 0 ? 0 : 1;
}

void TextFieldClass::SetColor(uint32_t newColor, int hasAlpha)
{
    // Without hasAlpha the alpha byte is forced to 0xFF, so 0x00336699 becomes 0xFF336699.
    color = hasAlpha ? newColor : ((newColor & 0x00ffffffu) | 0xff000000u);
    colorHasAlpha = hasAlpha ? 1 : 0;
    flags |= TEXTFIELD_HAS_TEXT_COLOR;
}

void TextFieldClass::SetMaxLength(int32_t n)
{
    maxLength = n;
    flags |= TEXTFIELD_HAS_MAX_LENGTH;
}

void TextFieldClass::SetLayout(int32_t align, int32_t left, int32_t right, int32_t indentValue, int32_t leadingValue)
{
    alignment = align;
    leftMargin = left;
    rightMargin = right;
    indent = indentValue;
    leading = leadingValue;
    flags |= TEXTFIELD_HAS_LAYOUT;
}

int TextFieldClass::SetVariableName(char* name, int copy)
{
    llMemFree(variableName);
    variableName = nullptr;
    if (!name) return 0;
    // Without copy the field takes ownership of the block and later frees it with llMemFree. A
    // null name leaves none and returns 0.
    variableName = copy ? llStrDupA(name) : name;
    return variableName ? 1 : 0;
}

int TextFieldClass::SetText(char16_t* newText, int copy)
{
    llMemFree(text);
    text = nullptr;
    // A failed copy leaves text null, so HAS_TEXT is cleared and 0 is returned.
    if (newText) text = copy ? llStrDupW(newText) : newText;
    if (text) {
        flags |= TEXTFIELD_HAS_TEXT;
        return 1;
    }
    flags &= ~TEXTFIELD_HAS_TEXT;
    return 0;
}

int TextFieldClass::CollectIds(MFileClass* idList)
{
    int n = 0;
    for (uint32_t i = 0; i < fontIds.count; ++i) {
        int32_t id = int32_t(fontIds[i]);
        // Each id is written as 4 bytes. n counts only the writes that took all four.
        if (idList->mwrite(&id, 4) == 4) ++n;
    }
    return n;
}

// The substrings are tested in order, so the first match wins: "right" gives 1, and a string
// holding both "cent" and "just" gives 2. Null or no match gives 0.
int32_t llTextAlignFromStringW(const char16_t* text)
{
    if (!text) return 0;
    if (llStrStrInsensitiveW(text, u"rig")) return 1;
    if (llStrStrInsensitiveW(text, u"cent")) return 2;
    if (llStrStrInsensitiveW(text, u"just")) return 3;
    return 0;
}
