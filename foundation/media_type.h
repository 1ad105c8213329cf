// Media-type sniffer: classifies a media file or buffer by its first 12 bytes.
//
// The result is a media type code: a group bit (image, sound, music, video,
// Flash) plus a number within the group. The group bits double as the mask
// bits of a request, so a caller can restrict the test to the groups it can
// read. File name extensions play no part.
#pragma once

#include <cstdint>
#include <cstdio>

struct FileIdentity;

enum MediaTypeCode : int32_t {
    MediaTypeUnreadable = -2,  // the file cannot be opened or read
    MediaTypeUnknown = -1,     // nothing recognised

    MediaGroupImage = 0x40,
    MediaGroupSound = 0x80,
    MediaGroupMusic = 0x100,
    MediaGroupVideo = 0x200,
    MediaGroupFlash = 0x400,
    MediaGroupAll = 0x7C0,

    MediaTypeBMP = 0x41,
    MediaTypePNG = 0x42,
    MediaTypeJPEG = 0x43,
    MediaTypeGIF = 0x44,
    MediaTypeTIFF = 0x45,
    MediaTypeZQI = 0x46,  // our own image container
    MediaTypeBAG = 0x47,  // our own bitmap container

    MediaTypeWAV = 0x81,
    MediaTypeMP3 = 0x82,
    MediaTypeZQA = 0x83,  // our own sound container

    MediaTypeMIDI = 0x101,
    MediaTypeMelody = 0x102,  // SMAF or MFi
    MediaTypeFLCS = 0x104,

    MediaTypeAVI = 0x201,
    MediaTypeFLV = 0x202,
    MediaTypeQuickTime = 0x203,
    MediaTypeMPEG = 0x204,
    MediaTypeZQV = 0x205,  // our own video container

    MediaTypeSWF = 0x401,            // "FWS", uncompressed
    MediaTypeSWFCompressed = 0x402,  // "CWS"
};

// Number of leading bytes a classification looks at.
constexpr int32_t kMediaTypeHeaderSize = 12;

// The group bit of a code (0 for -1, -2 or a value outside every group).
inline int32_t llMediaTypeGroup(int32_t code) { return code < 0 ? 0 : (code & MediaGroupAll); }

// Classifies the first 12 bytes (a shorter input is padded with zero bytes;
// bytes may be null when length is 0). A mask of 0 tests every group;
// otherwise only the groups whose bits are set (other bits are ignored).
// Returns the code or -1.
int32_t llMediaTypeFromHeader(const void* bytes, int32_t length, int32_t mask);

// Seeks to the stream's start and classifies its first 12 bytes. A readable
// stream shorter than 12 bytes is padded with zeros; -2 only when the seek or
// the read fails (or the stream is null).
int32_t llMediaTypeFromFile(FILE* stream, int32_t mask);

// Classifies the first bytes of the file (one llFileOpenInputW would open,
// with the expected file when given); -2 when it cannot be opened or read.
int32_t llMediaTypeFromFileW(const char16_t* fileName, int32_t mask, const FileIdentity* expected = nullptr);
