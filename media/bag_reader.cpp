// The system's own bitmap container: a zero byte, "bag", version 1, then
// chunks of zlib-compressed pixel rows (R, G, B padded to the pitch), each
// chunk a band below the one before. All integers are big-endian.
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "media/bitmap.h"
#include "media/image_readers.h"

namespace {

constexpr uint32_t kChunkType = 1;
// The chunk length counts the width and row fields (8 bytes) and the data.
constexpr uint32_t kChunkFields = 8;

uint32_t U32BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct ChunkHeader {
    uint32_t type;
    uint32_t length;
    uint32_t width;
    uint32_t rows;
};

// 1 a chunk header, 0 the end of the file, -2 a header cut short.
int ReadChunkHeader(FILE* file, ChunkHeader* chunk)
{
    uint8_t bytes[16];
    const int64_t read = llFileReadAll(file, bytes, 16);
    if (read == 0) return 0;
    if (read != 16) return MEDIA_READ_BAD_DATA;
    *chunk = ChunkHeader{U32BE(bytes), U32BE(bytes + 4), U32BE(bytes + 8), U32BE(bytes + 12)};
    return 1;
}

// Reads the file's header from its start and leaves the stream at the
// first chunk.
int StartBag(FILE* file, int64_t* fileSize)
{
    uint8_t header[8];
    if (!llFileSeek(file, 0, 0)) return MEDIA_READ_CANNOT_OPEN;
    if (llFileReadAll(file, header, 8) != 8) return MEDIA_READ_BAD_DATA;
    auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
    if (header[0] != 0 || lower(header[1]) != 'b' || lower(header[2]) != 'a' || lower(header[3]) != 'g')
        return MEDIA_READ_UNSUPPORTED;
    if (U32BE(header + 4) != 1) return MEDIA_READ_BAD_DATA;
    if (!llFileSeek(file, 0, 2)) return MEDIA_READ_CANNOT_OPEN;
    *fileSize = llFileTell(file);
    if (*fileSize < 0 || !llFileSeek(file, 8, 0)) return MEDIA_READ_CANNOT_OPEN;
    return MEDIA_READ_OK;
}

// A chunk's length must hold its own fields and stay inside the file.
bool ChunkFits(const ChunkHeader& chunk, FILE* file, int64_t fileSize)
{
    if (chunk.length < kChunkFields) return false;
    const int64_t at = llFileTell(file);
    return at >= 0 && int64_t(chunk.length - kChunkFields) <= fileSize - at;
}

}  // namespace

int ProbeBag(FILE* file, ImageProbe* probe)
{
    int64_t fileSize = 0;
    int result = StartBag(file, &fileSize);
    uint32_t width = 0;
    uint64_t rows = 0;
    while (result == MEDIA_READ_OK) {
        ChunkHeader chunk;
        const int read = ReadChunkHeader(file, &chunk);
        if (read == 0) break;
        if (read < 0 || chunk.type != kChunkType || (width && chunk.width != width) ||
            !ChunkFits(chunk, file, fileSize)) {
            result = MEDIA_READ_BAD_DATA;
            break;
        }
        width = chunk.width;
        rows += chunk.rows;
        if (!llFileSeek(file, int64_t(chunk.length - kChunkFields), 1)) result = MEDIA_READ_BAD_DATA;
    }
    if (result != MEDIA_READ_OK) return result;
    if (width == 0 || rows == 0 || width > kBitmapMaxSide || rows > kBitmapMaxSide) return MEDIA_READ_BAD_DATA;
    probe->width = width;
    probe->height = uint32_t(rows);
    probe->bits = 24;
    probe->alpha = 0;
    probe->nativeType = BITMAP_NATIVE_NONE;
    return MEDIA_READ_OK;
}

int BitmapClass::LoadBag(const char16_t* path)
{
    FILE* file = llFileOpenW(path, u"rb");
    if (!file) return MEDIA_READ_CANNOT_OPEN;
    ImageProbe probe;
    int result = ProbeBag(file, &probe);
    if (result == MEDIA_READ_OK && !SizeAllowed(probe.width, probe.height)) result = MEDIA_READ_BAD_DATA;
    if (result == MEDIA_READ_OK && !CreateFilled(probe.width, probe.height, nullptr)) result = MEDIA_READ_NO_MEMORY;
    int64_t fileSize = 0;
    if (result == MEDIA_READ_OK) result = StartBag(file, &fileSize);
    MFileClass scratch(65536, 65536, 2.0f);
    uint32_t row = 0;
    while (result == MEDIA_READ_OK && row < height) {
        ChunkHeader chunk;
        const int read = ReadChunkHeader(file, &chunk);
        if (read == 0) break;
        if (read < 0 || chunk.type != kChunkType || chunk.width != width || !ChunkFits(chunk, file, fileSize)) {
            result = MEDIA_READ_BAD_DATA;
            break;
        }
        const uint32_t size = chunk.length - kChunkFields;
        scratch.mclear();
        uint8_t* data = size ? scratch.mgrow(size) : scratch.mgrow(1);
        if (!data) {
            result = MEDIA_READ_NO_MEMORY;
            break;
        }
        if (llFileReadAll(file, data, size) != int64_t(size) || !InflateRows(data, size, row, chunk.rows)) {
            result = MEDIA_READ_BAD_DATA;
            break;
        }
        row += chunk.rows;
    }
    llFileClose(file);
    return result;
}
