// `korvanix serve [--root DIR] [--bin DIR] [--listen HOST:PORT] [--server-name NAME]
//                 [--threads N] [--html-first]`:
// templates (*.mml) under the root are pages: the query and the posted form
// fields become page variables (names beginning with "system." or "media."
// are refused), the template is loaded and its movie generated into the
// response. Every other file under the root is served as it is; paths that
// leave the root are refused.
#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "host/cli_main.h"
#include "host/host_text.h"
#include "host/http_server.h"
#include "host/korvanix_component.h"
#include "host/page_variables.h"
#include "host/site_files.h"

namespace Korvane {

namespace {

struct ServeOptions {
    std::string root = ".";
    std::string canonicalRoot;
    bool htmlFirst = false;
};

int Usage(std::ostream& err, const std::string& problem)
{
    err << "korvanix serve: " << problem << "\n"
        << "usage: korvanix serve [--root DIR] [--bin DIR] [--listen HOST:PORT]"
           " [--server-name NAME] [--threads N] [--html-first]\n";
    return kExitUsage;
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

void ServeStatic(ServerExchange& exchange, const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        exchange.response.SetText(404, "text/plain", "Not found\n");
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    exchange.response.Clear();
    exchange.response.contentType = StaticContentType(file);
    exchange.response.body = std::move(bytes);
}

void RunTemplatePage(ServerExchange& exchange, const std::string& file, const ServeOptions& options)
{
    ServerRequest& request = exchange.request;
    request.physicalPath = file;
    request.applicationPath = options.canonicalRoot;

    // The page's variables: the query's fields, then the posted ones.
    PageFields fields = FieldsOfQuery(request.query);
    fields.insert(fields.end(), request.form.begin(), request.form.end());
    for (const auto& field : fields) {
        if (IsReservedVariableName(field.first)) {
            exchange.response.SetText(400, "text/plain",
                                      "A request may not set the variable " + field.first + "\n");
            return;
        }
    }

    HttpContextScope scope(&exchange);
    std::unique_ptr<Korvanix> page;
    try {
        page.reset(new Korvanix());
        for (const auto& field : fields) {
            try {
                page->set_Var(WideFromUtf8(field.first), WideFromUtf8(field.second));
            } catch (const Exception& refused) {
                exchange.response.SetText(400, "text/plain; charset=utf-8",
                                          std::string(refused.what()) + ": " + field.first + "\n");
                return;
            }
        }
        if (options.htmlFirst) page->GenerateHTMLFirst();
        page->Load(WideFromUtf8(file));
        page->Generate();
    } catch (const ResponseEnd&) {
        // the page's answer is complete
    } catch (const Exception& failure) {
        std::string text = std::string(failure.what()) + "\n";
        if (page) {
            std::string detail = Utf8FromWide(page->LastErrorFullText());
            if (!detail.empty()) text += detail + "\n";
        }
        exchange.response.SetText(500, "text/plain; charset=utf-8", text);
    }
}

void Answer(ServerExchange& exchange, const ServeOptions& options)
{
    std::string file;
    switch (ResolveSitePath(options.canonicalRoot, exchange.request.path, &file)) {
    case SitePathResult::kRefused:
        exchange.response.SetText(403, "text/plain", "Forbidden\n");
        return;
    case SitePathResult::kNotFound:
        exchange.response.SetText(404, "text/plain", "Not found\n");
        return;
    case SitePathResult::kFile:
        break;
    }
    if (IsTemplatePage(file)) {
        RunTemplatePage(exchange, file, options);
    } else {
        ServeStatic(exchange, file);
    }
}

}  // namespace

int ServeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ServeOptions options;
    HttpServerOptions server;
    std::string bin;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        auto value = [&](std::string* target) {
            if (i + 1 >= args.size()) return false;
            *target = args[++i];
            return true;
        };
        if (arg == "--root") {
            if (!value(&options.root)) return Usage(err, "--root needs a directory");
        } else if (arg == "--bin") {
            if (!value(&bin)) return Usage(err, "--bin needs a directory");
        } else if (arg == "--listen") {
            std::string listen;
            if (!value(&listen) || !ParseListen(listen, &server.host, &server.port)) {
                return Usage(err, "--listen needs HOST:PORT");
            }
        } else if (arg == "--server-name") {
            if (!value(&server.serverName)) return Usage(err, "--server-name needs a name");
        } else if (arg == "--threads") {
            std::string count;
            if (!value(&count)) return Usage(err, "--threads needs a number");
            server.threads = std::atoi(count.c_str());
            if (server.threads < 1 || server.threads > 256) return Usage(err, "--threads: 1 to 256");
        } else if (arg == "--html-first") {
            options.htmlFirst = true;
        } else {
            return Usage(err, "unknown argument " + arg);
        }
    }
    UseBinDirectory(bin);
    options.canonicalRoot = CanonicalRoot(options.root);
    if (options.canonicalRoot.empty()) {
        err << "korvanix serve: " << options.root << " is no folder\n";
        return kExitFailed;
    }

    // SIGINT and SIGTERM stop the server; they are taken by one thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    HttpServer http(server);
    http.SetHandler([&options](ServerExchange& exchange) { Answer(exchange, options); });
    if (!http.Bind()) {
        err << "korvanix serve: cannot listen on " << server.host << ":" << server.port << "\n";
        return kExitFailed;
    }
    std::thread stopper([&http, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        http.Stop();
    });
    std::string shownHost = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    out << "korvanix: serving " << options.canonicalRoot << " at http://" << shownHost << ":"
        << http.BoundPort() << "/" << std::endl;
    bool ok = http.Run();
    // Wake the stopper when the server ended on its own.
    kill(getpid(), SIGTERM);
    stopper.join();
    out << "korvanix: stopped" << std::endl;
    return ok ? kExitOk : kExitFailed;
}

}  // namespace Korvane
