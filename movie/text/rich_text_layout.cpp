// LayoutRichText: parsed runs laid out into lines inside text areas and
// written into a static text character.
#include "movie/text/text_composition.h"

#include "foundation/numbers.h"
#include "movie/font/font.h"
#include "movie/text/text.h"

namespace {

// Used as the room for measuring with no width limit, and as the span width of any line that no
// area gives a width to.
constexpr int32_t kUnlimitedWidth = INT32_MAX;

// Saturates a 64-bit value into the 32-bit range, so sums of widths and positions never wrap; e.g.
// INT32_MAX + 5 gives INT32_MAX.
int32_t Clamp32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

int IsPreformatted(const TextFormat& format) { return (format.alignment & TEXT_ALIGN_PREFORMATTED) != 0; }

// A line's ascent and descent: the largest of its formats' fonts at their
// sizes, those of the format met last kept (the runs of a line mostly share
// one).
class LineMetrics {
public:
    // Keeps the scaled ascent and descent of the last font and size seen, and recomputes them only
    // when either changes. The font's values are in units of a 1024-high font; e.g. ascent 900 at
    // size 240 gives 210.9, truncated to 210. A format with no font leaves the line's metrics
    // unchanged.
    void Widen(const TextFormat& format, int32_t* ascent, int32_t* descent)
    {
        if (!format.font) return;
        if (format.font != font || format.size != size) {
            font = format.font;
            size = format.size;
            fontAscent = llTruncToInt32(double(font->info.ascent) * size / 1024.0);
            fontDescent = llTruncToInt32(double(font->info.descent) * size / 1024.0);
        }
        if (fontAscent > *ascent) *ascent = fontAscent;
        if (fontDescent > *descent) *descent = fontDescent;
    }

private:
    // Null until the first format with a font, so that first call always computes.
    const FontClass* font = nullptr;
    int32_t size = 0;
    int32_t fontAscent = 0;
    int32_t fontDescent = 0;
};

// The step of the character at text[0] (kerned with text[1]) with no limit.
int32_t SingleStep(FontClass* font, const char16_t* text, const TextFormat& format)
{
    // The second character is read only when the first is not the terminator. It is there so the
    // returned step includes kerning with the next character.
    char16_t pair[3] = {text[0], text[0] ? text[1] : char16_t(0), 0};
    // Has room for a step per character of pair; only the first step is returned.
    int32_t steps[2] = {0, 0};
    int32_t width = 0;
    font->MeasureString(pair, format.size, 1, format.letterSpacing, kUnlimitedWidth, steps, &width);
    return steps[0];
}

// Adds the glyph boxes of text (steps per character) at (x, baseline).
void AddBounds(FontClass* font, const char16_t* text, int32_t count, const int32_t* steps, int32_t size, int32_t x,
               int32_t baseline, Rect* bounds)
{
    // Scales glyph boxes from the 1024-unit font to the run's size; e.g. size 240 gives 0.234375.
    float scale = float(size) / 1024.0f;
    // Kept 64-bit so summing steps cannot overflow; it is clamped only where a box is translated.
    int64_t pen = x;
    for (int32_t i = 0; i < count; ++i) {
        Rect box;
        // A character with no glyph bounds adds no box but still moves the pen.
        if (font->GetGlyphBounds(text[i], 1, &box)) {
            llRectScaleF(&box, scale, scale);
            llRectTranslate(&box, Clamp32(pen), baseline);
            llRectUnion(bounds, &box);
        }
        // With null steps (a blank), every box stays at x.
        pen += steps ? steps[i] : 0;
    }
}

}  // namespace

// Unites all areas whose [ymin, ymax) holds y into one span, gaps included. For example, areas x
// 0..100 (y 0..50) and x 120..200 (y 0..80) give x 0 and width 200 at y 20, but x 120 and width 80
// at y 60. When no area holds y, y moves down to the top of the nearest area below it.
void LayoutFindLineSpan(const Rect* areas, int32_t areaCount, int32_t* y, int32_t* x, int32_t* width)
{
    // With no areas, the caller's span is kept, so lines get unlimited width.
    if (!areas || areaCount <= 0) return;
    int found = 0;
    int32_t left = 0;
    int32_t right = 0;
    for (int32_t i = 0; i < areaCount; ++i) {
        const Rect& r = areas[i];
        if (*y < r.ymin || *y >= r.ymax) continue;
        // The first match sets both edges; later matches only widen them.
        if (!found || r.xmin < left) left = r.xmin;
        if (!found || r.xmax > right) right = r.xmax;
        found = 1;
    }
    if (found) {
        *x = left;
        *width = Clamp32(int64_t(right) - left);
        return;
    }
    // Picks the area with the smallest ymin below y; on a tie the first one found is used.
    const Rect* next = nullptr;
    for (int32_t i = 0; i < areaCount; ++i)
        if (areas[i].ymin > *y && (!next || areas[i].ymin < next->ymin)) next = &areas[i];
    // Nothing below: y, x and width stay as they were, so the line reuses the previous span.
    if (!next) return;
    *y = next->ymin;
    *x = next->xmin;
    *width = Clamp32(int64_t(next->xmax) - next->xmin);
}

