// `korvanix serve [--root DIR] [--bin DIR] [--listen HOST:PORT] [--server-name NAME]
//                 [--threads N] [--html-first] [--cache EXPIRES] [limits]`:
// templates (*.mml) under the root are pages: the query and the posted form
// fields become page variables (only plain names, and none beginning with
// "system." or "media."; the values kept as outside data, which the
// expansion XML-escapes, so that a request can hand a template text but
// never markup), the template is loaded and its movie
// generated into the response. Every other file under the root is served as it is (streamed); paths that
// leave the root are refused. The errors a page logs are shown on standard error, one line per
// record after the page's path.
//
// A folder is its "index.mml", else its "index.html"; one asked for without
// its '/' is redirected (301) to the URL with it. Every site file is opened
// beneath the root without following a link (site_files.h). A template's
// path is resolved anew on the page worker (the handler runs again there)
// just before it loads, and the engine reads the template only when it is
// the file opened beneath the root (EnvStoreClass::ExpectFile with the
// descriptor: a template replaced by rename meanwhile is the old page, never
// a refusal). SERVER_NAME comes from --server-name or the local address,
// never the Host header. With --html-first the template is read before the
// plug-in page, which takes its stage. The bin directory comes from --bin,
// else KORVANIX_BIN_DIRECTORY, else the shipped bin/ (SettleBinDirectory).
//
// With --cache every page first asks the component's Cache(EXPIRES): a movie
// stored for the page and its query (a GET's query, a POST's form) is served
// from the bin directory's "cache/" folder and nothing is rendered; otherwise
// the movie rendered now is stored there until EXPIRES. EXPIRES is a duration
// "+DIGITS" (the digits right-aligned in YYYYMMDDhhmmss: "+100" a minute,
// "+10000" an hour, "+1000000" a day) or a time of local time "DIGITS" whose
// missing leading digits are those of now ("235959": the next 23:59:59). It is
// checked at start-up, and so is the cache folder: one that is missing stops
// the server, one that cannot be written is told on standard error (pages
// are then rendered every time). A store or a log block that fails is told
// once, and once more when one works again. A POST whose URL also has
// a query is rendered without the cache: the stored movie is found by the
// form alone and would not cover the query's variables.
// A small stored movie is held in memory (--cache-memory BYTES, 64 MiB; 0
// for none) and answered from there while its file is still the one read.
// Concurrent first requests of one page each render and store a complete
// file (written under a temporary name, then renamed), so an answer from the
// cache is never partly written.
//
// The limits of the server (see HttpServerOptions for the defaults):
// --max-body BYTES and --max-header BYTES bound a request, --header-timeout,
// --body-timeout, --idle-timeout and --write-timeout (seconds) its head, its
// body, the wait of a kept-alive connection and the taking of an answer,
// --max-connections the connections open at once and
// --max-connections-per-address those of one client address (a quarter of
// them unless given; 0 for no cap, behind a proxy), --min-rate BYTES/S
// (1024) the least a body and a file answer must move over each 10 s (a
// body no more than it still owes over what is left of its time),
// --max-buffered BYTES the request bytes all connections hold at once (past
// it the server stops reading bodies until bytes are given back),
// --max-answer-bytes BYTES the answer bytes held in memory at once (past it
// no new page is run until answers drain; a page waits at most the head
// time, then is answered 503); --max-fields (1000) the variables one request
// may set (a posted form is split only for a page, and no further);
// --page-timeout (30 seconds) the work of one page, after which the engine
// stops and the answer is 500; --shutdown-timeout (10 seconds) the grace
// SIGTERM or SIGINT gives the requests and answers under way, the listener
// closed at once, after which the pages still running are stopped (503).
// Static files, stored movies and refused
// requests are answered by the threads watching the connections, never
// behind pages.
// Static files and movies from the cache are sent from the open file as the
// client takes them, with Date, Last-Modified, ETag and Accept-Ranges, and
// answer conditional requests (304) and single byte ranges (206, 416). A
// HEAD runs the page its GET would, and is sent the head alone. A file that
// is there but cannot be opened for want of descriptors is answered 503,
// never 404.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvane/korvane.h"
#include "engine/log_record.h"
#include "engine/write_notices.h"
#include "foundation/time_stamp.h"
#include "host/bin_directory.h"
#include "host/cli_main.h"
#include "host/command_arguments.h"
#include "host/command_usage.h"
#include "host/host_text.h"
#include "host/http_server.h"
#include "host/korvanix_component.h"
#include "host/log_echo.h"
#include "host/page_variables.h"
#include "host/posted_form.h"
#include "host/recording_host.h"
#include "host/running_pages.h"
#include "host/site_files.h"
#include "host/stored_movie_memo.h"

