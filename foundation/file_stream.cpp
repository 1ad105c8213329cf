// stdio wrappers, whole-file loading and saving, text files, file removal
// and temporary files. Wide paths reach the C library as UTF-8.
#include "foundation/file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/formatter.h"
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/platform_path.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/text_file_reading.h"

// --- opening ----------------------------------------------------------------

namespace {

// What load makes of a stream just opened, which is closed after; null when
// the stream could not be opened.
template <typename Load>
auto LoadAndClose(FILE* stream, Load load) -> decltype(load(stream))
{
    if (!stream) return nullptr;
    auto result = load(stream);
    llFileClose(stream);
    return result;
}

// A read-only text-mode stream: CR LF pairs of the file are read as LF;
// positions are those of the file underneath.
ssize_t textRead(void* cookie, char* out, size_t n)
{
    FILE* raw = static_cast<FILE*>(cookie);
    size_t got = 0;
    while (got < n) {
        int c = getc(raw);
        if (c == EOF) break;
        if (c == '\r') {
            int d = getc(raw);
            if (d == '\n')
                c = '\n';
            else if (d != EOF)
                ungetc(d, raw);
        }
        out[got++] = char(c);
    }
    if (got == 0 && ferror(raw)) return -1;
    return ssize_t(got);
}

int textSeek(void* cookie, off64_t* offset, int whence)
{
    FILE* raw = static_cast<FILE*>(cookie);
    if (fseeko(raw, off_t(*offset), whence) != 0) return -1;
    off_t at = ftello(raw);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int textClose(void* cookie) { return fclose(static_cast<FILE*>(cookie)); }

// Checks a C library mode and tells whether it asks for a text-mode read:
// 'r' without '+' and without 'b'. The mode for fopen is written into out
// without 't', with 'b' (no meaning here) kept, and with close-on-exec.
bool prepareMode(const char* mode, char* out, size_t size, bool* textRead)
{
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
    bool binary = false, plus = false;
    size_t n = 0;
    for (const char* m = mode; *m; ++m) {
        char c = *m;
        if (c == 'b') binary = true;
        if (c == '+') plus = true;
        if (c == 't') continue;
        if (m != mode && c != 'b' && c != '+' && c != 'x') return false;
        if (n + 3 > size) return false;
        out[n++] = c;
    }
    out[n++] = 'e';
    out[n] = 0;
    *textRead = mode[0] == 'r' && !binary && !plus;
    return true;
}

FILE* openStream(const char* path, const char* mode)
{
    char fmode[16];
    bool text = false;
    if (!path || !prepareMode(mode, fmode, sizeof fmode, &text)) return nullptr;
    FILE* raw = fopen(path, fmode);
    if (!raw || !text) return raw;
    cookie_io_functions_t io = {textRead, nullptr, textSeek, textClose};
    FILE* stream = fopencookie(raw, "r", io);
    if (!stream) {
        fclose(raw);
        return nullptr;
    }
    // Unbuffered: the file underneath buffers, and stdio's own buffer would
    // take translated bytes for file positions when seeking.
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace

FILE* llFileOpenA(const char* path, const char* mode) { return openStream(path, mode); }

FILE* llFileOpenW(const char16_t* path, const char16_t* mode)
{
    char u8path[kPlatformPathMax];
    char u8mode[16];
    if (!path || !mode || !llPlatformPathU8(path, u8path, sizeof u8path)) return nullptr;
    size_t n = 0;
    for (; mode[n]; ++n) {
        if (mode[n] >= 0x80 || n + 1 >= sizeof u8mode) return nullptr;
        u8mode[n] = char(mode[n]);
    }
    u8mode[n] = 0;
    return openStream(u8path, u8mode);
}

int llFileClose(FILE* stream) { return stream ? fclose(stream) : EOF; }

// --- reading and writing -------------------------------------------------------

int64_t llFileWriteAll(FILE* stream, const void* bytes, size_t n)
{
    if (n == 0) return 0;
    if (!stream || !bytes) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < n) {
        size_t w = fwrite(p + done, 1, n - done, stream);
        if (w == 0) return -1;
        done += w;
    }
    return int64_t(n);
}

int64_t llFileReadAll(FILE* stream, void* destination, size_t n)
{
    if (!stream) return -1;
    if (feof(stream) || n == 0) return 0;
    uint8_t* p = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < n) {
        size_t r = fread(p + done, 1, n - done, stream);
        done += r;
        if (r == 0) {
            if (ferror(stream)) return -1;
            break;
        }
    }
    return int64_t(done);
}

int llFileReadByte(FILE* stream, uint8_t* destination) { return int(llFileReadAll(stream, destination, 1)); }

int llFileError(FILE* stream) { return stream ? ferror(stream) : 1; }

int llFileEOF(FILE* stream) { return stream && feof(stream) ? 1 : 0; }

int llFileSeek(FILE* stream, int64_t offset, int origin)
{
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
    }
    if (!stream) return 0;
    return fseeko(stream, off_t(offset), whence) == 0 ? 1 : 0;
}

