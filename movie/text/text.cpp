// TextClass: construction, the state commands, the content key, referenced
// ids and the preparation for output. Glyph runs are in text_glyphs.cpp, the
// dump in text_dump.cpp.
#include "movie/text/text.h"

#include <initializer_list>

#include "foundation/crc32_words.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "foundation/mfile.h"
#include "movie/font/font.h"

static_assert(TextClass::kRunRoom <= 255, "runRoomUsed is a byte");
static_assert(sizeof(TextClass) <= 344, "a short text fills a 352-byte heap block");

TextClass::TextClass()
    : penX(0),
      penY(0),
      color(0),
      height(kTextDefaultHeight),
      lastFont(-1),
      maxGlyphIndex(0),
      maxAdvance(0),
      runChars(0),
      prepared(0),
      hasAlpha(0),
      keptEmpty(0),
      runRoomUsed(0),
      ownMatrix(nullptr)
{
    kind = OBJECT_TEXT;
    bounded = 1;
    Reset();
}

namespace {

const Matrix kIdentity = {0x10000, 0, 0, 0x10000, 0, 0};

}  // namespace

const Matrix& TextClass::GetMatrix() const { return ownMatrix ? *ownMatrix : kIdentity; }

int TextClass::SetMatrix(const Matrix& given)
{
    if (llMatrixIsIdentity(&given)) {
        llMemFree(ownMatrix);
        ownMatrix = nullptr;
        return 1;
    }
    if (!ownMatrix) ownMatrix = static_cast<Matrix*>(llMemAlloc(sizeof(Matrix)));
    if (!ownMatrix) return 0;
    *ownMatrix = given;
    return 1;
}

TextClass::~TextClass() { Reset(); }

void TextClass::FreeArrays(TextCommand* command)
{
    if (command->type != TextCommand::TEXT) return;
    FreeRunBlock(command->advances);  // the block of all three
    command->advances = nullptr;
    command->withGlyphs = 0;
}

void TextClass::Reset()
{
    BoundedObjectClass::Reset();
    for (uint32_t i = 0; i < commands.count; ++i) FreeArrays(&commands[i]);
    commands.Empty();
    runRoomUsed = 0;
    penX = 0;
    penY = 0;
    color = 0;
    height = kTextDefaultHeight;
    lastFont = -1;
    prepared = 0;
    maxGlyphIndex = 0;
    maxAdvance = 0;
    hasAlpha = 0;
    keptEmpty = 0;
    runChars = 0;
    missing.Clear();
    llMemFree(ownMatrix);
    ownMatrix = nullptr;
}

void TextClass::Clear()
{
    MovieObjectClass::Clear();
    Reset();
}

namespace {

// A run's block: the advances, the codes (padded to 4 bytes), then the glyph
// indices. The runs of a short text (up to kTextWithRoom characters in all)
// get the room for their indices at once; those of a longer one only when
// the text is prepared, so that a long text's layout does not hold it beside
// the words it is laid out from.
constexpr uint64_t kTextWithRoom = 256;

// Whether a run of `count` characters after `before` characters of earlier
// runs got its room when it was made.
bool RunHasRoom(uint64_t before, uint32_t count) { return before + count <= kTextWithRoom; }

}  // namespace

int32_t* TextClass::RunBlock(uint32_t count, uint16_t** codes)
{
    const size_t n = count ? count : 1;
    const bool withRoom = RunHasRoom(runChars, count);
    const size_t bytes = TextRunCodesEnd(count) + (withRoom ? n * sizeof(uint32_t) : 0);
    int32_t* block;
    // Only a block with the room for its glyph indices goes into runRoom:
    // such a block is never grown.
    const size_t aligned = (bytes + 3) & ~size_t(3);  // the block holds 32-bit values
    if (withRoom && aligned <= kRunRoom - runRoomUsed) {
        block = reinterpret_cast<int32_t*>(runRoom + runRoomUsed);
        runRoomUsed = uint8_t(runRoomUsed + aligned);
    } else {
        block = static_cast<int32_t*>(llMemAlloc(bytes));
    }
    *codes = block ? reinterpret_cast<uint16_t*>(block + n) : nullptr;
    return block;
}

int TextClass::RunGlyphRoom(TextCommand* c, uint64_t before)
{
    if (c->withGlyphs) return 1;
    const size_t n = c->count ? c->count : 1;
    const size_t codesEnd = TextRunCodesEnd(c->count);
    if (!c->advances) {
        // A command made without a block (an empty run): one of its own.
        c->advances = static_cast<int32_t*>(llMemAllocZero(codesEnd + n * sizeof(uint32_t)));
        if (!c->advances) return 0;
    } else if (!InRunRoom(c->advances) && !RunHasRoom(before, c->count)) {
        void* grown = llMemRealloc(c->advances, codesEnd + n * sizeof(uint32_t));
        if (!grown) return 0;
        c->advances = static_cast<int32_t*>(grown);
    }
    c->withGlyphs = 1;
    return 1;
}

int TextClass::AppendRun(uint32_t count, int32_t* advances)
{
    TextCommand c = {};
    c.type = TextCommand::TEXT;
    c.count = count;
    c.advances = advances;
    if (!Append(c)) {
        FreeRunBlock(advances);
        return 0;
    }
    runChars = count > UINT32_MAX - runChars ? UINT32_MAX : runChars + count;
    return 1;
}

