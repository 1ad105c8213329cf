/*
 * Holds one SWF file in an owned MFileClass buffer and reads it through a cursor limited by
 * Bound(), which is tagEnd while a tag is open and the file's size otherwise. Every load first
 * calls Close, so a failed load leaves no file and no stale state, and the Open variants then
 * replace a "CWS" file with its inflated buffer. ReadTagHeader fixes tagStart, bodyStart,
 * bodyLength and tagEnd, clipped to containerEnd and the file's size. The value readers go through
 * Take or Skip, which set overrun instead of passing the bound, and the bit reader's buffer is
 * emptied by Seek and by each record reader so that records start on a byte.
 */
#include "media/swf_file.h"

#include <new>

#include <zlib.h>

#include "foundation/file_stream.h"
#include "foundation/memory.h"

namespace {

constexpr uint32_t kLoadChunk = 4096;
// The inflated file grows from this size (or the declared length when that
// is smaller) as the body produces bytes.
constexpr uint32_t kInflateFirstRoom = 256u * 1024u;
// Inflate asks zlib for at most this many bytes per call into one heap chunk, which is then
// appended to the output file.
constexpr uint32_t kInflateChunk = 64u * 1024u;

}  // namespace

SwfFileClass::SwfFileClass() : file(nullptr) { ClearState(); }

SwfFileClass::~SwfFileClass() { Close(); }

void SwfFileClass::ClearState()
{
    bitBuffer = 0;
    bitCount = 0;
    tagStart = 0;
    tagCode = 0;
    bodyLength = 0;
    bodyStart = 0;
    tagEnd = 0;
    compressed = 0;
    // The largest value, so tags are limited only by the file until SetContainerEnd narrows it;
    // ReadTagHeader uses the smaller of the two.
    containerEnd = 0xffffffffu;
    inTag = 0;
    overrun = 0;
}

void SwfFileClass::Close()
{
    delete file;
    file = nullptr;
    ClearState();
}

int SwfFileClass::Load(FILE* stream)
{
    Close();
    if (!stream) return 0;
    // Origin 2 seeks to the end to measure the stream; llFileSeek's success is 1. Lengths above
    // UINT32_MAX are refused because every offset here is 32-bit.
    if (llFileSeek(stream, 0, 2) != 1) return 0;
    const int64_t length = llFileTell(stream);
    if (length < 0 || length > int64_t(UINT32_MAX) || llFileSeek(stream, 0, 0) != 1) return 0;
    const uint32_t size = uint32_t(length);
    // An empty stream still gets a capacity of 1; nothing is written to it, so the held file is
    // empty.
    file = new (std::nothrow) MFileClass(size ? size : 1, kLoadChunk, 1.5f);
    if (!file || !file->mcreate()) {
        Close();
        return 0;
    }
    uint8_t chunk[kLoadChunk];
    uint32_t read = 0;
    while (read < size) {
        const uint32_t want = size - read < kLoadChunk ? size - read : kLoadChunk;
        const int64_t got = llFileReadAll(stream, chunk, want);
        if (got < 0) {
            Close();
            return 0;
        }
        // A negative count is an error and drops the file, but a count of 0 keeps the bytes
        // already copied.
        if (got == 0) break;  // the file became shorter: what was read
        if (file->mwrite(chunk, uint32_t(got)) != uint32_t(got)) {
            Close();
            return 0;
        }
        read += uint32_t(got);
    }
    file->mseek(0);
    return 1;
}

namespace {

// Load from a stream just opened (null: the file could not be opened, and
// nothing is held), which is closed after.
int LoadOpened(SwfFileClass& swf, FILE* stream)
{
    // A stream that did not open still drops any held file, so this fails the same way Load does.
    if (!stream) {
        swf.Close();
        return 0;
    }
    const int ok = swf.Load(stream);
    llFileClose(stream);
    return ok;
}

}  // namespace

int SwfFileClass::LoadFileA(const char* path) { return LoadOpened(*this, path ? llFileOpenA(path, "rb") : nullptr); }

int SwfFileClass::LoadFileW(const char16_t* path)
{
    return LoadOpened(*this, path ? llFileOpenW(path, u"rb") : nullptr);
}

int SwfFileClass::LoadMemory(const void* bytes, uint32_t length)
{
    Close();
    // Null bytes with length 0 load as an empty file; null bytes with a nonzero length are
    // refused.
    if (!bytes && length) return 0;
    file = new (std::nothrow) MFileClass(length ? length : 1, kLoadChunk, 1.5f);
    if (!file || !file->mcreate() || (length && file->mwrite(bytes, length) != length)) {
        Close();
        return 0;
    }
    file->mseek(0);
    return 1;
}

