// Resolution of the paths that templates and pages name, and the session's
// downloads: every "http://" URL is fetched once per session into a
// temporary file of its own, deleted when the session ends.
#include <cstdint>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "engine/path_confinement.h"
#include "foundation/data_marks.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/paths.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"

namespace {

// Room for a directory and a path before clean-up; longer inputs fail.
constexpr int kWorkChars = 4 * EnvStoreClass::kPathChars;

int SameURL(const char16_t* a, const char16_t* b)
{
    if (!SameURLOrigin(a, b)) return 0;
    const unsigned n = URLAuthorityLength(a);
    return llStrCmpW(a + n, b + n);
}

int CopyPath(char16_t* out, const char16_t* path)
{
    if (llStrLenW(path) > EnvStoreClass::kPathChars - 1) {
        out[0] = 0;
        return 0;
    }
    llStrCopyW(out, path);
    return 1;
}

}  // namespace

downloadpair* EnvStoreClass::DownloadAt(uint32_t index) const
{
    return reinterpret_cast<downloadpair*>(downloads.buffer + index * sizeof(downloadpair));
}

int EnvStoreClass::AddDownload(const char16_t* url, const char16_t* tempPath)
{
    if (!tempPath) return -1;
    downloadpair pair;
    pair.url = url ? llStrDupW(url) : nullptr;
    pair.path = llStrDupW(tempPath);
    if ((url && !pair.url) || !pair.path) {
        llMemFree(pair.url);
        llMemFree(pair.path);
        return -1;
    }
    downloads.mseek(downloadcount * uint32_t(sizeof(downloadpair)));
    if (downloads.mwrite(&pair, sizeof(pair)) != sizeof(pair)) {
        llMemFree(pair.url);
        llMemFree(pair.path);
        return -1;
    }
    return int(downloadcount++);
}

void EnvStoreClass::RemoveDownload(uint32_t index, int deleteFile)
{
    if (index >= downloadcount) return;
    downloadpair* pair = DownloadAt(index);
    if (deleteFile && pair->path) llFileRemoveW(pair->path);
    llMemFree(pair->url);
    llMemFree(pair->path);
    uint32_t from = index * uint32_t(sizeof(downloadpair));
    downloads.mdelete(from, from + uint32_t(sizeof(downloadpair)));
    downloadcount--;
    downloads.mtruncate(downloadcount * uint32_t(sizeof(downloadpair)));
}

const char16_t* EnvStoreClass::NewTempFile()
{
    // The platform layer creates the file exclusively, so names never
    // collide between sessions or processes.
    char* name = llTempName();
    if (!name) return nullptr;
    char16_t* wide = llStrDupWU8(name);
    int ok = wide && llStrLenW(wide) <= kPathChars - 1;
    int index = -1;
    if (ok) {
        llNormalizePathW(wide);
        index = AddDownload(nullptr, wide);
    }
    if (index < 0) llFileRemoveA(name);
    llMemFree(wide);
    llMemFree(name);
    return index < 0 ? nullptr : DownloadAt(uint32_t(index))->path;
}

int EnvStoreClass::ResolveURL(const char16_t* path, char16_t* out)
{
    // "http://./name" is relative to the page's own URL.
    char16_t* joined = nullptr;
    const char16_t* url = path;
    if (path[7] == u'.' && path[8] == u'/') {
        if (!baseurl[0]) return 0;
        int total = llStrLenW(baseurl) + llStrLenW(path + 9);
        if (total > kBaseURLChars - 1) return 0;
        joined = static_cast<char16_t*>(llMemAlloc(size_t(total + 1) * 2));
        if (!joined) return 0;
        llStrCopyW(joined, baseurl);
        llStrCatW(joined, path + 9);
        url = joined;
    }

    int result = 0;
    for (uint32_t i = 0; i < downloadcount; i++) {
        downloadpair* pair = DownloadAt(i);
        if (pair->url && SameURL(pair->url, url)) {
            result = CopyPath(out, pair->path);
            llMemFree(joined);
            return result;
        }
    }

    if (!downloader) {
        Log(kLogError, -1, kFileNotAccessibleCode, u"Cannot download '%ls': no HTTP client is available", url);
        llMemFree(joined);
        return 0;
    }
    if (!NewTempFile()) {
        llMemFree(joined);
        return 0;
    }
    uint32_t index = downloadcount - 1;
    char16_t* tempPath = llStrDupW(DownloadAt(index)->path);
    int fetched = tempPath && downloader(downloadcontext, this, url, tempPath);
    char16_t* urlCopy = fetched ? llStrDupW(url) : nullptr;
    if (urlCopy) {
        downloadpair* pair = DownloadAt(index);
        pair->url = urlCopy;
        llCleanSeparatorsW(pair->path);
        result = CopyPath(out, pair->path);
    } else {
        RemoveDownload(index, 1);
    }
    llMemFree(tempPath);
    llMemFree(joined);
    return result;
}

