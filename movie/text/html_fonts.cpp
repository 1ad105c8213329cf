// CollectHTMLFonts: the font variants an HTML text field's markup needs.
// Each is a font of a text field, so it carries its layout block, as the
// field's own font does: a player lays an edit text out by the advances
// of its fonts.
#include "movie/text/text_composition.h"

#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "movie/font/font.h"
#include "movie/text/text_field.h"

namespace {

enum HtmlFontTag { TAG_OTHER, TAG_BOLD, TAG_ITALIC, TAG_FONT };

struct StackEntry {
    int32_t tag;      // HtmlFontTag of the opening tag
    FontClass* font;  // null: the tag found no font (the one below holds)
};

int IsNameEnd(char16_t c) { return c == 0 || (c >= 1 && c <= 32) || c == u'/' || c == u'>'; }

// The tag kind of the name at p (whole names only: <br> is not bold).
int32_t TagKind(const char16_t* p, const char16_t** nameEnd)
{
    const char16_t* e = p;
    while (!IsNameEnd(*e)) ++e;
    *nameEnd = e;
    int n = int(e - p);
    auto is = [&](const char16_t* word) {
        int len = llStrLenW(word);
        if (len != n) return false;
        for (int i = 0; i < n; ++i)
            if (llCharLowerW(p[i]) != word[i]) return false;
        return true;
    };
    if (is(u"b")) return TAG_BOLD;
    if (is(u"i")) return TAG_ITALIC;
    if (is(u"font")) return TAG_FONT;
    return TAG_OTHER;
}

// The face attribute of a <font> tag between p and end: at most 63
// characters, cut at the first ',' and trimmed. 1 when there is one.
int FaceAttribute(const char16_t* p, const char16_t* end, char16_t* face)
{
    face[0] = 0;
    for (const char16_t* q = p; q + 4 <= end; ++q) {
        if (!(q[-1] >= 1 && q[-1] <= 32)) continue;
        if (llCharLowerW(q[0]) != u'f' || llCharLowerW(q[1]) != u'a' || llCharLowerW(q[2]) != u'c' ||
            llCharLowerW(q[3]) != u'e')
            continue;
        const char16_t* v = q + 4;
        while (v < end && *v >= 1 && *v <= 32) ++v;
        if (v >= end || *v != u'=') continue;
        ++v;
        while (v < end && *v >= 1 && *v <= 32) ++v;
        char16_t quote = 0;
        if (v < end && (*v == u'"' || *v == u'\'')) quote = *v++;
        int n = 0;
        while (v < end && *v && n < kFontFaceChars) {
            if (quote ? *v == quote : (*v >= 1 && *v <= 32)) break;
            face[n++] = *v++;
        }
        face[n] = 0;
        for (int i = 0; i < n; ++i)
            if (face[i] == u',') face[i] = 0;
        llStrTrimW(face);
        return 1;
    }
    return 0;
}

}  // namespace

int CollectHTMLFonts(TextFieldClass* field, char16_t* html, int copy, FontClass* baseFont, DictionaryClass* dictionary,
                     EnvStoreClass* environment)
{
    if (!field) return 0;
    MVector<StackEntry> stack(16 * sizeof(StackEntry), 16 * sizeof(StackEntry), 2.0f);
    auto top = [&]() -> FontClass* {
        for (uint32_t i = stack.count; i > 0; --i)
            if (stack[i - 1].font) return stack[i - 1].font;
        return nullptr;
    };
    for (const char16_t* p = html ? llStrChrW(html, u'<') : nullptr; p; p = llStrChrW(p + 1, u'<')) {
        const char16_t* name = p + 1;
        int closing = *name == u'/';
        if (closing) ++name;
        const char16_t* nameEnd;
        int32_t kind = TagKind(name, &nameEnd);
        if (kind == TAG_OTHER) continue;
        const char16_t* end = llStrChrW(nameEnd, u'>');
        if (!end) end = nameEnd + llStrLenW(nameEnd);
        if (closing) {
            // Only a tag's own closing tag ends it.
            if (stack.count && stack[stack.count - 1].tag == kind) {
                stack.count--;
                stack.store->mseek(stack.count * uint32_t(sizeof(StackEntry)));
            }
            continue;
        }
        if (end > nameEnd && end[-1] == u'/') continue;  // <b/> opens nothing
        FontClass* current = top();
        FontClass* basis = current ? current : baseFont;
        if (!basis) continue;
        int32_t style = current ? current->info.style : 0;
        char16_t face[kFontFaceChars + 1];
        if (kind == TAG_BOLD) style |= FONT_STYLE_BOLD;
        if (kind == TAG_ITALIC) style |= FONT_STYLE_ITALIC;
        if (kind != TAG_FONT || !FaceAttribute(nameEnd, end, face) || !face[0])
            llStrCopyNW(face, basis->info.requestedName, int(sizeof face));
        FontClass* font = FindOrCreateFont(face, style, basis->info.charset, dictionary, environment);
        StackEntry entry = {kind, font};
        if (stack.madd(entry) < 0) return 0;
        if (!font) continue;
        font->genericFlags |= FONT_FLAG_NEEDS_LAYOUT;
        if (!field->AddFont(uint32_t(font->id))) return 0;
    }
    return field->SetText(html, copy);
}