int64_t llFileTell(FILE* stream) { return stream ? int64_t(ftello(stream)) : -1; }

int64_t llFileLength(FILE* stream)
{
    struct stat status {};
    if (!stream || fstat(fileno(stream), &status) != 0) return -1;
    return int64_t(status.st_size);
}

int llFileFlush(FILE* stream) { return stream && fflush(stream) == 0 ? 1 : 0; }

int llFilePrintfA(FILE* stream, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int n = llFileVPrintfA(stream, format, arguments);
    va_end(arguments);
    return n;
}

int llFileVPrintfA(FILE* stream, const char* format, va_list arguments)
{
    if (!stream || !format) return -1;
    return vfprintf(stream, format, arguments);
}

int llFileVPrintfW(FILE* stream, const char16_t* format, va_list arguments)
{
    if (!stream || !format) return -1;
    // Format into a buffer that is doubled until the text fits.
    char16_t local[1024];
    char16_t* text = local;
    uint32_t units = 1024;
    uint32_t length = 0;
    for (;;) {
        va_list copy;
        va_copy(copy, arguments);
        length = llVSPrintfW(text, units * 2, format, copy);
        va_end(copy);
        if (length + 1 < units) break;
        if (units >= (1u << 26)) break;  // 128 MiB of text: keep what fits
        if (text != local) llMemFree(text);
        units *= 2;
        text = static_cast<char16_t*>(llMemAlloc(size_t(units) * 2));
        if (!text) return -1;
    }
    int result = int(length);
    size_t bytes = llPlatformU8FromU16(text, length, nullptr);
    char* u8 = static_cast<char*>(llMemAlloc(bytes ? bytes : 1));
    if (!u8) {
        result = -1;
    } else {
        llPlatformU8FromU16(text, length, u8);
        if (bytes && llFileWriteAll(stream, u8, bytes) != int64_t(bytes)) result = -1;
        llMemFree(u8);
    }
    if (text != local) llMemFree(text);
    return result;
}

int llFileAppendPrintfW(const char16_t* path, const char16_t* format, ...)
{
    FILE* stream = llFileOpenW(path, u"a");
    if (!stream) return 0;
    va_list arguments;
    va_start(arguments, format);
    int n = llFileVPrintfW(stream, format, arguments);
    va_end(arguments);
    int closed = llFileClose(stream);
    return n > 0 && closed == 0 ? 1 : 0;
}

// --- whole files -----------------------------------------------------------------

int llFileSaveW(const char16_t* path, const void* bytes, uint32_t n)
{
    FILE* stream = llFileOpenW(path, u"wb");
    if (!stream) return 0;
    bool ok = n > 0 && llFileWriteAll(stream, bytes, n) == int64_t(n);
    // A write that fails while the stream is flushed on closing is a
    // failed save too.
    if (llFileClose(stream) != 0) ok = false;
    return ok ? 1 : 0;
}

uint8_t* llFileLoad(FILE* stream, uint32_t* size)
{
    if (!stream || llFileSeek(stream, 0, 2) != 1) return nullptr;
    int64_t length = llFileTell(stream);
    if (length < 0 || length > int64_t(UINT32_MAX) - 4 || llFileSeek(stream, 0, 0) != 1) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(llMemAlloc(length ? size_t(length) : 1));
    if (!block) return nullptr;
    if (length && llFileReadAll(stream, block, size_t(length)) != length) {
        llMemFree(block);
        return nullptr;
    }
    if (size) *size = uint32_t(length);
    return block;
}

uint8_t* llFileLoadW(const char16_t* path, uint32_t* size)
{
    return LoadAndClose(llFileOpenW(path, u"rb"), [&](FILE* stream) { return llFileLoad(stream, size); });
}

// --- text files ------------------------------------------------------------------