int EnvStoreClass::ResolvePath(const char16_t* path, char16_t* out, const char16_t* directory)
{
    if (!out) return 0;
    // out is written only at the end: it may be the path or the directory.
    char16_t result[kPathChars];
    result[0] = 0;
    int ok = 0;
    char16_t* bare = nullptr;
    if (path && llHasDataMarksW(path)) {
        // A request's value in the path: confined to the template's folder.
        bare = llStrDupW(path);
        if (bare) llStripDataMarksW(bare);
        if (const char16_t* problem = OutsidePathProblem(path)) {
            Log(kLogError, -1, kFileNotAccessibleCode, u"Refused the path '%ls': %ls", bare ? bare : u"", problem);
            path = nullptr;
        } else {
            path = bare;
        }
    }
    // A document that came over HTTP names nothing outside its own site.
    const char16_t* document = path && !directory ? InnermostDownloadURL() : nullptr;
    if (document) {
        if (const char16_t* problem = RemotePathProblem(path, document, baseurl)) {
            Log(kLogError, -1, kFileNotAccessibleCode, u"Refused the path '%ls' in %ls: %ls", path, document, problem);
            path = nullptr;
        }
    }
    if (path) {
        if (llStrCmpPrefixInsensitiveW(path, u"http://"))
            ok = ResolveURL(path, result);
        else
            ok = ResolveFile(path, result, directory);
    }
    llMemFree(bare);
    llStrCopyW(out, ok ? result : u"");
    return ok;
}

const char16_t* EnvStoreClass::InnermostDownloadURL() const
{
    for (uint32_t k = includecount; k-- > 0;) {
        const char16_t* entry = IncludeAt(k);
        if (llStrCmpPrefixW(entry, u"*/")) continue;
        for (uint32_t i = 0; i < downloadcount; i++) {
            const downloadpair* pair = DownloadAt(i);
            if (pair->url && llStrCmpW(pair->path, entry)) return pair->url;
        }
        return nullptr;
    }
    return nullptr;
}

int EnvStoreClass::ResolveRelativeURL(const char16_t* url, const char16_t* path, char16_t* out)
{
    // The folder of the document's URL: up to its last '/' after the host
    // (before any query), else the URL and a '/'.
    const char16_t* scheme = llStrStrW(url, u"://");
    const char16_t* hostStart = scheme ? scheme + 3 : url;
    const char16_t* stop = hostStart;
    while (*stop && *stop != u'?' && *stop != u'#') stop++;
    const char16_t* slash = nullptr;
    for (const char16_t* p = hostStart; p < stop; p++)
        if (*p == u'/') slash = p;
    const int folder = int((slash ? slash + 1 : stop) - url);
    const int length = llStrLenW(path);
    if (folder + length + 2 > kBaseURLChars) return 0;
    char16_t joined[kBaseURLChars];
    llMemCopy(joined, url, size_t(folder) * 2);
    int n = folder;
    if (!slash) joined[n++] = u'/';
    for (int i = 0; i < length; i++) joined[n++] = path[i] == u'\\' ? u'/' : path[i];
    joined[n] = 0;
    return ResolveURL(joined, out);
}

int EnvStoreClass::ResolveFile(const char16_t* path, char16_t* out, const char16_t* directory)
{
    char16_t prefix[kPathChars];
    const char16_t* head = u"";
    const char16_t* rest = path;
    char16_t c = path[0];
    if ((c == u'~' || c == u'\'' || c == u'^') && (path[1] == u'/' || path[1] == u'\\')) {
        rest = path + 2;
        if (c == u'~') {
            head = libdirectory;
        } else if (c == u'\'') {
            head = basedirectory;
        } else {
            if (FindIncludeDir(0, prefix) < 0) return 0;
            head = prefix;
        }
    } else if (!llIsAbsolutePathW(path)) {
        if (directory) {
            head = directory;
        } else if (const char16_t* url = InnermostDownloadURL()) {
            // A document that came over HTTP names its neighbours on its
            // server, never files in the folder of the temporary files.
            return ResolveRelativeURL(url, path, out);
        } else {
            if (FindIncludeDir(1, prefix) < 0) return 0;
            head = prefix;
        }
    }

    int headLength = llStrLenW(head);
    int restLength = llStrLenW(rest);
    if (headLength + restLength + 2 > kWorkChars) return 0;
    char16_t work[kWorkChars];
    llStrCopyW(work, head);
    if (headLength && head[headLength - 1] != u'/' && head[headLength - 1] != u'\\') llStrCatW(work, u"/");
    llStrCatW(work, rest);
    llCleanSeparatorsW(work);
    llCollapsePathW(work);
    // A path that does not fit is refused rather than cut to another file.
    return CopyPath(out, work);
}
