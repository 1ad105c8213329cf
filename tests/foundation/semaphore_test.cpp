/*
 * Tests the semaphore API in the two modes chosen by the id passed to llSemCreate: a nonzero id
 * gives a named, process-shared mutex backed by a lock file, and id 0 gives an unnamed counting
 * semaphore. The fixture makes a private temporary folder, points the lock directory at a
 * subfolder that does not exist yet, and afterwards resets the directory and deletes the folder.
 * The named tests cover exclusion between handles of one id, owner-only permissions, refusal of a
 * reachable or linked directory, the fallback to the home folder, and release when the holding
 * process exits. The unnamed tests cover counting, the maximum count, null handles and release
 * from another thread.
 */
#include "foundation/semaphore.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

class NamedSemaphoreTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so pattern holds the created folder's name afterwards.
    void SetUp() override
    {
        char pattern[] = "/tmp/sem_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        dir_ = base_ + "/locks";
        // Setting the directory succeeds even though the folder does not exist yet;
        // LockFilesAreOwnerOnly shows that creating a semaphore makes it with mode 0700.
        ASSERT_EQ(llSemSetLockDirectory(dir_.c_str()), 1);
    }
    void TearDown() override
    {
        // Passing nullptr goes back to the default directory, so later tests do not inherit this
        // one.
        llSemSetLockDirectory(nullptr);
        // Deletes the whole temporary tree, lock folder included; a nonzero exit status fails the
        // test.
        std::string cmd = "rm -rf '" + base_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string base_;
    std::string dir_;
};

TEST_F(NamedSemaphoreTest, IsAMutexSharedByHandlesOfOneId)
{
    SemaphoreHandle a = nullptr;
    SemaphoreHandle b = nullptr;
    SemaphoreHandle other = nullptr;
    // Two handles with the same id share one lock, and a third id is independent. The count of 1
    // is the only one named semaphores accept.
    ASSERT_EQ(llSemCreate(&a, 0x34834117u, 1), 1);
    ASSERT_EQ(llSemCreate(&b, 0x34834117u, 1), 1);
    ASSERT_EQ(llSemCreate(&other, 0x36718229u, 1), 1);
    // A wait time of 0 polls: 1 means the lock was taken, and 0 that some handle holds it,
    // including the same handle.
    EXPECT_EQ(llSemWait(a, 0), 1);
    EXPECT_EQ(llSemWait(b, 0), 0);      // held elsewhere: not free now
    EXPECT_EQ(llSemWait(a, 0), 0);      // not recursive either
    EXPECT_EQ(llSemWait(other, 0), 1);  // another id is another lock
    EXPECT_EQ(llSemRelease(a), 1);
    // Release returns 0 when this handle does not hold the lock, so a double release is reported
    // rather than counted.
    EXPECT_EQ(llSemRelease(a), 0);  // not held through this handle any more
    // With b now holding the lock, a cannot take it until b is closed.
    EXPECT_EQ(llSemWait(b, 1), 1);
    EXPECT_EQ(llSemWait(a, 0), 0);
    llSemClose(b);  // closing releases what the handle held
    EXPECT_EQ(llSemWait(a, 0), 1);
    llSemClose(a);
    llSemClose(other);
}

TEST_F(NamedSemaphoreTest, LockFilesAreOwnerOnly)
{
    SemaphoreHandle s = nullptr;
    ASSERT_EQ(llSemCreate(&s, 0xABCu, 1), 1);
    struct stat st;
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    // The directory must be exactly 0700, and the lock file must have no group or other bits at
    // all.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir_ + "/abc.lock").c_str(), &st), 0);  // named by lowercase hex
    EXPECT_EQ(st.st_mode & 077, 0u);
    llSemClose(s);
}

TEST_F(NamedSemaphoreTest, RefusesADirectoryOthersCanReach)
{
    // The directory is made first and then widened to 0755, so llSemCreate finds it already
    // present but reachable by others.
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // s is preset to a non-null value to show that a failed create clears the handle.
    SemaphoreHandle s = reinterpret_cast<SemaphoreHandle>(1);
    EXPECT_EQ(llSemCreate(&s, 0x1234u, 1), 0);
    EXPECT_EQ(s, nullptr);
    // base_ is 0700 from mkdtemp, so the link is refused for being a link, not for its target's
    // mode.
    ASSERT_EQ(symlink(base_.c_str(), (base_ + "/link").c_str()), 0);
    ASSERT_EQ(llSemSetLockDirectory((base_ + "/link").c_str()), 1);
    EXPECT_EQ(llSemCreate(&s, 0x1234u, 1), 0);  // a symbolic link is not taken
}