namespace {

// Decoded text of a loaded file: either the text lives in its own block
// (text, units) or, for UTF-16, inside the loaded bytes after the mark.
struct Decoded {
    char16_t* text = nullptr;  // llMemAlloc block, terminated
    uint32_t units = 0;
};

// Decodes the L bytes of block (which it takes over and releases, or reuses
// for the UTF-16 forms) as the reading says. Fails (null text) only when
// memory runs out.
Decoded decode(uint8_t* block, uint32_t n, const TextReading& reading)
{
    Decoded d;
    const uint32_t skip = reading.skip;
    switch (reading.encoding) {
    case kTextUtf16LE:
    case kTextUtf16BE: {
        uint32_t units = (n - skip) / 2;
        std::memmove(block, block + skip, size_t(units) * 2);
        if (reading.encoding == kTextUtf16BE)
            for (uint32_t i = 0; i < units; ++i) {
                uint8_t t = block[2 * i];
                block[2 * i] = block[2 * i + 1];
                block[2 * i + 1] = t;
            }
        // Without a mark there may be no room for the terminator.
        if (2 * units + 2 > n) {
            uint8_t* grown = static_cast<uint8_t*>(llMemRealloc(block, size_t(units) * 2 + 2));
            if (!grown) break;
            block = grown;
        }
        block[2 * units] = 0;
        block[2 * units + 1] = 0;
        d.text = reinterpret_cast<char16_t*>(block);
        d.units = units;
        return d;
    }
    case kTextUtf8: {
        // The decoder reads terminated text: end the bytes with a zero.
        uint8_t* bytes = static_cast<uint8_t*>(llMemRealloc(block, size_t(n) + 1));
        if (!bytes) break;
        block = bytes;
        block[n] = 0;
        const char* u8 = reinterpret_cast<const char*>(block + skip);
        int units = llStrLenWU8(u8);
        if (units < 0 || units > INT32_MAX / 2 - 2) break;
        int room = 2 * units + 2;
        d.text = static_cast<char16_t*>(llMemAlloc(size_t(room)));
        if (!d.text) break;
        int written = llStrConvertWU8(d.text, u8, room);
        if (written < 0) written = 0;
        d.units = uint32_t(written) / 2;
        d.text[d.units] = 0;
        break;
    }
    case kTextShiftJIS: {
        // The decoder looks at the byte after a lead byte: end with a zero.
        uint8_t* bytes = static_cast<uint8_t*>(llMemRealloc(block, size_t(n) + 1));
        if (!bytes) break;
        block = bytes;
        block[n] = 0;
        d.text = static_cast<char16_t*>(llMemAlloc(size_t(n) * 2 + 2));
        if (!d.text) break;
        uint32_t units = 0;
        for (uint32_t i = 0; i < n;) {
            char16_t c = 0;
            i += uint32_t(llCharFromSJIS(reinterpret_cast<const char*>(block + i), &c, u'\uFFFD'));
            d.text[units++] = c;
        }
        d.text[units] = 0;
        d.units = units;
        break;
    }
    default: {
        // Latin-1, or Windows-1252 whose five undefined bytes keep their
        // Latin-1 value.
        const bool codePage = reading.encoding == kTextWindows1252;
        d.text = static_cast<char16_t*>(llMemAlloc(size_t(n) * 2 + 2));
        if (!d.text) break;
        for (uint32_t i = 0; i < n; ++i)
            d.text[i] = codePage ? llCharFromCP1252(block[i], char16_t(block[i])) : char16_t(block[i]);
        d.text[n] = 0;
        d.units = n;
        break;
    }
    }
    llMemFree(block);
    return d;
}

}  // namespace

char16_t* llTextLoad(FILE* stream, uint32_t* count)
{
    uint32_t n = 0;
    uint8_t* block = llFileLoad(stream, &n);
    if (!block) return nullptr;
    Decoded d = decode(block, n, llTextDecideReading(block, n, true));
    if (d.text && count) *count = d.units;
    return d.text;
}

char16_t* llTextLoadA(const char* path, uint32_t* count)
{
    return LoadAndClose(llFileOpenA(path, "rb"), [&](FILE* stream) { return llTextLoad(stream, count); });
}

char16_t* llTextLoadW(const char16_t* path, uint32_t* count)
{
    return LoadAndClose(llFileOpenW(path, u"rb"), [&](FILE* stream) { return llTextLoad(stream, count); });
}

