/*
 * Converts names between the movie's 8-bit form and UTF-8. A name that starts with kUtf8NameMark
 * carries UTF-8 after the mark. A name that starts with kUtf8TemplateNameMark carries a template's
 * UTF-8, and any other name is plain Windows-1252. MovieNameFromUtf8 and MovieNameFromTemplateW
 * build such names and choose plain Windows-1252 whenever it holds the text. MovieNameUtf8
 * recognises the marks again and reports which character replaces the ones the code page lacks.
 */
#include "movie/movie_names.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/text_encoding.h"

const char* MovieNameUtf8(const char* name, char* lacking)
{
    // A name equal to the bare mark passes: its next byte is the terminator, so it is an empty
    // UTF-8 name and not a template's.
    if (!name || std::strncmp(name, kUtf8NameMark, kUtf8NameMarkBytes) != 0) return nullptr;
    // The two marks share their first three bytes, so only the byte after them tells them apart.
    const bool fromTemplate = name[kUtf8NameMarkBytes] == kUtf8TemplateNameMark[kUtf8NameMarkBytes];
    if (lacking) *lacking = fromTemplate ? ' ' : '?';
    return name + (fromTemplate ? kUtf8TemplateNameMarkBytes : kUtf8NameMarkBytes);
}

char* MovieNameFromTemplateW(const char16_t* text)
{
    if (!text) return nullptr;
    size_t bytes = 0;
    bool held = true;
    // The first pass measures the UTF-8 size and checks each character against the code page; a 0
    // from llCharToCP1252 means the character has no Windows-1252 byte.
    for (const char16_t* p = text; *p; ++p) {
        char encoded[3];
        bytes += size_t(llCharToU8(*p, encoded));
        if (!llCharToCP1252(*p, 0)) held = false;
    }
    // Empty text, and text the code page holds in full, give null, so the caller keeps the 8-bit
    // text.
    if (held) return nullptr;
    // Room for the mark, the UTF-8 bytes and the terminator; the caller owns the block allocated
    // here.
    char* name = static_cast<char*>(llMemAlloc(kUtf8TemplateNameMarkBytes + bytes + 1));
    if (!name) return nullptr;
    llMemCopy(name, kUtf8TemplateNameMark, kUtf8TemplateNameMarkBytes);
    // The room passed counts the terminator, matching the measured bytes plus one.
    llStrConvertU8W(name + kUtf8TemplateNameMarkBytes, text, int(bytes + 1));
    return name;
}

namespace {

// The byte of the Windows-1252 name that the writer turns back into the
// character, or 0 when there is none.
char RoundTripByte(char16_t c)
{
    const char byte = llCharToCP1252(c, 0);
    if (byte == 0) return 0;
    // A byte that decodes to a different character is refused, so only bytes that give back c
    // count.
    return llCharFromCP1252(static_cast<unsigned char>(byte), char16_t(static_cast<unsigned char>(byte))) == c ? byte
                                                                                                               : 0;
}

// Windows-1252 of the UTF-8 bytes when it writes back to exactly those
// bytes: 1 (out holds it, terminated, when it fits the room), else 0.
int AsWindows1252(const char* utf8, uint32_t length, char* out, uint32_t room)
{
    char* copy = static_cast<char*>(llMemAlloc(size_t(length) + 1));
    // The conversion needs a terminated copy; the wide buffer gets one unit per UTF-8 byte plus
    // the terminator, and its size is passed in bytes.
    char16_t* wide = static_cast<char16_t*>(llMemAlloc((size_t(length) + 1) * sizeof(char16_t)));
    int ok = copy && wide;
    if (ok) {
        llMemCopy(copy, utf8, length);
        copy[length] = 0;
        llStrConvertWU8(wide, copy, int((length + 1) * sizeof(char16_t)));
        uint32_t n = 0, encoded = 0;
        // Each character is re-encoded to count its UTF-8 bytes; bytes past room - 1 are dropped
        // so the terminator always fits.
        for (const char16_t* p = wide; ok && *p; ++p) {
            const char byte = RoundTripByte(*p);
            char bytes[3];
            encoded += uint32_t(llCharToU8(*p, bytes));
            if (!byte)
                ok = 0;
            else if (n + 1 < room)
                out[n++] = byte;
        }
        // The re-encoded count must equal length, which fails when the wide string stopped early,
        // for example at a zero byte inside length. Example: the two bytes of é give U+00E9, byte
        // 0xE9 and 2 re-encoded bytes, so it passes.
        ok = ok && encoded == length;
        if (ok && room) out[n] = 0;
    }
    // Both buffers are released on success and on failure alike.
    llMemFree(copy);
    llMemFree(wide);
    return ok;
}

}  // namespace

uint32_t MovieNameFromUtf8(const char* utf8, uint32_t length, char* out, uint32_t room)
{
    if (!out || room == 0) return 0;
    // Every return below leaves out terminated, and empty on failure.
    out[0] = 0;
    if (!utf8) return 0;
    // A failed allocation inside AsWindows1252 also leads to the marked UTF-8 form below.
    if (AsWindows1252(utf8, length, out, room)) return uint32_t(std::strlen(out));
    // The room must hold the mark, at least one byte and the terminator.
    if (room <= kUtf8NameMarkBytes + 1) return 0;
    // n is the smaller of length and the room left after the mark and terminator: length 10 with
    // room 8 gives 4.
    uint32_t n = length < room - kUtf8NameMarkBytes - 1 ? length : room - kUtf8NameMarkBytes - 1;
    // Never half a character: back to the start of the one that was cut.
    if (n < length)
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xc0) == 0x80) --n;
    // Example: "ab" followed by a three-byte character, with room 8. n starts at 4 and steps back
    // over two continuation bytes to 2, so out becomes the mark plus "ab", 5 bytes.
    llMemCopy(out, kUtf8NameMark, kUtf8NameMarkBytes);
    llMemCopy(out + kUtf8NameMarkBytes, utf8, n);
    out[kUtf8NameMarkBytes + n] = 0;
    return kUtf8NameMarkBytes + n;
}