namespace Korvane {

namespace {

struct ServeOptions {
    std::string root = ".";
    std::string canonicalRoot;
    int rootFd = -1;  // the root opened as a folder (-1: paths looked at by name)
    bool htmlFirst = false;
    std::u16string cacheExpires;              // empty: pages are not cached
    std::ostream* errors = nullptr;           // where each page's logged errors are shown
    long long maxFields = 1000;               // variables one request may set
    long long pageTimeoutSeconds = 30;        // the time limit of one page's work
    StoredMovieMemo* storedMovies = nullptr;  // with --cache
    size_t cacheMemoryBytes = 64u << 20;      // of stored movies held in memory
    RunningPages* runningPages = nullptr;     // stopped at the end of a shutdown's grace
};

// The server's settings before the arguments: the library's defaults, and
// the least rate serve asks of a body or file on its way.
HttpServerOptions ServeServerDefaults()
{
    HttpServerOptions server;
    server.minRate = 1024;
    return server;
}

// An option's text and "(default: value)".
std::string WithDefault(const std::string& text, long long value)
{
    return text + " (default: " + std::to_string(value) + ")";
}

// Each thread's heap keeps the blocks a page freed for the next pages. The
// C library gives the free top of a heap back to the system past 128 KiB
// until it has freed a block that it mapped on its own, when it raises its
// thresholds (blocks below that block's size from the heaps, a free top of
// twice it kept): with several page workers a heap was given back every few
// dozen pages, each time an madvise that stops every processor running one
// of the server's threads to flush its address translations, and the next
// page faulted the same memory in again (a first touch costs 10 to 35 us on
// this machine class). The server starts as if a block of 1 MiB had been
// freed: a heap keeps up to 2 MiB free at its top, and larger blocks raise
// the thresholds further as they would (the library's own rule stays on).
// A larger start would grow bodies of a few MiB inside the heaps, not in
// mappings of their own, and raise the peak they cost.
void KeepFreedBlocksForNextPages()
{
    // Through a pointer the compiler cannot see through, so that the pair
    // is never taken away.
    void* (*volatile allocate)(size_t) = std::malloc;
    std::free(allocate(size_t(1) << 20));
}

// Threads watching connections: one per processor, at most this many. They
// answer static files, stored movies and refusals themselves, so that these
// never wait behind pages.
constexpr int kMostWatchers = 8;

// An option that takes a whole number: its range, and where the number goes.
struct NumberOption {
    const char* name;
    long long least, most;
    std::function<void(long long)> set;
};

// The limits of the server: every connection takes a descriptor, and one
// more while it is sent a file, so the process may open enough of them (the
// soft limit is raised when the hard one allows; otherwise fewer
// connections are taken, and said so).
void FitConnectionsToDescriptors(HttpServerOptions* server, std::ostream& err)
{
    constexpr long long kSpareDescriptors = 64;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t wanted = rlim_t(2ll * server->maxConnections + kSpareDescriptors);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted ? wanted : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        long long fit = ((long long)limit.rlim_cur - kSpareDescriptors) / 2;
        server->maxConnections = int(fit < 1 ? 1 : fit);
        err << "korvanix serve: at most " << server->maxConnections << " connections (the process may open "
            << limit.rlim_cur << " files)\n";
    }
}

// "127.0.0.1:8080", "[::1]:8080" or "localhost:0".
bool ParseListen(const std::string& text, std::string* host, int* port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    std::string name = text.substr(0, colon);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    int value = 0;
    for (size_t i = colon + 1; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > 65535) return false;
    }
    *host = name;
    *port = value;
    return true;
}

// What is wrong with the expiry of --cache, or "" when the component's Cache
// takes it: at most 14 characters, one or two leading '+' and then digits for
// a duration (not zero), or digits alone for a time (all 14 of them: a time
// still to come).
std::string CacheExpiryProblem(const std::string& text)
{
    if (!KorvaneClass::IsExpiryText(WideFromUtf8(text).c_str())) {
        return "--cache EXPIRES is digits after at most two '+', at most 14 characters: " + text;
    }
    size_t plus = 0;
    while (plus < 2 && plus < text.size() && text[plus] == '+') plus++;
    if (plus == text.size()) return "--cache EXPIRES needs digits: +DURATION or TIME";
    if (plus && text.find_first_not_of('0', plus) == std::string::npos) {
        return "--cache EXPIRES: a duration of zero caches nothing: " + text;
    }
    if (!plus && text.size() == 14) {
        char now[15];
        if (llTimeStampA(now) && text.compare(now) <= 0) {
            return "--cache EXPIRES: the time " + text + " is already past";
        }
    }
    return std::string();
}