// Uses two passes. The first finds the last run to draw, the number of blanks between drawn runs,
// and the spare width. The second writes commands into text and/or adds glyph boxes to bounds. It
// returns 0 only when writing fails or a drawn run has no font, and 1 otherwise, including for a
// line with nothing to draw.
int LayoutPlaceLine(int32_t baseline, int32_t x, int32_t free, int32_t alignment, const TextFormat& start,
                    TextRunList* runs, uint32_t first, uint32_t last, TextClass* text, Rect* bounds)
{
    // The last run that stays: a word, or a blank of preformatted text.
    // Blanks after it give their width back.
    // The blanks up to it are counted (justification widens them), those
    // after it wait in `after` until a run that stays follows them.
    TextFormat format = start;
    // Widened below by the widths of the trailing blanks, which are not drawn.
    int64_t spare = free;
    // -1 means the range holds no word and no preformatted blank.
    int64_t kept = -1;
    int blanks = 0;
    int after = 0;
    int64_t afterWidth = 0;
    // The Count check stops the loop even when last lies past the list.
    for (uint32_t i = first; i <= last && i < runs->Count(); ++i) {
        const TextRun& run = (*runs)[i];
        if (run.type == TEXT_RUN_FORMAT) {
            format = run.format;
            continue;
        }
        if (run.type == TEXT_RUN_BLANK) {
            ++after;
            afterWidth += run.width;
        }
        if (run.type == TEXT_RUN_WORD || (run.type == TEXT_RUN_BLANK && IsPreformatted(format))) {
            kept = i;
            blanks += after;
            after = 0;
            afterWidth = 0;
        }
    }
    // A line of only formats and plain blanks draws nothing and succeeds.
    if (kept < 0) return 1;
    // E.g. free 30 with a trailing blank of width 8 gives spare 38.
    spare += afterWidth;

    int64_t pen = x;
    int64_t extra = 0;
    switch (alignment & TEXT_ALIGN_MASK) {
    case TEXT_ALIGN_RIGHT: pen += spare; break;
    // Half the spare, rounded down; e.g. spare 37 shifts the line by 18.
    case TEXT_ALIGN_CENTER: pen += spare >> 1; break;
    case TEXT_ALIGN_JUSTIFY:
        // Integer share per counted blank; e.g. spare 38 over 3 blanks gives each one 12 more, and
        // 2 are left unused at the line's end. With no blanks, justified text stays left-aligned.
        if (blanks) extra = spare / blanks;
        break;
    default: break;
    }

    // The first pass moved format on, so the second pass starts again from the line's opening
    // format.
    format = start;
    // A null text only measures bounds.
    if (text) {
        if (!format.font) return 0;
        text->SetFont(uint32_t(format.font->id), format.font);
        text->SetHeight(format.size);
        // Alpha is passed when the top byte is below 0xff, that is, for any color that is not
        // fully opaque.
        text->SetColor(format.color, format.color < 0xff000000u);
    }
    // Stops at kept, so trailing blanks are neither drawn nor added to bounds.
    for (uint32_t i = first; int64_t(i) <= kept; ++i) {
        TextRun& run = (*runs)[i];
        switch (run.type) {
        case TEXT_RUN_FORMAT: {
            const TextFormat& next = run.format;
            if (text) {
                // Commands go out only for properties that changed; a format with no font keeps
                // the current font.
                if (next.font != format.font && next.font) text->SetFont(uint32_t(next.font->id), next.font);
                if (next.size != format.size) text->SetHeight(next.size);
                if (next.color != format.color) text->SetColor(next.color, next.color < 0xff000000u);
            }
            format = next;
            break;
        }
        case TEXT_RUN_WORD: {
            if (!format.font) return 0;
            const char16_t* chars = runs->Text(run) + run.start;
            const int32_t* steps = runs->Steps(run) + run.start;
            // placed is the count of this word's characters that LayoutTextRuns put on this line;
            // for a split word it is only the part that fit.
            int32_t count = run.placed;
            if (bounds) AddBounds(format.font, chars, count, steps, format.size, Clamp32(pen), baseline, bounds);
            if (text) {
                text->MoveTo(Clamp32(pen), baseline);
                if (!text->AddGlyphs(chars, count, steps, 1)) return 0;
                // After writing, the pen follows text's own pen, so the next run starts where the
                // glyphs ended. When only measuring, the steps are summed.
                pen = text->penX;
            } else {
                for (int32_t c = 0; c < count; ++c) pen += steps[c];
            }
            break;
        }
        case TEXT_RUN_BLANK:
            if (bounds && format.font)
                AddBounds(format.font, u" ", 1, nullptr, format.size, Clamp32(pen), baseline, bounds);
            // extra is nonzero only for justified lines.
            pen += run.width + extra;
            break;
        default: break;
        }
    }
    return 1;
}

