// The component's output members: generating into the response, to memory
// and to files; the disk cache; the HTML plug-in page; and the empty answers
// to Internet Explorer's repeated requests.
#include <string>

#include "korvane/korvane.h"
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "host/http_context.h"
#include "host/korvanix_component.h"

namespace Korvane {

namespace {

// Maps an engine media family to the Content-Type header; any family not listed here, FAMILY_OTHER
// included, is sent as text/plain.
const char* ContentType(int family)
{
    switch (family) {
    case FAMILY_FLASH: return "application/x-shockwave-flash";
    case FAMILY_PDF: return "application/pdf";
    case FAMILY_HTML: return "text/html";
    default: return "text/plain";
    }
}

// Converts a media-type name to the engine's family code; every output member below passes its
// mediaType argument through here before choosing how to answer.
int FamilyOf(const std::u16string& mediaType) { return KorvaneClass::StringToFamilyType(mediaType.c_str()); }

}  // namespace

// Writes finished bytes straight into the current response, with buffering turned off before the
// headers are set. It returns false without writing when there is no current context or response.
// Called with null bytes and size 0, as WriteEmptyAnswer does, it sends only the headers.
bool Korvanix::FlushMovie(int family, const uint8_t* bytes, size_t size, const char* expires)
{
    HttpContext* context = HttpContext::Current();
    HttpResponse* response = context ? context->Response() : nullptr;
    if (!response) return false;
    response->SetBuffer(false);
    response->SetContentType(ContentType(family));
    if (expires) response->AddHeader("Expires", expires);
    // Content-length is added only for HTTP/1.0 clients; Expires is added only when a non-null
    // expiry string is passed.
    if (m_isHTTP10) response->AddHeader("Content-length", std::to_string(size));
    response->BinaryWrite(bytes, size);
    return true;
}

// Serves a movie already stored in the disk cache by handing its file to the response.
// FindCachedMovie must give a positive result, filling path and the seconds the entry has left
// (which start at -1). The UTF-16 path is converted to UTF-8 for TransmitFile. Nothing is written
// and false is returned if there is no entry, the conversion fails or the transmit fails.
bool Korvanix::ServeCachedFile(const char16_t* reference, int family)
{
    HttpContext* context = HttpContext::Current();
    HttpResponse* response = context ? context->Response() : nullptr;
    if (!response) return false;
    char16_t path[KorvaneClass::kPathChars];
    long long secondsLeft = -1;
    if (m_korvane->FindCachedMovie(reference, family, path, &secondsLeft) <= 0) return false;
    char* narrow = llStrDupU8W(path);
    if (!narrow) return false;
    // The text is copied into file before the engine allocation is freed, so file stays valid
    // after llMemFree.
    std::string file(narrow);
    llMemFree(narrow);
    if (!response->TransmitFile(file, secondsLeft)) return false;
    response->SetBuffer(false);
    response->SetContentType(ContentType(family));
    return true;
}

// True only for an Internet Explorer request after IEOptimize has fixed a family other than
// FAMILY_OTHER, and only when the requested family differs. For example, a fixed FAMILY_FLASH with
// a FAMILY_PDF request gives true.
bool Korvanix::FamilyConflict(int family) const
{
    return m_isIE && m_isIEForceFamilyType != FAMILY_OTHER && family != m_isIEForceFamilyType;
}

// The message goes through a %ls format, so any percent signs in it are printed as text and not
// read as conversions.
void Korvanix::LogConflict(const char16_t* message)
{
    EnvStoreClass* env = m_korvane->GetEnvironment();
    env->MarkLog();
    env->Log(kLogError, -1, kIEConflictCode, u"%ls", message);
}

// Logs the conflict under the calling command's name and returns true, or returns false without
// logging; each caller then decides whether to substitute the fixed family, skip, or refuse.
bool Korvanix::FamilyConflictLogged(int family, const char16_t* command)
{
    if (!FamilyConflict(family)) return false;
    EnvStoreClass* env = m_korvane->GetEnvironment();
    env->MarkLog();
    env->Log(
        kLogError, -1, kIEConflictCode,
        u"The %ls command is trying to emit a different mediaType than the one specified on the IEOptimize command",
        command);
    return true;
}

// Answers a repeated IE request with headers only and the kIEExpires expiry, then records the skip
// in m_isIESkipped.
void Korvanix::WriteEmptyAnswer(int family)
{
    FlushMovie(family, nullptr, 0, kIEExpires);
    m_isIESkipped = true;
}

bool Korvanix::Generate(const std::u16string& mediaType)
{
    if (!m_korvane) return false;
    int family = FamilyOf(mediaType);
    // On a conflict the family fixed by IEOptimize wins, so the answer has the type that was
    // already announced.
    if (FamilyConflictLogged(family, u"Generate")) family = m_isIEForceFamilyType;
    // A request flagged for skipping gets the empty answer, and the engine is never asked to
    // generate.
    if (m_isIE && m_isIESkipRequest) {
        WriteEmptyAnswer(family);
        return true;
    }
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (!m_korvane->Generate(family, &movie, &size)) {
        // Failure is reported by exception, not by return value; ErrorCode separates memory
        // exhaustion from every other error.
        throw Exception(ErrorCode() == KORVANE_ERROR_MEMORY ? "Out of memory generating media"
                                                            : "Error generating media");
    }
    if (!FlushMovie(family, movie, size, nullptr)) throw Exception("Error serving movie");
    // Reset runs only after the flush, because movie points into memory the engine holds.
    m_korvane->Reset();
    return true;
}

// The same generation as Generate, but without the IE checks, returning a copy of the bytes. An
// empty vector means there is no engine or the movie was empty.
std::vector<uint8_t> Korvanix::GenerateToMemory(const std::u16string& mediaType)
{
    if (!m_korvane) return std::vector<uint8_t>();
    const uint8_t* movie = nullptr;
    uint32_t size = 0;
    if (!m_korvane->Generate(FamilyOf(mediaType), &movie, &size)) {
        throw Exception(ErrorCode() == KORVANE_ERROR_MEMORY ? "Out of memory generating media"
                                                            : "Error generating media");
    }
    std::vector<uint8_t> bytes;
    // The bytes are copied before Reset because movie points at the engine's buffer; a null
    // pointer or zero size leaves the vector empty.
    if (movie && size) bytes.assign(movie, movie + size);
    m_korvane->Reset();
    return bytes;
}

bool Korvanix::GenerateToFile(const std::u16string& filename, const std::u16string& mediaType)
{
    if (!m_korvane) return false;
    if (m_korvane->GenerateToFile(filename.c_str(), FamilyOf(mediaType))) return true;
    // This switch is reached only on failure, so every failure throws; false is returned only when
    // there is no engine.
    switch (ErrorCode()) {
    case KORVANE_ERROR_PATH: throw Exception("Could not save file");
    case KORVANE_ERROR_MEMORY: throw Exception("Out of memory generating media file");
    default: throw Exception("Error generating to file");
    }
}

// Tries to answer from the cache first, a cached file and then cached bytes, and ends the response
// after either. Otherwise it arranges for the next generation to be stored with the given expiry.
// A family conflict returns true without touching the cache.
bool Korvanix::Cache(const std::u16string& expires, const std::u16string& mediaType)
{
    if (!m_korvane) return false;
    int family = FamilyOf(mediaType);
    if (FamilyConflictLogged(family, u"Cache")) return true;
    // A null reference is passed here and to LoadFromCache and CacheOnGenerate alike, so all three
    // calls name the same entry.
    if (ServeCachedFile(nullptr, family)) HttpContext::Current()->Response()->End();
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (m_korvane->LoadFromCache(nullptr, family, &bytes, &size) > 0) {
        if (!FlushMovie(family, bytes, size, nullptr)) throw Exception("Error serving movie");
        HttpContext::Current()->Response()->End();
    }
    if (m_korvane->CacheOnGenerate(nullptr, expires.c_str(), family)) return true;
    throw Exception(ErrorCode() == KORVANE_ERROR_ARGUMENT ? "The expires parameter has bad format"
                                                          : "Error preparing to cache media");
}

// Like Cache, but keyed by reference and it never sets up caching. It returns true once the file
// or the stored bytes are served, and false when the entry is missing or conflicts with
// IEOptimize.
bool Korvanix::ServeCached(const std::u16string& reference, const std::u16string& mediaType)
{
    if (!m_korvane) return false;
    int family = FamilyOf(mediaType);
    if (FamilyConflictLogged(family, u"ServeCached")) return false;
    if (ServeCachedFile(reference.c_str(), family)) return true;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // A result of zero or less means there is no usable entry, leaving the caller free to generate
    // instead.
    if (m_korvane->LoadFromCache(reference.c_str(), family, &bytes, &size) <= 0) return false;
    if (!FlushMovie(family, bytes, size, nullptr)) throw Exception("Error serving movie");
    return true;
}

// Only registers reference and expires for the next generation; nothing is written to the
// response.
bool Korvanix::CacheMedia(const std::u16string& reference, const std::u16string& expires,
                          const std::u16string& mediaType)
{
    if (!m_korvane) return false;
    if (m_korvane->CacheOnGenerate(reference.c_str(), expires.c_str(), FamilyOf(mediaType))) {
        return true;
    }
    throw Exception(ErrorCode() == KORVANE_ERROR_ARGUMENT ? "The expires parameter has bad format"
                                                          : "Error preparing to cache media");
}

// Fixes the family that every later output member must use for this IE request; requests from
// other browsers return true at once. A request flagged to skip gets the empty answer, and the
// response is ended here.
bool Korvanix::IEOptimize(const std::u16string& mediaType)
{
    if (!m_korvane) return false;
    if (!m_isIE) return true;
    int family = FamilyOf(mediaType);
    if (m_isIESkipRequest) {
        WriteEmptyAnswer(family);
        HttpContext* context = HttpContext::Current();
        if (context && context->Response()) context->Response()->End();
        return true;
    }
    m_isIEForceFamilyType = family;
    return true;
}

// Refused with only a logged error, and a return of true, once IEOptimize has fixed a family. A
// result of 0 from the engine means there is nothing to send, a negative result means the page
// could not be opened, and a positive result returns the page text to serve as HTML.
bool Korvanix::GenerateHTMLFirst(const std::u16string& pluginHtmlPage)
{
    if (!m_korvane) return false;
    if (m_isIE && m_isIEForceFamilyType != FAMILY_OTHER) {
        LogConflict(
            u"The GenerateHTMLFirst command cannot be used with the IEOptimize command. "
            u"To use GenerateHTMLFirst please remove the IEOptimize command");
        return true;
    }
    const char16_t* text = nullptr;
    uint32_t length = 0;
    // An empty page name is passed to the engine as null.
    int result = m_korvane->GenerateHTMLFirst(pluginHtmlPage.empty() ? nullptr : pluginHtmlPage.c_str(), &text, &length,
                                              FAMILY_FLASH);
    if (result == 0) return true;
    if (result < 0) throw Exception("Could not open the HTML plugin page");
    std::u16string page = text ? std::u16string(text, length) : std::u16string();
    // The page is converted to a narrow string and copied before the engine allocation is freed; a
    // null result is reported as out of memory.
    char* bytes = llStrDupAW(page.c_str());
    if (!bytes) throw Exception("Out of Memory");
    std::string copy(bytes);
    llMemFree(bytes);
    if (!FlushMovie(FAMILY_HTML, reinterpret_cast<const uint8_t*>(copy.data()), copy.size(), nullptr)) {
        throw Exception("Error serving HTML plug-in page");
    }
    HttpContext::Current()->Response()->End();
}

}  // namespace Korvane
