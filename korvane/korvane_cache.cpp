// The disk cache: movies stored under bin directory + "cache/" as
// key + "-" + expiry (14 digits of local time) + the family's extension, and
// served to later requests until they expire.
//
// Keys are made file-name safe: every character outside [A-Za-z0-9_.] is
// percent-encoded (its UTF-8 bytes as %XX), so a key never holds a separator
// or a '-', and a name belongs to exactly one key. Files are written under a
// temporary name in the cache directory and renamed into place, so a reader
// never sees half a movie. The process's index of the folder
// (cache_index.h) finds a key's file without listing the folder and keeps the
// folder within its caps.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "engine/cache_index.h"
#include "engine/data_store.h"
#include "engine/log_codes.h"
#include "korvane/korvane.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/platform_path.h"
#include "foundation/sha256.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"
#include "foundation/time_stamp.h"

namespace {

constexpr int kStampDigits = 14;

int IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Orders two 14-digit stamps as text.
int CompareStamps(const char16_t* a, const char16_t* b)
{
    for (int i = 0; i < kStampDigits; i++)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Creates the temporary file of a store: path ends in six 'X', which become
// random letters and digits until a name is free. The file is made as any
// new file of the process is (0666 less the umask, or as the folder's
// default ACL says), so that a stored movie can be read by whoever may read
// the files written beside it. The descriptor, or -1 with errno set.
int CreateTemporary(char* path)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const size_t length = llStrLenA(path);
    if (length < 6) {
        errno = EINVAL;
        return -1;
    }
    char* tail = path + length - 6;
    for (int attempt = 0; attempt < 100; attempt++) {
        uint8_t random[6];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
        for (int i = 0; i < 6; i++) tail[i] = letters[random[i] % (sizeof letters - 1)];
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// The session's key is 24 hexadecimal digits of a SHA-256 digest over the
// base directory, the page path and the query (their UTF-16LE units, each
// text followed by a zero unit). It tells texts apart by case, since two
// pages or two queries that differ only in case are different movies here;
// and a request cannot craft a query whose key is that of another page's
// query, as it could with a CRC.
const char16_t* KorvaneClass::GetSessionCacheKey()
{
    if (!sessionkey[0]) {
        const char16_t* script = store->GetVarString(u"media.script");
        const char16_t* query = store->GetVarString(u"media.query");
        SHA256Class hash;
        for (const char16_t* text : {static_cast<const char16_t*>(basedirectory), script, query}) {
            for (const char16_t* p = text ? text : u"";; p++) {
                uint8_t unit[2] = {uint8_t(*p & 0xff), uint8_t(*p >> 8)};
                hash.Update(unit, 2);
                if (!*p) break;
            }
        }
        uint8_t digest[SHA256Class::kDigestBytes];
        hash.Final(digest);
        static const char16_t hex[] = u"0123456789abcdef";
        for (int i = 0; i < 12; i++) {
            sessionkey[2 * i] = hex[digest[i] >> 4];
            sessionkey[2 * i + 1] = hex[digest[i] & 15];
        }
        sessionkey[24] = 0;
    }
    return sessionkey;
}

int KorvaneClass::CacheKeyFromReference(const char16_t* reference, char16_t* out)
{
    if (!reference || !*reference) {
        llStrCopyW(out, GetSessionCacheKey());
        return 1;
    }
    static const char16_t hex[] = u"0123456789ABCDEF";
    int length = 0;
    for (const char16_t* p = reference; *p;) {
        char16_t c = *p;
        int plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'_' || c == u'.';
        if (plain) {
            if (length + 1 > korvaneoutputslot::kCacheKeyChars - 1) return 0;
            out[length++] = c;
            p++;
            continue;
        }
        char bytes[4];
        int units = 1;
        int count = llCharsToU8(p, bytes, &units);
        if (units == 1 && c >= 0xD800 && c <= 0xDFFF) {
            // Half a character is kept as its own unit (in UTF-8's form
            // for a code point), never as the replacement character, so that
            // it names no other reference's movie.
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            count = 3;
        }
        p += units;
        if (length + 3 * count > korvaneoutputslot::kCacheKeyChars - 1) return 0;
        for (int i = 0; i < count; i++) {
            uint8_t b = uint8_t(bytes[i]);
            out[length++] = u'%';
            out[length++] = hex[b >> 4];
            out[length++] = hex[b & 15];
        }
    }
    out[length] = 0;
    return 1;
}

int KorvaneClass::CacheDirectory(char16_t* out)
{
    if (llStrLenW(bindirectory) + 6 >= kPathChars) return 0;
    llStrCopyW(out, bindirectory);
    llStrCatW(out, u"cache/");
    return 1;
}

// 1 found (path and expiry filled), 0 none, -1 the directory cannot be listed.
int KorvaneClass::FindCached(const char16_t* key, int family, char16_t* path, char16_t* expiry)
{
    char16_t directory[kPathChars];
    if (!CacheDirectory(directory)) return -1;
    char16_t name[kCacheIndexNameChars];
    char16_t stamp[kStampDigits + 1];
    int found = CacheIndexFind(directory, key, GetFamilyInfo(family).cacheExtension, name, stamp);
    if (found <= 0) return found;
    if (llStrLenW(directory) + llStrLenW(name) >= kPathChars) return 0;
    llStrCopyW(path, directory);
    llStrCatW(path, name);
    if (expiry) llStrCopyW(expiry, stamp);
    return 1;
}

// Removes the cache file of the path (found by FindCached); 1 when removed.
int KorvaneClass::RemoveCached(const char16_t* path)
{
    char16_t directory[kPathChars];
    if (!CacheDirectory(directory)) return 0;
    int length = llStrLenW(directory);
    return CacheIndexRemove(directory, path + length) ? 1 : 0;
}

// The caps of the cache folder: system.cachemaxfiles and
// system.cachemaxbytes (0 for none).
CacheFolderLimits KorvaneClass::CacheLimits()
{
    CacheFolderLimits limits;
    double value = 0;
    if (store->GetVarDouble(setting::kCacheMaxFiles.name, &value) && value >= 0 && value < 1e15)
        limits.maxFiles = uint64_t(value);
    if (store->GetVarDouble(setting::kCacheMaxBytes.name, &value) && value >= 0 && value < 1e18)
        limits.maxBytes = uint64_t(value);
    return limits;
}

int KorvaneClass::IsExpiryText(const char16_t* text)
{
    if (!text) text = u"";
    int length = llStrLenW(text);
    int plus = 0;
    while (plus < 2 && text[plus] == u'+') plus++;
    if (length > kStampDigits) return 0;
    for (int i = plus; i < length; i++)
        if (!IsDigit(text[i])) return 0;
    return 1;
}

int KorvaneClass::CacheOnGenerate(const char16_t* reference, const char16_t* expiryText, int family)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    const char16_t* text = expiryText ? expiryText : u"";
    int length = llStrLenW(text);
    int plus = 0;
    while (plus < 2 && text[plus] == u'+') plus++;
    int valid = IsExpiryText(text) && IsFamilyType(family);
    char16_t key[korvaneoutputslot::kCacheKeyChars];
    if (!valid || !CacheKeyFromReference(reference, key)) {
        env.Log(kLogError, -1, kBadArgumentCode, u"Invalid cache expiry or reference: %ls", text);
        lasterror = KORVANE_ERROR_ARGUMENT;
        return 0;
    }
    char16_t now[kStampDigits + 1];
    if (!llTimeStampW(now)) {
        lasterror = KORVANE_ERROR_PROCESSING;
        return 0;
    }
    int digits = length - plus;
    char16_t expiry[kStampDigits + 1];
    if (plus) {
        // The digits, right-aligned in a field of zeros, are a duration.
        char16_t duration[kStampDigits + 1];
        for (int i = 0; i < kStampDigits; i++) duration[i] = u'0';
        for (int i = 0; i < digits; i++) duration[kStampDigits - digits + i] = text[plus + i];
        duration[kStampDigits] = 0;
        if (!llTimeStampAdd(now, duration, expiry)) {
            lasterror = KORVANE_ERROR_PROCESSING;
            return 0;
        }
    } else {
        // The missing leading digits come from now.
        for (int i = 0; i < kStampDigits - digits; i++) expiry[i] = now[i];
        for (int i = 0; i < digits; i++) expiry[kStampDigits - digits + i] = text[i];
        if (env.compatibility > EnvStoreClass::kOlderRulesCompatibility && digits < kStampDigits &&
            CompareStamps(expiry, now) <= 0) {
            // Already past: one unit more at the digit left of the given ones.
            char16_t unit[kStampDigits + 1];
            for (int i = 0; i < kStampDigits; i++) unit[i] = u'0';
            unit[kStampDigits - 1 - digits] = u'1';
            unit[kStampDigits] = 0;
            llTimeStampAdd(expiry, unit, expiry);
        }
    }
    expiry[kStampDigits] = 0;
    korvaneoutputslot& slot = slots[family];
    llStrCopyW(slot.expiry, expiry);
    llStrCopyW(slot.cachekey, key);
    return 1;
}

namespace {

// Seconds from the stamp now to the stamp later (both of local time).
long long StampSeconds(const char16_t* now, const char16_t* later)
{
    auto toTime = [](const char16_t* stamp) {
        auto field = [stamp](int at, int count) {
            int value = 0;
            for (int i = at; i < at + count; i++) value = value * 10 + (stamp[i] - u'0');
            return value;
        };
        struct tm parts {};
        parts.tm_year = field(0, 4) - 1900;
        parts.tm_mon = field(4, 2) - 1;
        parts.tm_mday = field(6, 2);
        parts.tm_hour = field(8, 2);
        parts.tm_min = field(10, 2);
        parts.tm_sec = field(12, 2);
        parts.tm_isdst = -1;
        return (long long)mktime(&parts);
    };
    long long seconds = toTime(later) - toTime(now);
    return seconds < 0 ? 0 : seconds;
}

}  // namespace

int KorvaneClass::FindCachedMovie(const char16_t* reference, int family, char16_t* path, long long* secondsLeft)
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    char16_t key[korvaneoutputslot::kCacheKeyChars];
    if (!IsFamilyType(family) || !CacheKeyFromReference(reference, key)) return 0;
    char16_t expiry[kStampDigits + 1];
    int found = FindCached(key, family, path, expiry);
    if (found < 0) {
        lasterror = KORVANE_ERROR_PATH;
        return -1;
    }
    if (!found) return 0;
    char16_t now[kStampDigits + 1];
    if (!llTimeStampW(now)) {
        lasterror = KORVANE_ERROR_PROCESSING;
        return -1;
    }
    if (CompareStamps(now, expiry) > 0) {
        RemoveCached(path);
        return 0;
    }
    // An empty file (emptied in place) holds no movie.
    char name[kPathChars * 3 + 1];
    struct stat info;
    if (!llPlatformPathU8(path, name, sizeof name) || stat(name, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0)
        return 0;
    if (secondsLeft) *secondsLeft = StampSeconds(now, expiry);
    return 1;
}

int KorvaneClass::LoadFromCache(const char16_t* reference, int family, const uint8_t** bytes, uint32_t* size)
{
    if (bytes) *bytes = nullptr;
    if (size) *size = 0;
    char16_t path[kPathChars];
    int found = FindCachedMovie(reference, family, path, nullptr);
    if (found <= 0) return found;
    uint32_t length = 0;
    uint8_t* data = llFileLoadW(path, &length);
    if (!data) return 0;
    int ok = length > 0;
    scratch.mclear();
    if (ok) ok = scratch.mwrite(data, length) == length;
    llMemFree(data);
    if (!ok) return 0;
    if (bytes) *bytes = scratch.mgetstartpointer();
    if (size) *size = length;
    return 1;
}

int KorvaneClass::DeleteCached(const char16_t* reference, int family)
{
    if (!Ready()) return Refuse(-1);
    env.MarkLog();
    char16_t key[korvaneoutputslot::kCacheKeyChars];
    if (!IsFamilyType(family) || !CacheKeyFromReference(reference, key)) return 0;
    char16_t path[kPathChars];
    int found = FindCached(key, family, path, nullptr);
    if (found < 0) {
        lasterror = KORVANE_ERROR_PATH;
        return -1;
    }
    if (!found) return 0;
    return RemoveCached(path);
}

int KorvaneClass::WriteCache(const char16_t* key, const char16_t* expiry, int family, const uint8_t* bytes,
                             uint32_t size)
{
    if (!Ready()) return Refuse(0);
    env.MarkLog();
    char16_t safeKey[korvaneoutputslot::kCacheKeyChars];
    if (!IsFamilyType(family) || !CacheKeyFromReference(key, safeKey)) return 0;
    return WriteCacheFile(safeKey, expiry, family, bytes, size);
}

int KorvaneClass::WriteCacheFile(const char16_t* key, const char16_t* expiry, int family, const uint8_t* bytes,
                                 uint32_t size, int* failure)
{
    int unused = 0;
    int& error = failure ? *failure : unused;
    error = 0;
    if (!expiry || llStrLenW(expiry) != kStampDigits || !bytes || !size) return 0;
    for (int i = 0; i < kStampDigits; i++)
        if (!IsDigit(expiry[i])) return 0;
    // A movie larger than the folder may hold is not stored: it would push
    // every other movie out and then go itself. The key's older movie goes,
    // as at any store.
    const CacheFolderLimits limits = CacheLimits();
    if (limits.maxBytes && size > limits.maxBytes) {
        char16_t older[kPathChars];
        if (FindCached(key, family, older, nullptr) > 0) RemoveCached(older);
        return 0;
    }
    char16_t directory[kPathChars];
    if (!CacheDirectory(directory)) return 0;
    char16_t name[kPathChars];
    if (llStrLenW(key) + 1 + kStampDigits + 4 >= kPathChars) return 0;
    llStrCopyW(name, key);
    llStrCatW(name, u"-");
    llStrCatW(name, expiry);
    llStrCatW(name, GetFamilyInfo(family).cacheExtension);
    char16_t path[kPathChars];
    if (llStrLenW(directory) + llStrLenW(name) >= kPathChars) return 0;
    llStrCopyW(path, directory);
    llStrCatW(path, name);

    char finalPath[kPathChars * 3 + 16];
    if (!llPlatformPathU8(path, finalPath, sizeof(finalPath) - 16)) return 0;
    // The temporary name never matches a cache name: nothing may follow the
    // extension of a cache name.
    char tempPath[sizeof(finalPath)];
    llStrCopyA(tempPath, finalPath);
    llStrCatA(tempPath, ".tmpXXXXXX");
    int fd = CreateTemporary(tempPath);
    if (fd < 0) {
        error = errno;
        return 0;
    }
    int ok = 1;
    const uint8_t* p = bytes;
    uint32_t left = size;
    while (ok && left) {
        ssize_t written = write(fd, p, left);
        if (written <= 0) {
            ok = 0;
            error = written < 0 ? errno : ENOSPC;
        } else {
            p += written;
            left -= uint32_t(written);
        }
    }
    if (close(fd) != 0 && ok) {
        ok = 0;
        error = errno;
    }
    // The store replaces the key's older file and keeps the folder within
    // its caps.
    char16_t now[kStampDigits + 1];
    if (!llTimeStampW(now)) now[0] = 0;
    if (ok) {
        errno = 0;
        ok = CacheIndexStore(directory, tempPath, name, size, now, limits);
        if (!ok) error = errno ? errno : EIO;
    }
    if (!ok) unlink(tempPath);
    return ok;
}
