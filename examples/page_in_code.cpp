// A page written in C++: what a web page does with the component, here over
// the recording host instead of a web server. The request names the template
// as its file, so the page's folder is the template's and Load finds it by
// its name. The page sets variables, loads the template and generates the
// movie into the response, whose body it saves. A member that fails throws
// Korvane::Exception; LastError and LastErrorFullText tell the last error the
// log holds of the member called before them (here: of a template that was
// read, but had faults).
//
//   page_in_code TEMPLATE OUT.swf [name=value]...
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/host_text.h"
#include "host/http_context.h"
#include "host/korvanix_component.h"
#include "host/recording_host.h"

int main(int argc, char** argv)
{
    std::error_code error;
    const std::filesystem::path file = argc < 3 ? "" : std::filesystem::absolute(argv[1], error);
    if (file.empty() || error) {
        std::fprintf(stderr, "usage: page_in_code TEMPLATE OUT.swf [name=value]...\n");
        return 2;
    }
    const std::string name = file.filename().string();

    // The request: a GET of /NAME whose file is the template, in a web
    // application whose root is the current folder (its bin/ is the bin
    // directory, unless KORVANIX_BIN_DIRECTORY names one).
    Korvane::RecordingContext context;
    context.SetPage("localhost", "80", "/" + name, "");
    context.request.physicalPath = file.string();
    context.request.applicationPath = std::filesystem::current_path().string();
    Korvane::HttpContextScope scope(&context);

    Korvane::Korvanix page;  // finds the bin directory, reads the request
    int status = 0;
    try {
        for (int i = 3; i < argc; i++) {
            const std::string pair = argv[i];
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) continue;
            page.Var[Korvane::WideFromUtf8(pair.substr(0, equals))] = Korvane::WideFromUtf8(pair.substr(equals + 1));
        }
        page.Load(Korvane::WideFromUtf8(name));
        if (page.LastError() != 0) {
            // The template was read, but something in it went wrong.
            std::fprintf(stderr, "%s\n", Korvane::Utf8FromWide(page.LastErrorFullText()).c_str());
            status = 3;
        }
        page.GenerateFlash();  // the movie into the response; the page starts afresh
    } catch (const Korvane::Exception& failure) {
        // The exception's fixed text, and the log's error when one was logged.
        const std::string logged = Korvane::Utf8FromWide(page.LastErrorText());
        std::fprintf(stderr, "page_in_code: %s%s%s\n", failure.what(), logged.empty() ? "" : ": ", logged.c_str());
        return 1;
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    const auto& body = context.response.body;
    bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size();
    ok = std::fclose(out) == 0 && ok;
    std::printf("%s: %zu bytes, %s\n", argv[2], body.size(), context.response.contentType.c_str());
    return ok ? status : 1;
}
