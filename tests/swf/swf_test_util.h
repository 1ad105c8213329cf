// Helpers of the SWF writer tests: the writer's bytes, hex text, a bit
// reader, a tag splitter and a decoder of SHAPE record lists into text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "swf/flash_writer.h"

namespace swftest {

// Copies the writer's output from byte `from` up to its current size. It returns an empty vector
// when the output has no buffer, or when `from` is at or past the end, so callers never index past
// the data.
inline std::vector<uint8_t> Bytes(const FlashWriterClass& w, uint32_t from = 0)
{
    const MFileClass& out = w.Output();
    if (!out.mgetstartpointer() || out.size <= from) return {};
    return std::vector<uint8_t>(out.mgetstartpointer() + from, out.mgetstartpointer() + out.size);
}

// Writes each byte as two lowercase hex digits, with single spaces between bytes and no trailing
// space. For example, {0x40, 0x00} gives "40 00", and an empty vector gives "".
inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

// A writer ready for use (small buffer so that growth is exercised).
inline void Ready(FlashWriterClass& w, int version = 6)
{
    w.Init(64, 64, 2.0f);
    // The version is set after Init, so each test picks the file version that the encoders are
    // checked against.
    w.version = version;
}

// Reads bit fields most significant bit first within each byte, keeping a reference to the vector,
// which must outlive the reader. `bit` is an absolute bit position. Reads past the end give zero
// bits instead of failing, so loops must stop on AtEnd.
struct BitReader {
    const std::vector<uint8_t>& data;
    size_t bit = 0;

    explicit BitReader(const std::vector<uint8_t>& d, size_t byteOffset = 0) : data(d), bit(byteOffset * 8) {}

    // Shifts in n bits, high to low. From byte 0xb0 at bit 0, U(3) gives binary 101 = 5. U(0)
    // returns 0 and does not move.
    uint32_t U(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            const size_t byte = bit >> 3;
            const uint32_t b = byte < data.size() ? (data[byte] >> (7 - (bit & 7))) & 1u : 0u;
            v = (v << 1) | b;
        }
        return v;
    }
    int32_t S(int n)
    {
        uint32_t v = U(n);
        // Sign-extends when the top one of the n bits is set. For n = 4 and bits 1110, 0xE becomes
        // 0xFFFFFFFE, which is -2. The n < 32 test keeps the shift 1u << n defined.
        if (n > 0 && n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1u);
        return static_cast<int32_t>(v);
    }
    // Rounds up to the next multiple of 8, so bit 9 becomes 16; an aligned position stays where it
    // is.
    void Align() { bit = (bit + 7) & ~size_t(7); }
    size_t Byte() const { return bit >> 3; }
    uint32_t U8()
    {
        Align();
        return U(8);
    }
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    uint32_t U16()
    {
        Align();
        uint32_t lo = U(8);
        return lo | (U(8) << 8);
    }
    uint32_t U32()
    {
        uint32_t lo = U16();
        return lo | (U16() << 16);
    }
    // A partly read last byte still counts as not at the end.
    bool AtEnd() const { return (bit >> 3) >= data.size(); }
};

// longHeader records whether the 6-bit length was the escape value and a 32-bit length followed,
// so tests can check which header form the writer chose.
struct Tag {
    uint32_t code;
    bool longHeader;
    std::vector<uint8_t> body;
};

// Splits a tag stream (no file header).
inline std::vector<Tag> SplitTags(const std::vector<uint8_t>& d, size_t offset = 0)
{
    std::vector<Tag> tags;
    size_t p = offset;
    // Stops without error on a truncated header or body, dropping that tag; a short tag count
    // shows malformed output.
    while (p + 2 <= d.size()) {
        const uint32_t header = d[p] | (uint32_t(d[p + 1]) << 8);
        p += 2;
        Tag t;
        // The upper 10 bits of the little-endian header are the code and the low 6 bits the
        // length. Bytes 0x4b 0x00 give 0x004b, which is code 1 and length 11.
        t.code = header >> 6;
        uint32_t length = header & 0x3f;
        // Because 0x3f always means a 32-bit length follows, a short header can carry at most 62
        // body bytes.
        t.longHeader = length == 0x3f;
        if (t.longHeader) {
            if (p + 4 > d.size()) break;
            length = d[p] | (uint32_t(d[p + 1]) << 8) | (uint32_t(d[p + 2]) << 16) | (uint32_t(d[p + 3]) << 24);
            p += 4;
        }
        if (p + length > d.size()) break;
        t.body.assign(d.begin() + long(p), d.begin() + long(p + length));
        p += length;
        tags.push_back(t);
    }
    return tags;
}

// The body of the only tag written (short or long header); empty when the
// writer holds no tag or more than one. Sets *code to the tag's code.
inline std::vector<uint8_t> Body(const FlashWriterClass& w, uint32_t* code = nullptr)
{
    // The result is also empty when the output has no complete tag; *code is then left untouched.
    std::vector<Tag> tags = SplitTags(Bytes(w));
    if (tags.size() != 1) return {};
    if (code) *code = tags[0].code;
    return tags[0].body;
}