// What keeps --cache from storing movies, or "" when the bin directory's
// "cache/" folder is there (found as the pages' components will find the bin
// directory: the site's root is their application path); *folder is set to
// it.
std::string CacheFolderProblem(const std::string& canonicalRoot, std::string* folder)
{
    RecordingContext context;
    context.request.applicationPath = canonicalRoot;
    std::u16string bin = KorvanixASPNETGetBinDirectory(&context);
    if (bin.empty()) return "--cache needs a bin directory with a cache folder; none was found";
    *folder = Utf8FromWide(bin) + "cache/";
    struct stat info;
    if (stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "--cache needs the bin directory's cache folder: " + *folder + " is no folder";
    }
    return std::string();
}

// 0 when a file can be made, written and removed in the folder (as a stored
// movie is, under a temporary name the cache never takes for a movie), else
// the errno of the step that failed.
int FolderWriteError(const std::string& folder)
{
    std::string probe = folder + "write-check.tmpXXXXXX";
    const int fd = mkstemp(&probe[0]);
    if (fd < 0) return errno;
    int error = write(fd, "\n", 1) == 1 ? 0 : errno ? errno : ENOSPC;
    if (close(fd) != 0 && !error) error = errno;
    unlink(probe.c_str());
    return error;
}

// A page's movie may be stored when the cache key (the query of a GET, the
// form of a POST) covers every variable the request sets.
bool CacheCovers(const ServerRequest& request)
{
    if (request.method == "GET") return true;
    return request.method == "POST" && FieldsOfQuery(request.query).empty();
}

// The file is sent from its open descriptor as the client takes it.
void ServeStatic(ServerExchange& exchange, const std::string& file, std::unique_ptr<FileBody> opened)
{
    exchange.response.Clear();
    if (opened) {
        exchange.response.TransmitOpenFile(std::move(opened), file, -1);
    } else if (!exchange.response.TransmitFile(file, -1)) {
        exchange.response.SetText(404, "text/plain", "Not found\n");
        return;
    }
    exchange.response.contentType = StaticContentType(file);
}

// Whether the request asks for the movie itself: always, unless the plug-in
// page comes first and this is not the movie's own request.
bool AsksForTheMovie(const ServerRequest& request, const ServeOptions& options)
{
    return !options.htmlFirst || KorvaneClass::QueryHasMediaMarker(WideFromUtf8(request.query).c_str());
}

// Whether a stored movie may answer the request before any page runs: the
// cache is on, its key covers the request, and the template need not be
// read first for the plug-in page.
bool StoredMovieMayAnswer(ServerExchange& exchange, const ServeOptions& options)
{
    return !options.cacheExpires.empty() && CacheCovers(exchange.request) && AsksForTheMovie(exchange.request, options);
}

// Whether the memo of stored movies may answer the request: a GET (whose
// query is the whole cache key), or a HEAD, which gets the head of what
// the GET would get, from a browser the component treats as any other
// (Internet Explorer and its plug-in probes get answers of their own). It
// learns from the pages of GETs (a HEAD's page runs as its GET).
bool MemoMayAnswer(ServerExchange& exchange, const ServeOptions& options)
{
    const ServerRequest& request = exchange.request;
    if (!options.storedMovies || (request.method != "GET" && request.method != "HEAD")) return false;
    if (!AsksForTheMovie(request, options)) return false;
    std::string agent;
    if (!request.Header("User-Agent", &agent)) return true;
    return !AsciiContainsInsensitive(agent, "msie") && !AsciiContainsInsensitive(agent, "contype");
}

