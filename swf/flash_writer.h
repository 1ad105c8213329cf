// FlashWriterClass: the byte and bit level of the Flash (SWF) output. It owns
// the buffer a whole movie is written into, frames every tag with its header,
// packs bit records most significant bit first, writes the shared records
// (RECT, MATRIX, CXFORM, colours, strings) and carries the little movie-wide
// state the tag encoders share: version, frame counters, the open sprite,
// the pen of shape records, the curve tolerance and the JPEG tables state.
//
// The tag encoders are operations of the same class, one source file per
// tag family (control, place, action, sound, button, sprite, shape, morph).
// Every integer is little-endian. Bit records start and end on a byte:
// BeginBits ... FlushBits; a byte written while bits are pending is a
// programming error (asserted, and it fails the movie). Bytes and the whole
// bytes of a bit record go into the buffer at once; an encoder gathers a
// record's small fields in an SwfBitFields word (below), which hands them to
// WriteBits 32 bits at a time.
//
// A failed growth of the buffer is sticky: Failed() stays 1 until Init, so
// that an incomplete movie is never reported as finished.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/log_codes.h"
#include "foundation/color.h"
#include "foundation/geometry.h"
#include "foundation/mfile.h"
#include "movie/swf_tags.h"

class BitmapClass;
class EnvStoreClass;
class ScriptClass;
class ButtonClass;
class ShapeClass;
class MorphShapeClass;
struct PlaceRecord;
struct RemoveRecord;
struct SoundInfo;
struct ClipActionList;

// The bitmap itself, or for a bitmap 1 pixel wide or high a new copy of at
// least 2 x 2 pixels (the one column or row repeated) that the caller
// deletes; null when the copy cannot be made (bitmap_tags.cpp).
BitmapClass* PadBitmapForFlash(BitmapClass* bitmap);

// Whether a tag of this code keeps the long header (SwfTagAlwaysLong), from
// a bit set made of the tag table, so that a tag's opening asks no search.
struct SwfLongHeaderCodes {
    uint64_t bits[2];
};
constexpr SwfLongHeaderCodes MakeSwfLongHeaderCodes()
{
    SwfLongHeaderCodes codes = {{0, 0}};
    for (const SwfTagInfo& info : kSwfTags)
        if (info.alwaysLong) codes.bits[info.code >> 6] |= uint64_t(1) << (info.code & 63);
    return codes;
}
constexpr SwfLongHeaderCodes kSwfLongHeaderCodes = MakeSwfLongHeaderCodes();
constexpr bool SwfKeepsLongHeader(uint32_t code)
{
    return code < 128 && ((kSwfLongHeaderCodes.bits[code >> 6] >> (code & 63)) & 1) != 0;
}
constexpr bool SwfLongHeaderCodesAgree()
{
    for (uint32_t code = 0; code < 256; ++code)
        if (SwfKeepsLongHeader(code) != SwfTagAlwaysLong(code)) return false;
    return true;
}
static_assert(SwfLongHeaderCodesAgree(), "the bit set says what the tag table says");

// Character ids and depths are written as u16, capped here.
constexpr uint32_t kSwfMaxId = 65000;
inline uint32_t SwfCapId(uint32_t value) { return value >= kSwfMaxId ? kSwfMaxId : value; }

// The log code of the writer's warnings (records it had to leave out) and
// notes: kSwfWriterLogCode (engine/log_codes.h).

// The first Flash version whose players read a compressed ("CWS") movie.
constexpr int kSwfFirstCompressedVersion = 6;

// Limits of the packed fields.
constexpr int32_t kSwfCxformTermMin = -16383;  // 15-bit terms (4-bit Nbits, sign included)
constexpr int32_t kSwfCxformTermMax = 16383;
constexpr int32_t kSwfEdgeDeltaMax = 65535;   // 17-bit signed deltas (4-bit NumBits)
constexpr int32_t kSwfFieldMax = 0x3fffffff;  // 31-bit signed fields (5-bit Nbits)
constexpr uint32_t kSwfMaxStyles = 32767;     // style indices + 1 must fit 15 bits
constexpr int kSwfMaxEnvelopePoints = 255;

// A cubic Bezier P0 P1 P2 P3 in twips, floating point.
struct CubicCurve {
    double x[4];
    double y[4];
};

// The fields of one PlaceObject2 tag.
struct PlaceObject2Fields {
    uint32_t depth;
    int hasId;
    uint32_t id;
    const char* name;              // null = none
    const Matrix* matrix;          // null = none
    const ColorTransform* cxform;  // null = none
    int move;
    int hasRatio;
    uint32_t ratio;
    int hasClipDepth;
    uint32_t clipDepth;
    const ClipActionList* clipActions;  // null = none
};

