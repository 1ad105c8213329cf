// Where `korvanix render -o OUT` writes: a file or a free name is replaced
// whole (its permissions and owner kept), a symbolic link is followed to its
// target, a FIFO and a character device are written as streams and stay what
// they are, a folder and a socket are refused with exit 1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host/cli_main.h"
#include "host_test_support.h"
#include "tests/hostile_templates.h"

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class RenderOutputTest : public BinDirectoryTest {
protected:
    int Render(const std::string& out, std::string* errors)
    {
        std::ostringstream output, err;
        const int code = RenderCommand({hostile::Plain(site, 0), "-o", out}, output, err);
        *errors = err.str();
        return code;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static mode_t Umasked(mode_t mode)
    {
        const mode_t mask = umask(0);
        umask(mask);
        return mode & ~mask;
    }
};

TEST_F(RenderOutputTest, FilesAreReplacedWholeAndLinksFollowedToTheirTarget)
{
    const bool root = geteuid() == 0;
    const struct Case {
        const char* name;
        // Makes what OUT names in the folder; "out" is the name given to -o,
        // "file" the regular file that ends up holding the movie.
        std::function<void(const std::string& folder)> make;
        const char* file;
        mode_t mode;  // the file's permissions afterwards
        bool outIsLink;
    } cases[] = {
        {"a free name", [](const std::string&) {}, "out", Umasked(0644), false},
        {"a file of 0600",
         [](const std::string& f) {
             std::ofstream(f + "/out") << "old";
             chmod((f + "/out").c_str(), 0600);
         },
         "out", 0600, false},
        {"a file of 0640",
         [](const std::string& f) {
             std::ofstream(f + "/out") << "old";
             chmod((f + "/out").c_str(), 0640);
         },
         "out", 0640, false},
        {"a link to a file of 0604",
         [](const std::string& f) {
             std::ofstream(f + "/target") << "old";
             chmod((f + "/target").c_str(), 0604);
             symlink((f + "/target").c_str(), (f + "/out").c_str());
         },
         "target", 0604, true},
        {"a relative link through a second link",
         [](const std::string& f) {
             mkdir((f + "/sub").c_str(), 0700);
             std::ofstream(f + "/sub/target") << "old";
             chmod((f + "/sub/target").c_str(), 0600);
             symlink("target", (f + "/sub/link").c_str());
             symlink("sub/link", (f + "/out").c_str());
         },
         "sub/target", 0600, true},
        {"a dangling link", [](const std::string& f) { symlink("made", (f + "/out").c_str()); }, "made", Umasked(0644),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = site + "/case";
        mkdir(folder.c_str(), 0700);
        c.make(folder);
        const std::string out = folder + "/out";
        // A file given to another owner keeps its owner where the process may set it.
        struct stat before;
        const bool existed = stat(out.c_str(), &before) == 0;
        if (existed && root) {
            ASSERT_EQ(chown(out.c_str(), 1234, 4321), 0);
        }
        std::string errors;
        ASSERT_EQ(Render(out, &errors), kExitOk) << errors;
        struct stat link, after;
        ASSERT_EQ(lstat(out.c_str(), &link), 0);
        EXPECT_EQ(S_ISLNK(link.st_mode), c.outIsLink);
        const std::string file = folder + "/" + c.file;
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (existed && root) {
            EXPECT_EQ(after.st_uid, 1234u);
            EXPECT_EQ(after.st_gid, 4321u);
        }
        EXPECT_EQ(Read(file).substr(0, 3), "FWS");
        EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
    }
}

TEST_F(RenderOutputTest, ANameAsLongAsANameMayBeIsReplacedWhole)
{
    // The temporary file beside it needs a name of its own that the system
    // takes: 255 bytes, free and taken.
    const std::string folder = site + "/long";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string out = folder + "/" + std::string(251, 'a') + ".swf";
    for (const char* before : {"", "old"}) {
        SCOPED_TRACE(before);
        if (*before) std::ofstream(out) << before;
        std::string errors;
        ASSERT_EQ(Render(out, &errors), kExitOk) << errors;
        EXPECT_EQ(Read(out).substr(0, 3), "FWS");
        EXPECT_EQ(system(("test \"$(ls -A '" + folder + "' | wc -l)\" = 1").c_str()), 0);
    }
}

TEST_F(RenderOutputTest, StreamsAreWrittenAsTheyStand)
{
    // A FIFO, whose reader is open before the movie is written (the movie
    // is smaller than the pipe's buffer, so no thread is needed).
    const std::string fifo = site + "/movie.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string errors;
    EXPECT_EQ(Render(fifo, &errors), kExitOk) << errors;
    std::string bytes;
    char block[4096];
    for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) bytes.append(block, size_t(n));
    close(reader);
    EXPECT_EQ(bytes.substr(0, 3), "FWS");
    struct stat after;
    ASSERT_EQ(lstat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));

    // A character device like /dev/null: one made in the test's folder where
    // the process may (so that a fault never touches the system's), else
    // the system's own through a link, which such a process cannot replace.
    const std::string device = site + "/null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_NE(geteuid(), 0u) << "cannot make a character device: " << std::strerror(errno);
        ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    }
    EXPECT_EQ(Render(device, &errors), kExitOk) << errors;
    ASSERT_EQ(stat(device.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, makedev(1, 3));
}

TEST_F(RenderOutputTest, FoldersSocketsAndLinkLoopsAreRefused)
{
    const std::string folder = site + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string socketPath = site + "/sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink("loop", (site + "/loop").c_str()), 0);
    ASSERT_EQ(symlink(folder.c_str(), (site + "/to-folder").c_str()), 0);
    const struct {
        std::string out;
        std::string problem;
        std::string stays;  // what OUT (or its target) still is: "d" folder, "s" socket, "l" link
    } cases[] = {
        {folder, "it is a folder; OUT must be a file, a FIFO, a character device or '-' (standard output)", "d"},
        {site + "/to-folder", "it is a folder", "l"},
        {socketPath, "it is a socket", "s"},
        {site + "/loop", std::strerror(ELOOP), "l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::string errors;
        EXPECT_EQ(Render(c.out, &errors), kExitFailed);
        EXPECT_NE(errors.find("korvanix render: cannot write " + c.out + ": " + c.problem), std::string::npos)
            << errors;
        struct stat after;
        ASSERT_EQ(lstat(c.out.c_str(), &after), 0);
        EXPECT_EQ(c.stays == "d"   ? S_ISDIR(after.st_mode)
                  : c.stays == "s" ? S_ISSOCK(after.st_mode)
                                   : S_ISLNK(after.st_mode),
                  true);
    }
    close(listener);
    // Nothing left beside them: no temporary file.
    EXPECT_EQ(system(("test -z \"$(ls -A '" + folder + "')\"").c_str()), 0);
}

}  // namespace