int TextClass::SetColor(uint32_t newColor, int withAlpha)
{
    if (withAlpha)
        hasAlpha = 1;
    else
        newColor = (newColor & 0x00ffffffu) | 0xff000000u;
    if (newColor == color) return 0;
    TextCommand c = {};
    c.type = TextCommand::COLOR;
    c.color = newColor;
    if (!Append(c)) return 0;
    color = newColor;
    return 1;
}

int TextClass::SetFont(uint32_t fontId, FontClass* font)
{
    if (lastFont >= 0 && commands[uint32_t(lastFont)].fontId == fontId) return 0;
    TextCommand c = {};
    c.type = TextCommand::FONT;
    c.fontId = fontId;
    c.font = font;
    if (!Append(c)) return 0;
    lastFont = int32_t(commands.count - 1);
    return 1;
}

int TextClass::SetHeight(int32_t newHeight)
{
    TextCommand c = {};
    c.type = TextCommand::HEIGHT;
    c.height = TextHeightInRange(newHeight);
    if (!Append(c)) return 0;
    height = c.height;
    return 1;
}

int TextClass::MoveTo(int32_t x, int32_t y)
{
    if (x == penX && y == penY) return 0;
    TextCommand c = {};
    c.type = TextCommand::MOVE;
    c.x = x;
    c.y = y;
    if (!Append(c)) return 0;
    penX = x;
    penY = y;
    return 1;
}

int TextClass::ComputeKey()
{
    uint32_t crc = llCRC32Word(0xFFFFFFFFu, commands.count);
    for (uint32_t i = 0; i < commands.count; ++i) {
        const TextCommand& c = commands[i];
        switch (c.type) {
        case TextCommand::MOVE:
            crc = llCRC32Word(crc, uint32_t(c.x));
            crc = llCRC32Word(crc, uint32_t(c.y));
            break;
        case TextCommand::COLOR: crc = llCRC32Word(crc, c.color); break;
        case TextCommand::FONT: crc = llCRC32Word(crc, c.fontId); break;
        case TextCommand::HEIGHT: crc = llCRC32Word(crc, uint32_t(c.height)); break;
        case TextCommand::TEXT:
            crc = llCRC32Word(crc, c.count);
            if (const uint16_t* codes = c.Codes())
                for (uint32_t g = 0; g < c.count; ++g) {
                    crc = llCRC32Word(crc, codes[g]);
                    crc = llCRC32Word(crc, uint32_t(c.advances[g]));
                }
            break;
        default: break;
        }
    }
    if (keptEmpty) {
        const Matrix& matrix = GetMatrix();
        crc = llCRC32Word(crc, uint32_t(hasAlpha));
        for (int32_t v : {bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax, matrix.a, matrix.b, matrix.c, matrix.d,
                          matrix.tx, matrix.ty})
            crc = llCRC32Word(crc, uint32_t(v));
    }
    key.tag = OBJECT_TEXT;
    key.checksum = crc;
    key.count = commands.count;
    return 1;
}

int TextClass::PrepareGlyphs()
{
    FontClass* font = nullptr;
    uint32_t largestIndex = 0;
    uint32_t largestAdvance = 0;
    uint64_t before = 0;  // characters of the runs before this one
    for (uint32_t i = 0; i < commands.count; ++i) {
        TextCommand& c = commands[i];
        if (c.type == TextCommand::FONT) {
            font = c.font;
            if (font && font->BuildOutputTables(0) < 0) return 0;
            continue;
        }
        if (c.type != TextCommand::TEXT) continue;
        if (!font) return 0;
        if (!RunGlyphRoom(&c, before)) return 0;
        before += c.count;
        const uint16_t* codes = c.Codes();
        uint32_t* glyphs = c.Glyphs();
        for (uint32_t g = 0; g < c.count; ++g) {
            int32_t index = font->FindOutputGlyph(codes[g], 1);
            if (index < 0) return 0;
            glyphs[g] = uint32_t(index);
            if (uint32_t(index) > largestIndex) largestIndex = uint32_t(index);
            largestAdvance = llMaxAbs(c.advances[g], largestAdvance);
        }
    }
    maxGlyphIndex = largestIndex;
    maxAdvance = largestAdvance;
    prepared = 1;
    return 1;
}

int TextClass::Prepare() { return PrepareGlyphs() ? 1 : -1; }

int TextClass::CollectIds(MFileClass* idList)
{
    int n = 0;
    for (uint32_t i = 0; i < commands.count; ++i) {
        if (commands[i].type != TextCommand::FONT) continue;
        int32_t id = int32_t(commands[i].fontId);
        if (idList->mwrite(&id, 4) == 4) ++n;
    }
    return n;
}

float llTextFitScale(const Rect* rect, int32_t low, int32_t high)
{
    double limit = double(llMaxAbs(low, llMaxAbs(high, 0)));
    int32_t smallest = rect->xmin < rect->ymin ? rect->xmin : rect->ymin;
    int32_t largest = rect->xmax > rect->ymax ? rect->xmax : rect->ymax;
    double extent = double(llMaxAbs(smallest, llMaxAbs(largest, 0)));
    // A rectangle at the origin needs no scaling.
    if (extent == 0.0) return 1.0f;
    double scale = limit / extent;
    return float(scale < 0.001 ? 0.001 : scale);
}