// A stored movie the memo knows answers the request for a page, before
// the page's path is looked at further: the path still names the template
// the movie was made for, so it would be found as before. False when the
// memo knows none (or its file is gone). A movie held in memory answers
// from there while its file is still the one read; a small one not held yet
// is held once it has settled.
bool AnswerFromMemo(ServerExchange& exchange, const ServeOptions& options)
{
    const ServerRequest& request = exchange.request;
    if (!IsTemplatePage(request.path) || !MemoMayAnswer(exchange, options)) return false;
    StoredMovieMemo& memo = *options.storedMovies;
    const std::string key = StoredMovieMemo::Key(request.rawPath, request.query);
    const int64_t now = int64_t(std::time(nullptr));
    dev_t device = 0, pageDevice = 0;
    ino_t inode = 0, pageInode = 0;
    std::shared_ptr<const HeldFile> held = memo.FindHeld(key, now, &pageDevice, &pageInode);
    if (held) {
        if (!SiteFileIdentity(options.rootFd, request.path, &device, &inode) || device != pageDevice ||
            inode != pageInode)
            return false;
        if (!held->Matches()) {
            // Removed, replaced or rewritten: the cache is asked again.
            memo.Forget(key);
            return false;
        }
        exchange.response.Clear();
        exchange.response.TransmitHeldFile(std::move(held));
        return true;
    }
    StoredMovieMemo::Movie movie;
    if (!memo.Find(key, now, &movie)) return false;
    if (!SiteFileIdentity(options.rootFd, request.path, &device, &inode) || device != movie.pageDevice ||
        inode != movie.pageInode)
        return false;
    std::unique_ptr<FileBody> opened = FileBody::Open(movie.file);
    // Gone, or emptied in place: no stored movie, and the cache is asked
    // again (which renders and stores the page anew).
    if (!opened || opened->Size() == 0) {
        memo.Forget(key);
        return false;
    }
    ServerResponse& response = exchange.response;
    response.Clear();
    if (opened->Size() <= memo.MostHeldMovie() && opened->ModifiedSeconds() + HeldFile::kSettledSeconds <= now) {
        held = HeldFile::Load(movie.file, memo.MostHeldMovie(), movie.contentType, movie.expires, now);
        if (held && memo.Hold(key, held)) {
            response.TransmitHeldFile(std::move(held));
            return true;
        }
    }
    response.TransmitOpenFile(std::move(opened), movie.file, movie.expires - now);
    response.contentType = movie.contentType;
    return true;
}

// The page was answered from the disk cache as it stands: the memo learns
// the movie for the next identical request.
void RememberStoredMovie(ServerExchange& exchange, const ServeOptions& options)
{
    const ServerRequest& request = exchange.request;
    const ServerResponse& response = exchange.response;
    if (!response.file || response.status != 200 || !response.headers.empty() || response.fileMaxAge < 1) return;
    StoredMovieMemo::Movie movie;
    if (!SiteFileIdentity(options.rootFd, request.path, &movie.pageDevice, &movie.pageInode)) return;
    movie.file = response.filePath;
    movie.contentType = response.contentType;
    movie.expires = int64_t(std::time(nullptr)) + response.fileMaxAge;
    options.storedMovies->Remember(StoredMovieMemo::Key(request.rawPath, request.query), std::move(movie));
}

// One information line naming the fields of a page's request that were
// left out of its variables (a bounded few, each cut short).
void TellFieldsLeftOut(const std::string& path, const std::vector<const std::string*>& names,
                       const ServeOptions& options)
{
    if (names.empty()) return;
    const size_t kMostNamed = 8, kLongestName = 64;
    std::string line = "korvanix serve: " + OneLineText(path) +
                       ": left out of the page's variables, as field names are letters, digits, '_' and '.': ";
    for (size_t i = 0; i < names.size() && i < kMostNamed; i++) {
        if (i > 0) line += ", ";
        const std::string& name = *names[i];
        // Cut at a character's start, never inside one.
        size_t end = std::min(name.size(), kLongestName);
        while (end < name.size() && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) end--;
        line += OneLineText(name.substr(0, end)) + (end < name.size() ? "..." : "");
    }
    if (names.size() > kMostNamed) line += " (and " + std::to_string(names.size() - kMostNamed) + " more)";
    EchoLine(*options.errors, line + "\n");
}

