// GifReaderClass: the GIF reader. A scan records where each frame's data
// lies (skipping sub-blocks only); frames are decoded on demand into 8-bit
// indices with an RGBA palette, and composed onto the logical screen with
// the GIF disposal rules (each composed frame cached, built on the one
// before it). A frame is an image block with the blocks after it that have
// no graphic control of their own, as long as the frame's control gives a
// delay of 0 (a picture drawn as several blocks): the first block takes the
// control's times and transparency, further blocks are drawn over it,
// opaque. After a control with a delay, an image without a control starts
// the next frame, and in a file without controls (GIF87a) every image is a
// frame of its own. A delay of 0 shows a frame for 20 s, a frame without a
// control for 100 ms (as browsers show it). The image readers take the
// first frame as a picture (gif_image.cpp); the animated-GIF video source
// takes every frame with its times and the loop count.
//
// The logical screen starts transparent: where no block drew, nothing
// shows (the file's background colour is not painted, as browsers and
// other decoders show such files). Disposal 2 clears to that start; disposal 3 gives the frame's rectangle
// back as the screen was before the frame was drawn. A block without pixels
// or without data draws nothing, and an image without a colour table in a
// file without a global one takes a gray ramp (index n is gray n).
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/mfile.h"

class BitmapClass;

// Result codes of the reader.
enum GifResult : int {
    GIF_OK = 1,
    GIF_READ_ERROR = -2,     // the screen descriptor or an image's code-size byte cannot be read; bad frame data
    GIF_BAD_SIGNATURE = -3,  // the first byte is not 'G' or the header is short
    GIF_NO_MEMORY = -4,
    GIF_BAD_CODE_SIZE = -5,  // an LZW minimum code size of 0 or above 11 (codes are at most 12 bits)
    GIF_NOT_READY = -6,      // no file open (decode), or the frames were scanned already (scan)
    GIF_CANNOT_OPEN = -7,
    GIF_NO_FRAME = -9,  // frame index out of range
};

struct GifFrameRecord {
    uint8_t* indexRows;       // rows padded to (width + 3) & ~3; null until decoded
    int32_t external;         // indexRows and palette belong to a bitmap
    uint8_t* palette;         // paletteEntries x {R, G, B, A}
    uint32_t paletteEntries;  // the local table's, the global table's, or the default gray ramp's
    int32_t localTable;
    BitmapClass* composed;  // the composed frame, cached
    int32_t callerOwns;     // the composed bitmap is not deleted by the reader
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
    uint32_t startTime;  // ms
    uint32_t duration;   // ms
    int32_t interlaced;
    uint8_t disposal;  // 0..7 as stored
    int32_t tableBits;
    uint32_t paletteOffset;    // the local colour table, or the code-size byte when there is none
    int32_t transparentIndex;  // -1 none (also for an index beyond the colour table)
    uint32_t dataEnd;          // offset of the terminating zero-length sub-block
    int32_t lzwCodeSize;       // 1..11
    int32_t hasGraphicControl;
    uint8_t graphicControl[8];
    int32_t noData;            // the block ends before its code-size byte (file end or trailer)
    uint32_t firstExtraBlock;  // the frame's further image blocks: ExtraBlock(firstExtraBlock ...)
    uint32_t extraBlocks;
    // Disposal 3 (after the first frame): what the screen held under the
    // frame's rectangle (cut at the screen's edges, from its corner) before
    // the frame was drawn; made and let go with the composed bitmap.
    BitmapClass* restore;
};

// A block that puts nothing on the screen: no pixels (a side of 0) or no
// data at all. (Every block has colours: a table, or the gray ramp.)
inline bool DrawsNothing(const GifFrameRecord& block) { return !block.width || !block.height || block.noData; }

// The row after `row` in the order a frame's rows are stored: top to
// bottom, or the four interlace passes (0, 8, 16 ...; 4, 12 ...; 2, 6 ...;
// 1, 3 ...), passes whose first row does not exist skipped. 0 after the
// last row.
uint32_t GifInterlaceNextRow(uint32_t row, uint32_t height, int interlaced);

class GifReaderClass {
public:
    GifReaderClass();
    ~GifReaderClass();
    GifReaderClass(const GifReaderClass&) = delete;
    GifReaderClass& operator=(const GifReaderClass&) = delete;

