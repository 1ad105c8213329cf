// GifReaderClass: header, scan, frame decoding and composition.
#include "media/gif_reader.h"

#include <new>

#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "media/bitmap.h"

namespace {

// The byte values ScanFrames compares each block's first byte against (extension, image, trailer),
// and the extension labels ReadExtension tells apart, as the GIF format defines them.
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kApplication = 0xFF;
constexpr uint32_t kFrameGrowth = 21504;
// Duration of a frame whose control gives a delay of 0.
constexpr uint32_t kDefaultDuration = 20000;
// Duration of a frame without a control (no delay given at all): what
// browsers show such a frame for.
constexpr uint32_t kUncontrolledDuration = 100;

// The delay in a stored graphic-control array, where ReadExtension puts the packed byte at [1],
// the delay's low and high bytes at [2] and [3] and the transparent index at [4]. Bytes 0x0A, 0x00
// give a delay of 10, which ReadImageDescriptor turns into a duration of 100; a delay of 0 also
// makes a following control-less image join the frame in ScanFrames.
uint32_t ControlDelay(const uint8_t* graphicControl) { return graphicControl[2] | (uint32_t(graphicControl[3]) << 8); }

// Compares exactly n bytes, folding only ASCII A to Z to lower case, so "NETSCAPE2.0" matches
// "netscape2.0"; both sides must hold n bytes, which ReadExtension ensures by calling it only for
// an 11-byte block.
bool SameTextInsensitive(const uint8_t* bytes, const char* text, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t a = bytes[i], b = uint8_t(text[i]);
        if (a >= 'A' && a <= 'Z') a = uint8_t(a + 32);
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

// The reader starts closed. A dataStart of -1 marks the header as unread, so ReadHeader reads it
// once and then returns early. The background colour stays opaque black unless a global table
// entry replaces it, and loopCount stays -1 until a looping block is read.
GifReaderClass::GifReaderClass()
    : file(nullptr),
      isOpen(0),
      dataStart(-1),
      globalTableBits(0),
      signature{},
      screenWidth(0),
      screenHeight(0),
      hasTransparency(0),
      globalTableFlag(0),
      backgroundIndex(0),
      backgroundColor{0, 0, 0, 255},
      paletteStore(512, 1024, 1.5f),
      paletteEntries(0),
      frames(10752, kFrameGrowth, 1.5f),
      framesScanned(0),
      frameCount(0),
      extraBlocks(sizeof(GifFrameRecord) * 4, kFrameGrowth, 1.5f),
      extraBlockCount(0),
      loopCount(-1),
      status(GIF_OK),
      pixelLimit(0),
      readFailed(0),
      streamIsCallers(0)
{
}

// Reset frees every frame and extra block and closes a file the reader opened, but only clears the
// palette store, so its memory is released here.
GifReaderClass::~GifReaderClass()
{
    Reset();
    paletteStore.mfree();
}

// Null before ScanFrames has run or for an index past the frames scanned; otherwise a pointer into
// the frame store that ReadImageDescriptor appends to.
GifFrameRecord* GifReaderClass::Frame(uint32_t index)
{
    if (!framesScanned || index >= frameCount) return nullptr;
    return reinterpret_cast<GifFrameRecord*>(frames.mgetstartpointer()) + index;
}

GifFrameRecord* GifReaderClass::ExtraBlock(uint32_t index)
{
    if (!framesScanned || index >= extraBlockCount) return nullptr;
    return reinterpret_cast<GifFrameRecord*>(extraBlocks.mgetstartpointer()) + index;
}

// Rows and palette marked external belong to a bitmap (LoadGif points them at its own), so only
// the pointers are dropped. A composite handed out with ownership (callerOwns) is left to the
// caller, while a kept restore area is always deleted.
void GifReaderClass::FreeFrame(GifFrameRecord* record)
{
    if (!record->external) {
        llMemFree(record->indexRows);
        llMemFree(record->palette);
    }
    record->indexRows = nullptr;
    record->palette = nullptr;
    record->external = 0;
    if (!record->callerOwns) delete record->composed;
    record->composed = nullptr;
    delete record->restore;
    record->restore = nullptr;
}

// Frees the extra blocks and then the frames before clearing framesScanned, because Frame and
// ExtraBlock return null once it is 0. The reader ends closed and unscanned; pixelLimit is not
// touched, so a limit set before Open still holds after a reopen.
void GifReaderClass::Reset()
{
    for (uint32_t i = extraBlockCount; i > 0; --i) FreeFrame(ExtraBlock(i - 1));
    for (uint32_t i = frameCount; i > 0; --i) FreeFrame(Frame(i - 1));
    frames.mfree();
    extraBlocks.mfree();
    framesScanned = 0;
    frameCount = 0;
    extraBlockCount = 0;
    dataStart = -1;
    status = GIF_OK;
    screenWidth = screenHeight = 0;
    globalTableBits = 0;
    hasTransparency = 0;
    loopCount = -1;
    globalTableFlag = 0;
    backgroundIndex = 0;
    paletteStore.mclear();
    paletteEntries = 0;
    readFailed = 0;
    // A stream given to OpenStream belongs to the caller and stays open.
    if (file && !streamIsCallers) llFileClose(file);
    file = nullptr;
    streamIsCallers = 0;
    isOpen = 0;
}

// Resets everything, closing the file, and sets status afterwards so the failure code outlives the
// reset.
int GifReaderClass::Fail(int code)
{
    Reset();
    status = int16_t(code);
    return code;
}

// Opening again first drops all state of the previous file; on failure the reader stays closed
// with status GIF_CANNOT_OPEN.
int GifReaderClass::Open(const char16_t* path)
{
    if (isOpen) Reset();
    file = path ? llFileOpenW(path, u"rb") : nullptr;
    if (!file) {
        status = GIF_CANNOT_OPEN;
        return GIF_CANNOT_OPEN;
    }
    isOpen = 1;
    return GIF_OK;
}

// Unlike Open, the stream is marked as the caller's, so Reset and Close never close it.
int GifReaderClass::OpenStream(FILE* stream)
{
    if (isOpen) Reset();
    if (!stream) {
        status = GIF_CANNOT_OPEN;
        return GIF_CANNOT_OPEN;
    }
    file = stream;
    streamIsCallers = 1;
    isOpen = 1;
    return GIF_OK;
}

int GifReaderClass::Close()
{
    if (isOpen) Reset();
    return GIF_OK;
}

// Little-endian. A short read sets the sticky readFailed flag and yields 0, so callers clear the
// flag, read several fields and check it once (ReadHeader after the screen size,
// ReadImageDescriptor after position and size).
uint32_t GifReaderClass::ReadU16()
{
    uint8_t bytes[2];
    if (llFileReadAll(file, bytes, 2) != 2) {
        readFailed = 1;
        return 0;
    }
    return bytes[0] | (uint32_t(bytes[1]) << 8);
}

// Each 3-byte RGB entry is stored as 4 bytes with alpha 255, the layout DecodeRecord copies and
// ReadHeader indexes by 4 * index; n is 2 to 256.
int GifReaderClass::ReadGlobalPalette(uint32_t n)
{
    paletteStore.mclear();
    paletteEntries = 0;
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t entry[4] = {0, 0, 0, 255};
        if (llFileReadAll(file, entry, 3) != 3) return GIF_READ_ERROR;
        if (paletteStore.mwrite(entry, 4) != 4) return GIF_NO_MEMORY;
        ++paletteEntries;
    }
    return GIF_OK;
}

// Returns early once dataStart is set, so ScanFrames may call it again. Only the first signature
// byte is checked. In the packed byte, bit 7 is the global-table flag and the low 3 bits give the
// table size: 0xF7 gives 1 << 8 = 256 entries, 0x80 gives 2. The third byte read is not used.
int GifReaderClass::ReadHeader()
{
    if (!isOpen) return GIF_NOT_READY;
    if (dataStart >= 0) return GIF_OK;
    if (!llFileSeek(file, 0, 0)) return Fail(GIF_BAD_SIGNATURE);
    if (llFileReadAll(file, signature, 6) != 6 || signature[0] != 'G') return Fail(GIF_BAD_SIGNATURE);
    readFailed = 0;
    screenWidth = uint16_t(ReadU16());
    screenHeight = uint16_t(ReadU16());
    uint8_t fields[3];
    if (readFailed || llFileReadAll(file, fields, 3) != 3) return Fail(GIF_READ_ERROR);
    globalTableFlag = (fields[0] >> 7) & 1;
    globalTableBits = (fields[0] & 7) + 1;
    backgroundIndex = fields[1];
    if (globalTableFlag) {
        const int read = ReadGlobalPalette(1u << globalTableBits);
        if (read != GIF_OK) return Fail(read);
        // The background colour is taken only when its index lies inside the table.
        if (backgroundIndex < paletteEntries) {
            const uint8_t* entry = paletteStore.mgetstartpointer() + 4u * backgroundIndex;
            backgroundColor[0] = entry[0];
            backgroundColor[1] = entry[1];
            backgroundColor[2] = entry[2];
            backgroundColor[3] = 255;
        }
    }
    // Where the blocks after the header and global table begin, which ScanFrames seeks to. Offsets
    // are kept as 32-bit, so a position past INT32_MAX fails the header.
    const int64_t here = llFileTell(file);
    if (here < 0 || here > INT32_MAX) return Fail(GIF_READ_ERROR);
    dataStart = int32_t(here);
    return GIF_OK;
}

// Walks length-prefixed sub-blocks up to the zero-length terminator, leaving the file just after
// it. It returns 1 at the terminator, and 0 when the file ends or a seek fails.
int GifReaderClass::SkipSubBlocks()
{
    for (;;) {
        uint8_t length = 0;
        if (llFileReadByte(file, &length) != 1) return 0;
        if (!length) return 1;
        if (!llFileSeek(file, length, 1)) return 0;
    }
}

// Called with the label byte next. It returns 1 after a graphic control, having filled
// graphicControl[0..4]; 0 after any other extension; and GIF_READ_ERROR when the label or control
// bytes cannot be read.
int GifReaderClass::ReadExtension(uint8_t* graphicControl)
{
    uint8_t label = 0;
    if (llFileReadByte(file, &label) != 1) return GIF_READ_ERROR;
    if (label == kGraphicControl) {
        // One sub-block of 4 bytes: packed, delay, transparent index.
        uint8_t length = 0;
        if (llFileReadByte(file, &length) != 1) return GIF_READ_ERROR;
        uint8_t bytes[4] = {0, 0, 0, 0};
        // A control block shorter than 4 bytes leaves the rest zero (no delay, no transparency); a
        // longer one is skipped past its fourth byte. Entry [0] is set to 4 whatever the length.
        const uint32_t take = length < 4 ? length : 4;
        if (llFileReadAll(file, bytes, take) != int64_t(take)) return GIF_READ_ERROR;
        if (length > 4) llFileSeek(file, length - 4, 1);
        graphicControl[0] = 4;
        for (int i = 0; i < 4; ++i) graphicControl[1 + i] = bytes[i];
        // A length of 0 was itself the terminator; otherwise the terminator and any further
        // sub-blocks are skipped.
        if (length) SkipSubBlocks();
        return 1;
    }
    // Looks for the 11-byte "netscape2.0" identifier. A 3-byte sub-block after it carries the loop
    // count in bytes 1 and 2, little-endian, so 0x01, 0x03, 0x00 sets loopCount to 3. Reading
    // stops at the terminator or a short read, and the block never counts as a control.
    if (label == kApplication) {
        bool netscape = false;
        for (;;) {
            uint8_t length = 0;
            if (llFileReadByte(file, &length) != 1 || !length) break;
            uint8_t block[255];
            if (llFileReadAll(file, block, length) != length) break;
            if (length == 11 && SameTextInsensitive(block, "netscape2.0", 11))
                netscape = true;
            else if (netscape && length == 3)
                loopCount = int32_t(block[1] | (uint32_t(block[2]) << 8));
        }
        return 0;
    }
    SkipSubBlocks();
    return 0;
}

// Reads the 9-byte descriptor but neither colour table nor pixel data. It records where they lie
// (paletteOffset, dataEnd) so DecodeRecord can seek back later. The record is appended as a new
// frame or, when joinsFrame, as an extra block of the last frame.
int GifReaderClass::ReadImageDescriptor(const uint8_t* graphicControl, bool joinsFrame)
{
    GifFrameRecord record{};
    readFailed = 0;
    record.left = uint16_t(ReadU16());
    record.top = uint16_t(ReadU16());
    record.width = uint16_t(ReadU16());
    record.height = uint16_t(ReadU16());
    uint8_t packed = 0;
    if (readFailed || llFileReadByte(file, &packed) != 1) return GIF_READ_ERROR;
    // In the packed byte, bit 7 marks a local table, bit 6 interlacing, and the low 3 bits give 1
    // << (bits + 1) entries, so 0x85 means a local table of 64.
    record.interlaced = (packed >> 6) & 1;
    record.localTable = (packed >> 7) & 1;
    record.tableBits = (packed & 7) + 1;
    const int64_t paletteAt = llFileTell(file);
    if (paletteAt < 0 || paletteAt > INT32_MAX) return GIF_READ_ERROR;
    // The position right after the descriptor: the start of the local table if there is one, else
    // of the code-size byte.
    record.paletteOffset = uint32_t(paletteAt);
    if (record.localTable && !llFileSeek(file, 3 * (int64_t(1) << record.tableBits), 1)) return GIF_READ_ERROR;
    // The code-size byte. An image cut off before it, by the file's end or
    // the trailer, has no data: it draws nothing.
    uint8_t codeSize = 0;
    if (llFileReadByte(file, &codeSize) != 1) {
        record.noData = 1;
    } else if (codeSize == kTrailer) {
        uint8_t after = 0;
        record.noData = llFileReadByte(file, &after) != 1;
    }
    // Code sizes 1 to 11 are accepted, the range DecodeLzw decodes.
    if (!record.noData && (codeSize == 0 || codeSize > 11)) return GIF_BAD_CODE_SIZE;
    record.lzwCodeSize = record.noData ? 0 : codeSize;
    // The colours: the image's own table, the global one, or (a file
    // without either) the gray ramp that decoders commonly give it, as many
    // entries as the codes can index.
    if (record.localTable)
        record.paletteEntries = 1u << record.tableBits;
    else if (globalTableFlag)
        record.paletteEntries = paletteEntries;
    else
        record.paletteEntries = !record.noData && codeSize < 8 ? 1u << codeSize : 256u;
    // -1 means no transparent entry. Only a control with its transparency bit set and an index
    // inside the table changes it, so index 20 with a 16-entry table stays -1.
    record.transparentIndex = -1;
    if (graphicControl) {
        record.hasGraphicControl = 1;
        for (int i = 0; i < 8; ++i) record.graphicControl[i] = graphicControl[i];
        // In the packed control byte, bit 0 is the transparency flag and bits 2 to 4 are the
        // disposal that CanvasBefore applies before the next frame.
        const uint8_t fields = graphicControl[1];
        record.disposal = uint8_t((fields >> 2) & 7);
        // An index beyond the colour table makes nothing transparent.
        if ((fields & 1) && graphicControl[4] < record.paletteEntries) record.transparentIndex = graphicControl[4];
        const uint32_t delay = ControlDelay(graphicControl);
        record.duration = delay ? delay * 10u : kDefaultDuration;
    } else if (!joinsFrame) {
        record.duration = kUncontrolledDuration;
    }
    // A new frame starts at the last frame's start plus its duration, held at UINT32_MAX instead
    // of wrapping; joined blocks keep a start of 0.
    if (frameCount && !joinsFrame) {
        const GifFrameRecord* before = Frame(frameCount - 1);
        const uint64_t start = uint64_t(before->startTime) + before->duration;
        record.startTime = start > UINT32_MAX ? UINT32_MAX : uint32_t(start);
    }
    if (record.transparentIndex >= 0) hasTransparency = 1;
    // The data sub-blocks; a file cut inside them ends the frame there.
    while (!record.noData) {
        const int64_t at = llFileTell(file);
        uint8_t length = 0;
        if (at < 0 || at > INT32_MAX) return GIF_READ_ERROR;
        record.dataEnd = uint32_t(at);
        if (llFileReadByte(file, &length) != 1 || !length) break;
        if (!llFileSeek(file, length, 1)) break;
    }
    // Blocks only join the last frame and are appended in file order, so a frame's blocks sit
    // consecutively in the extra-block store from firstExtraBlock.
    if (joinsFrame) {
        GifFrameRecord* frame = Frame(frameCount - 1);
        if (!frame->extraBlocks) frame->firstExtraBlock = extraBlockCount;
        if (extraBlocks.mwrite(&record, sizeof record) != sizeof record) return GIF_NO_MEMORY;
        ++frame->extraBlocks;
        ++extraBlockCount;
        return GIF_OK;
    }
    if (frames.mwrite(&record, sizeof record) != sizeof record) return GIF_NO_MEMORY;
    ++frameCount;
    return GIF_OK;
}

// Runs once per open file; a second call returns GIF_NOT_READY. maxFrames caps frames, not blocks,
// so LoadGif's ScanFrames(1) reads the first frame with all its joined blocks and stops at the
// first image that would start a second frame. A failed seek to the data leaves a scanned file of
// no frames, and a failing extension ends the scan without an error.
int GifReaderClass::ScanFrames(uint32_t maxFrames)
{
    if (!isOpen || framesScanned) return GIF_NOT_READY;
    const int header = ReadHeader();
    if (header != GIF_OK) return header;
    if (!frames.mcreate() || !extraBlocks.mcreate()) return Fail(GIF_NO_MEMORY);
    framesScanned = 1;
    if (!llFileSeek(file, dataStart, 0)) return GIF_OK;
    // A graphic control waits for the next image; a second control before it replaces the first.
    uint8_t graphicControl[8] = {};
    bool haveGraphicControl = false;
    for (;;) {
        uint8_t block = 0;
        if (llFileReadByte(file, &block) != 1) break;
        if (block == kExtension) {
            uint8_t buffer[8] = {};
            const int read = ReadExtension(buffer);
            if (read < 0) break;
            if (read == 1) {
                for (int i = 0; i < 8; ++i) graphicControl[i] = buffer[i];
                haveGraphicControl = true;
            }
        } else if (block == kImage) {
            // An image without a control of its own is one more block of
            // the frame before it when that frame's control gives no delay
            // (a picture drawn as several blocks). After a delay the image
            // starts the next picture, and in a file without controls every
            // image is a picture of its own.
            bool joins = false;
            // A frame whose control has delay 0, followed by an image without a control, gives one
            // frame of two blocks. Had the image its own control, or the earlier control a delay
            // of 10, the image would start a second frame.
            if (frameCount > 0 && !haveGraphicControl) {
                const GifFrameRecord* before = Frame(frameCount - 1);
                joins = before->hasGraphicControl && ControlDelay(before->graphicControl) == 0;
            }
            // Checked before the descriptor is read, so the image beyond the cap is left unread.
            if (!joins && frameCount >= maxFrames) break;
            const int read = ReadImageDescriptor(haveGraphicControl ? graphicControl : nullptr, joins);
            haveGraphicControl = false;
            if (read != GIF_OK) return Fail(read);
        } else {
            break;  // the trailer, or a byte that starts no block
        }
    }
    return GIF_OK;
}

// Writes n 4-byte entries, with alpha 0 for the transparent index and 255 for the rest; the caller
// sizes paletteOut for that many entries.
int GifReaderClass::ReadLocalPalette(uint32_t n, uint8_t* paletteOut, int32_t transparentIndex)
{
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t* entry = paletteOut + 4u * k;
        if (llFileReadAll(file, entry, 3) != 3) return GIF_READ_ERROR;
        entry[3] = int32_t(k) == transparentIndex ? 0 : 255;
    }
    return GIF_OK;
}

