/*
 * Tests content sniffing of media types, from a byte header, a path and an open stream. A labelled
 * table covers every signature, near misses and the order in which overlapping signatures are
 * tried. It also shows how mask bits limit the groups that are tested. The file tests show that
 * short readable files are padded rather than rejected. Missing paths, directories and FIFOs come
 * out as unreadable, and a stream is read from its start whatever its position.
 */
#include "foundation/media_type.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "foundation/file_stream.h"
#include "tests/param_names.h"

namespace {

// mask 0 tests all groups; label becomes the test's name.
struct SniffCase {
    const char* label;
    std::string bytes;  // padded with zeros by the sniffer
    int32_t mask;
    int32_t expected;
};

// Builds a string with an explicit length so embedded zero bytes survive; BYTES drops the
// literal's terminator and works only on array literals, not pointers.
std::string B(const char* text, size_t n) { return std::string(text, n); }
#define BYTES(literal) B(literal, sizeof(literal) - 1)

// Mask rows show the group bits: 0x200 admits AVI and QuickTime but not WAV, 0x80 admits WAV and
// MP3 but not JPEG, 0x400 admits SWF, and 0x100 admits MIDI.
const SniffCase kSniffCases[] = {
    // Every signature of the table.
    {"bmp", BYTES("BM"), 0, MediaTypeBMP},
    {"png", BYTES("\x89PNG\r\n\x1A\n"), 0, MediaTypePNG},
    {"jpeg", BYTES("\xFF\xD8\xFF\xE0"), 0, MediaTypeJPEG},
    {"gif87", BYTES("GIF87a"), 0, MediaTypeGIF},
    {"gif89", BYTES("GIF89a"), 0, MediaTypeGIF},
    {"gif version letter not examined", BYTES("GIF89z"), 0, MediaTypeGIF},
    {"tiff intel", BYTES("II\x2A\x00"), 0, MediaTypeTIFF},
    {"tiff motorola", BYTES("MM\x00\x2A"), 0, MediaTypeTIFF},
    {"zqi", BYTES("ZqI"), 0, MediaTypeZQI},
    {"bag",
     BYTES("\x00"
           "BaG"),
     0, MediaTypeBAG},
    {"wav", BYTES("RIFF\x10\x00\x00\x00WAVEfmt "), 0, MediaTypeWAV},
    {"wav lower case", BYTES("riff\x10\x00\x00\x00wave"), 0, MediaTypeWAV},
    {"mp3 frame", BYTES("\xFF\xFB\x90\x00"), 0, MediaTypeMP3},
    {"mp3 frame E0", BYTES("\xFF\xE0"), 0, MediaTypeMP3},
    {"mp3 id3", BYTES("ID3\x03"), 0, MediaTypeMP3},
    {"mp3 id3 lower", BYTES("id3"), 0, MediaTypeMP3},
    {"zqa", BYTES("zQa"), 0, MediaTypeZQA},
    {"midi", BYTES("MThd\x00\x00\x00\x06\x00\x01"), 0, MediaTypeMIDI},
    {"smaf", BYTES("MMMD"), 0, MediaTypeMelody},
    {"mfi", BYTES("melo"), 0, MediaTypeMelody},
    {"flcs", BYTES("FLCS"), 0, MediaTypeFLCS},
    {"avi",
     BYTES("RIFF\x00\x00\x00\x00"
           "AVI LIST"),
     0, MediaTypeAVI},
    {"avi byte 11 not examined",
     BYTES("RIFF\x00\x00\x00\x00"
           "AVIX"),
     0, MediaTypeAVI},
    {"flv", BYTES("FLV\x01"), 0, MediaTypeFLV},
    {"quicktime moov", BYTES("\x00\x00\x00\x20MOOV"), 0, MediaTypeQuickTime},
    {"quicktime mdat", BYTES("\x00\x00\x00\x20mdat"), 0, MediaTypeQuickTime},
    {"mpeg", BYTES("\x00\x00\x01\xBA"), 0, MediaTypeMPEG},
    {"mpeg B0", BYTES("\x00\x00\x01\xB0"), 0, MediaTypeMPEG},
    {"mpeg BF", BYTES("\x00\x00\x01\xBF"), 0, MediaTypeMPEG},
    {"zqv", BYTES("ZQV"), 0, MediaTypeZQV},
    {"fws", BYTES("FWS\x06"), 0, MediaTypeSWF},
    {"fws lower case", BYTES("fws"), 0, MediaTypeSWF},
    {"cws", BYTES("CWS\x0A"), 0, MediaTypeSWFCompressed},
    {"cws mixed case", BYTES("cWs"), 0, MediaTypeSWFCompressed},

    // Letters without the mark compare exactly.
    {"bmp is exact", BYTES("bm"), 0, MediaTypeUnknown},
    {"flv is exact", BYTES("flv"), 0, MediaTypeUnknown},
    {"flcs is exact", BYTES("flcs"), 0, MediaTypeUnknown},
    {"midi is exact", BYTES("mthd\x00\x00\x00\x06"), 0, MediaTypeUnknown},
    {"smaf is exact", BYTES("mmmd"), 0, MediaTypeUnknown},
    {"mfi is exact", BYTES("MELO"), 0, MediaTypeUnknown},
    {"gif is exact", BYTES("gif89a"), 0, MediaTypeUnknown},

    // Near misses.
    {"fwz", BYTES("fwz"), 0, MediaTypeUnknown},
    {"bag without its zero byte", BYTES("bag"), 0, MediaTypeUnknown},
    {"tiff needs its zero byte", BYTES("II\x2A\x01"), 0, MediaTypeUnknown},
    {"gif88", BYTES("GIF88a"), 0, MediaTypeUnknown},
    {"mp3 second byte below E0", BYTES("\xFF\xDF"), 0, MediaTypeUnknown},
    {"midi header length", BYTES("MThd\x00\x00\x00\x07"), 0, MediaTypeUnknown},
    {"mpeg C0", BYTES("\x00\x00\x01\xC0"), 0, MediaTypeUnknown},
    {"mpeg AF", BYTES("\x00\x00\x01\xAF"), 0, MediaTypeUnknown},
    {"riff alone",
     BYTES("RIFF\x00\x00\x00\x00"
           "XXXX"),
     0, MediaTypeUnknown},
    {"quicktime needs a zero first", BYTES("\x01\x00\x00\x20moov"), 0, MediaTypeUnknown},
    {"empty", std::string(), 0, MediaTypeUnknown},
    {"png truncated", BYTES("\x89PNG\r\n\x1A"), 0, MediaTypeUnknown},

    // Order: JPEG is an image before it could be anything else; QuickTime
    // before MPEG within the video group; the bitmap container before
    // QuickTime.
    {"jpeg is no mp3 frame", BYTES("\xFF\xD8\xFF\xFB"), 0, MediaTypeJPEG},
    {"quicktime before mpeg", BYTES("\x00\x00\x01\xB3moov"), 0, MediaTypeQuickTime},
    {"bag before quicktime",
     BYTES("\x00"
           "bagmoov"),
     0, MediaTypeBAG},

    // Masks.
    {"wav with the video mask", BYTES("RIFF\x00\x00\x00\x00WAVE"), 0x200, MediaTypeUnknown},
    {"avi with the video mask",
     BYTES("RIFF\x00\x00\x00\x00"
           "AVI "),
     0x200, MediaTypeAVI},
    {"wav with the sound mask", BYTES("RIFF\x00\x00\x00\x00WAVE"), 0x80, MediaTypeWAV},
    {"jpeg with the sound mask", BYTES("\xFF\xD8\xFF"), 0x80, MediaTypeUnknown},
    {"mp3 with the sound mask", BYTES("\xFF\xFB"), 0x80, MediaTypeMP3},
    {"mpeg under bag with the video mask", BYTES("\x00\x00\x01\xB3"), 0x200, MediaTypeMPEG},
    {"bag masked out leaves quicktime",
     BYTES("\x00"
           "bagmoov"),
     0x200, MediaTypeQuickTime},
    {"swf with the flash mask", BYTES("FWS"), 0x400, MediaTypeSWF},
    {"swf with image and sound", BYTES("FWS"), 0xC0, MediaTypeUnknown},
    {"other mask bits are ignored", BYTES("FWS"), 0x400 | 0x3F, MediaTypeSWF},
    {"only other bits tests nothing", BYTES("FWS"), 0x1, MediaTypeUnknown},
    {"midi with the music mask", BYTES("MThd\x00\x00\x00\x06"), 0x100, MediaTypeMIDI},
    {"music masked out", BYTES("MThd\x00\x00\x00\x06"), 0x7C0 & ~0x100, MediaTypeUnknown},
};

class MediaTypeHeaderTest : public testing::TestWithParam<SniffCase> {};

// Each row is checked at its own length and again padded with zeros to 16 bytes, so the sniffer's
// own padding must agree with explicit zeros.
TEST_P(MediaTypeHeaderTest, Classifies)
{
    const SniffCase& c = GetParam();
    EXPECT_EQ(llMediaTypeFromHeader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.mask), c.expected);
    // The same bytes in a full 12-byte header give the same answer.
    std::string padded = c.bytes;
    padded.resize(16, '\0');
    EXPECT_EQ(llMediaTypeFromHeader(padded.data(), 16, c.mask), c.expected);
}

