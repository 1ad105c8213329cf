// The page workers of the HTTP server: each takes a request from the queue,
// makes the request the handler sees, runs the handler and posts the answer
// back to the watching thread of its connection. The quick stage runs the
// same on a watching thread.
#include <poll.h>

#include <ctime>
#include <exception>

#include "host/file_answer.h"
#include "host/host_text.h"
#include "host/http_answer.h"
#include "host/posted_form.h"
#include "host/server_core.h"
#include "host/url_encoding.h"

namespace Korvane {
namespace serving {

namespace {

// HTTP_ACCEPT_LANGUAGE for the header Accept-Language.
std::string CgiHeaderName(const std::string& header)
{
    std::string name = "HTTP_";
    for (char c : header) {
        if (c >= 'a' && c <= 'z') {
            name += char(c - 'a' + 'A');
        } else if (c == '-') {
            name += '_';
        } else {
            name += c;
        }
    }
    return name;
}

// The length of the scheme that begins an absolute target, before its
// "://" (a letter, then letters, digits, '+', '-' and '.'), or 0 when the
// target does not begin so.
size_t AbsoluteTargetScheme(const std::string& target)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (target.empty() || !letter(target[0])) return 0;
    size_t end = 1;
    while (end < target.size() && (letter(target[end]) || (target[end] >= '0' && target[end] <= '9') ||
                                   target[end] == '+' || target[end] == '-' || target[end] == '.'))
        end++;
    return target.compare(end, 3, "://") == 0 ? end : 0;
}

// True when the connection broke (a reset, also the client's answer to the
// start of an answer sent after it had gone): its request is not worth
// running. A client that only closed its sending end still reads.
bool ClientGone(int fd)
{
    pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

// The request as a handler sees it: the target split and decoded, the CGI
// server variables (the posted form is split later, for a page only). False
// (with a 400 answer in *problem) when the target is malformed.
bool FillRequest(Job& job, const HttpServerOptions& options, ServerRequest* out, std::string* problem)
{
    ParsedHttpRequest& in = job.request;
    out->method = in.method;
    out->version = in.version;
    std::string target = in.target;
    // An absolute target ("http://host/path?query") names its path and query
    // after the authority, which ends at the first '/', '?' or '#'; any other
    // target that does not start with '/' is malformed.
    if (target[0] != '/') {
        const size_t scheme = AbsoluteTargetScheme(target);
        if (!scheme) {
            *problem = "Bad request: malformed request target\n";
            return false;
        }
        const size_t end = target.find_first_of("/?#", scheme + 3);
        if (end == std::string::npos || target[end] == '#') {
            target = "/";
        } else {
            target = target[end] == '/' ? target.substr(end) : "/" + target.substr(end);
        }
    }
    size_t question = target.find('?');
    out->rawPath = target.substr(0, question);
    out->hasQuery = question != std::string::npos;
    out->query = out->hasQuery ? target.substr(question + 1) : std::string();
    size_t fragment = out->query.find('#');
    if (fragment != std::string::npos) out->query.erase(fragment);
    if (!DecodeTargetPath(out->rawPath, &out->path)) {
        *problem = "Bad request: zero byte in the path\n";
        return false;
    }
    out->headers = std::move(in.headers);
    out->body = std::move(in.body);

    std::string contentType;
    out->Header("Content-Type", &contentType);

    auto& v = out->variables;
    v["SERVER_PROTOCOL"] = in.version;
    v["REQUEST_METHOD"] = in.method;
    std::string serverName = options.serverName.empty() ? job.localAddress : options.serverName;
    if (serverName.find(':') != std::string::npos && serverName[0] != '[') serverName = "[" + serverName + "]";
    v["SERVER_NAME"] = serverName;
    v["SERVER_PORT"] = std::to_string(job.localPort);
    v["SCRIPT_NAME"] = out->rawPath;
    v["PATH_INFO"] = out->path;
    v["QUERY_STRING"] = out->query;
    v["REMOTE_ADDR"] = job.remoteAddress;
    v["REMOTE_PORT"] = std::to_string(job.remotePort);
    v["SERVER_SOFTWARE"] = "korvanix";
    if (!contentType.empty()) v["CONTENT_TYPE"] = contentType;
    std::string length;
    if (out->Header("Content-Length", &length)) v["CONTENT_LENGTH"] = length;
    for (const auto& header : out->headers) {
        std::string name = CgiHeaderName(header.first);
        auto it = v.find(name);
        if (it == v.end()) {
            v[name] = header.second;
        } else {
            it->second += ", " + header.second;
        }
    }
    return true;
}

// On a page worker: the posted form's fields into the request, no more than
// it may carry beside its query's. False, with the refusal in done, when
// there are more or the form is malformed.
bool SplitRequestForm(ServerRequest& request, size_t maxFields, Finished* done)
{
    const size_t inQuery = CountUrlEncodedFields(request.query);
    std::string contentType;
    request.Header("Content-Type", &contentType);
    const FormSplit split = inQuery > maxFields ? FormSplit::kTooMany
                                                : SplitPostedForm(request.method, contentType, request.body,
                                                                  maxFields - inQuery, &request.form);
    if (split == FormSplit::kDone) {
        // The fields hold what a page needs of the body: it goes now, not
        // at the page's end.
        if (!request.form.empty()) std::string().swap(request.body);
        return true;
    }
    std::vector<std::pair<std::string, std::string>>().swap(request.form);
    done->close = true;
    done->bytes = split == FormSplit::kTooMany ? HttpTextAnswerBytes(413, TooManyFieldsText(maxFields))
                                               : HttpTextAnswerBytes(400, "Bad request: malformed multipart form\n");
    return false;
}

// The answer of a file held in memory: the head built for it when nothing
// is asked but the whole file, else planned as for the file itself.
void AnswerHeldFile(const std::string& method, const std::vector<std::pair<std::string, std::string>>& headers,
                    const HeldFile& held, bool close, bool keepAlive10, Finished* done)
{
    const int64_t now = int64_t(std::time(nullptr));
    static const std::string kConditions[] = {"If-None-Match", "If-Modified-Since", "Range"};
    std::string field;
    bool plain = method == "GET" || method == "HEAD";
    for (const std::string& name : kConditions) plain = plain && !FirstHeader(headers, name, &field);
    FileAnswerPlan plan;
    if (plain) {
        done->bytes = held.PlainHead(now, close, keepAlive10);
        plan.end = held.Size();
        plan.body = method == "GET";
    } else {
        plan = PlanFileAnswer(method, headers, {}, held.Facts(now), now);
        HttpAnswer answer;
        answer.status = plan.status;
        if (plan.status != 304 && plan.status != 416) answer.contentType = held.ContentType();
        answer.headers = std::move(plan.headers);
        answer.fileLength = (long long)(plan.end - plan.first);
        done->bytes = HttpAnswerBytes(answer, method != "HEAD", close, keepAlive10);
    }
    if (plan.body && plan.end > plan.first) {
        done->memory = held.Bytes();
        done->memoryFirst = size_t(plan.first);
        done->memoryEnd = size_t(plan.end);
    }
}

}  // namespace

void ServerCore::Work(SpentAnswers& spent)
{
    for (;;) {
        spent.Free();
        Job job;
        if (!pages.Take(&job)) return;
        Finished done;
        done.connection = job.connection;
        done.maker = &spent;
        // A client that has gone gets nothing run for it: the connection
        // is closed.
        if (ClientGone(job.fd)) {
            done.close = true;
        } else {
            bool deferred = false;
            AnswerRequest(job, false, &done, &deferred);
        }
        job.watcher->Post(std::move(done));
    }
}

void ServerCore::AnswerRequest(Job& job, bool quickStage, Finished* done, bool* deferred)
{
    const bool keepAlive = job.request.keepAlive;
    const bool http10 = job.request.version == "HTTP/1.0";
    const std::string method = job.request.method;
    bool* close = &done->close;
    // While the server shuts down every connection closes after its answer.
    *close = !keepAlive || Draining();
    if (method != "GET" && method != "HEAD" && method != "POST") {
        *close = true;
        done->bytes = HttpTextAnswerBytes(405, "Method not allowed\n", {{"Allow", "GET, HEAD, POST"}});
        return;
    }
    if (!job.exchange) {
        job.exchange.reset(new ServerExchange);
        std::string problem;
        if (!FillRequest(job, options, &job.exchange->request, &problem)) {
            *close = true;
            done->bytes = HttpTextAnswerBytes(400, problem);
            return;
        }
    }
    ServerExchange& exchange = *job.exchange;
    exchange.quickStage = quickStage;
    // A page worker splits the posted form, never a watching thread; a
    // request whose handler answers on the quick stage never has it split.
    if (!quickStage && !SplitRequestForm(exchange.request, options.maxFields, done)) return;
    ServerResponse& response = exchange.response;
    try {
        if (handler) {
            try {
                handler(exchange);
            } catch (const ResponseEnd&) {
                // the page ended its response; what it wrote is sent
            }
        } else {
            response.SetText(404, "text/plain", "Not found\n");
        }
    } catch (...) {
        response.SetText(500, "text/plain", "Internal server error\n");
    }
    if (exchange.pageWanted && quickStage) {
        exchange.pageWanted = false;
        response.Clear();
        *deferred = true;
        return;
    }
    if (response.held && response.status == 200 && response.headers.empty()) {
        AnswerHeldFile(method, exchange.request.headers, *response.held, *close, http10 && keepAlive, done);
        return;
    }
    HttpAnswer answer;
    answer.status = response.status;
    answer.contentType = response.contentType;
    answer.headers = std::move(response.headers);
    answer.body = &response.body;
    if (response.file && response.status == 200) {
        FileFacts facts;
        facts.size = response.file->Size();
        facts.modifiedSeconds = response.file->ModifiedSeconds();
        facts.modifiedNanoseconds = response.file->ModifiedNanoseconds();
        facts.maxAgeSeconds = response.fileMaxAge;
        FileAnswerPlan plan =
            PlanFileAnswer(method, exchange.request.headers, answer.headers, facts, int64_t(std::time(nullptr)));
        answer.status = plan.status;
        if (plan.status == 304 || plan.status == 416) answer.contentType.clear();
        answer.headers.insert(answer.headers.end(), plan.headers.begin(), plan.headers.end());
        answer.fileLength = (long long)(plan.end - plan.first);
        if (plan.body) {
            done->file = std::move(response.file);
            done->fileFirst = plan.first;
            done->fileEnd = plan.end;
        }
    }
    done->bytes = HttpAnswerBytes(answer, method != "HEAD", *close, http10 && keepAlive);
}

}  // namespace serving
}  // namespace Korvane