// Decodes a frame's first block only; BlockAsBitmap decodes extra blocks when ComposeOne draws
// them.
int GifReaderClass::DecodeFrame(uint32_t index)
{
    if (!isOpen) return GIF_NOT_READY;
    GifFrameRecord* record = Frame(index);
    if (!record) return GIF_NO_FRAME;
    return DecodeRecord(record);
}

// Seeks back to paletteOffset, so the file position left by scanning does not matter. It fills the
// palette, then the index rows, then reads the sub-blocks into one buffer for DecodeLzw. With
// external set, the rows and palette already belong to a bitmap sized for this record and are
// written in place.
int GifReaderClass::DecodeRecord(GifFrameRecord* record)
{
    // A frame needs pixels and data, and its size must be one a bitmap may
    // have.
    BitmapClass limits;
    // A throwaway bitmap applies the size rules and pixel limit a bitmap of this frame would meet.
    limits.SetPixelLimit(pixelLimit);
    if (DrawsNothing(*record) || !limits.SizeAllowed(record->width, record->height)) return GIF_READ_ERROR;
    if (!llFileSeek(file, record->paletteOffset, 0)) return GIF_READ_ERROR;
    const size_t pitch = BitmapIndexPitch(record->width);
    if (!record->external) {
        llMemFree(record->palette);
        record->palette = static_cast<uint8_t*>(llMemAlloc(size_t(record->paletteEntries) * 4));
        if (!record->palette) return GIF_NO_MEMORY;
    }
    if (record->localTable) {
        const int read = ReadLocalPalette(record->paletteEntries, record->palette, record->transparentIndex);
        if (read != GIF_OK) return read;
    } else {
        if (globalTableFlag) {
            // A record without a local table has the global table's entry count, so the copy
            // covers exactly the stored entries.
            llMemCopy(record->palette, paletteStore.mgetstartpointer(), size_t(record->paletteEntries) * 4);
        } else {
            // The gray ramp sets entry k to (k, k, k); a code size of 2 gave 4 entries, from
            // (0,0,0) to (3,3,3).
            for (uint32_t k = 0; k < record->paletteEntries; ++k) {
                uint8_t* entry = record->palette + 4u * k;
                entry[0] = entry[1] = entry[2] = uint8_t(k);
                entry[3] = 255;
            }
        }
        // The local table got its transparent entry while being read; the global copy and the ramp
        // get alpha 0 here.
        if (record->transparentIndex >= 0 && uint32_t(record->transparentIndex) < record->paletteEntries)
            record->palette[4u * uint32_t(record->transparentIndex) + 3] = 0;
    }
    if (!record->external) {
        // Rows the data does not reach stay zero (index 0).
        llMemFree(record->indexRows);
        record->indexRows = static_cast<uint8_t*>(llMemAllocZero(pitch * record->height));
        if (!record->indexRows) return GIF_NO_MEMORY;
    }
    uint8_t codeSize = 0;
    // Only advances past the code-size byte; decoding uses the size stored at scan time.
    if (llFileReadByte(file, &codeSize) != 1) return GIF_READ_ERROR;
    // The span from paletteOffset to the terminator covers the table, the code-size byte, the
    // length bytes and every data byte, so it holds all the data. With no local table, the code
    // size at 100, one 10-byte sub-block whose length is at 101 and the terminator at 112, room is
    // 14 for 10 data bytes.
    const uint32_t room = record->dataEnd >= record->paletteOffset ? record->dataEnd - record->paletteOffset + 2 : 2;
    uint8_t* data = static_cast<uint8_t*>(llMemAlloc(room));
    if (!data) return GIF_NO_MEMORY;
    uint32_t size = 0;
    for (;;) {
        uint8_t length = 0;
        if (llFileReadByte(file, &length) != 1 || !length) break;
        // A sub-block that would not fit ends the data at what was read so far.
        if (size + uint32_t(length) > room) break;
        const int64_t read = llFileReadAll(file, data + size, length);
        if (read <= 0) break;
        size += uint32_t(read);
        if (read < length) break;
    }
    // The bit count DecodeLzw returns is not checked, so short or damaged data still gives GIF_OK
    // with a partly filled frame, and rows it does not reach keep their contents.
    DecodeLzw(data, size, record->indexRows, record->lzwCodeSize, uint32_t(pitch), record->width, record->height,
              record->interlaced);
    llMemFree(data);
    return GIF_OK;
}

