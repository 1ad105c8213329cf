// SwfFileClass: one existing Flash (SWF) file held in memory and read: the
// header, tag headers, little-endian values, bit fields and the shared
// records (RECT, MATRIX, CXFORM, colours, strings). A "CWS" file is inflated
// into the equivalent "FWS" file when it is opened.
//
// Every read is bounded: below the current tag's end while a tag is being
// read (the file's end before the first tag), and a tag never reaches past
// its container (the file, or the sprite whose body holds it). A read that
// would pass the bound delivers zeros and sets the overrun flag, which the
// handlers test; nothing is ever read past the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/color.h"
#include "foundation/geometry.h"
#include "foundation/mfile.h"

// The largest inflated "CWS" file: a declared length above it is read only
// up to it.
constexpr uint32_t kSwfMaxInflatedSize = 128u * 1024u * 1024u;

class SwfFileClass {
public:
    SwfFileClass();
    ~SwfFileClass();
    SwfFileClass(const SwfFileClass&) = delete;
    SwfFileClass& operator=(const SwfFileClass&) = delete;

    // --- opening ---------------------------------------------------------
    // Discards any file held, then reads the whole stream. 1, 0 on a read
    // error (no file is held then). An empty stream is an empty file.
    int Load(FILE* stream);
    int LoadFileA(const char* path);
    int LoadFileW(const char16_t* path);
    // Load, then inflate a compressed file; 0 (and no file) on failure.
    int OpenFileA(const char* path);
    int OpenFileW(const char16_t* path);
    // A copy of the bytes as the file (cursor 0, not compressed).
    int LoadMemory(const void* bytes, uint32_t length);
    int OpenMemory(const void* bytes, uint32_t length);
    void Close();
    // 1 when the file was opened compressed, or when the held file's first
    // byte is 'C' or 'c' (which sets the flag).
    int IsCompressed();
    // Turns a held "CWS" file into the "FWS" file it holds. 0 (the file
    // unchanged) when it does not begin with exactly "CWS", when its declared
    // length is below 8, or when the body does not inflate. The new file
    // holds what the body inflated to, at most the declared length and at
    // most kSwfMaxInflatedSize.
    int Inflate();
    int HasFile() const { return file != nullptr; }

    // --- header and tags ---------------------------------------------------
    // Reads the header from offset 0; each out argument may be null. The
    // offset of the first tag, 0 when the header is cut short.
    uint32_t ReadHeader(uint8_t* version, uint32_t* length, Rect* frame, float* rate, uint16_t* frameCount);
    // The next tag header at the cursor. 1, or 0 when the header does not fit
    // before the container's end. The tag's end is cut to the container's.
    int ReadTagHeader();
    // Tags read from now on must end by `end` (cut to the file); returns the
    // previous container end, for the caller to restore.
    uint32_t SetContainerEnd(uint32_t end);
    // Cursor to the current tag's end / back to its header.
    void SkipTag() { Seek(tagEnd); }
    void RereadTag() { Seek(tagStart); }

    // --- bytes ---------------------------------------------------------------
    uint32_t Tell() const { return file ? file->position : 0; }
    // Cursor = offset, at most the file's size; empties the bit reader.
    void Seek(uint32_t offset);
    // Bytes left before the read bound.
    uint32_t Remaining() const;
    uint8_t* Pointer() { return file && file->mgetstartpointer() ? file->mgetstartpointer() + Tell() : nullptr; }
    const uint8_t* Data() const { return file ? file->mgetstartpointer() : nullptr; }
    uint32_t Size() const { return file ? file->size : 0; }
    uint32_t ReadU8();
    uint32_t ReadU16();
    uint32_t ReadU32();
    int32_t ReadS16() { return int16_t(ReadU16()); }
    // Skips n bytes (up to the bound; overrun when fewer were left).
    void Skip(uint32_t n);
    // A zero-terminated 8-bit string at the cursor, all of it before the
    // bound: up to `room` - 1 bytes are copied into out (terminated; out may
    // be null), the rest skipped, and the cursor left after the terminator.
    // The string's length without the terminator; overrun when the bound
    // comes first (everything up to it is then consumed).
    uint32_t ReadString(char* out, uint32_t room);
    int Overrun() const { return overrun; }
    void ClearOverrun() { overrun = 0; }

    // --- bits ------------------------------------------------------------------
    void ResetBits()
    {
        bitBuffer = 0;
        bitCount = 0;
    }
    // The next n (0-32) bits, most significant first.
    uint32_t ReadBits(int n);
    // The same, sign-extended from bit n - 1.
    int32_t ReadSignedBits(int n);

    // --- records (each starts on a byte) ----------------------------------------
    void ReadRect(Rect* out);
    void ReadMatrix(Matrix* out);
    // The COLORTRANSFORM_* flags of the two bits read, plus the alpha flag
    // with alpha; absent multiply terms 256, absent add terms 0.
    void ReadCxform(ColorTransform* out, int withAlpha);
    // RGB (alpha 0xFF) or RGBA, as ARGB.
    uint32_t ReadColor(int withAlpha);

    // --- actions ---------------------------------------------------------------
    // Length of the action records at the cursor: up to and with the End
    // byte, or up to the bound. The cursor stays.
    uint32_t ActionListLength();

    // --- fields ------------------------------------------------------------
    uint32_t bitBuffer;
    int32_t bitCount;
    MFileClass* file;  // owned; the inflated file after opening a "CWS" file
    uint32_t tagStart;
    uint32_t tagCode;
    uint32_t bodyLength;
    uint32_t bodyStart;
    uint32_t tagEnd;
    int32_t compressed;
    uint32_t containerEnd;  // tags end here at the latest
    int32_t inTag;          // reads are bounded by tagEnd (else by the file)
    int32_t overrun;

private:
    void ClearState();
    uint32_t Bound() const;
    // n bytes at the cursor, which moves past them; null (overrun, the
    // cursor at the bound) when fewer are left.
    const uint8_t* Take(uint32_t n);
};