class FlashWriterClass {
public:
    FlashWriterClass();
    ~FlashWriterClass();
    FlashWriterClass(const FlashWriterClass&) = delete;
    FlashWriterClass& operator=(const FlashWriterClass&) = delete;

    // A new buffer with these growth settings; bit state, open tag, frame
    // count, sprite state and JPEG tables state cleared. 0 when the buffer
    // cannot be created.
    int Init(uint32_t initialSize, uint32_t growthStep, float growthFactor);

    // 1 once a write was lost (buffer growth failed) or a record was
    // misaligned; the movie must then fail.
    int Failed() const { return failed; }
    // Where warnings are logged (optional, not owned).
    void SetEnvironment(EnvStoreClass* environment) { env = environment; }

    // --- bytes (only between bit records) ----------------------------------
    // Appends one byte (the low 8 bits of byte). It flushes nothing: pending
    // bits must have been written with FlushBits first.
    void FlushByte(uint32_t byte)
    {
        if (uint8_t* at = ByteRoom(1)) at[0] = static_cast<uint8_t>(byte);
    }
    void WriteU16(uint32_t value)
    {
        if (uint8_t* at = ByteRoom(2)) {
            at[0] = static_cast<uint8_t>(value);
            at[1] = static_cast<uint8_t>(value >> 8);
        }
    }
    void WriteU32(uint32_t value)
    {
        if (uint8_t* at = ByteRoom(4)) {
            at[0] = static_cast<uint8_t>(value);
            at[1] = static_cast<uint8_t>(value >> 8);
            at[2] = static_cast<uint8_t>(value >> 16);
            at[3] = static_cast<uint8_t>(value >> 24);
        }
    }
    void WriteBytes(const void* bytes, uint32_t count)
    {
        CheckAligned();
        if (count == 0) return;
        if (!bytes || output.mwrite(bytes, count) != count) Lost();
    }
    // The write position (end of the movie so far; every whole byte of a
    // bit record is in the output at once).
    uint32_t Position() const { return output.position; }
    MFileClass& Output() { return output; }
    const MFileClass& Output() const { return output; }
    // Position and size = offset (drops what follows).
    void Truncate(uint32_t offset);

    // --- bits ----------------------------------------------------------------
    // Starts a bit record (asserts that none is pending).
    void BeginBits()
    {
        CheckAligned();
        pendingValue = 0;
        pendingCount = 0;
    }
    // The low n (0-32) bits of value, most significant first; signed values
    // as their two's complement low n bits. The pending bits and the new
    // ones are joined in one 64-bit word; every byte they fill is appended
    // at once, the rest (at most 7 bits) stays pending.
    void WriteBits(uint32_t value, int n)
    {
        if (n <= 0) return;
        if (n > 32) n = 32;
        // Only the low pendingCount bits of pendingValue count: the bits
        // above them are bytes already written, which no byte taken from
        // the word below reaches.
        const uint64_t bits = (uint64_t(pendingValue) << n) | (value & (~0ull >> (64 - n)));
        const int count = pendingCount + n;  // at most 39
        pendingValue = static_cast<uint32_t>(bits);
        pendingCount = count & 7;
        if (count < 8) return;
        const uint32_t whole = static_cast<uint32_t>(count >> 3);  // 1 to 4 bytes
        uint8_t* at = output.mputroom(whole);
        if (!at) {
            Lost();
            return;
        }
        uint64_t bytes = bits >> pendingCount;
        for (uint32_t i = whole; i > 0; --i) {
            at[i - 1] = static_cast<uint8_t>(bytes);
            bytes >>= 8;
        }
    }
    void WriteSignedBits(int32_t value, int n) { WriteBits(static_cast<uint32_t>(value), n); }
    // Appends the pending byte when at least one bit is in it.
    void FlushBits()
    {
        if (pendingCount != 0) {
            const uint32_t byte = pendingValue << (8 - pendingCount);
            pendingValue = 0;
            pendingCount = 0;
            FlushByte(byte);
        }
    }
    int BitsPending() const { return pendingCount != 0; }

