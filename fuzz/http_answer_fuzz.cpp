// Fuzzes what `korvanix serve` does with a request once it is read: the
// decoded path mapped into a site folder (which it may never leave), the
// answer planned for a file of that site from the request's conditions
// and range, and every header value read as a date in the three forms.
//
// Input: one request as it arrives (request line, header fields, body).
// The site, made at start in the temporary directory, holds a page, a text
// file, a folder with an index page and links that point inside and outside
// it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "host/file_answer.h"
#include "host/http_date.h"
#include "host/http_request_parser.h"
#include "host/site_files.h"
#include "host/url_encoding.h"
#include "fuzz/fuzz_text.h"

namespace {

std::string top;   // holds the site and a file beside it
std::string root;  // the site's canonical root

void RemoveTop()
{
    std::error_code ignored;
    if (!top.empty()) std::filesystem::remove_all(top, ignored);
}

// The file's facts as the server takes them from the disk.
bool FactsOf(const std::string& file, Korvane::FileFacts* facts)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    facts->size = uint64_t(st.st_size);
    facts->modifiedSeconds = st.st_mtim.tv_sec;
    facts->modifiedNanoseconds = st.st_mtim.tv_nsec;
    return true;
}

void CheckPlan(const std::string& method, const Korvane::FileAnswerPlan& plan, const Korvane::FileFacts& file)
{
    fuzz::Check(plan.status == 200 || plan.status == 206 || plan.status == 304 || plan.status == 416);
    fuzz::Check(plan.first <= plan.end && plan.end <= file.size);
    if (plan.status == 304 || plan.status == 416 || method == "HEAD") fuzz::Check(!plan.body);
    if (plan.status == 200 && plan.body) fuzz::Check(plan.first == 0 && plan.end == file.size);
    if (plan.status == 206) fuzz::Check(plan.body && plan.first < plan.end);
}

void CheckDate(const std::string& text)
{
    int64_t seconds = 0;
    if (!Korvane::ParseHttpDate(text, &seconds)) return;
    // A date read is written back in the fixed form, which reads the same.
    const std::string fixed = Korvane::HttpDateText(seconds);
    int64_t again = 0;
    fuzz::Check(Korvane::ParseHttpDate(fixed, &again) && again == seconds);
    fuzz::Check(Korvane::HttpDateText(again) == fixed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/korvanix-answer-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    top = name;
    std::atexit(RemoveTop);
    const std::string site = top + "/site";
    std::filesystem::create_directories(site + "/sub");
    std::ofstream(site + "/index.mml") << "<Media width='10' height='10'/>";
    std::ofstream(site + "/a.txt") << "0123456789abcdefghij";
    std::ofstream(site + "/sub/index.html") << "<p>sub</p>";
    std::ofstream(site + "/empty.txt");
    std::ofstream(top + "/secret.txt") << "outside";
    std::error_code ignored;
    std::filesystem::create_symlink(top + "/secret.txt", site + "/out.txt", ignored);
    std::filesystem::create_directory_symlink(top, site + "/up", ignored);
    std::filesystem::create_symlink("a.txt", site + "/in.txt", ignored);
    root = Korvane::CanonicalRoot(site);
    if (root.empty()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    Korvane::HttpRequestLimits limits;
    limits.maxHeadBytes = 4096;
    limits.maxBodyBytes = 1024;
    limits.maxFields = 32;
    Korvane::HttpRequestParser parser(limits);
    parser.Feed(reinterpret_cast<const char*>(data), size);
    if (parser.GetState() != Korvane::HttpRequestParser::State::kComplete) return 0;
    const Korvane::ParsedHttpRequest& request = parser.Request();
    for (const auto& header : request.headers) CheckDate(header.second);

    // The file the path names, else the site's text file: the answer's plan
    // is checked for a file of every path.
    std::string path;
    std::string file;
    if (Korvane::DecodeTargetPath(request.target, &path) &&
        Korvane::ResolveSitePath(root, path, &file) == Korvane::SitePathResult::kFile) {
        fuzz::Check(file.compare(0, root.size() + 1, root + "/") == 0);
        fuzz::Check(file.find("secret") == std::string::npos);
    } else {
        file = root + "/a.txt";
    }
    Korvane::FileFacts facts;
    if (!FactsOf(file, &facts)) return 0;
    const int64_t now = facts.modifiedSeconds + 60;
    CheckPlan(request.method, Korvane::PlanFileAnswer(request.method, request.headers, {}, facts, now), facts);
    // A cached movie's lifetime, a page that sets its own, and an empty file.
    facts.maxAgeSeconds = 3600;
    const std::vector<std::pair<std::string, std::string>> pageHeaders = {{"Cache-Control", "no-store"}};
    CheckPlan(request.method, Korvane::PlanFileAnswer(request.method, request.headers, pageHeaders, facts, now), facts);
    facts.size = 0;
    CheckPlan(request.method, Korvane::PlanFileAnswer(request.method, request.headers, {}, facts, now), facts);
    return 0;
}