namespace {

int InflateIfCompressed(SwfFileClass& swf)
{
    if (!swf.IsCompressed()) return 1;
    if (swf.Inflate()) return 1;
    // Closing on a failed inflate means an Open call never leaves a compressed file held.
    swf.Close();
    return 0;
}

}  // namespace

int SwfFileClass::OpenFileA(const char* path) { return LoadFileA(path) && InflateIfCompressed(*this); }

int SwfFileClass::OpenFileW(const char16_t* path) { return LoadFileW(path) && InflateIfCompressed(*this); }

int SwfFileClass::OpenMemory(const void* bytes, uint32_t length)
{
    return LoadMemory(bytes, length) && InflateIfCompressed(*this);
}

int SwfFileClass::IsCompressed()
{
    // The flag stays set once seen, so this keeps answering 1 after Inflate has replaced the file
    // with its "FWS" form.
    if (compressed) return 1;
    // A lower-case 'c' counts here so that Inflate refuses the file: read as
    // an uncompressed movie its body would be nonsense.
    if (file && file->size > 0 && (file->mgetstartpointer()[0] == 'C' || file->mgetstartpointer()[0] == 'c')) {
        compressed = 1;
        return 1;
    }
    return 0;
}

int SwfFileClass::Inflate()
{
    if (!file || file->size < 8) return 0;
    const uint8_t* in = file->mgetstartpointer();
    if (in[0] != 'C' || in[1] != 'W' || in[2] != 'S') return 0;
    // Bytes 4 to 7 hold the whole uncompressed file's length, little-endian and header included.
    // For example, 00 20 01 00 gives 0x12000 = 73728, so both limit and first become 73728.
    const uint32_t declared = uint32_t(in[4]) | uint32_t(in[5]) << 8 | uint32_t(in[6]) << 16 | uint32_t(in[7]) << 24;
    if (declared < 8) return 0;
    const uint32_t limit = declared < kSwfMaxInflatedSize ? declared : kSwfMaxInflatedSize;
    const uint32_t first = limit < kInflateFirstRoom ? limit : kInflateFirstRoom;
    MFileClass* out = new (std::nothrow) MFileClass(first, first, 2.0f);
    if (!out || !out->mcreate() || out->mwrite(in, 8) != 8) {
        delete out;
        return 0;
    }
    // The 8 header bytes are copied unchanged except the first, so the declared length stays as
    // the file gave it.
    out->mgetstartpointer()[0] = 'F';

    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) {
        delete out;
        return 0;
    }
    stream.next_in = const_cast<Bytef*>(in + 8);
    stream.avail_in = file->size - 8;
    int ok = 1;
    uint32_t produced = 8;
    uint8_t* chunk = static_cast<uint8_t*>(llMemAlloc(kInflateChunk));
    if (!chunk) ok = 0;
    // Each call is offered at most the room left below limit, so produced never passes it. With
    // limit 73728, the first call gets 65536 bytes (produced 8 to 65544) and the second gets 8184.
    while (ok && produced < limit) {
        const uint32_t room = limit - produced < kInflateChunk ? limit - produced : kInflateChunk;
        stream.next_out = chunk;
        stream.avail_out = room;
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        const uint32_t got = room - stream.avail_out;
        if (got && out->mwrite(chunk, got) != got) {
            ok = 0;
            break;
        }
        produced += got;
        // The end of the stream, or a body that ends early: what was produced.
        if (result == Z_STREAM_END || result == Z_BUF_ERROR) break;
        if (result != Z_OK) {
            ok = 0;
            break;
        }
        // The input is used up and the output has room, so no more bytes can come; the loop keeps
        // what was produced.
        if (stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    llMemFree(chunk);
    inflateEnd(&stream);
    if (!ok) {
        delete out;
        return 0;
    }
    // The compressed flag is left set; the cursor and bit reader restart at 0 in the new buffer.
    out->mseek(0);
    delete file;
    file = out;
    bitBuffer = 0;
    bitCount = 0;
    return 1;
}

uint32_t SwfFileClass::ReadHeader(uint8_t* version, uint32_t* length, Rect* frame, float* rate, uint16_t* frameCount)
{
    if (!file) return 0;
    // Clearing inTag bounds the header reads by the file's size, and clearing overrun lets the
    // test below see only this header's shortfall.
    inTag = 0;
    overrun = 0;
    Seek(0);
    if (file->size < 8) return 0;
    Skip(3);
    const uint32_t v = ReadU8();
    const uint32_t n = ReadU32();
    ResetBits();
    const int bits = int(ReadBits(5));
    Rect r;
    r.xmin = ReadSignedBits(bits);
    r.xmax = ReadSignedBits(bits);
    r.ymin = ReadSignedBits(bits);
    r.ymax = ReadSignedBits(bits);
    ResetBits();
    const uint32_t fixedRate = ReadU16();
    const uint32_t frames = ReadU16();
    if (overrun) return 0;
    if (version) *version = uint8_t(v);
    if (length) *length = n;
    if (frame) *frame = r;
    // The rate is 8.8 fixed point: the stored bytes 00 18 give 0x1800 = 6144, and 6144 / 256 is
    // 24.0 frames a second.
    if (rate) *rate = float(fixedRate) / 256.0f;
    if (frameCount) *frameCount = uint16_t(frames);
    return Tell();
}

uint32_t SwfFileClass::SetContainerEnd(uint32_t end)
{
    const uint32_t previous = containerEnd;
    containerEnd = end;
    return previous;
}

int SwfFileClass::ReadTagHeader()
{
    if (!file) return 0;
    ResetBits();
    inTag = 0;
    tagStart = Tell();
    // tagStart can lie past end when a container ends before the cursor, which also keeps end -
    // tagStart from wrapping.
    const uint32_t end = containerEnd < file->size ? containerEnd : file->size;
    if (tagStart > end || end - tagStart < 2) return 0;
    const uint8_t* p = file->mgetstartpointer() + tagStart;
    // The low 6 bits are the length and the upper 10 the code. For example, bytes 43 02 give
    // 0x243, which is code 9 with length 3. A length of 0x3f means a 32-bit length follows.
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    tagCode = v >> 6;
    uint32_t length = v & 0x3f;
    uint32_t at = tagStart + 2;
    if (length == 0x3f) {
        if (end - at < 4) return 0;
        p = file->mgetstartpointer() + at;
        length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        at += 4;
    }
    bodyStart = at;
    // A claimed length longer than what the container holds is cut, so tagEnd never passes end.
    bodyLength = length < end - at ? length : end - at;
    tagEnd = bodyStart + bodyLength;
    file->mseek(bodyStart);
    inTag = 1;
    overrun = 0;
    return 1;
}

uint32_t SwfFileClass::Bound() const
{
    if (!file) return 0;
    if (inTag && tagEnd < file->size) return tagEnd;
    return file->size;
}

uint32_t SwfFileClass::Remaining() const
{
    const uint32_t bound = Bound();
    const uint32_t at = Tell();
    return at < bound ? bound - at : 0;
}

void SwfFileClass::Seek(uint32_t offset)
{
    ResetBits();
    if (!file) return;
    file->position = offset < file->size ? offset : file->size;
}

const uint8_t* SwfFileClass::Take(uint32_t n)
{
    if (Remaining() < n) {
        overrun = 1;
        // Moving the cursor to the bound makes every later read in the tag fail too, and the Read
        // functions deliver 0.
        if (file) file->position = Bound();
        return nullptr;
    }
    const uint8_t* p = file->mgetstartpointer() + file->position;
    file->position += n;
    return p;
}

uint32_t SwfFileClass::ReadU8()
{
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

uint32_t SwfFileClass::ReadU16()
{
    const uint8_t* p = Take(2);
    return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : 0;
}

uint32_t SwfFileClass::ReadU32()
{
    const uint8_t* p = Take(4);
    return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
}

void SwfFileClass::Skip(uint32_t n)
{
    const uint32_t left = Remaining();
    if (n > left) {
        overrun = 1;
        n = left;
    }
    if (file) file->position += n;
}

uint32_t SwfFileClass::ReadString(char* out, uint32_t room)
{
    uint32_t length = 0;
    const uint32_t left = Remaining();
    const uint8_t* p = Pointer();
    while (length < left && p[length] != 0) ++length;
    if (out && room > 0) {
        // With room 4 and a 6-byte string, 3 bytes are copied, out[3] becomes 0, and all 7 bytes
        // (with the terminator) are skipped.
        const uint32_t copied = length < room - 1 ? length : room - 1;
        if (copied) llMemCopy(out, p, copied);
        out[copied] = 0;
    }
    if (length >= left) {
        overrun = 1;
        Skip(left);
    } else {
        Skip(length + 1);
    }
    return length;
}

uint32_t SwfFileClass::ReadBits(int n)
{
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint64_t value = 0;
    // bitBuffer keeps the bitCount unread bits in its low end. For example, reading 5 bits from
    // the byte 0xA8 gives 0xA8 >> 3 = 21 and leaves 0 with 3 bits. Past the bound, ReadU8 supplies
    // zeros and sets overrun.
    while (n > bitCount) {
        value = (value << bitCount) | bitBuffer;
        n -= bitCount;
        bitBuffer = ReadU8();
        bitCount = 8;
    }
    const int rest = bitCount - n;
    value = (value << n) | (bitBuffer >> rest);
    bitBuffer &= (1u << rest) - 1u;
    bitCount = rest;
    return uint32_t(value);
}

int32_t SwfFileClass::ReadSignedBits(int n)
{
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint32_t value = ReadBits(n);
    // With n = 5 and value 21 (bit 4 set), the high bits are filled and the result is -11. At n =
    // 32 the cast alone carries the sign.
    if (n < 32 && (value & (1u << (n - 1)))) value |= ~((1u << n) - 1u);
    return int32_t(value);
}

void SwfFileClass::ReadRect(Rect* out)
{
    ResetBits();
    const int n = int(ReadBits(5));
    out->xmin = ReadSignedBits(n);
    out->xmax = ReadSignedBits(n);
    out->ymin = ReadSignedBits(n);
    out->ymax = ReadSignedBits(n);
    ResetBits();
}

void SwfFileClass::ReadMatrix(Matrix* out)
{
    // Starting from identity means a missing scale or rotate part keeps the identity values. The
    // fields hold the signed numbers as read, and the translation is always present.
    llMatrixIdentity(out);
    ResetBits();
    if (ReadBits(1)) {
        const int n = int(ReadBits(5));
        out->a = ReadSignedBits(n);
        out->d = ReadSignedBits(n);
    }
    if (ReadBits(1)) {
        const int n = int(ReadBits(5));
        out->b = ReadSignedBits(n);
        out->c = ReadSignedBits(n);
    }
    const int n = int(ReadBits(5));
    out->tx = ReadSignedBits(n);
    out->ty = ReadSignedBits(n);
    ResetBits();
}

void SwfFileClass::ReadCxform(ColorTransform* out, int withAlpha)
{
    llColorTransformIdentity(out);
    ResetBits();
    // In the record, the add flag comes before the multiply flag, and the multiply terms come
    // before the add terms. Without alpha, only three channels are read and alpha keeps its
    // identity terms.
    const uint32_t hasAdd = ReadBits(1);
    const uint32_t hasMultiply = ReadBits(1);
    const int n = int(ReadBits(4));
    ColorTransformTerms* terms[4] = {&out->red, &out->green, &out->blue, &out->alpha};
    const int channels = withAlpha ? 4 : 3;
    if (hasMultiply)
        for (int i = 0; i < channels; ++i) terms[i]->multiply = int16_t(ReadSignedBits(n));
    if (hasAdd)
        for (int i = 0; i < channels; ++i) terms[i]->add = int16_t(ReadSignedBits(n));
    out->flags = (hasMultiply ? COLORTRANSFORM_MULTIPLY : 0u) | (hasAdd ? COLORTRANSFORM_ADD : 0u) |
                 (withAlpha ? COLORTRANSFORM_ALPHA : 0u);
    ResetBits();
}

uint32_t SwfFileClass::ReadColor(int withAlpha)
{
    const uint32_t r = ReadU8();
    const uint32_t g = ReadU8();
    const uint32_t b = ReadU8();
    const uint32_t a = withAlpha ? ReadU8() : 0xffu;
    // For example, R 0x12, G 0x34 and B 0x56 without alpha give 0xFF123456.
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t SwfFileClass::ActionListLength()
{
    const uint32_t start = Tell();
    const uint32_t bound = Bound();
    const uint8_t* base = Data();
    uint32_t at = start;
    // Walks the bytes from the cursor without moving it. A code of 0 ends the list and is counted,
    // codes of 0x80 and up carry a 16-bit length and that many bytes, and lower codes are one
    // byte. For example, 96 03 00 followed by three bytes and a 00 measures 7. Lengths reaching
    // past the bound are cut to it.
    while (at < bound) {
        const uint32_t code = base[at++];
        if (code == 0) break;
        if (code >= 0x80) {
            if (bound - at < 2) {
                at = bound;
                break;
            }
            const uint32_t length = uint32_t(base[at]) | uint32_t(base[at + 1]) << 8;
            at += 2;
            at = length < bound - at ? at + length : bound;
        }
    }
    return at - start;
}