    // --- tags ------------------------------------------------------------------
    // Opens a tag with room for its header: the 6-byte one for a tag the tag
    // table keeps long, else the 2-byte one (a body that reaches 63 bytes
    // gets the long header at EndTag, moved up 4 bytes for it).
    void BeginTag(uint32_t code)
    {
        assert(!tagOpen && "tags are never nested");
        tagOpen = 1;
        tagStart = output.position;
        tagCode = code;
        WriteU16((code << 6) | 0x3f);
        bodyStart = tagStart + 2;
        if (SwfKeepsLongHeader(code)) {
            WriteU32(0x99999999u);
            bodyStart = tagStart + 6;
        }
    }
    // Closes the open tag: the short header below 63 body bytes unless the
    // tag table says always long, else the long one with the u32 length.
    void EndTag();
    // A short header for a body of known length (below 63 bytes).
    void WriteShortHeader(uint32_t code, uint32_t length)
    {
        assert(length < 63);
        WriteU16((code << 6) | (length & 0x3f));
    }
    int TagOpen() const { return tagOpen; }

    // --- records -----------------------------------------------------------------
    void WriteRect(const Rect& rect);
    void WriteMatrix(const Matrix* matrix);
    void WriteCxform(const ColorTransform* transform, int withAlpha);
    void WriteRGB(uint32_t color);
    void WriteRGBA(uint32_t color);
    void WriteColor(uint32_t color, int withAlpha)
    {
        if (withAlpha)
            WriteRGBA(color);
        else
            WriteRGB(color);
    }
    // 8-bit (Windows-1252) text and a NUL byte (null writes only the NUL):
    // byte for byte below version 6, as UTF-8 from version 6 on. Frame
    // labels, instance, export and variable names come this way.
    void WriteString(const char* text);
    // Each UTF-16 unit as 1 to 3 UTF-8 bytes, then a NUL byte.
    void WriteStringUTF8(const char16_t* text);
    // Text for a font below version 6, by the font's code-page mode
    // (FontCodePage: 0 UTF-8, 1 Windows-1252, 2 Shift-JIS); characters the
    // code page lacks become the font's default character. Then a NUL byte.
    void WriteStringCodePage(const char16_t* text, int codePage, char16_t defaultChar);

    // --- pen -------------------------------------------------------------------
    void ResetPen()
    {
        penX = 0;
        penY = 0;
    }
    void SetPen(int32_t x, int32_t y)
    {
        penX = x;
        penY = y;
    }
    void MovePen(int32_t dx, int32_t dy)
    {
        penX += dx;
        penY += dy;
    }

    // Moves the bytes [from, to) of the output to offset 0, shifting the rest
    // up.
    void MoveToFront(uint32_t from, uint32_t to);
    // Deflates data[8 .. size) in place: the new total size; 0 when the
    // result would not be smaller (data untouched); -1 when deflate fails.
    static int32_t CompressMovie(uint8_t* data, uint32_t size, int level);

    // --- control tags (control_tags.cpp) ------------------------------------------
    void End();
    void ShowFrame();
    void SetBackgroundColor(uint32_t color);
    void Protect();
    void FrameLabel(const char* label, int32_t anchor);
    void ExportAssets(uint32_t id, const char* name);

    // --- placements (place_tags.cpp) ---------------------------------------------
    int Place(const PlaceRecord& record);
    int PlaceObject(uint32_t id, uint32_t depth, const Matrix* matrix, const ColorTransform* cxform);
    // 1 written; 0 when the tag had to be dropped (a clip action without
    // code); the output is then back at the tag start.
    int PlaceObject2(const PlaceObject2Fields& fields);
    int Remove(const RemoveRecord& record);
    void RemoveObject(uint32_t id, uint32_t depth);
    void RemoveObject2(uint32_t depth);

    // --- actions (action_tags.cpp) -------------------------------------------------
    // DoAction (sprite id below 0) or DoInitAction. 0 when the script has no
    // compiled code.
    int DoAction(ScriptClass* script, int32_t spriteId);

    // --- sounds (sound_tags.cpp) ------------------------------------------------------
    void StartSound(uint32_t id, const SoundInfo& info);
    void WriteSoundInfo(const SoundInfo& info);
    void DefineSound(uint32_t id, int encoding, int sampleRate, int sampleBits, int channels, uint32_t sampleCount,
                     int32_t seek, const uint8_t* data, uint32_t size);
    void SoundStreamHead(int encoding, int sampleRate, int sampleBits, int channels, uint32_t samplesPerFrame,
                         int32_t latencySeek);
    void SoundStreamBlock(int32_t sampleCount, int32_t seek, const uint8_t* data, uint32_t size);
    static uint8_t SoundFormatByte(int encoding, int sampleRate, int sampleBits, int channels);