char16_t* llTextLoadM(FILE* stream, MFileClass* file, uint32_t* count)
{
    if (!file) return nullptr;
    uint32_t units = 0;
    char16_t* text = llTextLoad(stream, &units);
    if (!text) return nullptr;
    char16_t* result = nullptr;
    uint64_t bytes = (uint64_t(units) + 1) * 2;
    if (bytes <= UINT32_MAX && file->mgrow(uint32_t(bytes))) {
        uint8_t* at = file->mgetpointer();
        std::memcpy(at, text, size_t(bytes));
        result = reinterpret_cast<char16_t*>(at);
        if (count) *count = units;
    }
    llMemFree(text);
    return result;
}

char16_t* llTextLoadMW(const char16_t* path, MFileClass* file, uint32_t* count)
{
    return LoadAndClose(llFileOpenW(path, u"rb"), [&](FILE* stream) { return llTextLoadM(stream, file, count); });
}

// --- input files -------------------------------------------------------------------

namespace {

// A regular file open for reading that passed the checks of an input: its
// descriptor (owned when opened here; the expected one, left open, when
// one was given) and its size when checked.
struct CheckedInput {
    int fd = -1;
    bool owned = false;
    uint64_t size = 0;
};

// Why what fd is open on may not be read: not a regular file, not the
// expected file, larger than maxBytes; kFileInputOk with its size.
int CheckDescriptor(int fd, uint64_t maxBytes, const FileIdentity* expected, uint64_t* size)
{
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) return kFileInputCannotOpen;
    if (!S_ISREG(info.st_mode)) return kFileInputNotRegular;
    if (expected && (uint64_t(info.st_dev) != expected->device || uint64_t(info.st_ino) != expected->inode))
        return kFileInputChanged;
    if (uint64_t(info.st_size) > maxBytes) return kFileInputTooLarge;
    *size = uint64_t(info.st_size);
    return kFileInputOk;
}

// The file to read: the expected descriptor when there is one (the file as
// it was opened and checked, whatever the path names now), else the path
// opened. Non-blocking, so that a file replaced by a FIFO meanwhile is not
// waited on; fstat then tells what was opened (the flag does nothing to a
// regular file's reads).
int OpenCheckedInput(const char16_t* path, uint64_t maxBytes, const FileIdentity* expected, CheckedInput* input)
{
    if (expected && expected->descriptor >= 0) {
        input->fd = expected->descriptor;
        return CheckDescriptor(input->fd, maxBytes, expected, &input->size);
    }
    char u8path[kPlatformPathMax];
    struct stat info;
    if (!path || !llPlatformPathU8(path, u8path, sizeof u8path) || stat(u8path, &info) != 0)
        return kFileInputCannotOpen;
    if (!S_ISREG(info.st_mode)) return kFileInputNotRegular;
    const int fd = open(u8path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int reason = CheckDescriptor(fd, maxBytes, expected, &input->size);
    if (reason != kFileInputOk) {
        if (fd >= 0) close(fd);
        return reason;
    }
    input->fd = fd;
    input->owned = true;
    return kFileInputOk;
}

void CloseCheckedInput(const CheckedInput& input)
{
    if (input.owned) close(input.fd);
}

// Reads n bytes from the file's start without moving the descriptor's
// offset (an expected descriptor may have copies): the bytes read, fewer
// only at the file's end, or -1.
int64_t ReadFromStart(int fd, uint8_t* out, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, out + done, size_t(n - done), off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += uint64_t(got);
    }
    return int64_t(done);
}

// The whole file as it was checked, read once from its start: the size it
// had then (at most maxBytes), so that a file growing meanwhile is read to
// that size; one that shrank is not read. Null with the reason otherwise.
uint8_t* LoadChecked(const CheckedInput& input, uint32_t* size, int* reason)
{
    *reason = kFileInputCannotOpen;
    if (input.size > uint64_t(UINT32_MAX) - 4) return nullptr;
    const uint32_t n = uint32_t(input.size);
    uint8_t* block = static_cast<uint8_t*>(llMemAlloc(n ? n : 1));
    if (!block) return nullptr;
    if (ReadFromStart(input.fd, block, n) != int64_t(n)) {
        llMemFree(block);
        return nullptr;
    }
    *reason = kFileInputOk;
    *size = n;
    return block;
}

}  // namespace