// --- composition ---------------------------------------------------------------------------

namespace {

// The record's rows are let go again when they were decoded only for one use.
struct DecodedForUse {
    GifFrameRecord* record;
    bool wasDecoded;
    // wasDecoded notes whether rows existed when the use began; the destructor frees rows and
    // palette only if this use made them and they are not external, so rows decoded earlier stay.
    explicit DecodedForUse(GifFrameRecord* r) : record(r), wasDecoded(r->indexRows != nullptr) {}
    ~DecodedForUse()
    {
        if (wasDecoded || record->external) return;
        llMemFree(record->indexRows);
        llMemFree(record->palette);
        record->indexRows = nullptr;
        record->palette = nullptr;
    }
};

}  // namespace

// Decodes the block only if it has no rows yet, and builds an 8-bit palette bitmap of the block's
// own size, passing withAlpha on as the palette's alpha flag. Rows decoded just for this call are
// released when it returns. It returns null when decoding, allocation or SetNativeBitmap8 fails.
BitmapClass* GifReaderClass::BlockAsBitmap(GifFrameRecord* record, int withAlpha)
{
    DecodedForUse use(record);
    if (!use.wasDecoded && DecodeRecord(record) != GIF_OK) return nullptr;
    BitmapClass* bitmap = new (std::nothrow) BitmapClass();
    if (bitmap) {
        bitmap->SetPixelLimit(pixelLimit);
        if (!bitmap->SetNativeBitmap8(record->width, record->height, record->indexRows, 1, 0, record->palette,
                                      record->paletteEntries, withAlpha ? 1 : 0)) {
            delete bitmap;
            bitmap = nullptr;
        }
    }
    return bitmap;
}