// Lays the runs out line by line. For each line it finds the span at y, takes runs while they fit,
// tracks ascent and descent, places the line, then moves y down. A word wider than an empty line
// is split at what fits, and its rest starts the next line. It returns 0 when a run has no font,
// measuring fails or placing fails.
int LayoutTextRuns(TextRunList* runs, TextClass* text, const TextFormat& initial, const Rect* areas, int32_t areaCount,
                   Rect* bounds, int firstLine)
{
    if (bounds) llRectZero(bounds);
    int32_t y = 0;
    int32_t spanX = 0;
    int32_t spanWidth = kUnlimitedWidth;
    int32_t lineAlign = initial.alignment;
    TextFormat format = initial;
    // Sizes are kept in range, as the parser does, so measured and written heights agree.
    format.size = TextHeightInRange(format.size);
    LineMetrics metrics;
    uint32_t i = 0;
    while (i < runs->Count()) {
        LayoutFindLineSpan(areas, areaCount, &y, &spanX, &spanWidth);
        int64_t lineWidth = 0;
        int32_t ascent = 0;
        int32_t descent = 0;
        // The format in effect at the line's first run, which LayoutPlaceLine's second pass starts
        // from.
        const TextFormat lineStart = format;
        uint32_t last = i;  // last run of the line
        uint32_t next = i;  // where the next line starts
        int brokeLine = 0;
        int split = 0;
        uint32_t j = i;
        for (; j < runs->Count(); ++j) {
            TextRun& run = (*runs)[j];
            if (run.type == TEXT_RUN_FORMAT) {
                format = run.format;
                continue;
            }
            if (run.type == TEXT_RUN_SKIPPED) continue;
            // A plain blank at the start of a line is marked skipped in the list itself, so it is
            // passed over from then on.
            if (run.type == TEXT_RUN_BLANK && lineWidth == 0 && !IsPreformatted(format)) {
                run.type = TEXT_RUN_SKIPPED;
                continue;
            }
            if (run.type == TEXT_RUN_BREAK) {
                // The break's format counts toward the metrics, so an empty line still has a
                // height.
                metrics.Widen(format, &ascent, &descent);
                // A line ended by a break is never justified; it is drawn left-aligned.
                if ((lineAlign & TEXT_ALIGN_MASK) == TEXT_ALIGN_JUSTIFY)
                    lineAlign = (lineAlign & ~TEXT_ALIGN_MASK) | TEXT_ALIGN_LEFT;
                brokeLine = 1;
                break;
            }
            if (run.type != TEXT_RUN_WORD && run.type != TEXT_RUN_BLANK) continue;
            // The line's alignment is taken from the format of its first word or blank.
            if (lineWidth == 0) lineAlign = format.alignment;
            FontClass* font = format.font;
            if (!font) return 0;
            const char16_t* chars = run.type == TEXT_RUN_WORD ? runs->Text(run) + run.start : u" ";
            // For a split word, only the characters that were not placed on earlier lines.
            int32_t remaining = run.type == TEXT_RUN_WORD ? run.length - run.start : 1;
            // A word is marked whole when first met, as it is measured; the
            // rest of a split word is marked already, and marking it again on
            // every line it fills would make a long word cost its length
            // times its lines.
            const int mark = run.type != TEXT_RUN_WORD || run.start == 0;
            int32_t blankStep = 0;
            // A blank's step goes into a local; only its total width is kept, in run.width.
            int32_t* steps = run.type == TEXT_RUN_WORD ? runs->Steps(run) + run.start : &blankStep;
            int32_t w = 0;
            // E.g. span width 200 with 150 used leaves room 50.
            int32_t room = Clamp32(int64_t(spanWidth) - lineWidth);
            // n is how many characters fit in room; a negative n is a failure.
            int32_t n = font->MeasureString(chars, format.size, 1, format.letterSpacing, room, steps, &w, mark);
            if (n < 0) return 0;
            if (n >= remaining) {
                if (run.type == TEXT_RUN_BLANK)
                    run.width = w;
                else
                    run.placed = remaining;
                lineWidth += w;
                metrics.Widen(format, &ascent, &descent);
                last = j;
                continue;
            }
            // A run that does not wholly fit on a line that already holds something starts the
            // next line whole. Words are split only when alone on a line.
            if (lineWidth != 0) break;  // the line ends before this run
            // Nothing fits yet: at least one character goes on this line.
            if (n == 0) {
                // Not even the first character fits, but it is placed anyway with its unlimited
                // step. w is set to 1 so the line counts as non-empty and is placed.
                n = 1;
                w = 1;
                steps[0] = SingleStep(font, chars, format);
            }
            metrics.Widen(format, &ascent, &descent);
            lineWidth = w;
            last = j;
            if (run.type == TEXT_RUN_BLANK) {
                run.width = w;
                // Moves past the blank, so the next line starts after it.
                ++j;
            } else {
                run.placed = n;
                // A word whose rest fit moves j past it; otherwise j stays on the word, and its
                // rest is split off below.
                if (n >= remaining) ++j;  // a single character is placed whole
            }
            break;
        }
        // When the runs ran out, the line reaches the list's end; LayoutPlaceLine decides which of
        // those runs are drawn.
        if (j >= runs->Count() && !brokeLine) last = runs->Count() - 1;

        // With firstLine set, the first baseline stays at y; every later line moves down by its
        // ascent first.
        if (firstLine)
            firstLine = 0;
        else
            y = Clamp32(int64_t(y) + ascent);
        // Empty lines write nothing but still move y.
        if (lineWidth != 0) {
            int32_t free = Clamp32(int64_t(spanWidth) - lineWidth);
            if (!LayoutPlaceLine(y, spanX, free, lineAlign, lineStart, runs, i, last, text, bounds)) return 0;
        }
        // E.g. baseline 200 with leading 40 and descent 50 gives 290; the next line then adds its
        // own ascent.
        y = Clamp32(int64_t(y) + format.leading + descent);

        // Where the next line starts.
        if (brokeLine) {
            // The next line starts after the break run.
            next = j + 1;
        } else if (j < runs->Count() && (*runs)[j].type == TEXT_RUN_WORD && (*runs)[j].placed > 0 &&
                   (*runs)[j].start + (*runs)[j].placed < (*runs)[j].length) {
            TextRun& rest = (*runs)[j];
            // E.g. a 10-character word with 4 placed now starts at 4, leaving 6 for the next line.
            rest.start += rest.placed;
            rest.placed = 0;
            next = j;
            split = 1;
        } else {
            next = j;
        }
        // Runs placed on this line are done.
        for (uint32_t k = i; k < next && k < runs->Count(); ++k) (*runs)[k].placed = 0;
        if (next <= i && !split) next = i + 1;  // always advance (a split word advanced itself)
        i = next;
    }
    return 1;
}

// Parses into a local run list, then lays it out. It returns 0 when parsing fails, and otherwise
// the layout's result.
int LayoutRichText(XMLReaderClass* reader, const char16_t* closingName, TextClass* text, const TextFormat& initial,
                   const Rect* areas, int32_t areaCount, Rect* bounds, int firstLine, int htmlSizes, double scale,
                   DictionaryClass* dictionary, EnvStoreClass* environment, RichTextTagListener* tags)
{
    TextRunList runs;
    if (!ParseRichText(&runs, reader, closingName, initial, htmlSizes, scale, dictionary, environment, tags)) return 0;
    return LayoutTextRuns(&runs, text, initial, areas, areaCount, bounds, firstLine);
}