FILE* llFileOpenInputW(const char16_t* path, uint64_t maxBytes, int* problem, const FileIdentity* expected)
{
    CheckedInput input;
    int reason = OpenCheckedInput(path, maxBytes, expected, &input);
    FILE* stream = nullptr;
    if (reason == kFileInputOk) {
        // A stream of its own on an expected file: a copy of its
        // descriptor, from the start (the copies share one offset).
        int fd = input.fd;
        if (!input.owned) {
            fd = fcntl(input.fd, F_DUPFD_CLOEXEC, 0);
            if (fd >= 0 && lseek(fd, 0, SEEK_SET) != 0) {
                close(fd);
                fd = -1;
            }
        }
        // Blocking again for the stream's readers.
        if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) stream = fdopen(fd, "rb");
        if (!stream) {
            if (fd >= 0) close(fd);
            reason = kFileInputCannotOpen;
        }
    }
    if (problem) *problem = reason;
    return stream;
}

int64_t llFileReadInputStartW(const char16_t* path, uint64_t maxBytes, int* problem, const FileIdentity* expected,
                              void* out, uint32_t bytes)
{
    CheckedInput input;
    int reason = OpenCheckedInput(path, maxBytes, expected, &input);
    int64_t n = -1;
    if (reason == kFileInputOk) {
        n = out ? ReadFromStart(input.fd, static_cast<uint8_t*>(out), bytes) : -1;
        CloseCheckedInput(input);
        if (n < 0) reason = kFileInputCannotOpen;
    }
    if (problem) *problem = reason;
    return n;
}

int llFileReadProblemW(const char16_t* path, char16_t* out, int bytes)
{
    if (!out || bytes < 2) return 0;
    out[0] = 0;
    if (!path || !path[0]) {
        llStrFormatW(out, uint32_t(bytes), u"not found");
        return 1;
    }
    if (llStrCmpPrefixInsensitiveW(path, u"http://") || llStrCmpPrefixInsensitiveW(path, u"https://")) return 0;
    char u8path[kPlatformPathMax];
    if (!llPlatformPathU8(path, u8path, sizeof u8path)) {
        llStrFormatW(out, uint32_t(bytes), u"not found");
        return 1;
    }
    struct stat info;
    int error = 0;
    if (stat(u8path, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        llStrFormatW(out, uint32_t(bytes), u"is a folder");
        return 1;
    } else {
        const int fd = open(u8path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return 0;
        }
        error = errno;
    }
    if (error == ENOENT || error == ENOTDIR)
        llStrFormatW(out, uint32_t(bytes), u"not found");
    else if (const char* reason = strerrordesc_np(error))
        llStrFormatW(out, uint32_t(bytes), u"cannot be read: %hs", reason);
    else
        llStrFormatW(out, uint32_t(bytes), u"cannot be read: error %i", error);
    return 1;
}

char16_t* llTextLoadInputW(const char16_t* path, uint32_t* count, uint64_t maxBytes, int* problem,
                           const FileIdentity* expected, TextReading* reading, TextByteCheck* check)
{
    CheckedInput input;
    int reason = OpenCheckedInput(path, maxBytes, expected, &input);
    char16_t* text = nullptr;
    if (reason == kFileInputOk) {
        uint32_t n = 0;
        uint8_t* block = LoadChecked(input, &n, &reason);
        CloseCheckedInput(input);
        if (block) {
            const TextReading decided = llTextDecideReading(block, n);
            if (reading) *reading = decided;
            if (check) *check = llTextCheckBytes(block, n);
            Decoded d = decode(block, n, decided);
            text = d.text;
            if (!text)
                reason = kFileInputCannotOpen;
            else if (count)
                *count = d.units;
        }
    }
    if (problem) *problem = reason;
    return text;
}

// --- names --------------------------------------------------------------------------

int llFileRemoveA(const char* path)
{
    // unlink: a file only, never a directory.
    return path && unlink(path) == 0 ? 1 : 0;
}

int llFileRemoveW(const char16_t* path)
{
    char u8path[kPlatformPathMax];
    if (!llPlatformPathU8(path, u8path, sizeof u8path)) return 0;
    return llFileRemoveA(u8path);
}

char* llTempName()
{
    const char* dir = getenv("TMPDIR");
    struct stat st;
    if (!dir || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
    size_t length = std::strlen(dir);
    while (length > 1 && dir[length - 1] == '/') --length;
    static const char kName[] = "/____tmpXXXXXX";
    if (length + sizeof kName > kPlatformPathMax) return nullptr;
    char* name = static_cast<char*>(llMemAlloc(length + sizeof kName));
    if (!name) return nullptr;
    std::memcpy(name, dir, length);
    std::memcpy(name + length, kName, sizeof kName);
    // mkstemp creates the file exclusively, readable and writable by its
    // owner only, so nobody else can take or foresee the name.
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        llMemFree(name);
        return nullptr;
    }
    close(fd);
    return name;
}