// Returns null, so ComposeOne composes pixels instead, when the frame has extra blocks, draws
// nothing or has more than 256 entries.
BitmapClass* GifReaderClass::FirstFrameAsPalette()
{
    GifFrameRecord* record = Frame(0);
    if (record->extraBlocks || DrawsNothing(*record) || record->paletteEntries > 256) return nullptr;
    DecodedForUse use(record);
    if (!use.wasDecoded && DecodeRecord(record) != GIF_OK) return nullptr;
    // The screen around the frame is transparent: the frame's transparent
    // entry, or an entry added for it.
    const uint32_t count = record->paletteEntries;
    // Room for 256 entries plus one added for the screen around the frame.
    uint8_t palette[257 * 4];
    llMemCopy(palette, record->palette, size_t(count) * 4);
    uint32_t entries = count;
    uint32_t around;
    if (record->transparentIndex >= 0) {
        around = uint32_t(record->transparentIndex);
    } else {
        // A full 256-entry table without transparency has no room to add an entry. With 16
        // entries, entry 16 is added in the background colour with alpha 0.
        if (count >= 256) return nullptr;
        around = entries++;
        uint8_t* entry = palette + 4 * size_t(around);
        entry[0] = backgroundColor[0];
        entry[1] = backgroundColor[1];
        entry[2] = backgroundColor[2];
        entry[3] = 0;
    }
    BitmapClass* bitmap = new (std::nothrow) BitmapClass();
    if (!bitmap) return nullptr;
    bitmap->SetPixelLimit(pixelLimit);
    if (!bitmap->SetNativeBitmap8(screenWidth, screenHeight, nullptr, 1, 0, palette, entries, 1)) {
        delete bitmap;
        return nullptr;
    }
    const size_t screenPitch = BitmapIndexPitch(screenWidth);
    // Every byte of the screen, pitch padding included, starts as the around entry.
    llMemSet(bitmap->indices, int(around), screenPitch * screenHeight);
    // The frame's rows where they lie on the screen, cut at its edges; an
    // index beyond the frame's colours takes the last one, as in a decoded
    // palette image.
    const size_t framePitch = BitmapIndexPitch(record->width);
    // On a screen 100 wide, a frame at left 90 that is 30 wide shows 10 columns; left at 100 or
    // more shows none, and the row loop does not run.
    const uint32_t shownWidth =
        record->left < screenWidth
            ? (record->width < screenWidth - record->left ? record->width : screenWidth - record->left)
            : 0;
    for (uint32_t y = 0; shownWidth && y < record->height && uint32_t(record->top) + y < screenHeight; ++y) {
        const uint8_t* from = record->indexRows + framePitch * y;
        uint8_t* to = bitmap->indices + screenPitch * (record->top + y) + record->left;
        // With 16 entries, a decoded index of 20 becomes 15.
        for (uint32_t x = 0; x < shownWidth; ++x) to[x] = from[x] < count ? from[x] : uint8_t(count - 1);
    }
    return bitmap;
}

