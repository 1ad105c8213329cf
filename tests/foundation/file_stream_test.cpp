/*
 * Exercises the file layer, with each test working in its own temporary directory. The tests
 * cover: text loading that picks an encoding from a byte-order mark, an XML declaration or the
 * bytes themselves; whole-file save and load; stdio-like stream wrappers; removal and temporary
 * names; and the bounded input readers that refuse non-regular, oversized or replaced files.
 * Buffers returned by the load functions are released with llMemFree.
 */
#include "foundation/file_stream.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "foundation/text_file_reading.h"
#include "temp_dir.h"

namespace {

// Both helpers use binary mode, so the bytes on disk are exactly those written or compared, with
// no newline translation.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileStreamTest : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp stops the test before its body runs with no directory.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    TempDir dir;
};

}  // namespace

// --- text files ------------------------------------------------------------------

TEST_F(FileStreamTest, TextLoadDetectsTheByteOrderMark)
{
    // what labels the case, bytes is the file's content and text is the UTF-16 text expected.
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"empty file", "", u""},
        {"one byte", "A", u"A"},
        {"mark only", "\xEF\xBB\xBF", u""},
        {"UTF-8", "\xEF\xBB\xBFh\xC3\xA9llo", u"h\u00E9llo"},
        {"UTF-8 four-byte sequence",
         "\xEF\xBB\xBF"
         "a\xF0\x9F\x98\x80"
         "b",
         u"a\U0001F600b"},
        {"UTF-8 stray byte",
         "\xEF\xBB\xBF"
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"UTF-16 LE",
         std::string("\xFF\xFE"
                     "a\0\x01\x20",
                     6),
         u"a\u2001"},
        {"UTF-16 LE odd length",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         u"a"},
        {"UTF-16 BE", std::string("\xFE\xFF\0a\x20\x01", 6), u"a\u2001"},
        {"mark of two bytes only", "\xFF\xFE", u""},
        {"no mark: bytes as Latin-1", "\x80\xE9z", u"\u0080\u00E9z"},
        {"EF BB alone", "\xEF\xBB", u"\u00EF\u00BB"},
    };
    // count starts at 12345 so a load that left it untouched would fail. The cases show the rules:
    // EF BB BF selects UTF-8, with a stray byte becoming U+FFFD. FF FE and FE FF select UTF-16,
    // and an odd trailing byte is dropped. Any other start, including EF BB alone, is read as
    // Latin-1, one character per byte.
    for (const Case& c : cases) {
        writeFile(dir.file("t.txt"), c.bytes);
        uint32_t count = 12345;
        char16_t* text = llTextLoadW(dir.wide("t.txt").c_str(), &count);
        ASSERT_NE(text, nullptr) << c.what;
        EXPECT_EQ(std::u16string(text), c.text) << c.what;
        EXPECT_EQ(count, c.text.size()) << c.what;
        llMemFree(text);

        // The 8-bit path entry point accepts a null count and must give the same text.
        char16_t* viaA = llTextLoadA(dir.file("t.txt").c_str(), nullptr);
        ASSERT_NE(viaA, nullptr) << c.what;
        EXPECT_EQ(std::u16string(viaA), c.text) << c.what;
        llMemFree(viaA);
    }
    EXPECT_EQ(llTextLoadW(dir.wide("missing.txt").c_str(), nullptr), nullptr);
}

