#include "foundation/semaphore.h"

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

struct SemaphoreObject {
    bool named;
    // Unnamed: the count. Named: a gate of count 1 that keeps two threads
    // sharing this handle from both passing (flock is per open file, so the
    // second thread would otherwise find the lock already held).
    sem_t sem;
    int fd;                  // named: the lock file
    std::atomic<bool> held;  // named: the lock is held through this handle
};

namespace {

constexpr size_t kMaxDirectory = 1024;

std::mutex gDirectoryLock;
char gDirectory[kMaxDirectory];  // empty: the default

// The default lock directories, in the order they are tried: the session's
// runtime directory, then one named after the account in $TMPDIR (or /tmp),
// then one in
// the account's home (when another account has taken the name in /tmp, which
// would otherwise leave this account without named locks). False when
// `attempt` is past the last one.
bool DefaultDirectory(int attempt, char* out, size_t size)
{
    size_t n = 0;
    auto append = [&](const char* s) {
        while (*s && n + 1 < size) out[n++] = *s++;
    };
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* home = getenv("HOME");
    bool hasRuntime = runtime && runtime[0] == '/' && strlen(runtime) < size - 32;
    bool hasHome = home && home[0] == '/' && strlen(home) < size - 32;
    if (hasRuntime) {
        if (attempt > 0) return false;
        append(runtime);
        append("/korvanix-locks");
    } else if (attempt == 0) {
        const char* temp = getenv("TMPDIR");
        if (!(temp && temp[0] == '/' && strlen(temp) < size - 64)) temp = "/tmp";
        append(temp);
        if (n && out[n - 1] != '/') append("/");
        append("korvanix-locks-");
        char digits[16];
        int k = 0;
        unsigned long uid = geteuid();
        do {
            digits[k++] = static_cast<char>('0' + uid % 10);
            uid /= 10;
        } while (uid);
        while (k) {
            char one[2] = {digits[--k], 0};
            append(one);
        }
    } else if (attempt == 1 && hasHome) {
        append(home);
        if (n && out[n - 1] != '/') append("/");
        append(".korvanix-locks");
    } else {
        return false;
    }
    out[n] = 0;
    return true;
}

// The lock directory exists, is a real directory of this account and gives
// no access to anyone else.
bool EnsurePrivateDirectory(const char* path)
{
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Opens the lock file of the id; -1 on failure.
int OpenLockFile(uint32_t id)
{
    char path[kMaxDirectory + 32];
    {
        std::lock_guard<std::mutex> guard(gDirectoryLock);
        memcpy(path, gDirectory, strlen(gDirectory) + 1);
    }
    bool found = false;
    if (path[0]) {
        found = EnsurePrivateDirectory(path);
    } else {
        for (int attempt = 0; !found && DefaultDirectory(attempt, path, kMaxDirectory); attempt++)
            found = EnsurePrivateDirectory(path);
    }
    if (!found) return -1;
    size_t n = strlen(path);
    path[n++] = '/';
    static const char kHex[] = "0123456789abcdef";
    char digits[8];
    int k = 0;
    for (uint32_t v = id; v; v >>= 4) digits[k++] = kHex[v & 15];
    while (k) path[n++] = digits[--k];
    memcpy(path + n, ".lock", 6);

    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

int WaitGate(sem_t* sem, int wait)
{
    if (wait) {
        while (sem_wait(sem) != 0)
            if (errno != EINTR) return -1;
        return 1;
    }
    if (sem_trywait(sem) == 0) return 1;
    return errno == EAGAIN ? 0 : -1;
}

int WaitNamed(SemaphoreObject* s, int wait)
{
    int gate = WaitGate(&s->sem, wait);
    if (gate != 1) return gate;
    int result;
    for (;;) {
        if (flock(s->fd, wait ? LOCK_EX : (LOCK_EX | LOCK_NB)) == 0) {
            result = 1;
            break;
        }
        if (errno == EINTR) continue;
        result = (!wait && errno == EWOULDBLOCK) ? 0 : -1;
        break;
    }
    if (result == 1)
        s->held.store(true);
    else
        sem_post(&s->sem);
    return result;
}

}  // namespace

int llSemCreate(SemaphoreHandle* out, uint32_t id, int32_t initialCount)
{
    *out = nullptr;
    if (initialCount < 0) return 0;
    if (id != 0 && initialCount != 1) return 0;
    SemaphoreObject* s = new (std::nothrow) SemaphoreObject;
    if (!s) return 0;
    s->named = id != 0;
    s->fd = -1;
    s->held.store(false);
    if (sem_init(&s->sem, 0, s->named ? 1u : unsigned(initialCount)) != 0) {
        delete s;
        return 0;
    }
    if (s->named) {
        s->fd = OpenLockFile(id);
        if (s->fd < 0) {
            sem_destroy(&s->sem);
            delete s;
            return 0;
        }
    }
    *out = s;
    return 1;
}

int llSemWait(SemaphoreHandle sem, int wait)
{
    if (!sem) return -1;
    return sem->named ? WaitNamed(sem, wait) : WaitGate(&sem->sem, wait);
}

int llSemRelease(SemaphoreHandle sem)
{
    if (!sem) return 0;
    if (sem->named) {
        if (!sem->held.exchange(false)) return 0;
        flock(sem->fd, LOCK_UN);
        sem_post(&sem->sem);
        return 1;
    }
    return sem_post(&sem->sem) == 0 ? 1 : 0;
}

void llSemClose(SemaphoreHandle sem)
{
    if (!sem) return;
    if (sem->named) {
        if (sem->held.exchange(false)) flock(sem->fd, LOCK_UN);
        close(sem->fd);
    }
    sem_destroy(&sem->sem);
    delete sem;
}

int llSemSetLockDirectory(const char* path)
{
    std::lock_guard<std::mutex> guard(gDirectoryLock);
    if (!path) {
        gDirectory[0] = 0;
        return 1;
    }
    size_t n = strlen(path);
    if (n == 0 || n >= kMaxDirectory) return 0;
    memcpy(gDirectory, path, n + 1);
    return 1;
}
