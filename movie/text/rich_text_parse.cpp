// ParseRichText: a text element's content and inline markup (<b>, <i>,
// <font>, <p>, <textformat>, <pre>, <br>) as a list of runs.
#include "movie/text/text_composition.h"

#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "movie/font/font.h"
#include "movie/text/text.h"
#include "movie/text/text_field.h"

namespace {

// Any code from 1 to 32 counts as blank; 0 ends the string.
int IsBlankChar(char16_t c) { return c >= 1 && c <= 32; }

// Appends runs to a list; every method returns 0 when adding fails.
class RunBuilder {
public:
    RunBuilder(TextRunList* list) : runs(list) {}

    int Format(const TextFormat& format)
    {
        // Zero-initialised, so fields unused by this run type are 0.
        TextRun run = {};
        run.type = TEXT_RUN_FORMAT;
        run.format = format;
        return runs->Add(run);
    }
    int Simple(int32_t type)
    {
        TextRun run = {};
        run.type = type;
        return runs->Add(run);
    }
    int Word(const char16_t* text, int32_t length) { return runs->AddWord(text, length); }

    // Text in a format: words and blanks, or lines of preformatted text.
    int Text(const char16_t* text, int preformatted)
    {
        // Null text adds nothing and succeeds.
        if (!text) return 1;
        const char16_t* p = text;
        // Preformatted text keeps its blanks: each line becomes one word, and each CR, LF or CRLF
        // becomes a break. E.g. "ab\r\ncd" gives word "ab", break, word "cd".
        if (preformatted) {
            while (*p) {
                const char16_t* e = p;
                while (*e && *e != u'\r' && *e != u'\n') ++e;
                // An empty line gives only its break.
                if (e > p && !Word(p, int32_t(e - p))) return 0;
                if (!*e) break;
                if (!Simple(TEXT_RUN_BREAK)) return 0;
                // CRLF is one break; a lone CR or LF is also one.
                p = e + ((e[0] == u'\r' && e[1] == u'\n') ? 2 : 1);
            }
            return 1;
        }
        // Each stretch of blanks collapses to one blank run, at the start and end too; e.g. "  a
        // b " gives blank, a, blank, b, blank.
        if (IsBlankChar(*p)) {
            if (!Simple(TEXT_RUN_BLANK)) return 0;
            while (IsBlankChar(*p)) ++p;
        }
        while (*p) {
            const char16_t* e = p;
            while (*e && !IsBlankChar(*e)) ++e;
            if (!Word(p, int32_t(e - p))) return 0;
            if (!*e) break;
            if (!Simple(TEXT_RUN_BLANK)) return 0;
            while (IsBlankChar(*e)) ++e;
            p = e;
        }
        return 1;
    }

private:
    TextRunList* runs;
};

// The formats of the open inline tags: those of a few nested tags in the
// stack itself.
class FormatStack {
public:
    explicit FormatStack(const TextFormat& initialFormat) : initial(initialFormat) {}
    // With the stack empty, the initial format is the top, so extra closing tags never go below
    // it.
    const TextFormat& Top() const { return stack.count ? stack[stack.count - 1] : initial; }
    // False when the stack cannot grow.
    int Push(const TextFormat& format) { return stack.madd(format) >= 0; }
    void Pop()
    {
        // Popping an empty stack does nothing.
        if (stack.count) stack.mtruncate(stack.count - 1);
    }

private:
    TextFormat initial;
    InlineArray<TextFormat, 8> stack;
};

// Its result is used as "the names match, ignoring case".
int NameIs(const char16_t* name, const char16_t* word) { return llStrCmpInsensitiveW(name, word); }

// Rounds toward negative infinity; e.g. -2.5 gives -3.
int32_t FloorToInt(double value) { return llTruncToInt32(llFloor(value)); }

}  // namespace