TEST_F(FileStreamTest, InputTextReadsMarksDeclarationsAndUtf8)
{
    // "caf\xE9 \x80" is Windows-1252 for "café €" and not UTF-8.
    const std::string decl = "<?xml version=\"1.0\" encoding=";
    // Writes each UTF-16 unit as two bytes in the chosen order, with no mark, so these cases can
    // only be decided by the declaration.
    auto wide16 = [](const std::u16string& text, bool bigEndian) {
        std::string out;
        for (char16_t c : text) {
            const char high = char(c >> 8), low = char(c & 0xFF);
            out += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    // encoding and basis are the constants the reading must report. unfollowed is a name that was
    // seen but not followed: "" when there is none, "(empty)" for an empty name, and "?" in place
    // of control bytes. The cases show that a mark wins over a declaration. Windows-1252 maps 0x80
    // to U+20AC only when declared, and keeps the undefined byte 0x81 as U+0081. Undeclared bytes
    // count as UTF-8 only when every sequence is valid; overlong forms, surrogates, values above
    // U+10FFFF and cut sequences fall back to Latin-1.
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
        int encoding;
        int basis;
        const char* unfollowed;
    } cases[] = {
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         u"caf\u00E9", kTextUtf8, kTextByMark, ""},
        {"UTF-16 LE mark",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         u"a", kTextUtf16LE, kTextByMark, ""},
        {"a mark beats the declaration", "\xEF\xBB\xBF" + decl + "'windows-1252'?>\xC3\xA9",
         u"<?xml version=\"1.0\" encoding='windows-1252'?>\u00E9", kTextUtf8, kTextByMark, ""},
        {"declared windows-1252", decl + "\"windows-1252\"?>caf\xE9 \x80",
         u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>caf\u00E9 \u20AC", kTextWindows1252, kTextByDeclaration,
         ""},
        {"windows-1252 keeps its undefined bytes", decl + "'WINDOWS-1252'?>\x81",
         u"<?xml version=\"1.0\" encoding='WINDOWS-1252'?>\u0081", kTextWindows1252, kTextByDeclaration, ""},
        {"declared ISO-8859-1 over UTF-8 bytes", decl + "'iso-8859-1'?>\xC3\xA9",
         u"<?xml version=\"1.0\" encoding='iso-8859-1'?>\u00C3\u00A9", kTextLatin1, kTextByDeclaration, ""},
        {"declared UTF-8", decl + "'utf-8' ?>\xD0\x9F\xC3", u"<?xml version=\"1.0\" encoding='utf-8' ?>\u041F",
         kTextUtf8, kTextByDeclaration, ""},
        {"declared Shift_JIS", decl + "'Shift_JIS'?>\x82\xA0\xB1z",
         u"<?xml version=\"1.0\" encoding='Shift_JIS'?>\u3042\uFF71z", kTextShiftJIS, kTextByDeclaration, ""},
        {"Shift_JIS lead byte at the end", decl + "'Shift_JIS'?>\x82",
         u"<?xml version=\"1.0\" encoding='Shift_JIS'?>\uFFFD", kTextShiftJIS, kTextByDeclaration, ""},
        {"UTF-16 LE declaration", wide16(u"<?xml version='1.0' encoding='UTF-16'?>\u0416", false),
         u"<?xml version='1.0' encoding='UTF-16'?>\u0416", kTextUtf16LE, kTextByDeclaration, ""},
        {"UTF-16 BE declaration naming no encoding", wide16(u"<?xml version='1.0'?>\u0416", true),
         u"<?xml version='1.0'?>\u0416", kTextUtf16BE, kTextByDeclaration, ""},
        {"UTF-16 declaration naming another", wide16(u"<?xml encoding='latin1'?>", false), u"<?xml encoding='latin1'?>",
         kTextUtf16LE, kTextByDeclaration, "latin1"},
        {"UTF-16 named by 8-bit bytes", decl + "'UTF-16'?>\xC3\xA9", u"<?xml version=\"1.0\" encoding='UTF-16'?>\u00E9",
         kTextUtf8, kTextByContent, "UTF-16"},
        {"an unknown name, then Latin-1", decl + "'KOI8-R'?>\xF0\xD2",
         u"<?xml version=\"1.0\" encoding='KOI8-R'?>\u00F0\u00D2", kTextLatin1, kTextByDefault, "KOI8-R"},
        {"an empty name", decl + "''?>", u"<?xml version=\"1.0\" encoding=''?>", kTextLatin1, kTextByDefault,
         "(empty)"},
        {"a name with control bytes",
         decl + "'a\x01"
                "b'?>",
         u"<?xml version=\"1.0\" encoding='a\u0001b'?>", kTextLatin1, kTextByDefault, "a?b"},
        {"a declaration without encoding", "<?xml version='1.0'?>\xC3\xA9", u"<?xml version='1.0'?>\u00E9", kTextUtf8,
         kTextByContent, ""},
        {"not at the start: no declaration", " <?xml encoding='windows-1252'?>\x80",
         u" <?xml encoding='windows-1252'?>\u0080", kTextLatin1, kTextByDefault, ""},
        {"bare UTF-8", "caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8", u"caf\u00E9 \u041F\u0440\u0438", kTextUtf8,
         kTextByContent, ""},
        {"bare UTF-8 of four bytes", "a\xF0\x9F\x98\x80", u"a\U0001F600", kTextUtf8, kTextByContent, ""},
        {"ASCII", "cafe\r\n", u"cafe\r\n", kTextLatin1, kTextByDefault, ""},
        {"empty", "", u"", kTextLatin1, kTextByDefault, ""},
        {"Windows-1252 bytes", "caf\xE9 \x80", u"caf\u00E9 \u0080", kTextLatin1, kTextByDefault, ""},
        {"UTF-8 then a stray byte", "\xC3\xA9\xE9", u"\u00C3\u00A9\u00E9", kTextLatin1, kTextByDefault, ""},
        {"overlong form", "\xC0\xAF\xC3\xA9", u"\u00C0\u00AF\u00C3\u00A9", kTextLatin1, kTextByDefault, ""},
        {"overlong three bytes", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF", kTextLatin1, kTextByDefault, ""},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080", kTextLatin1, kTextByDefault, ""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080", kTextLatin1, kTextByDefault, ""},
        {"sequence cut by the end", "\xC3\xA9\xE2\x82", u"\u00C3\u00A9\u00E2\u0082", kTextLatin1, kTextByDefault, ""},
        {"a zero byte", std::string("\xC3\xA9\0z", 4), std::u16string(u"\u00C3\u00A9\0z", 4), kTextLatin1,
         kTextByDefault, ""},
    };
    // problem starts at -1 so an unset value shows. The limit of 1000 is above every case's size.
    // The text must end in a zero right after count units even when it holds a zero of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("t.txt"), c.bytes);
        uint32_t count = 12345;
        int problem = -1;
        TextReading reading;
        char16_t* text = llTextLoadInputW(dir.wide("t.txt").c_str(), &count, 1000, &problem, nullptr, &reading);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text, count), c.text);
        EXPECT_EQ(text[count], 0);
        EXPECT_EQ(reading.encoding, c.encoding);
        EXPECT_EQ(reading.basis, c.basis);
        EXPECT_STREQ(reading.unfollowed, c.unfollowed);
        llMemFree(text);
        // The plain text loads still follow the marks only.
        const TextReading marks =
            llTextDecideReading(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()), true);
        // With the arguments used here, this call must agree with the input load only on whether a
        // mark decided the reading.
        EXPECT_EQ(marks.basis == kTextByMark, c.basis == kTextByMark);
    }
}