// The page of a template. On the quick stage only what needs no page is
// done (the fields refused, a stored movie served); anything else is left
// to a page worker. The page's work is bounded by --page-timeout: past it
// the engine stops, logs the error, and the answer is 500. The engine reads
// the template from the descriptor opened beneath the root (checked, when
// given), never by its path again: a template replaced by rename meanwhile
// answers the old page or, to a later request, the new one.
void RunTemplatePage(ServerExchange& exchange, const std::string& file, const FileBody* checked,
                     const ServeOptions& options)
{
    ServerRequest& request = exchange.request;
    request.physicalPath = file;
    request.applicationPath = options.canonicalRoot;
    // A HEAD is answered with the head of what the GET would get: the page
    // runs as that GET (its query, the stored movie, the plug-in page or the
    // movie) and the server sends the head alone. REQUEST_METHOD still says
    // what was sent.
    if (request.method == "HEAD") request.method = "GET";

    // The page's variables: the query's fields, then the posted ones (the
    // server split the form on a page worker, no further than --max-fields;
    // on the quick stage there is none yet). Every field becomes a variable
    // of the page's engine: their number is bounded as the body's size is.
    const PageFields queryFields = FieldsOfQuery(request.query);
    const PageFields* const lists[] = {&queryFields, &request.form};
    if ((long long)(queryFields.size() + request.form.size()) > options.maxFields) {
        exchange.response.SetText(413, "text/plain; charset=utf-8", TooManyFieldsText(size_t(options.maxFields)));
        return;
    }
    // A name that is not plain is left out (every player adds "$version" to
    // what a movie sends); a reserved one refuses the request.
    std::vector<const std::string*> leftOut;
    for (const PageFields* list : lists) {
        for (const auto& field : *list) {
            const FieldFate fate = RequestFieldFate(field.first);
            if (fate == FieldFate::kRefused) {
                exchange.response.SetText(400, "text/plain; charset=utf-8", RequestFieldProblem(field.first) + "\n");
                return;
            }
            if (fate == FieldFate::kLeftOut) leftOut.push_back(&field.first);
        }
    }

    // On the quick stage the engine is asked only for a stored movie (one
    // the memo knew was answered before the page's path was looked at).
    // Only a GET, whose query is bounded with the request's head: a posted
    // form may be megabytes, never worked on by a watching thread.
    const bool probe = exchange.quickStage;
    if (probe && (request.method != "GET" || !StoredMovieMayAnswer(exchange, options))) {
        exchange.WantPage();
        return;
    }

    // Told once, by the stage that answers.
    if (!probe) TellFieldsLeftOut(request.path, leftOut, options);
    HttpContextScope scope(&exchange);
    // Before the page: it hears the page's records until the engine is gone.
    LogEcho echo(*options.errors, kLogError, "korvanix serve: " + OneLineText(request.path) + ": ");
    std::unique_ptr<Korvanix> page;
    std::optional<RunningPages::Page> running;
    try {
        page.reset(new Korvanix());
        if (page->Engine()) {
            EnvStoreClass* env = page->Engine()->GetEnvironment();
            env->SetTimeLimit(uint32_t(options.pageTimeoutSeconds * 1000));
            if (checked) env->ExpectFile(WideFromUtf8(file).c_str(), checked->Descriptor());
            running.emplace(options.runningPages, env);
        }
        echo.Attach(*page);
        for (const PageFields* list : lists) {
            for (const auto& field : *list) {
                if (RequestFieldFate(field.first) != FieldFate::kTaken) continue;
                try {
                    page->SetRequestVar(WideFromUtf8(field.first), field.second);
                } catch (const Exception& refused) {
                    exchange.response.SetText(400, "text/plain; charset=utf-8",
                                              std::string(refused.what()) + ": " + field.first + "\n");
                    return;
                }
            }
        }
        // The plug-in page embeds the movie at its stage's size and colour,
        // so the template is read first (the movie's own request comes back
        // with the marker and goes on to the movie).
        bool loaded = false;
        if (options.htmlFirst && !KorvaneClass::QueryHasMediaMarker(page->getVar(u"media.query").c_str())) {
            page->Load(WideFromUtf8(file));
            loaded = true;
            page->GenerateHTMLFirst();
        }
        // A stored movie answers here and ends the page.
        if (!options.cacheExpires.empty() && CacheCovers(request)) page->Cache(options.cacheExpires);
        if (probe) {
            exchange.WantPage();
            return;
        }
        if (!loaded) page->Load(WideFromUtf8(file));
        page->Generate();
    } catch (const ResponseEnd&) {
        // the page's answer is complete
        if (probe) TellFieldsLeftOut(request.path, leftOut, options);
        if (request.method == "GET" && MemoMayAnswer(exchange, options)) RememberStoredMovie(exchange, options);
    } catch (const Exception& failure) {
        if (page && page->Engine() && page->Engine()->GetEnvironment()->ExpectedFileRefused()) {
            exchange.response.SetText(403, "text/plain", "Forbidden\n");
            return;
        }
        std::string text = std::string(failure.what()) + "\n";
        if (page) {
            std::string detail = Utf8FromWide(page->LastErrorFullText());
            if (!detail.empty()) text += detail + "\n";
        }
        exchange.response.SetText(500, "text/plain; charset=utf-8", text);
    }
    running.reset();
    KorvaneClass* engine = page ? page->Engine() : nullptr;
    if (!engine) return;
    // A page stopped by a shutdown was stopped only if its work saw it; one
    // that ended before is whole.
    EnvStoreClass* env = engine->GetEnvironment();
    if (env->TimeLimitCut()->load(std::memory_order_relaxed)) {
        if (env->TimeLimitPassed())
            exchange.response.SetText(503, "text/plain; charset=utf-8",
                                      "The page was stopped: the server is shutting down\n");
    } else if (env->PastTimeLimit()) {
        exchange.response.SetText(500, "text/plain; charset=utf-8",
                                  "The page ran past its time limit of " + std::to_string(options.pageTimeoutSeconds) +
                                      " s\n");
    }
}

