// Media-type sniffer: one table of signatures, tested group by group.
#include "foundation/media_type.h"

#include "foundation/file_stream.h"
#include "foundation/string_functions.h"

namespace {

// One byte test: the byte at offset lies in [low, high]; with folded set the
// byte is lowered first and compared with low (a lower-case letter).
struct ByteTest {
    uint8_t offset;
    uint8_t low;
    uint8_t high;
    bool folded;
};

constexpr int kMaxTests = 8;

struct MediaSignature {
    int32_t code;
    int count;
    ByteTest tests[kMaxTests];
};

// Builders for the table below. Text is matched byte for byte from offset.
struct SignatureBuilder {
    MediaSignature s;
    constexpr explicit SignatureBuilder(int32_t code) : s{code, 0, {}} {}
    constexpr SignatureBuilder& Exact(int offset, const char* text, int n)
    {
        for (int i = 0; i < n; ++i) {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            s.tests[s.count++] = ByteTest{static_cast<uint8_t>(offset + i), b, b, false};
        }
        return *this;
    }
    constexpr SignatureBuilder& Folded(int offset, const char* text, int n)
    {
        for (int i = 0; i < n; ++i) {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            s.tests[s.count++] = ByteTest{static_cast<uint8_t>(offset + i), b, b, true};
        }
        return *this;
    }
    constexpr SignatureBuilder& Range(int offset, uint8_t low, uint8_t high)
    {
        s.tests[s.count++] = ByteTest{static_cast<uint8_t>(offset), low, high, false};
        return *this;
    }
};

// Exact(offset, "literal") and Folded(offset, "literal") with the literal's
// length taken from the array (embedded zero bytes included).
#define EXACT(offset, literal) Exact(offset, literal, sizeof(literal) - 1)
#define FOLDED(offset, literal) Folded(offset, literal, sizeof(literal) - 1)

// The groups in test order; within each group the signatures in test order.
// The first match wins. Folded letters are given in lower case.
constexpr MediaSignature kSignatures[] = {
    // Images.
    SignatureBuilder(MediaTypeBMP).EXACT(0, "BM").s,
    SignatureBuilder(MediaTypePNG).EXACT(0, "\x89PNG\x0D\x0A\x1A\x0A").s,
    SignatureBuilder(MediaTypeJPEG).EXACT(0, "\xFF\xD8\xFF").s,
    SignatureBuilder(MediaTypeGIF).EXACT(0, "GIF87").s,
    SignatureBuilder(MediaTypeGIF).EXACT(0, "GIF89").s,
    SignatureBuilder(MediaTypeTIFF).EXACT(0, "II\x2A\x00").s,
    SignatureBuilder(MediaTypeTIFF).EXACT(0, "MM\x00\x2A").s,
    SignatureBuilder(MediaTypeZQI).FOLDED(0, "zqi").s,
    SignatureBuilder(MediaTypeBAG).EXACT(0, "\x00").FOLDED(1, "bag").s,
    // Sounds.
    SignatureBuilder(MediaTypeWAV).FOLDED(0, "riff").FOLDED(8, "wave").s,
    SignatureBuilder(MediaTypeMP3).EXACT(0, "\xFF").Range(1, 0xE0, 0xFF).s,
    SignatureBuilder(MediaTypeMP3).FOLDED(0, "id3").s,
    SignatureBuilder(MediaTypeZQA).FOLDED(0, "zqa").s,
    // Music.
    SignatureBuilder(MediaTypeMIDI).EXACT(0, "MThd\x00\x00\x00\x06").s,
    SignatureBuilder(MediaTypeMelody).EXACT(0, "MMMD").s,
    SignatureBuilder(MediaTypeMelody).EXACT(0, "melo").s,
    SignatureBuilder(MediaTypeFLCS).EXACT(0, "FLCS").s,
    // Video.
    SignatureBuilder(MediaTypeQuickTime).EXACT(0, "\x00").FOLDED(4, "moov").s,
    SignatureBuilder(MediaTypeQuickTime).EXACT(0, "\x00").FOLDED(4, "mdat").s,
    SignatureBuilder(MediaTypeMPEG).EXACT(0, "\x00\x00\x01").Range(3, 0xB0, 0xBF).s,
    SignatureBuilder(MediaTypeAVI).FOLDED(0, "riff").FOLDED(8, "avi").s,
    SignatureBuilder(MediaTypeFLV).EXACT(0, "FLV").s,
    SignatureBuilder(MediaTypeZQV).FOLDED(0, "zqv").s,
    // Flash movies.
    SignatureBuilder(MediaTypeSWF).FOLDED(0, "fws").s,
    SignatureBuilder(MediaTypeSWFCompressed).FOLDED(0, "cws").s,
};

#undef EXACT
#undef FOLDED

bool Matches(const MediaSignature& signature, const uint8_t* header)
{
    for (int i = 0; i < signature.count; ++i) {
        const ByteTest& t = signature.tests[i];
        const uint8_t b = header[t.offset];
        if (t.folded) {
            if (static_cast<uint8_t>(llCharLowerA(static_cast<char>(b))) != t.low) return false;
        } else if (b < t.low || b > t.high) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t llMediaTypeFromHeader(const void* bytes, int32_t length, int32_t mask)
{
    uint8_t header[kMediaTypeHeaderSize] = {};
    if (bytes && length > 0) {
        const int32_t n = length < kMediaTypeHeaderSize ? length : kMediaTypeHeaderSize;
        const uint8_t* source = static_cast<const uint8_t*>(bytes);
        for (int32_t i = 0; i < n; ++i) header[i] = source[i];
    }
    const int32_t groups = mask == 0 ? MediaGroupAll : (mask & MediaGroupAll);
    for (const MediaSignature& signature : kSignatures) {
        if ((signature.code & groups) == 0) continue;
        if (Matches(signature, header)) return signature.code;
    }
    return MediaTypeUnknown;
}

int32_t llMediaTypeFromFile(FILE* stream, int32_t mask)
{
    if (!stream) return MediaTypeUnreadable;
    if (llFileSeek(stream, 0, 0) != 1) return MediaTypeUnreadable;
    uint8_t header[kMediaTypeHeaderSize] = {};
    const int64_t n = llFileReadAll(stream, header, kMediaTypeHeaderSize);
    if (n < 0) return MediaTypeUnreadable;
    // A readable file shorter than the header is classified padded with zeros.
    return llMediaTypeFromHeader(header, static_cast<int32_t>(n), mask);
}

int32_t llMediaTypeFromFileW(const char16_t* fileName, int32_t mask, const FileIdentity* expected)
{
    if (!fileName) return MediaTypeUnreadable;
    // A regular file only, opened without waiting: a FIFO or device put in
    // a file's place is unreadable here, never waited on.
    uint8_t header[kMediaTypeHeaderSize] = {};
    const int64_t n = llFileReadInputStartW(fileName, ~uint64_t(0), nullptr, expected, header, kMediaTypeHeaderSize);
    if (n < 0) return MediaTypeUnreadable;
    return llMediaTypeFromHeader(header, int32_t(n), mask);
}