// llTextLoadMW decodes into the MFile's buffer at the current position (after "ab") and returns a
// pointer there, but leaves position and size at 2. Three characters plus a terminator need 8
// bytes past offset 2, hence the capacity of at least 10.
TEST_F(FileStreamTest, TextLoadIntoMFileStoresAtThePositionWithoutAdvancing)
{
    writeFile(dir.file("t.txt"), "\xEF\xBB\xBFxyz");
    MFileClass f(8, 8, 1.0f);
    f.mwrite("ab", 2);
    uint32_t count = 0;
    char16_t* text = llTextLoadMW(dir.wide("t.txt").c_str(), &f, &count);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(text), f.mgetstartpointer() + 2);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::u16string(text), u"xyz");
    EXPECT_EQ(f.position, 2u);
    EXPECT_EQ(f.size, 2u);
    EXPECT_GE(f.capacity, 2u + 8u);
    EXPECT_EQ(llTextLoadMW(dir.wide("missing.txt").c_str(), &f, &count), nullptr);
}

// --- whole files -------------------------------------------------------------------

TEST_F(FileStreamTest, SaveAndLoadWholeFiles)
{
    // The zero and 0xFF bytes show that saving and loading are binary. llFileSaveW returns 1 only
    // when every byte was written.
    std::u16string path = dir.wide("data.bin");
    std::string bytes("a\0b\xFF", 4);
    EXPECT_EQ(llFileSaveW(path.c_str(), bytes.data(), 4), 1);
    uint32_t size = 0;
    uint8_t* block = llFileLoadW(path.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(block, bytes.data(), 4), 0);
    llMemFree(block);

    // n = 0 still creates (truncates) the file but reports failure.
    EXPECT_EQ(llFileSaveW(path.c_str(), bytes.data(), 0), 0);
    EXPECT_EQ(readFile(dir.file("data.bin")), "");
    // An empty file loads as a non-null block of size 0, not as a failure.
    block = llFileLoadW(path.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    llMemFree(block);

    // Saving into a directory that does not exist returns 0, and loading a missing file returns
    // null.
    EXPECT_EQ(llFileSaveW(dir.wide("no/such/dir").c_str(), "x", 1), 0);
    EXPECT_EQ(llFileLoadW(dir.wide("missing").c_str(), &size), nullptr);
}

TEST_F(FileStreamTest, NonAsciiPathsReachTheFileSystemAsUtf8)
{
    // The path includes a character outside the BMP, stored as a surrogate pair. On disk it must
    // appear as its UTF-8 bytes. Removal returns 1 once, then 0 when nothing is left to delete.
    std::u16string path = dir.wide("") + u"caf\u00E9-\U0001F600.txt";
    EXPECT_EQ(llFileSaveW(path.c_str(), "ok", 2), 1);
    EXPECT_EQ(readFile(dir.file("caf\xC3\xA9-\xF0\x9F\x98\x80.txt")), "ok");
    EXPECT_EQ(llFileRemoveW(path.c_str()), 1);
    EXPECT_EQ(llFileRemoveW(path.c_str()), 0);
}

TEST_F(FileStreamTest, PathsTooLongAreRefusedNotCut)
{
    // 5000 characters exceed the platform's path limit, and open and save both fail instead of
    // using a shortened name.
    std::u16string path = dir.wide("") + std::u16string(5000, u'a');
    EXPECT_EQ(llFileOpenW(path.c_str(), u"wb"), nullptr);
    EXPECT_EQ(llFileSaveW(path.c_str(), "x", 1), 0);
}

// --- streams ------------------------------------------------------------------------

TEST_F(FileStreamTest, ReadAllReportsEndOfFile)
{
    // On "abc", reading 2 gives "ab", and asking for 8 more returns only the 1 byte left. Hitting
    // the end sets EOF but not the error flag. Seek returns 1 on success and clears EOF; origins 0
    // and 2 behave as start and end here, and a 3-byte file minus 1 from the end gives 2. An
    // unknown origin returns -1 without moving the stream, and a position before the start returns
    // 0. Close returns 0 on success.
    writeFile(dir.file("r.bin"), "abc");
    FILE* f = llFileOpenW(dir.wide("r.bin").c_str(), u"rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(llFileReadAll(f, buf, 2), 2);
    EXPECT_EQ(llFileReadAll(f, buf, 8), 1);
    EXPECT_EQ(buf[0], 'c');
    EXPECT_EQ(llFileEOF(f), 1);
    uint8_t byte = 0;
    EXPECT_EQ(llFileReadByte(f, &byte), 0);
    EXPECT_EQ(llFileError(f), 0);
    EXPECT_EQ(llFileSeek(f, 1, 0), 1);
    EXPECT_EQ(llFileEOF(f), 0);
    EXPECT_EQ(llFileReadByte(f, &byte), 1);
    EXPECT_EQ(byte, 'b');
    EXPECT_EQ(llFileTell(f), 2);
    EXPECT_EQ(llFileSeek(f, 0, 3), -1);  // unknown origin: stream untouched
    EXPECT_EQ(llFileTell(f), 2);
    EXPECT_EQ(llFileSeek(f, -1, 2), 1);
    EXPECT_EQ(llFileTell(f), 2);
    EXPECT_EQ(llFileSeek(f, -10, 0), 0);
    EXPECT_EQ(llFileClose(f), 0);
}

TEST_F(FileStreamTest, WriteAllAndPrintf)
{
    // A zero-length write returns 0. llFilePrintfA returns the byte count, 8 for "[7|0.50]", and
    // Flush returns 1 on success.
    FILE* f = llFileOpenA(dir.file("w.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(llFileWriteAll(f, "abc", 3), 3);
    EXPECT_EQ(llFileWriteAll(f, "abc", 0), 0);
    EXPECT_EQ(llFilePrintfA(f, "[%d|%.2f]", 7, 0.5), 8);
    EXPECT_EQ(llFileFlush(f), 1);
    EXPECT_EQ(llFileClose(f), 0);
    EXPECT_EQ(readFile(dir.file("w.txt")), "abc[7|0.50]");
}

TEST_F(FileStreamTest, TextModeReadsCrLfAsLf)
{
    // In mode "r", the 10 bytes read as 7: each CR LF becomes LF and a lone CR stays. Tell and
    // Seek still use file offsets, so the end is 10 and offset 3 lands on 'b' just after the first
    // CR LF.
    writeFile(dir.file("t.txt"), "a\r\nb\rc\r\n\r\n");
    FILE* f = llFileOpenW(dir.wide("t.txt").c_str(), u"r");
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    EXPECT_EQ(llFileReadAll(f, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf, 7), "a\nb\rc\n\n");
    EXPECT_EQ(llFileSeek(f, 0, 2), 1);
    EXPECT_EQ(llFileTell(f), 10);  // positions are those of the file
    EXPECT_EQ(llFileSeek(f, 3, 0), 1);
    EXPECT_EQ(llFileReadAll(f, buf, 1), 1);
    EXPECT_EQ(buf[0], 'b');
    EXPECT_EQ(llFileClose(f), 0);
    // Binary mode keeps every byte.
    f = llFileOpenW(dir.wide("t.txt").c_str(), u"rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(llFileReadAll(f, buf, sizeof buf), 10);
    llFileClose(f);
}

TEST_F(FileStreamTest, AppendPrintfWritesUtf8Lines)
{
    // The UTF-16 format takes %hs for 8-bit strings and %ls or %s for UTF-16 strings. The output
    // is appended as UTF-8. The call returns 1 when it wrote something, and 0 for empty output or
    // a path that cannot be opened.
    std::u16string path = dir.wide("korvane.log");
    EXPECT_EQ(llFileAppendPrintfW(path.c_str(), u"%hs:\n%ls", "[2026/12/15]", u"caf\u00E9\n"), 1);
    EXPECT_EQ(llFileAppendPrintfW(path.c_str(), u"%s %d\n", u"next", 2), 1);
    EXPECT_EQ(llFileAppendPrintfW(path.c_str(), u""), 0);  // nothing written
    EXPECT_EQ(readFile(dir.file("korvane.log")), "[2026/12/15]:\ncaf\xC3\xA9\nnext 2\n");
    EXPECT_EQ(llFileAppendPrintfW(dir.wide("no/dir/log").c_str(), u"x"), 0);

    // A text longer than the first formatting buffer is written whole.
    std::u16string big(5000, u'\u00E9');
    EXPECT_EQ(llFileAppendPrintfW(dir.wide("big.log").c_str(), u"<%s>", big.c_str()), 1);
    std::string expected = "<";
    for (int i = 0; i < 5000; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(readFile(dir.file("big.log")), expected + ">");
}

TEST_F(FileStreamTest, OpenRejectsBadModes)
{
    // Refused modes: empty, an unknown letter, an unknown second letter and a non-ASCII character.
    // A null path is refused too.
    const char16_t* bad[] = {u"", u"q", u"rz", u"r\u00E9"};
    for (const char16_t* mode : bad) EXPECT_EQ(llFileOpenW(dir.wide("x").c_str(), mode), nullptr);
    EXPECT_EQ(llFileOpenW(nullptr, u"rb"), nullptr);
}

// --- names ----------------------------------------------------------------------------

TEST_F(FileStreamTest, RemoveDeletesFilesOnly)
{
    // Removal returns 1 only when it deleted a file. It returns 0 for a missing name and for a
    // directory, which stays where it is.
    writeFile(dir.file("gone"), "x");
    EXPECT_EQ(llFileRemoveA(dir.file("gone").c_str()), 1);
    EXPECT_EQ(llFileRemoveA(dir.file("gone").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    EXPECT_EQ(llFileRemoveW(dir.wide("sub").c_str()), 0);
}

TEST_F(FileStreamTest, TempNameCreatesAPrivateFileOfItsOwn)
{
    // TMPDIR is pointed at the test directory and restored before any ASSERT can return early.
    // Each llTempName call must create its own empty regular file with mode 0600 under the
    // "____tmp" prefix. The caller removes the files and frees the names.
    const char* saved = getenv("TMPDIR");
    std::string savedValue = saved ? saved : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    char* a = llTempName();
    char* b = llTempName();
    if (saved)
        setenv("TMPDIR", savedValue.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(a, b);
    std::string name(a);
    EXPECT_EQ(name.rfind(dir.path() + "/____tmp", 0), 0u) << name;
    struct stat st;
    ASSERT_EQ(stat(a, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(llFileRemoveA(a), 1);
    EXPECT_EQ(llFileRemoveA(b), 1);
    llMemFree(a);
    llMemFree(b);
}

// --- input files -------------------------------------------------------------------

TEST_F(FileStreamTest, InputFilesAreRegularAndBounded)
{
    // The file of 1000 bytes passes at a limit of 1000 and fails at 999. The FIFO must be refused
    // without blocking, directly or through a link, and so must a directory and the device
    // /dev/zero.
    writeFile(dir.file("page.mml"), "\xEF\xBB\xBF<mml/>");
    writeFile(dir.file("big.mml"), std::string(1000, 'x'));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("link").c_str()), 0);
    struct Case {
        std::string path;
        uint64_t limit;
        int problem;
    } cases[] = {
        {dir.file("page.mml"), 1000, kFileInputOk},
        {dir.file("big.mml"), 1000, kFileInputOk},  // exactly the limit
        {dir.file("big.mml"), 999, kFileInputTooLarge},
        {dir.file("fifo"), 1000, kFileInputNotRegular},  // never waited on
        {dir.file("link"), 1000, kFileInputNotRegular},  // nor through a link
        {dir.file("folder"), 1000, kFileInputNotRegular},
        {"/dev/zero", 1000, kFileInputNotRegular},
        {dir.file("missing"), 1000, kFileInputCannotOpen},
    };
    // Three entry points must agree on each file: opening a stream, loading text and reading the
    // first bytes. The stream is non-null only when the problem is kFileInputOk. llFileClose is
    // given null streams here, and the page's text loads without its mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::u16string path(c.path.begin(), c.path.end());
        int problem = -1;
        FILE* stream = llFileOpenInputW(path.c_str(), c.limit, &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(stream != nullptr, c.problem == kFileInputOk);
        llFileClose(stream);
        uint32_t count = 0;
        char16_t* text = llTextLoadInputW(path.c_str(), &count, c.limit, &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(text != nullptr, c.problem == kFileInputOk);
        if (text && c.path == dir.file("page.mml")) {
            EXPECT_EQ(std::u16string(text, count), u"<mml/>");
        }
        llMemFree(text);
        // The read of the first bytes refuses the same files, for the same
        // reasons; without a limit, a file of any size gives them.
        char start[4] = {};
        problem = -1;
        // Returns the number of bytes copied, or -1 on refusal. With a limit of ~0 the size check
        // cannot fail, so the large file gives its first 4 bytes, while non-regular files still
        // give -1 and problem may be null.
        const int64_t got = llFileReadInputStartW(path.c_str(), c.limit, &problem, nullptr, start, sizeof start);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(got, c.problem == kFileInputOk ? 4 : -1);
        const int64_t unbounded =
            llFileReadInputStartW(path.c_str(), ~uint64_t(0), nullptr, nullptr, start, sizeof start);
        if (c.problem == kFileInputOk || c.problem == kFileInputTooLarge)
            EXPECT_EQ(unbounded, 4);  // the first bytes only
        else
            EXPECT_EQ(unbounded, -1);
    }
    // A null path opens nothing, and the start reader reports kFileInputCannotOpen.
    EXPECT_EQ(llFileOpenInputW(nullptr, 10, nullptr), nullptr);
    int problem = -1;
    char start[4];
    EXPECT_EQ(llFileReadInputStartW(nullptr, 10, &problem, nullptr, start, sizeof start), -1);
    EXPECT_EQ(problem, kFileInputCannotOpen);
}

// With the descriptor it was opened with, the file is read from its start
// whatever the path names now, and the descriptor's offset never moves.
TEST_F(FileStreamTest, InputFilesExpectedByDescriptorAreReadFromTheirStart)
{
    // The descriptor's offset is moved to 3, then another file is renamed over the path, so only
    // the descriptor still reaches the page. Its 15 bytes exceed a limit of 14 and give
    // kFileInputTooLarge; with a limit of 1000 the first 5 bytes are "<mml>". Afterwards the
    // descriptor's offset must still be 3.
    writeFile(dir.file("page.mml"), "<mml>page</mml>");
    writeFile(dir.file("other.mml"), "<other/>");
    const int fd = open(dir.file("page.mml").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    FileIdentity page;
    page.device = uint64_t(info.st_dev);
    page.inode = uint64_t(info.st_ino);
    page.descriptor = fd;
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    std::rename(dir.file("other.mml").c_str(), dir.file("page.mml").c_str());
    const std::u16string path = dir.wide("page.mml");

    int problem = -1;
    char start[6] = {};
    EXPECT_EQ(llFileReadInputStartW(path.c_str(), 14, &problem, &page, start, 5), -1);
    EXPECT_EQ(problem, kFileInputTooLarge);
    EXPECT_EQ(llFileReadInputStartW(path.c_str(), 1000, &problem, &page, start, 5), 5);
    EXPECT_EQ(problem, kFileInputOk);
    EXPECT_STREQ(start, "<mml>");
    uint32_t count = 0;
    char16_t* text = llTextLoadInputW(path.c_str(), &count, 1000, &problem, &page);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, count), u"<mml>page</mml>");
    llMemFree(text);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
    // The stream reads a copy of its own from the start.
    FILE* stream = llFileOpenInputW(path.c_str(), 1000, &problem, &page);
    ASSERT_NE(stream, nullptr);
    char first[6] = {};
    EXPECT_EQ(fread(first, 1, 5, stream), 5u);
    EXPECT_STREQ(first, "<mml>");
    llFileClose(stream);
    // Not the file expected: the descriptor is of another file.
    FileIdentity other = page;
    other.inode += 1;
    EXPECT_EQ(llFileReadInputStartW(path.c_str(), 1000, &problem, &other, start, 5), -1);
    EXPECT_EQ(problem, kFileInputChanged);
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);  // still open, never closed here
    close(fd);
}

TEST_F(FileStreamTest, InputFilesExpectedAreReadOnlyAsThatFile)
{
    // Without a descriptor, the device and inode that the path opens are compared with the ones
    // expected, and a null expectation skips the check. A mismatch in either gives
    // kFileInputChanged.
    writeFile(dir.file("page.mml"), "<mml/>");
    writeFile(dir.file("other.mml"), "<other/>");
    struct stat info {};
    ASSERT_EQ(stat(dir.file("page.mml").c_str(), &info), 0);
    FileIdentity page;
    page.device = uint64_t(info.st_dev);
    page.inode = uint64_t(info.st_ino);
    FileIdentity otherDevice = page;
    otherDevice.device += 1;
    FileIdentity otherInode = page;
    otherInode.inode += 1;
    const std::u16string path = dir.wide("page.mml");
    const struct {
        const char* name;
        const FileIdentity* expected;
        int problem;
    } cases[] = {
        {"the file expected", &page, kFileInputOk},
        {"nothing expected", nullptr, kFileInputOk},
        {"another device", &otherDevice, kFileInputChanged},
        {"another inode", &otherInode, kFileInputChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int problem = -1;
        FILE* stream = llFileOpenInputW(path.c_str(), 1000, &problem, c.expected);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(stream != nullptr, c.problem == kFileInputOk);
        llFileClose(stream);
        char16_t* text = llTextLoadInputW(path.c_str(), nullptr, 1000, &problem, c.expected);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(text != nullptr, c.problem == kFileInputOk);
        llMemFree(text);
    }
    // Another file renamed over the path is not the one expected.
    std::rename(dir.file("other.mml").c_str(), dir.file("page.mml").c_str());
    int problem = -1;
    EXPECT_EQ(llTextLoadInputW(path.c_str(), nullptr, 1000, &problem, &page), nullptr);
    EXPECT_EQ(problem, kFileInputChanged);
}

// Why a file cannot be read, in a message's words; nothing for a file that
// opens, or a URL (whose reader says why).
TEST_F(FileStreamTest, ReadProblemsAreNamed)
{
    // On a problem, llFileReadProblemW writes a message and returns 1. For a file that opens, or a
    // URL, it returns 0 and writes an empty string; out starts as "unchanged" so a write that
    // never happens would show. A path that runs through a regular file reads as "not found".
    writeFile(dir.file("here.txt"), "x");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    const struct {
        std::string path;
        const char* problem;  // null: none
    } cases[] = {
        {dir.file("here.txt"), nullptr},
        {dir.file("none.txt"), "not found"},
        {dir.file("here.txt/inside"), "not found"},
        {dir.file("folder"), "is a folder"},
        {"", "not found"},
        {"http://example.invalid/x.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::u16string wide(c.path.begin(), c.path.end());
        char16_t out[80] = u"unchanged";
        const int said = llFileReadProblemW(wide.c_str(), out, int(sizeof out));
        EXPECT_EQ(said, c.problem ? 1 : 0);
        EXPECT_EQ(std::u16string(out), c.problem ? std::u16string(c.problem, c.problem + strlen(c.problem)) : u"");
    }
}
