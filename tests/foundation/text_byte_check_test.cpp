// The check of a text file's bytes for bytes no text holds: the first stray
// byte and whether every byte is blank, wherever in the file they stand
// (the check looks at sixteen or eight bytes at a time where it can); and
// the look for UTF-8 sequences of more than one byte, wherever they stand
// in ASCII text.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text_file_reading.h"

namespace {

TextByteCheck Check(const std::string& bytes)
{
    return llTextCheckBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

}  // namespace

TEST(TextByteCheck, TheFirstStrayByteAtEveryOffset)
{
    // A stray byte at each offset of texts longer and shorter than eight
    // bytes, with text, blanks and bytes above 0x7f around it.
    for (const std::string& fill : {std::string("abcdefghijklmnopqrstuvwxyz0123456789"), std::string(37, ' '),
                                    std::string(37, '\xe9'), std::string("a\tb\rc\nd e")}) {
        for (size_t length = 1; length <= fill.size(); length++) {
            for (size_t at = 0; at < length; at++) {
                for (const char stray : {'\0', '\x01', '\x1f', '\x0b'}) {
                    std::string bytes = fill.substr(0, length);
                    bytes[at] = stray;
                    // A second stray byte later is not the first.
                    if (at + 2 < length) bytes[at + 2] = '\x02';
                    SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));
                    const TextByteCheck check = Check(bytes);
                    EXPECT_EQ(check.stray, uint8_t(stray));
                    EXPECT_EQ(check.strayAt, uint32_t(at));
                    EXPECT_EQ(check.utf16, 0);
                }
            }
        }
    }
}

TEST(TextByteCheck, BlankOnlyWhenEveryByteIsASpaceTabCrOrLf)
{
    struct Case {
        const char* label;
        std::string bytes;
        bool blank;
    } cases[] = {
        {"nothing", "", true},
        {"spaces in whole words", std::string(64, ' '), true},
        {"every blank", std::string(" \t\r\n", 4) + std::string(29, ' ') + "\n", true},
        {"one letter among spaces", std::string(40, ' ') + "x" + std::string(7, ' '), false},
        {"a letter in the last short run", std::string(16, ' ') + "  x", false},
        {"a byte above 0x7f", std::string(8, ' ') + "\xa0", false},
        {"a letter before a stray byte", "x" + std::string(10, ' ') + '\x01', false},
        // A UTF-8 mark is no text of its own.
        {"a UTF-8 mark alone", "\xef\xbb\xbf", true},
        {"a UTF-8 mark and blanks", "\xef\xbb\xbf\r\n" + std::string(20, ' '), true},
        {"a UTF-8 mark and a letter", "\xef\xbb\xbf" + std::string(20, ' ') + "x", false},
        {"a mark's first bytes alone", "\xef\xbb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Check(c.bytes).blank, c.blank ? 1 : 0);
    }
    // A letter at each offset of blanks; one after a stray byte is not
    // looked at.
    for (size_t length = 1; length <= 40; length++) {
        for (size_t at = 0; at < length; at++) {
            SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));
            std::string bytes(length, ' ');
            for (size_t i = 3; i < length; i += 7) bytes[i] = '\n';
            bytes[at] = 'x';
            EXPECT_EQ(Check(bytes).blank, 0);
            bytes[at] = '\x01';
            if (at + 1 < length) bytes[at + 1] = 'x';
            EXPECT_EQ(Check(bytes).blank, 1);
            EXPECT_EQ(Check(bytes).strayAt, uint32_t(at));
        }
    }
    EXPECT_EQ(Check(std::string(40, '\xe9')).strayAt, kTextNoStrayByte);
    // Blank up to a stray byte: what stands after it is not looked at.
    const TextByteCheck stopped = Check(std::string(12, ' ') + '\x03' + "text");
    EXPECT_EQ(stopped.blank, 1);
    EXPECT_EQ(stopped.strayAt, 12u);
    EXPECT_EQ(Check("plain text\r\nof lines\n").strayAt, kTextNoStrayByte);
}

TEST(TextByteCheck, Utf16ByMarkOrDeclarationLetsEveryByteThrough)
{
    struct Case {
        const char* label;
        std::string bytes;
        uint8_t utf16;
    } cases[] = {
        {"little-endian mark", std::string("\xff\xfe") + std::string("a\0b\0", 4), 1},
        {"big-endian mark", std::string("\xfe\xff") + std::string("a\0b\0", 4), 1},
        {"little-endian declaration", std::string("<\0?\0x\0m\0l\0 \0v\0", 14), 1},
        {"big-endian declaration", std::string("\0<\0?\0x\0m\0l\0 \0v", 14), 1},
        // Zero bytes after a declaration of 8-bit bytes are stray.
        {"8-bit declaration", std::string("<?xml v\0", 8), 0},
        {"UTF-16 text without mark or declaration", std::string("<\0m\0m\0l\0", 8), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TextByteCheck check = Check(c.bytes);
        EXPECT_EQ(check.utf16, c.utf16);
        EXPECT_EQ(check.strayAt == kTextNoStrayByte, c.utf16 == 1);
    }
}

TEST(TextUtf8Scan, SequencesAndBadBytesAtEveryOffsetOfASCII)
{
    struct Case {
        const char* label;
        std::string bytes;
        int multiByte;
    } cases[] = {
        {"a sequence of two bytes", "\xC3\xA9", 1},
        {"one of four bytes", "\xF0\x9F\x98\x80", 1},
        {"a zero", std::string(1, '\0'), 0},
        {"a continuation byte", "\x80", 0},
        {"a sequence cut", "\xC3", 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        for (size_t pad = 0; pad <= 40; pad++) {
            for (const size_t after : {size_t(0), size_t(5), size_t(20)}) {
                SCOPED_TRACE(std::string(c.label) + " after " + std::to_string(pad) + ", then " +
                             std::to_string(after));
                const std::string bytes = std::string(pad, 'a') + c.bytes + std::string(after, 'b');
                // A sequence cut by more text is a bad byte as well.
                EXPECT_EQ(llTextIsMultiByteUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())),
                          c.multiByte);
            }
        }
    }
}