// Reads one flag; if set, reads a 5-bit width and two values of that width. Does the same for a
// second flag. Then always reads a width and two values. The reader is aligned before and after.
inline void SkipMatrix(BitReader& r)
{
    r.Align();
    if (r.U(1)) {
        int n = int(r.U(5));
        r.U(n);
        r.U(n);
    }
    if (r.U(1)) {
        int n = int(r.U(5));
        r.U(n);
        r.U(n);
    }
    int n = int(r.U(5));
    r.U(n);
    r.U(n);
    r.Align();
}

// A count byte of 0xff means a 16-bit count follows, so the bytes ff 2c 01 give 300.
inline uint32_t StyleCount(BitReader& r)
{
    uint32_t n = r.U8();
    if (n == 0xff) n = r.U16();
    return n;
}

// Reads FILLSTYLEARRAY and LINESTYLEARRAY; returns "fills=%u lines=%u".
inline std::string SkipStyles(BitReader& r, bool alpha)
{
    // Fill type 0x00 skips a colour of 24 or 32 bits. Types 0x10 and 0x12 skip a matrix and then
    // the stops. Any other type is read as a 16-bit id followed by a matrix.
    const uint32_t fills = StyleCount(r);
    for (uint32_t i = 0; i < fills; ++i) {
        const uint32_t type = r.U8();
        if (type == 0x00) {
            r.bit += alpha ? 32 : 24;
        } else if (type == 0x10 || type == 0x12) {
            SkipMatrix(r);
            const uint32_t stops = r.U8();
            // Each stop is a ratio byte plus a colour: 32 bits, or 40 with alpha.
            r.bit += stops * (alpha ? 40 : 32);
        } else {
            r.U16();
            SkipMatrix(r);
        }
    }
    const uint32_t lines = StyleCount(r);
    // Each line style is a 16-bit width plus a colour: 40 bits, or 48 with alpha.
    r.bit += lines * (alpha ? 48 : 40);
    return "fills=" + std::to_string(fills) + " lines=" + std::to_string(lines);
}

// Decodes a SHAPE (NumFillBits, NumLineBits, records) into lines:
// "S m=(x,y) f0=i f1=i l=i", "H dx", "V dy", "G dx dy", "C cdx cdy adx ady",
// "N <styles>" for new styles; stops after the end record ("E").
inline std::string DecodeShape(BitReader& r, bool alpha, bool* ok = nullptr)
{
    std::string s;
    int fillBits = int(r.U(4));
    int lineBits = int(r.U(4));
    if (ok) *ok = false;
    for (int guard = 0; guard < 100000 && !r.AtEnd(); ++guard) {
        // A 0 first bit marks a non-edge record with five flag bits; all five clear is the end
        // record.
        if (r.U(1) == 0) {
            const uint32_t flags = r.U(5);
            if (flags == 0) {
                s += "E";
                // Aligns so that any following data starts on a byte boundary.
                r.Align();
                if (ok) *ok = true;
                return s;
            }
            if (flags & 0x10) {
                r.Align();
                s += "N " + SkipStyles(r, alpha) + "\n";
                // Style indices in later records use the widths that follow the new style arrays.
                fillBits = int(r.U(4));
                lineBits = int(r.U(4));
                continue;
            }
            s += "S";
            // The move delta has its own 5-bit width followed by two signed values.
            if (flags & 1) {
                int n = int(r.U(5));
                int32_t x = r.S(n), y = r.S(n);
                s += " m=(" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
            if (flags & 2) s += " f0=" + std::to_string(r.U(fillBits));
            if (flags & 4) s += " f1=" + std::to_string(r.U(fillBits));
            if (flags & 8) s += " l=" + std::to_string(r.U(lineBits));
            s += "\n";
        } else if (r.U(1) == 1) {
            // The 4-bit field holds the width minus 2, so its values 0 to 15 give widths of 2 to
            // 17 bits.
            int n = int(r.U(4)) + 2;
            // With the general-line bit set, both deltas follow; otherwise the next bit chooses a
            // vertical or a horizontal delta.
            if (r.U(1)) {
                int32_t dx = r.S(n), dy = r.S(n);
                s += "G " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
            } else if (r.U(1)) {
                s += "V " + std::to_string(r.S(n)) + "\n";
            } else {
                s += "H " + std::to_string(r.S(n)) + "\n";
            }
        } else {
            int n = int(r.U(4)) + 2;
            // A curve is the control delta followed by the anchor delta, all four at one width.
            int32_t a = r.S(n), b = r.S(n), c = r.S(n), d = r.S(n);
            s += "C " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                 std::to_string(d) + "\n";
        }
    }
    return s;
}

// Counts the lines that begin with `first`: "S\nH 1\nS" with 'S' gives 2.
inline size_t CountLines(const std::string& s, char first)
{
    size_t n = 0;
    bool atStart = true;
    for (char c : s) {
        if (atStart && c == first) ++n;
        atStart = c == '\n';
    }
    return n;
}

}  // namespace swftest