// Always writes the initial format first, then the element's content as runs. Text between tags is
// written in the innermost open tag's format. Opening tags push formats and closing tags pop them.
// Every run list therefore begins with a format run. It returns 0 when a run or format cannot be
// added.
int ParseRichText(TextRunList* runs, XMLReaderClass* reader, const char16_t* closingName, const TextFormat& initial,
                  int htmlSizes, double scale, DictionaryClass* dictionary, EnvStoreClass* environment,
                  RichTextTagListener* tags)
{
    RunBuilder out(runs);
    // Every size the runs carry is one the movie can hold, so the layout
    // measures with the heights that are written.
    TextFormat first = initial;
    // The size is kept in range so every format run carries a height the text can hold.
    first.size = TextHeightInRange(first.size);
    if (!out.Format(first)) return 0;
    XMLElementFrame* start = reader ? reader->Top() : nullptr;
    // A self-closing element has no content.
    if (!start || !start->content) return 1;
    // The content ends at the element's closing tag (the document's end when
    // there is none). A tag that runs on over it (a '<' that starts no tag,
    // whose '>' is the closing tag's) ends the text there too, so that the
    // text never takes in what follows the element.
    int32_t contentEnd = reader->GetLength();
    XMLElementFrame closing;
    // E.g. an opening tag at 10 with length 6 puts the content at 16.
    const int64_t contentStart = int64_t(start->tagStart) + start->tagLength;
    if (closingName && contentStart < contentEnd && reader->ScanTag(int32_t(contentStart), closingName, &closing))
        contentEnd = closing.tagStart;
    // Content without a '<' holds no tag: its text is all the runs there are.
    const char16_t* document = reader->GetDocument();
    int plain = 1;
    // Any '<' in the content sends it down the markup path, even if it starts no tag.
    for (int64_t at = contentStart; plain && at < contentEnd; ++at) plain = document[at] != u'<';
    // Plain content is read once, preformatted or not according to the initial format.
    if (plain) return out.Text(reader->GetLeadingText(1), first.alignment & TEXT_ALIGN_PREFORMATTED);
    // FindNext moves the reader's top frame, so it is saved here and restored before returning.
    const XMLElementFrame saved = *start;
    FormatStack formats(first);
    int result = 1;

    for (;;) {
        const TextFormat& now = formats.Top();
        if (!out.Text(reader->GetLeadingText(1), now.alignment & TEXT_ALIGN_PREFORMATTED)) {
            result = 0;
            break;
        }
        char16_t name[kXMLNameSize];
        // The closing tag, or one that runs on over it, ends the text.
        const XMLElementFrame* tag = reader->FindNext(name, nullptr);
        // Stops at the end of the tags, or at a tag that ends past the content.
        if (!tag || int64_t(tag->tagStart) + tag->tagLength > contentEnd) break;

        int ok = 1;
        // The listener hears every opening tag before it is handled, including ones not handled
        // here.
        if (tags && name[0] != u'/') tags->InlineTag(reader, name);
        if (name[0] == u'/') {
            const char16_t* closed = name + 1;
            if (NameIs(closed, u"b") || NameIs(closed, u"i") || NameIs(closed, u"font")) {
                formats.Pop();
                ok = out.Format(formats.Top());
            } else if (NameIs(closed, u"p") || NameIs(closed, u"textformat") || NameIs(closed, u"pre")) {
                formats.Pop();
                ok = out.Simple(TEXT_RUN_BREAK) && out.Format(formats.Top());
            }
        } else if (NameIs(name, u"b") || NameIs(name, u"i")) {
            TextFormat next = formats.Top();
            // Bold or italic needs a current font; if the styled font is not found, nothing is
            // pushed.
            if (next.font) {
                int32_t bit = NameIs(name, u"b") ? FONT_STYLE_BOLD : FONT_STYLE_ITALIC;
                FontClass* font = FindOrCreateFont(next.font->info.requestedName, next.font->info.style | bit,
                                                   next.font->info.charset, dictionary, environment);
                if (font) {
                    next.font = font;
                    ok = formats.Push(next) && out.Format(next);
                }
            }
        } else if (llStrCmpPrefixInsensitiveW(name, u"br")) {
            ok = out.Simple(TEXT_RUN_BREAK);
        } else if (NameIs(name, u"font")) {
            TextFormat next = formats.Top();
            unsigned int color = 0;
            const char16_t* value = reader->GetAttributeTrim(u"color");
            int colorForm = value ? llStrToColorW(value, &color) : 0;
            // Form 1 makes the color fully opaque; form 2 keeps it as parsed; any other result
            // leaves the color unchanged.
            if (colorForm == 1)
                next.color = color | 0xff000000u;
            else if (colorForm == 2)
                next.color = color;
            value = reader->GetAttributeTrim(u"size");
            if (value && value[0]) {
                int relative = value[0] == u'+' || value[0] == u'-';
                const char16_t* cursor = value;
                double s = llParseDoubleW(&cursor);
                // An HTML size is a step, not a height. A relative value adds to the step of the
                // current height, with the scale first taken back out, and the sum saturates.
                if (htmlSizes) {
                    int32_t htmlSize = FloorToInt(s);
                    if (relative) {
                        int64_t sum = int64_t(HeightToHTMLFontSize(FloorToInt(double(next.size) / scale))) + htmlSize;
                        htmlSize = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
                    }
                    next.size = FloorToInt(scale * HTMLFontSizeToHeight(htmlSize));
                } else if (relative) {
                    // E.g. size 240, scale 20 and "+2" give 280.
                    next.size = FloorToInt(double(next.size) + llFloor(scale * s));
                } else {
                    // E.g. "12" at scale 20 gives 240.
                    next.size = FloorToInt(scale * s);
                }
                next.size = TextHeightInRange(next.size);
            }
            char16_t face[kFontFaceChars + 1] = {0};
            value = reader->GetAttribute(u"face");
            if (value)
                CutFaceList(value, face);
            else if (next.font)
                llStrCopyNW(face, next.font->info.requestedName, int(sizeof face));
            int32_t style = next.font ? next.font->info.style : 0;
            value = reader->GetAttribute(u"style");
            // A style attribute replaces the whole style.
            if (value) style = llFontStyleFromStringW(value);
            int32_t charset = next.font ? next.font->info.charset : -1;
            value = reader->GetAttributeTrim(u"charset");
            unsigned int number = 0;
            // The charset changes only when the value parses as an unsigned number.
            if (value && llStrToUIntW(value, &number)) charset = int32_t(number);
            if (face[0]) {
                FontClass* font = FindOrCreateFont(face, style, charset, dictionary, environment);
                // If no font is found, the tag still pushes its color and size with the old font.
                if (font) next.font = font;
            }
            // Every font tag pushes, so its closing tag pops exactly its own format.
            ok = formats.Push(next) && out.Format(next);
        } else if (NameIs(name, u"p") || NameIs(name, u"textformat")) {
            TextFormat next = formats.Top();
            const char16_t* value = reader->GetAttribute(u"align");
            // align replaces the whole alignment, including any preformatted bit.
            if (value) next.alignment = llTextAlignFromStringW(value);
            value = reader->GetAttributeTrim(u"leading");
            double number = 0;
            // Values that do not parse leave leading and spacing unchanged; parsed ones are scaled
            // and floored.
            if (value && llStrToDoubleW(value, &number)) next.leading = FloorToInt(scale * number);
            value = reader->GetAttributeTrim(u"spacing");
            if (value && llStrToDoubleW(value, &number)) next.letterSpacing = FloorToInt(scale * number);
            ok = formats.Push(next) && out.Format(next);
        } else if (NameIs(name, u"pre")) {
            TextFormat next = formats.Top();
            int32_t align = next.alignment & TEXT_ALIGN_MASK;
            if (align == TEXT_ALIGN_JUSTIFY) align = TEXT_ALIGN_LEFT;
            // Preformatted text is never justified: justify becomes left, and the preformatted bit
            // is set.
            next.alignment = (next.alignment & ~TEXT_ALIGN_MASK) | align | TEXT_ALIGN_PREFORMATTED;
            ok = formats.Push(next) && out.Format(next);
        }
        if (!ok) {
            result = 0;
            break;
        }
    }
    if (XMLElementFrame* top = reader->Top()) *top = saved;
    return result;
}

// Copies the first comma-separated name, trimmed of codes up to 32 and cut at kFontFaceChars; e.g.
// " Arial , Serif" gives "Arial".
void CutFaceList(const char16_t* value, char16_t (&face)[kFontFaceChars + 1])
{
    int32_t end = 0;
    while (end < kFontFaceChars && value[end] && value[end] != u',') ++end;
    while (end > 0 && value[end - 1] <= 32) --end;
    int32_t start = 0;
    while (start < end && value[start] <= 32) ++start;
    for (int32_t i = start; i < end; ++i) face[i - start] = value[i];
    face[end - start] = 0;
}