// Frame 0 starts from the background colour with alpha 0 over the whole screen. A later frame
// starts from a copy of the previous composite, which GetFrameBitmap composes first, and then the
// previous frame is undone as its disposal says. It returns null when that composite is gone or
// any step fails.
BitmapClass* GifReaderClass::CanvasBefore(uint32_t index)
{
    BitmapClass* canvas = new (std::nothrow) BitmapClass();
    if (!canvas) return nullptr;
    canvas->SetPixelLimit(pixelLimit);
    bool ok;
    if (index == 0) {
        ok = canvas->CreateFilledAlpha(screenWidth, screenHeight, backgroundColor, 0);
    } else {
        BitmapClass* before = Frame(index - 1)->composed;
        ok = before && before->CopyTo(canvas);
    }
    if (ok && index > 0) {
        // The frame before goes as its disposal says: 2 back to the empty
        // screen, 3 back to what the screen held before it was drawn.
        const GifFrameRecord* before = Frame(index - 1);
        const uint8_t background[4] = {backgroundColor[0], backgroundColor[1], backgroundColor[2], 0};
        const int32_t x = before->left, y = before->top, w = before->width, h = before->height;
        // Disposal 3 after frame 0 has nothing kept, because KeepRestore skips frame 0, and going
        // back means the empty screen, the same as disposal 2. Only the previous frame's own
        // rectangle is cleared.
        if (before->disposal == 2 || (before->disposal == 3 && index == 1)) {
            // Cleared to transparent, as the screen started.
            if (!canvas->alphaPlane) ok = canvas->SetAlphaPlane(255, nullptr);
            if (ok) canvas->FillRect(x, y, w, h, background);
        } else if (before->disposal == 3 && before->restore) {
            if (before->restore->alphaPlane && !canvas->alphaPlane) ok = canvas->SetAlphaPlane(255, nullptr);
            if (ok)
                canvas->CopyRect(x, y, int32_t(before->restore->width), int32_t(before->restore->height),
                                 before->restore, 0, 0);
        }
    }
    if (!ok) {
        delete canvas;
        return nullptr;
    }
    return canvas;
}

