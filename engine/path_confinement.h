// What a path may name when it is not the site's own choice.
//
// A value from outside (a request's, between data marks) inside a path is
// confined to the folder the template chose: a path that starts with such a
// value is relative (no absolute path, no "~/", "'/" or "^/" prefix, no
// scheme or drive such as "http:" or "C:"), a value after a URL's "://"
// never names the host, and from the last '/' the template wrote before the
// value no ".." (also written "%2e%2e") climbs out.
//
// A document that came from a URL names only what is relative to its URL
// and other URLs of the same origin: no local path (absolute, "~/", "'/" or
// "^/"), no URL of another scheme, host or port.
#pragma once

// A message for the path holding data marks (the marks as they stand), or
// null when it is confined. The message is a static text.
const char16_t* OutsidePathProblem(const char16_t* path);

// A message for the path (without marks) named by the document fetched from
// documentURL, or null when the document may name it. baseURL is the page's
// own folder URL ("http://./" names what lies there), empty when unknown.
const char16_t* RemotePathProblem(const char16_t* path, const char16_t* documentURL, const char16_t* baseURL);

// Length of the scheme and host part of a URL ("http://host:81"), 0 when the
// text has no "://"; compared without regard to case.
unsigned URLAuthorityLength(const char16_t* url);
// 1 when both URLs have the same scheme and host part (without regard to case).
int SameURLOrigin(const char16_t* a, const char16_t* b);
