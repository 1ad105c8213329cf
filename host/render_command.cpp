// `korvanix render TEMPLATE [-o OUT] [-D name=value]... [--family WORD] [--bin DIR]`:
// the component is made as a page of the template would make it (over an
// in-memory request for the template's own folder), the variables are set,
// the template is loaded and the movie generated into OUT or standard output.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>

#include "host/cli_main.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"
#include "host/recording_host.h"

namespace Korvane {

namespace {

class RenderPage : public Korvanix {
public:
    using Korvanix::GenerateToMemory;
};

int Usage(std::ostream& err, const std::string& problem)
{
    err << "korvanix render: " << problem << "\n"
        << "usage: korvanix render TEMPLATE [-o OUT] [-D name=value]... [--family WORD] [--bin DIR]\n";
    return kExitUsage;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    (void)out;
    std::string templatePath, outPath, family = "flash", bin;
    std::vector<std::pair<std::string, std::string>> variables;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        auto value = [&](std::string* target) {
            if (i + 1 >= args.size()) return false;
            *target = args[++i];
            return true;
        };
        if (arg == "-o" || arg == "--output") {
            if (!value(&outPath)) return Usage(err, "-o needs a file name");
        } else if (arg == "-D") {
            std::string definition;
            if (!value(&definition)) return Usage(err, "-D needs name=value");
            size_t equals = definition.find('=');
            if (equals == std::string::npos || equals == 0) return Usage(err, "-D needs name=value");
            variables.emplace_back(definition.substr(0, equals), definition.substr(equals + 1));
        } else if (arg.rfind("-D", 0) == 0 && arg.size() > 2) {
            std::string definition = arg.substr(2);
            size_t equals = definition.find('=');
            if (equals == std::string::npos || equals == 0) return Usage(err, "-D needs name=value");
            variables.emplace_back(definition.substr(0, equals), definition.substr(equals + 1));
        } else if (arg == "--family") {
            if (!value(&family)) return Usage(err, "--family needs a word");
        } else if (arg == "--bin") {
            if (!value(&bin)) return Usage(err, "--bin needs a directory");
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return Usage(err, "unknown option " + arg);
        } else if (templatePath.empty()) {
            templatePath = arg;
        } else {
            return Usage(err, "more than one template");
        }
    }
    if (templatePath.empty()) return Usage(err, "no template given");
    UseBinDirectory(bin);

    char resolved[PATH_MAX];
    if (!realpath(templatePath.c_str(), resolved)) {
        err << "korvanix render: cannot open " << templatePath << "\n";
        return kExitFailed;
    }
    std::string absolute = resolved;
    std::string folder = absolute.substr(0, absolute.rfind('/') + 1);
    std::string name = absolute.substr(absolute.rfind('/') + 1);

    RecordingContext context;
    context.SetPage("localhost", "80", "/" + name, "");
    context.request.physicalPath = absolute;
    context.request.applicationPath = folder;
    HttpContextScope scope(&context);

    std::vector<uint8_t> movie;
    std::unique_ptr<RenderPage> page;
    try {
        page.reset(new RenderPage());
        for (const auto& variable : variables) {
            page->set_Var(WideFromUtf8(variable.first), WideFromUtf8(variable.second));
        }
        page->Load(WideFromUtf8(absolute));
        movie = page->GenerateToMemory(WideFromUtf8(family));
    } catch (const Exception& failure) {
        err << "korvanix render: " << failure.what() << "\n";
        if (page) {
            std::string detail = Utf8FromWide(page->LastErrorFullText());
            if (!detail.empty()) err << detail << "\n";
        }
        return kExitFailed;
    } catch (const ResponseEnd&) {
        err << "korvanix render: the page ended its response without a movie\n";
        return kExitFailed;
    }
    page.reset();

    if (outPath.empty() || outPath == "-") {
        if (!WriteAll(STDOUT_FILENO, movie)) {
            err << "korvanix render: cannot write standard output\n";
            return kExitFailed;
        }
        return kExitOk;
    }
    int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !WriteAll(fd, movie) || close(fd) != 0) {
        if (fd >= 0) close(fd);
        err << "korvanix render: cannot write " << outPath << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace Korvane