TEST_F(NamedSemaphoreTest, DefaultDirectoryTakenByOthersFallsBackToHome)
{
    // In a child, so that the environment and the default stay the parent's.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports each failed step by its own exit code, 2 to 6, which the parent reads
    // through WEXITSTATUS.
    if (pid == 0) {
        std::string temp = base_ + "/tmp";
        std::string home = base_ + "/home";
        if (mkdir(temp.c_str(), 0700) != 0 || mkdir(home.c_str(), 0700) != 0) _exit(2);
        // The name in the temporary folder exists and others can reach it, as
        // when another account made it first.
        std::string taken = temp + "/korvanix-locks-" + std::to_string(geteuid());
        if (mkdir(taken.c_str(), 0700) != 0 || chmod(taken.c_str(), 0755) != 0) _exit(3);
        // Clearing XDG_RUNTIME_DIR and pointing TMPDIR and HOME into the test folder makes the
        // default lookup try the temporary folder, then the home folder.
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", temp.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        // Resetting to the default makes the next create resolve its directory from the
        // environment just set.
        llSemSetLockDirectory(nullptr);
        SemaphoreHandle s = nullptr;
        if (llSemCreate(&s, 0xBEEFu, 1) != 1 || llSemWait(s, 0) != 1) _exit(4);
        struct stat st;
        // The lock must land in a hidden folder under HOME, named by the id in lowercase hex, and
        // not in the folder others can reach.
        if (stat((home + "/.korvanix-locks/beef.lock").c_str(), &st) != 0) _exit(5);
        if (stat((taken + "/beef.lock").c_str(), &st) == 0) _exit(6);
        llSemClose(s);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(NamedSemaphoreTest, NamedSemaphoresAreMutexesOnly)
{
    SemaphoreHandle s = nullptr;
    // Counts of 0 and 2 are refused for a nonzero id.
    EXPECT_EQ(llSemCreate(&s, 0x1234u, 0), 0);
    EXPECT_EQ(llSemCreate(&s, 0x1234u, 2), 0);
}

TEST_F(NamedSemaphoreTest, OtherProcessHoldsItUntilItEnds)
{
    // Two pipes make a handshake: the child reports whether it took the lock, then waits for the
    // parent's byte before exiting.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SemaphoreHandle held = nullptr;
        char c = (llSemCreate(&held, 0x5151u, 1) == 1 && llSemWait(held, 1) == 1) ? 'y' : 'n';
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        if (read(toChild[0], &c, 1) != 1) _exit(3);
        _exit(0);  // ends without releasing, as a crashed holder would
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    SemaphoreHandle mine = nullptr;
    ASSERT_EQ(llSemCreate(&mine, 0x5151u, 1), 1);
    // Polled while the child still holds the lock, so it must fail.
    EXPECT_EQ(llSemWait(mine, 0), 0);
    // Lets the child exit; waitpid then makes sure it has ended before the lock is tried again.
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(llSemWait(mine, 0), 1);  // the holder's end freed it
    llSemRelease(mine);
    llSemClose(mine);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST(UnnamedSemaphoreTest, CountsAndPolls)
{
    SemaphoreHandle s = nullptr;
    // Id 0 makes an unnamed semaphore whose initial count is the last argument, here 2, so two
    // waits succeed and the third poll fails.
    ASSERT_EQ(llSemCreate(&s, 0, 2), 1);
    EXPECT_EQ(llSemWait(s, 0), 1);
    EXPECT_EQ(llSemWait(s, 1), 1);
    EXPECT_EQ(llSemWait(s, 0), 0);
    EXPECT_EQ(llSemRelease(s), 1);
    EXPECT_EQ(llSemRelease(s), 1);
    EXPECT_EQ(llSemRelease(s), 1);  // counting: above the initial count is fine
    for (int i = 0; i < 3; ++i) EXPECT_EQ(llSemWait(s, 0), 1);
    EXPECT_EQ(llSemWait(s, 0), 0);
    llSemClose(s);

    // Created at the largest int count, a release would go past it, so it returns 0.
    ASSERT_EQ(llSemCreate(&s, 0, 0x7FFFFFFF), 1);
    EXPECT_EQ(llSemRelease(s), 0);  // already at the maximum count
    llSemClose(s);
    // A negative count is refused. With a null handle, wait returns -1, distinct from the 0 of a
    // failed poll, release returns 0 and close does nothing.
    EXPECT_EQ(llSemCreate(&s, 0, -1), 0);
    EXPECT_EQ(llSemWait(nullptr, 0), -1);
    EXPECT_EQ(llSemRelease(nullptr), 0);
    llSemClose(nullptr);
}

TEST(UnnamedSemaphoreTest, ReleasedByAnotherThread)
{
    SemaphoreHandle writer = nullptr;
    ASSERT_EQ(llSemCreate(&writer, 0, 1), 1);
    // The single unit is taken here, so the second thread's wait can finish only after releaser
    // adds one.
    ASSERT_EQ(llSemWait(writer, 1), 1);
    int waited = -2;
    std::thread second([&] { waited = llSemWait(writer, 1); });  // blocks until released
    std::thread releaser([&] { EXPECT_EQ(llSemRelease(writer), 1); });
    releaser.join();
    second.join();
    EXPECT_EQ(waited, 1);
    // The released unit went to the waiting thread, so the count is back at 0.
    EXPECT_EQ(llSemWait(writer, 0), 0);
    llSemClose(writer);
}

}  // namespace