// LabelParamName turns each row's label into its test name.
INSTANTIATE_TEST_SUITE_P(Table, MediaTypeHeaderTest, testing::ValuesIn(kSniffCases), LabelParamName());

TEST(MediaTypeHeader, PaddingCompletesNoSignature)
{
    // "WAVE" cut after "WAV": the zero padding does not make it a WAV.
    std::string bytes = BYTES("RIFF\x00\x00\x00\x00WAV");
    // The missing 'E' is read as a zero, which matches no signature.
    EXPECT_EQ(llMediaTypeFromHeader(bytes.data(), static_cast<int32_t>(bytes.size()), 0), MediaTypeUnknown);
    // A null header with zero length is unknown, not unreadable.
    EXPECT_EQ(llMediaTypeFromHeader(nullptr, 0, 0), MediaTypeUnknown);
}

TEST(MediaTypeGroup, GroupBits)
{
    EXPECT_EQ(llMediaTypeGroup(MediaTypeGIF), MediaGroupImage);
    EXPECT_EQ(llMediaTypeGroup(MediaTypeSWFCompressed), MediaGroupFlash);
    // Neither the unknown nor the unreadable result belongs to any group.
    EXPECT_EQ(llMediaTypeGroup(MediaTypeUnknown), 0);
    EXPECT_EQ(llMediaTypeGroup(MediaTypeUnreadable), 0);
}