// Must see the canvas before the frame draws, as ComposeOne calls it, so the saved area holds what
// the frame will cover. It returns 1 when nothing needs keeping and 0 when the copy cannot be
// made.
int GifReaderClass::KeepRestore(GifFrameRecord* record, uint32_t index, BitmapClass* canvas)
{
    delete record->restore;
    record->restore = nullptr;
    // The first frame's disposal 3 goes back to the empty screen, which
    // needs nothing kept.
    if (record->disposal != 3 || index == 0) return 1;
    if (record->left >= screenWidth || record->top >= screenHeight || !record->width || !record->height) return 1;
    // On a 100 by 100 screen, a frame at left 80 that is 50 wide keeps 20 columns.
    const uint32_t w = record->width < screenWidth - record->left ? record->width : screenWidth - record->left;
    const uint32_t h = record->height < screenHeight - record->top ? record->height : screenHeight - record->top;
    BitmapClass* kept = new (std::nothrow) BitmapClass();
    if (!kept) return 0;
    kept->SetPixelLimit(pixelLimit);
    const int made = canvas->alphaPlane ? kept->CreateFilledAlpha(w, h, nullptr, 0) : kept->CreateFilled(w, h, nullptr);
    if (!made || !kept->CopyRect(0, 0, int32_t(w), int32_t(h), canvas, record->left, record->top)) {
        delete kept;
        return 0;
    }
    record->restore = kept;
    return 1;
}