    // Opens the file "rb" (a reader with an open file is reset first).
    // 1 or -7.
    int Open(const char16_t* path);
    // Reads an open stream instead, which stays the caller's: the reader
    // never closes it, and the caller keeps it open while the reader reads.
    int OpenStream(FILE* stream);
    int Close();
    // Back to the state after construction: header, frames, cached
    // bitmaps (unless the caller owns them) and the file gone.
    void Reset();
    // 1, -2 or -3; reads once.
    int ReadHeader();
    // Records frames (each with all its image blocks, see above) until one more than
    // maxFrames would begin, the trailer or an unknown block byte, or the
    // end of the file. 1 or a negative code (the reader is
    // then reset).
    int ScanFrames(uint32_t maxFrames);
    // Decodes the frame's (first block's) indices and palette into its
    // record's buffers.
    int DecodeFrame(uint32_t index);
    // The frame composed onto the logical screen; ownership >= 0 sets the
    // record's caller-owns flag. Null on failure. The frames before it that
    // are not composed yet are composed on the way and kept, unless
    // keepOnTheWay is false: then each is let go of once the next is built
    // on it, so that a walk over many frames holds two screens, not one for
    // every frame it passes.
    BitmapClass* GetFrameBitmap(uint32_t index, int ownership, bool keepOnTheWay = true);
    // Lets go of the composed frames before the index that the reader owns
    // (a caller walking forward keeps only what the next frames build on;
    // an earlier frame is composed again when asked for).
    void ReleaseComposedBefore(uint32_t index);

    uint32_t FrameCount() const { return frameCount; }
    GifFrameRecord* Frame(uint32_t index);
    // A further image block of a frame (its index counts from the frame's
    // firstExtraBlock); its times and transparency are none.
    GifFrameRecord* ExtraBlock(uint32_t index);
    // Frames larger than this many pixels are refused (0: the bitmap default).
    void SetPixelLimit(uint32_t limit) { pixelLimit = limit; }

    // --- steps ---------------------------------------------------------------------
    int ReadGlobalPalette(uint32_t n);
    int ReadLocalPalette(uint32_t n, uint8_t* paletteOut, int32_t transparentIndex);
    // joinsFrame: the block is drawn over the frame scanned last.
    int ReadImageDescriptor(const uint8_t* graphicControl, bool joinsFrame = false);
    // 1 after a graphic control extension (its bytes in the buffer), else 0;
    // -2 when the file ends inside the extension's header.
    int ReadExtension(uint8_t* graphicControl);
    // LZW codes (least significant bit first) into the index rows; returns
    // the bits consumed. Stops at the end code, when every pixel is written,
    // when the data runs out or at a code the table cannot have yet.
    static uint32_t DecodeLzw(const uint8_t* data, uint32_t size, uint8_t* out, int codeSize, uint32_t pitch,
                              uint32_t width, uint32_t height, int interlaced);
    // 16-bit little-endian; 0 (and readFailed set) at the end of the file.
    uint32_t ReadU16();

    // --- fields, in order ---------------------------------------------------------------
    FILE* file;
    int32_t isOpen;
    int32_t dataStart;  // -1 until the header is read
    int32_t globalTableBits;
    uint8_t signature[6];
    uint16_t screenWidth;
    uint16_t screenHeight;
    int32_t hasTransparency;
    int32_t globalTableFlag;
    uint8_t backgroundIndex;
    uint8_t backgroundColor[4];
    MFileClass paletteStore;  // global palette, 4-byte entries
    uint32_t paletteEntries;
    MFileClass frames;  // GifFrameRecord
    int32_t framesScanned;
    uint32_t frameCount;
    MFileClass extraBlocks;  // GifFrameRecord of the frames' further image blocks
    uint32_t extraBlockCount;
    int32_t loopCount;  // -1 none
    int16_t status;
    uint32_t pixelLimit;
    int readFailed;

private:
    int32_t streamIsCallers;  // OpenStream: the file is not the reader's to close

    int Fail(int code);
    void FreeFrame(GifFrameRecord* record);
    int SkipSubBlocks();
    int DecodeRecord(GifFrameRecord* record);
    // One image block alone (no composition) as a new BITMAP8 bitmap.
    BitmapClass* BlockAsBitmap(GifFrameRecord* record, int withAlpha);
    // The first frame as a palette image of the screen's size, when it is
    // one block and a colour of its palette (or one more entry) can stand
    // for the screen around it; else null.
    BitmapClass* FirstFrameAsPalette();
    // The screen as the frame finds it: the one before it composed and
    // disposed of (the empty screen for the first frame). A new bitmap.
    BitmapClass* CanvasBefore(uint32_t index);
    // The screen under the frame's rectangle of the canvas, kept in the
    // record when the frame restores it (disposal 3). 1, 0 on failure.
    int KeepRestore(GifFrameRecord* record, uint32_t index, BitmapClass* canvas);
    // The composed bitmap of one frame whose predecessors are composed.
    BitmapClass* ComposeOne(uint32_t index);
};