    // --- buttons (button_tags.cpp) --------------------------------------------------
    // 0 when an offset of DefineButton2 does not fit its u16 (nothing written).
    int DefineButton(uint32_t id, ButtonClass* button);
    void WriteButtonRecords(const ButtonClass* button, int withTransform);
    static int ButtonNeedsVersion2(ButtonClass* button);

    // --- sprites (sprite_tags.cpp) ----------------------------------------------------
    int BeginSprite(uint32_t id);
    // The sprite's FrameCount is the ShowFrame tags written in it (at
    // least 1), or the given count when it is not negative.
    int EndSprite(int32_t frames = -1);
    int InSprite() const { return spriteOpen; }

    // --- shapes (shape_tags.cpp, curve_conversion.cpp, morph_shape_tags.cpp) -----------
    int DefineShape(uint32_t id, ShapeClass* shape);
    int DefineMorphShape(uint32_t id, MorphShapeClass* morph);
    // 0 when a palette holds more styles than the index fields can address.
    int WriteFillStyles(ShapeClass* shape, int withAlpha);
    void WriteGradientStop(uint8_t ratio, uint32_t color, int withAlpha);
    int WriteShapeRecords(ShapeClass* shape, int withAlpha);
    void WriteStyleChange(int move, int32_t x, int32_t y, int lineSet, int lineBits, int32_t lineIndex, int fill0Set,
                          int fillBits, int32_t fill0Index, int fill1Set, int fill1Bits, int32_t fill1Index);
    void LineTo(int32_t x, int32_t y);
    void CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    int CubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x, int32_t y);
    void WriteStraightEdge(int32_t dx, int32_t dy);
    void WriteCurvedEdge(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
    void MorphLineTo(int32_t x, int32_t y);
    void MorphCurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void WriteStraightEdgeKeep(int32_t dx, int32_t dy);
    void WriteCurvedEdgeKeep(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
    int CubicToQuadratic(const CubicCurve& cubic);
    int SplitCubic(const CubicCurve& cubic);
    int WriteMorphStyles(MorphShapeClass* morph);
    int WriteMorphEdges(MorphShapeClass* morph, int isEndShape);

    // --- bitmaps (bitmap_tags.cpp) ------------------------------------------------------
    // Encode the bitmap (padded to at least 2 x 2) and write its tag; 0 when
    // an encoder fails. q is the JPEG quality, level the zlib level.
    int DefineBitmapJpeg(uint32_t id, uint32_t quality, BitmapClass* bitmap);
    int DefineBitmapJpegAlpha(uint32_t id, uint32_t quality, int level, BitmapClass* bitmap);
    int DefineBitmapLossless(uint32_t id, int level, BitmapClass* bitmap);
    int DefineBitmapLosslessAlpha(uint32_t id, int level, BitmapClass* bitmap);
    // The smaller of the JPEG and the lossless form (lossless on a tie).
    int DefineBitmapSmaller(uint32_t id, uint32_t quality, int level, BitmapClass* bitmap);
    int DefineBitmapSmallerAlpha(uint32_t id, uint32_t quality, int level, BitmapClass* bitmap);
    // DefineBits over the shared JPEGTables (written before the first one)
    // when the tables are the shared ones, else DefineBitsJPEG2.
    void WriteJpeg(uint32_t id, uint32_t quality, const uint8_t* tables, uint32_t tablesSize, const uint8_t* image,
                   uint32_t imageSize);
    // The bytes WriteJpeg will take for these streams.
    uint32_t JpegSize(uint32_t quality, const uint8_t* tables, uint32_t tablesSize, uint32_t imageSize) const;
    // 1 when these tables would be written as (or are) the shared tables.
    int SharesJpegTables(uint32_t quality, const uint8_t* tables, uint32_t tablesSize) const;
    void JpegTables(const uint8_t* tables, uint32_t size);
    void DefineBits(uint32_t id, const uint8_t* image, uint32_t size);
    void DefineBitsJpeg2(uint32_t id, const uint8_t* tables, uint32_t tablesSize, const uint8_t* image,
                         uint32_t imageSize);
    void DefineBitsJpeg3(uint32_t id, const uint8_t* tables, uint32_t tablesSize, const uint8_t* image,
                         uint32_t imageSize, const uint8_t* alpha, uint32_t alphaSize);
    // DefineBitsLossless (withAlpha 0) or DefineBitsLossless2; format 3
    // carries paletteSize - 1.
    void DefineBitsLossless(uint32_t id, int withAlpha, uint32_t format, uint32_t width, uint32_t height,
                            uint32_t paletteSize, const uint8_t* data, uint32_t size);

    // Logs a warning (when an environment is set).
    void Warn(const char16_t* format, ...);

    // The action bytes of a script as the movie carries them (null when
    // there is no script or it is not compiled). Below version 6 the strings
    // of compiled code are recoded from UTF-8 into the movie's code page
    // (scriptShiftJis: Shift-JIS, else Windows-1252); the bytes stay valid
    // until the next call.
    const uint8_t* ScriptBytes(ScriptClass* script, uint32_t* size);
    // One warning naming the characters that script strings lacked in the
    // code page, if any; the list is emptied.
    void ReportScriptCharacters();

    // --- fields ------------------------------------------------------------------------
    uint32_t pendingValue = 0;  // the bits of the unfinished byte in its low pendingCount bits
    int pendingCount = 0;       // 0 to 7
    MFileClass output;
    int tagOpen = 0;
    uint32_t tagStart = 0;
    uint32_t tagCode = 0;
    uint32_t bodyStart = 0;  // tagStart + 2, or + 6 for a tag that keeps the long header
    uint16_t movieFrames = 0;
    int32_t version = 5;
    int spriteOpen = 0;
    uint32_t spriteStart = 0;
    uint32_t spriteBodyLength = 0;
    uint16_t spriteFrames = 0;
    int32_t penX = 0;
    int32_t penY = 0;
    float curveTolerance = 9.0f;
    int jpegTablesWritten = 0;
    int32_t jpegTablesQuality = 255;
    // The shared tables as written, so that only identical tables share
    // them (two files of one estimated quality may carry different tables).
    static constexpr uint32_t kSharedJpegTablesSize = 574;
    uint8_t jpegSharedTables[kSharedJpegTablesSize] = {};
    int failed = 0;
    EnvStoreClass* env = nullptr;
    int scriptShiftJis = 0;
    uint8_t* recodedScript = nullptr;  // the last recoded bytes (llMemAlloc)
    static constexpr int kNamedCharacters = 5;
    uint32_t missingCharacters[kNamedCharacters] = {};  // the first distinct ones
    int missingNamed = 0;
    uint32_t missingOthers = 0;  // occurrences beyond those named

private:
    void Lost() { failed = 1; }  // a write failed: the movie is incomplete
    // 1 when no bit is pending; else asserts and fails the movie.
    int CheckAligned() { return pendingCount == 0 ? 1 : Misaligned(); }
    int Misaligned();
    // Room for n bytes after checking that no bit is pending: where they go,
    // null when the buffer cannot grow (the write is lost).
    uint8_t* ByteRoom(uint32_t n)
    {
        CheckAligned();
        uint8_t* at = output.mputroom(n);
        if (!at) Lost();
        return at;
    }
    int CubicToQuadraticDepth(const CubicCurve& cubic, int depth);
    int SplitCubicDepth(const CubicCurve& cubic, int depth);
};

// The fields of a bit record gathered in one 64-bit word on the way to the
// writer, which gets them 32 bits at a time: an encoder puts a record's
// many small fields (a RECT, a MATRIX, an edge, glyph entries) without a
// write for each. Fields go in order, as with WriteBits; Flush hands over
// what is gathered before anything else is written (the bits then stand
// pending in the writer as if written there one by one). Nothing may be
// left at the end (asserted).
class SwfBitFields {
public:
    explicit SwfBitFields(FlashWriterClass* writer) : writer(writer) {}
    ~SwfBitFields() { assert(count == 0 && "bit fields never handed to the writer"); }
    SwfBitFields(const SwfBitFields&) = delete;
    SwfBitFields& operator=(const SwfBitFields&) = delete;

    // The low n bits of value (n from 0 to 32: the widths an encoder
    // computes stay in that range; asserted), as WriteBits takes them.
    void Put(uint32_t value, int n)
    {
        assert(n >= 0 && n <= 32);
        if (count + n > 64) Spill();
        // As in the writer, only the low `count` bits of the word count.
        word = (word << n) | (value & ((uint64_t(1) << n) - 1));
        count += n;
    }
    void PutSigned(int32_t value, int n) { Put(static_cast<uint32_t>(value), n); }
    void Flush()
    {
        if (count > 32) Spill();
        writer->WriteBits(static_cast<uint32_t>(word), count);
        count = 0;
    }

private:
    // The oldest 32 bits (more than 32 are gathered).
    void Spill()
    {
        count -= 32;
        writer->WriteBits(static_cast<uint32_t>(word >> count), 32);
    }

    FlashWriterClass* writer;
    uint64_t word = 0;
    int count = 0;
};
