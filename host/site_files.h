// The files of a site served by `korvanix serve`: mapping a request path to a
// file under the site's root (refusing every path that would leave it) and
// the content types of the files served as they are.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "host/file_body.h"

namespace Korvane {

enum class SitePathResult {
    kFile,      // *file names a regular file under the root
    kNotFound,  // nothing there (or a folder without an index page)
    kRefused,   // the path leaves the root or is malformed
    // The file may be there, but the process has no descriptor (or memory)
    // left to open it: a passing state, no answer about the file.
    kUnavailable,
};

// The root's canonical form (no trailing '/'), or "" when it is no folder.
std::string CanonicalRoot(const std::string& root);

// Maps a decoded request path ("/a/b.mml") to a file under the canonical
// root. Segments "..", backslashes and zero bytes are refused, and so is a
// file whose real path (links followed) lies outside the root. A folder gives
// its "index.mml", else its "index.html".
SitePathResult ResolveSitePath(const std::string& canonicalRoot, const std::string& path, std::string* file);

// The root opened as a folder for OpenSitePath (-1 when it cannot be).
int OpenSiteRoot(const std::string& canonicalRoot);

// As ResolveSitePath, and the file found is opened beneath the root's
// folder without following a link (*opened), so that what is sent is what
// was checked whatever is renamed meanwhile. A plain path ("/a/b.txt": no
// empty or "." segment) that meets no link is opened in one look; any other
// is resolved segment by segment first, and its real name opened. When the
// open fails for want of descriptors or memory the result is kUnavailable,
// never kNotFound.
SitePathResult OpenSitePath(const std::string& canonicalRoot, int rootFd, const std::string& path, std::string* file,
                            std::unique_ptr<FileBody>* opened);

// When the plain path names a regular file beneath the root's folder,
// meeting no link on its way: that file's device and inode, which tell
// whether it is still a file known before.
bool SiteFileIdentity(int rootFd, const std::string& path, dev_t* device, ino_t* inode);

// The content type of a file served as it is, by its extension.
std::string StaticContentType(const std::string& file);

// 1 when the file is a template page (".mml").
bool IsTemplatePage(const std::string& file);

}  // namespace Korvane