// A folder asked for without its trailing '/' ("/sub" for "/sub/"): its
// index page would see relative links against the parent folder, so the
// client is sent to the folder's own URL (the query kept).
bool FolderWithoutSlash(ServerExchange& exchange, const std::string& file, const ServeOptions& options)
{
    const ServerRequest& request = exchange.request;
    if (request.path.empty() || request.path.back() == '/') return false;
    // Only a folder's index page is found for a path not naming it.
    const std::string name = file.substr(file.rfind('/') + 1);
    if (name != "index.mml" && name != "index.html") return false;
    if (request.path.size() > name.size() &&
        request.path.compare(request.path.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
        return false;
    struct stat info;
    if (stat((options.canonicalRoot + request.path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // One leading '/': never "//host/", which a browser reads as another site.
    size_t first = request.rawPath.find_first_not_of('/');
    std::string location = "/" + (first == std::string::npos ? std::string() : request.rawPath.substr(first)) + "/";
    if (request.hasQuery) location += "?" + request.query;
    exchange.response.SetText(301, "text/plain", "Moved permanently\n");
    exchange.response.AddHeader("Location", location);
    return true;
}

void Answer(ServerExchange& exchange, const ServeOptions& options)
{
    if (exchange.quickStage) {
        if (AnswerFromMemo(exchange, options)) return;
        // Without the cache nothing answers a page on the quick stage: a
        // path naming a template goes to a page worker at once, which
        // resolves it anyway (one that is no file, or a folder so named, is
        // answered there as it would be here).
        if (options.cacheExpires.empty() && IsTemplatePage(exchange.request.path)) {
            exchange.WantPage();
            return;
        }
    }
    std::string file;
    std::unique_ptr<FileBody> opened;
    switch (OpenSitePath(options.canonicalRoot, options.rootFd, exchange.request.path, &file, &opened)) {
    case SitePathResult::kRefused: exchange.response.SetText(403, "text/plain", "Forbidden\n"); return;
    case SitePathResult::kNotFound: exchange.response.SetText(404, "text/plain", "Not found\n"); return;
    // A passing want of descriptors is no answer about the file: a cache
    // or a proxy in front may keep a 404, and tries a 503 again.
    case SitePathResult::kUnavailable:
        exchange.response.SetText(503, "text/plain", "Busy: no descriptor left to open the file; try again later\n");
        return;
    case SitePathResult::kFile: break;
    }
    if (FolderWithoutSlash(exchange, file, options)) return;
    if (IsTemplatePage(file)) {
        RunTemplatePage(exchange, file, opened.get(), options);
    } else {
        // Static files are answered on whichever stage the request is.
        ServeStatic(exchange, file, std::move(opened));
    }
}

}  // namespace

const CommandUsage& ServeUsage()
{
    // The defaults the usage names are read from the records that hold them.
    const ServeOptions serve;
    const HttpServerOptions server = ServeServerDefaults();
    // One line per option, in the order the usage shows them.
    static const UsageOption kServeOptions[] = {
        {"--root DIR", "the folder of pages and files (default: the current directory)"},
        {"--bin DIR", "the bin directory (default: KORVANIX_BIN_DIRECTORY, else the shipped bin/)"},
        {"--listen HOST:PORT", "the address to listen on; port 0 takes a free one (default: " + server.host + ":" +
                                   std::to_string(server.port) + ")"},
        {"--server-name NAME", "SERVER_NAME as pages see it (default: the address a request came to)"},
        {"--threads N", WithDefault("worker threads running pages, 1 to 256", server.threads)},
        {"--html-first", "answers a page first with the plug-in page that embeds its movie"},
        {"--cache EXPIRES",
         "serves each page's stored movie per query until EXPIRES: +DURATION (+100 a minute,"
         " +1000000 a day) or TIME (235959) (default: no cache)"},
        {"--cache-memory BYTES",
         WithDefault("bytes of small stored movies (each at most " + std::to_string(StoredMovieMemo::kMostHeldMovie) +
                         ") held in memory to answer them; 0 for none",
                     serve.cacheMemoryBytes)},
        {"--max-body BYTES", WithDefault("largest request body", server.maxBodyBytes)},
        {"--max-header BYTES",
         WithDefault("largest request line and header fields, at least 1024", server.maxHeadBytes)},
        {"--max-fields N", WithDefault("variables one request may set", serve.maxFields)},
        {"--max-connections N", WithDefault("connections open at once", server.maxConnections)},
        {"--max-connections-per-address N",
         "connections one client address may hold at once; 0 for no cap, as behind"
         " a proxy (default: a quarter of --max-connections)"},
        {"--min-rate BYTES/S", WithDefault("bytes per second a request body and a file answer must move over each " +
                                               std::to_string(server.rateWindowMs / 1000) + " s; 0 for no least",
                                           server.minRate)},
        {"--max-buffered BYTES", WithDefault("request bytes all connections hold at once", server.maxBufferedBytes)},
        {"--max-answer-bytes BYTES",
         WithDefault("answer bytes held in memory by all connections at once", server.maxAnswerBytes)},
        {"--page-timeout S",
         WithDefault("seconds one page may work before it is stopped and answered 500", serve.pageTimeoutSeconds)},
        {"--header-timeout S",
         WithDefault("seconds from a request's first byte to the end of its head", server.headerTimeoutSeconds)},
        {"--body-timeout S",
         WithDefault("seconds from the end of the head to the end of the body", server.bodyTimeoutSeconds)},
        {"--idle-timeout S",
         WithDefault("seconds a kept-alive connection waits for its next request", server.idleTimeoutSeconds)},
        {"--write-timeout S",
         WithDefault("seconds a client may take to receive a whole answer", server.writeTimeoutSeconds)},
        {"--shutdown-timeout S", WithDefault("seconds SIGTERM or SIGINT waits for the requests and answers under way"
                                             " before their pages are stopped; a second signal ends at once",
                                             server.shutdownTimeoutSeconds)},
        {"-h, --help", "prints this usage and exits"},
    };
    static const CommandUsage usage{
        "serve", "[--root DIR] [--bin DIR] [--listen HOST:PORT] [OPTION]...",
        "Answers HTTP requests: every *.mml under the root is a page whose query and form\n"
        "fields become variables (names starting with system. or media. are refused); other\n"
        "files are served as they are. The errors each page logs are shown on standard error.\n"
        "SIGINT or SIGTERM stops the server: the port is let go at once, the requests under\n"
        "way are answered within --shutdown-timeout, and a second signal ends it at once.",
        kServeOptions, sizeof kServeOptions / sizeof kServeOptions[0]};
    return usage;
}

int ServeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ServeOptions options;
    options.errors = &err;
    HttpServerOptions server = ServeServerDefaults();
    int perAddress = -1;  // not given: a quarter of the connections
    std::optional<std::string> bin;
    const long long kMostBytes = 1ll << 31, kMostTotalBytes = 1ll << 40;
    const NumberOption numbers[] = {
        {"--threads", 1, 256, [&](long long n) { server.threads = int(n); }},
        {"--page-timeout", 1, 3600, [&](long long n) { options.pageTimeoutSeconds = n; }},
        {"--max-fields", 1, 1000000, [&](long long n) { options.maxFields = n; }},
        {"--max-connections", 1, 100000, [&](long long n) { server.maxConnections = int(n); }},
        {"--max-connections-per-address", 0, 100000, [&](long long n) { perAddress = int(n); }},
        {"--min-rate", 0, kMostTotalBytes, [&](long long n) { server.minRate = size_t(n); }},
        {"--cache-memory", 0, kMostTotalBytes, [&](long long n) { options.cacheMemoryBytes = size_t(n); }},
        {"--max-body", 0, kMostBytes, [&](long long n) { server.maxBodyBytes = size_t(n); }},
        {"--max-header", 1024, kMostBytes, [&](long long n) { server.maxHeadBytes = size_t(n); }},
        {"--max-buffered", 0, kMostTotalBytes, [&](long long n) { server.maxBufferedBytes = size_t(n); }},
        {"--max-answer-bytes", 0, kMostTotalBytes, [&](long long n) { server.maxAnswerBytes = size_t(n); }},
        {"--header-timeout", 1, 3600, [&](long long n) { server.headerTimeoutSeconds = int(n); }},
        {"--body-timeout", 1, 3600, [&](long long n) { server.bodyTimeoutSeconds = int(n); }},
        {"--idle-timeout", 1, 3600, [&](long long n) { server.idleTimeoutSeconds = int(n); }},
        {"--write-timeout", 1, 3600, [&](long long n) { server.writeTimeoutSeconds = int(n); }},
        {"--shutdown-timeout", 0, 3600, [&](long long n) { server.shutdownTimeoutSeconds = int(n); }},
    };
    CommandArguments arguments(ServeUsage(), args, err);
    while (arguments.Next()) {
        const std::string& arg = arguments.Current();
        const NumberOption* const number = std::find_if(std::begin(numbers), std::end(numbers),
                                                        [&arg](const NumberOption& o) { return arg == o.name; });
        if (IsHelpOption(arg)) {
            WriteCommandUsage(out, ServeUsage());
            return kExitOk;
        } else if (arg == "--root") {
            if (!arguments.Value("a directory", &options.root)) return kExitUsage;
        } else if (arg == "--bin") {
            if (!arguments.Value("a directory", &bin.emplace())) return kExitUsage;
        } else if (arg == "--listen") {
            std::string listen;
            if (!arguments.Value("HOST:PORT", &listen)) return kExitUsage;
            if (!ParseListen(listen, &server.host, &server.port))
                return arguments.Error("--listen needs HOST:PORT with a port from 0 to 65535, not '" + listen + "'");
        } else if (arg == "--server-name") {
            if (!arguments.Value("a name", &server.serverName)) return kExitUsage;
        } else if (number != std::end(numbers)) {
            long long value = 0;
            if (!arguments.Number(number->least, number->most, &value)) return kExitUsage;
            number->set(value);
        } else if (arg == "--html-first") {
            options.htmlFirst = true;
        } else if (arg == "--cache") {
            std::string expires;
            if (!arguments.Value("EXPIRES", &expires)) return kExitUsage;
            std::string problem = CacheExpiryProblem(expires);
            if (!problem.empty()) return arguments.Error(problem);
            options.cacheExpires = WideFromUtf8(expires);
        } else {
            return arguments.Unexpected();
        }
    }
    options.canonicalRoot = CanonicalRoot(options.root);
    if (options.canonicalRoot.empty())
        return arguments.Error("--root " + (options.root.empty() ? "''" : options.root) + " is no folder");
    if (!SettleBinDirectory(arguments, bin)) return kExitUsage;
    options.rootFd = OpenSiteRoot(options.canonicalRoot);
    // A cache folder or log file that cannot be written is told when that
    // begins and when it ends, never once per page.
    WriteNoticeEcho notices(err, "korvanix serve: ");
    StoredMovieMemo storedMovies(8u << 20, options.cacheMemoryBytes);
    if (!options.cacheExpires.empty()) {
        options.storedMovies = &storedMovies;
        // The engine never makes the folder; without it nothing would be stored.
        std::string folder;
        std::string problem = CacheFolderProblem(options.canonicalRoot, &folder);
        if (!problem.empty()) {
            err << "korvanix serve: " << problem << "\n";
            return kExitFailed;
        }
        // A folder that cannot be written (read-only, full) is told now:
        // pages are served, rendered every time, until a store works.
        if (const int error = FolderWriteError(folder)) NoteKeptWrite(KeptWrite::kCacheStore, false, folder, error);
    }

    KeepFreedBlocksForNextPages();

    // SIGINT and SIGTERM stop the server; they are taken by one thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    FitConnectionsToDescriptors(&server, err);
    server.maxConnectionsPerAddress = perAddress >= 0 ? perAddress : std::max(1, server.maxConnections / 4);
    server.maxFields = size_t(options.maxFields);
    server.quickStage = true;
    server.watchers = std::max(1, std::min(kMostWatchers, int(std::thread::hardware_concurrency())));
    HttpServer http(server);
    http.SetHandler([&options](ServerExchange& exchange) { Answer(exchange, options); });
    http.SetNotice([&err](const std::string& text) { err << "korvanix serve: " << text << std::endl; });
    const std::string shownHost = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    if (!http.Bind()) {
        err << "korvanix serve: cannot listen on " << shownHost << ":" << server.port << ": " << http.BindProblem()
            << "\n";
        return kExitFailed;
    }
    // The first signal shuts the server down gently; at the end of the
    // grace the pages still running are stopped. A second one ends the
    // process at once.
    RunningPages runningPages;
    options.runningPages = &runningPages;
    http.SetShutdownEnd([&runningPages] { runningPages.StopAll(); });
    std::atomic<bool> ended{false};
    std::thread stopper([&http, &ended, &err, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        if (ended.load()) return;
        http.Shutdown();
        sigwait(&stopSignals, &received);
        if (ended.load()) return;
        err << "korvanix serve: stopped at once" << std::endl;
        _exit(kExitFailed);
    });
    out << "korvanix: serving " << options.canonicalRoot << " at http://" << shownHost << ":" << http.BoundPort() << "/"
        << std::endl;
    bool ok = http.Run();
    // Wake the stopper, waiting for a first or a second signal.
    ended.store(true);
    kill(getpid(), SIGTERM);
    stopper.join();
    out << "korvanix: stopped" << std::endl;
    if (options.rootFd >= 0) close(options.rootFd);
    return ok ? kExitOk : kExitFailed;
}

}  // namespace Korvane