// A composite is made one of three ways. An opaque single block covering the screen is the block's
// own palette bitmap. Otherwise frame 0 tries FirstFrameAsPalette. Otherwise every block is drawn
// in order over the canvas from CanvasBefore. Any failure returns null.
BitmapClass* GifReaderClass::ComposeOne(uint32_t index)
{
    GifFrameRecord* record = Frame(index);
    // A frame covering the whole screen without transparency is the
    // picture itself (placed at the screen's corner: one moved away from it
    // is composed like any other).
    const bool wholeScreen =
        record->left == 0 && record->top == 0 && record->width == screenWidth && record->height == screenHeight;
    if (wholeScreen && record->transparentIndex < 0 && !record->extraBlocks && !DrawsNothing(*record)) {
        // Disposal 3 here keeps the whole screen as found, and CanvasBefore copies it back at 0,0.
        if (record->disposal == 3 && index > 0) {
            // What it covers, the whole screen as the frame finds it, comes
            // back after it.
            delete record->restore;
            record->restore = CanvasBefore(index);
            if (!record->restore) return nullptr;
        }
        return BlockAsBitmap(record, 0);
    }
    // A smaller first frame stays a palette image where it can.
    if (index == 0 && !wholeScreen) {
        if (BitmapClass* first = FirstFrameAsPalette()) return first;
    }
    // The blocks of one frame together are held to the pixel limit, as
    // one picture is.
    uint64_t area = uint64_t(record->width) * record->height;
    for (uint32_t k = 0; k < record->extraBlocks; ++k) {
        const GifFrameRecord* block = ExtraBlock(record->firstExtraBlock + k);
        if (block) area += uint64_t(block->width) * block->height;
    }
    if (area > (pixelLimit ? pixelLimit : kDefaultImagePixelLimit)) return nullptr;

    BitmapClass* result = CanvasBefore(index);
    if (!result) return nullptr;
    // KeepRestore reads the canvas before any block draws; after drawing, it would save this
    // frame's own pixels.
    bool ok = KeepRestore(record, index, result) != 0;
    if (ok && !result->alphaPlane && record->transparentIndex >= 0) ok = result->SetAlphaPlane(255, nullptr);
    // The first block with the frame's transparency, then the others over it.
    for (uint32_t k = 0; ok && k <= record->extraBlocks; ++k) {
        GifFrameRecord* block = k ? ExtraBlock(record->firstExtraBlock + k - 1) : record;
        if (!block) break;
        // A block without pixels or data draws nothing.
        if (DrawsNothing(*block)) continue;
        // Extra blocks without a control of their own have no transparent entry, so they are
        // copied opaque.
        BitmapClass* frame = BlockAsBitmap(block, block->transparentIndex >= 0);
        ok = frame != nullptr;
        if (ok) {
            // Transparent pixels leave the canvas; opaque ones replace it.
            if (block->transparentIndex >= 0)
                ok = result->BlendRect(block->left, block->top, block->width, block->height, frame, 0, 0);
            else
                ok = result->CopyRect(block->left, block->top, block->width, block->height, frame, 0, 0);
            // A block wholly outside the screen changes nothing.
            if (!ok) ok = block->left >= screenWidth || block->top >= screenHeight;
        }
        delete frame;
    }
    if (!ok) {
        delete result;
        return nullptr;
    }
    return result;
}