class MediaTypeFileTest : public testing::Test {
protected:
    std::u16string Path(const char* name)
    {
        // The process id keeps names apart between concurrent runs; every path is recorded so
        // TearDown removes it even if it was never created.
        std::string p = testing::TempDir() + "media_type_" + std::to_string(getpid()) + "_" + name;
        paths.push_back(p);
        // Widens byte by byte, as the file functions take UTF-16 paths.
        return std::u16string(p.begin(), p.end());
    }
    std::u16string Write(const char* name, const std::string& bytes)
    {
        std::u16string path = Path(name);
        // Opens the narrow form of the path just recorded; a failed open is reported but the path
        // is still returned.
        FILE* f = fopen(paths.back().c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return path;
    }
    void TearDown() override
    {
        // Paths never created are tried too; remove's failure is ignored.
        for (const std::string& p : paths) remove(p.c_str());
    }
    std::vector<std::string> paths;
};

TEST_F(MediaTypeFileTest, FullHeader)
{
    std::u16string path = Write("swf", BYTES("CWS\x08\x00\x00\x00\x00\x78\x9C\x00\x00\x00"));
    EXPECT_EQ(llMediaTypeFromFileW(path.c_str(), 0), MediaTypeSWFCompressed);
    // A mask that admits only images excludes the compressed SWF.
    EXPECT_EQ(llMediaTypeFromFileW(path.c_str(), MediaGroupImage), MediaTypeUnknown);
}

TEST_F(MediaTypeFileTest, ShortReadableFileIsPaddedNotUnreadable)
{
    // An 11-byte file is readable: it is classified like the padded header.
    std::string eleven = BYTES("FWS\x06\x0B\x00\x00\x00\x00\x00\x00");
    ASSERT_EQ(eleven.size(), 11u);
    std::u16string path = Write("short", eleven);
    EXPECT_EQ(llMediaTypeFromFileW(path.c_str(), 0), MediaTypeSWF);
    EXPECT_EQ(llMediaTypeFromHeader(eleven.data(), 11, 0), MediaTypeSWF);

    std::u16string two = Write("two", BYTES("BM"));
    EXPECT_EQ(llMediaTypeFromFileW(two.c_str(), 0), MediaTypeBMP);

    // An empty file is readable, so it is unknown rather than unreadable.
    std::u16string empty = Write("empty", std::string());
    EXPECT_EQ(llMediaTypeFromFileW(empty.c_str(), 0), MediaTypeUnknown);
}

TEST_F(MediaTypeFileTest, UnreadableInputs)
{
    std::u16string missing = Path("does_not_exist");
    EXPECT_EQ(llMediaTypeFromFileW(missing.c_str(), 0), MediaTypeUnreadable);
    EXPECT_EQ(llMediaTypeFromFileW(nullptr, 0), MediaTypeUnreadable);
    // Both the path form and the stream form report a null argument as unreadable.
    EXPECT_EQ(llMediaTypeFromFile(nullptr, 0), MediaTypeUnreadable);
    // A directory opens but cannot be read.
    std::string dir = testing::TempDir();
    std::u16string wdir(dir.begin(), dir.end());
    // The temporary directory itself is used as the path.
    EXPECT_EQ(llMediaTypeFromFileW(wdir.c_str(), 0), MediaTypeUnreadable);
}

TEST_F(MediaTypeFileTest, AFifoIsUnreadableAndNeverWaitedOn)
{
    std::u16string path = Path("fifo");
    std::string narrow(path.begin(), path.end());
    // Opening a FIFO for reading normally waits for a writer, which is the wait this test guards
    // against.
    ASSERT_EQ(mkfifo(narrow.c_str(), 0600), 0);
    // The sniff runs on its own thread so a blocked open can be timed out after 5 seconds.
    auto sniffed = std::async(std::launch::async, [&path] { return llMediaTypeFromFileW(path.c_str(), 0); });
    // The future from std::async waits in its destructor until the task ends, so without opening
    // the write end the test would hang instead of failing.
    if (sniffed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Release the waiting open before failing.
        int writer = open(narrow.c_str(), O_WRONLY);
        if (writer >= 0) close(writer);
        FAIL() << "the media type of a FIFO waited for a writer";
    }
    EXPECT_EQ(sniffed.get(), MediaTypeUnreadable);
}

TEST_F(MediaTypeFileTest, StreamIsReadFromItsStart)
{
    std::u16string path = Write("stream", BYTES("GIF89a\x01\x00\x01\x00\x80\x00\x00"));
    FILE* f = llFileOpenW(path.c_str(), u"rb");
    ASSERT_NE(f, nullptr);
    // The position is moved off the start; GIF is still found, so the header is read from offset
    // 0.
    fseek(f, 5, SEEK_SET);
    EXPECT_EQ(llMediaTypeFromFile(f, 0), MediaTypeGIF);
    // A second call on the same stream, with a mask that admits only video, rejects the GIF.
    EXPECT_EQ(llMediaTypeFromFile(f, MediaGroupVideo), MediaTypeUnknown);
    llFileClose(f);
}

}  // namespace
