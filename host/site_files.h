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
    kFile,       // *file names a regular file under the root
    kNotFound,   // nothing there (or a folder without an index page)
    kRefused,    // the path leaves the root or is malformed
};

// The root's canonical form (no trailing '/'), or "" when it is no folder.
std::string CanonicalRoot(const std::string& root);

// Maps a decoded request path ("/a/b.mml") to a file under the canonical
// root. Segments "..", backslashes and zero bytes are refused, and so is a
// file whose real path (links followed) lies outside the root. A folder gives
// its "index.mml", else its "index.html".
SitePathResult ResolveSitePath(const std::string& canonicalRoot, const std::string& path,
                               std::string* file);

// The root opened as a folder for OpenSitePath (-1 when it cannot be).
int OpenSiteRoot(const std::string& canonicalRoot);

// As ResolveSitePath, and a plain path ("/a/b.txt": no empty or "."
// segment) that meets no link on its way to a regular file is opened at
// once under the root's folder: one look instead of one per segment. Then
// *opened is the open file; otherwise it is null and the file is to be
// opened by its name.
SitePathResult OpenSitePath(const std::string& canonicalRoot, int rootFd, const std::string& path,
                            std::string* file, std::unique_ptr<FileBody>* opened);

// When the plain path names a regular file from the root's folder (its
// last segment no link; the folders on its way are followed): that file's
// device and inode, which tell whether it is still a file known before.
bool SiteFileIdentity(int rootFd, const std::string& path, dev_t* device, ino_t* inode);

// The content type of a file served as it is, by its extension.
std::string StaticContentType(const std::string& file);

// 1 when the file is a template page (".mml").
bool IsTemplatePage(const std::string& file);

}  // namespace Korvane