// Composites are built in frame order, each from the one before. The walk back stops after the
// last composed frame or at frame 0: with frame 2 composed and frame 3 not, asking for 5 composes
// 3, 4 and 5. ownership 1 hands the result to the caller, as LoadGif's unique_ptr expects, 0 keeps
// it with the reader, and a negative value leaves the owner as it was.
BitmapClass* GifReaderClass::GetFrameBitmap(uint32_t index, int ownership, bool keepOnTheWay)
{
    if (!isOpen) return nullptr;
    GifFrameRecord* record = Frame(index);
    if (!record) return nullptr;
    if (!record->composed) {
        // Compose forward from the last frame already composed, one frame
        // at a time (each builds on the one before).
        uint32_t first = index;
        while (first > 0 && !Frame(first - 1)->composed) --first;
        for (uint32_t i = first; i <= index; ++i) {
            GifFrameRecord* current = Frame(i);
            current->composed = ComposeOne(i);
            current->callerOwns = 0;
            // A failure returns null and keeps the composites already made.
            if (!current->composed) return nullptr;
            // Frame i - 1's composite and kept area go once frame i exists, since frame i + 1
            // needs only frame i. The frame before first is never dropped here, because it may
            // have been handed out.
            if (!keepOnTheWay && i > first) {
                // Composed on the way and never handed out: only the frame
                // after it needed it.
                GifFrameRecord* passed = Frame(i - 1);
                delete passed->composed;
                passed->composed = nullptr;
                delete passed->restore;
                passed->restore = nullptr;
            }
        }
    }
    if (ownership >= 0) record->callerOwns = ownership;
    return record->composed;
}

// Drops the composites and kept areas of frames before index that the caller does not own; a later
// GetFrameBitmap walks back to the last composite still held, or to frame 0, and recomposes from
// there.
void GifReaderClass::ReleaseComposedBefore(uint32_t index)
{
    if (!framesScanned) return;
    const uint32_t end = index < frameCount ? index : frameCount;
    for (uint32_t i = 0; i < end; ++i) {
        GifFrameRecord* record = Frame(i);
        if (record->callerOwns) continue;
        delete record->composed;
        record->composed = nullptr;
        delete record->restore;
        record->restore = nullptr;
    }
}
