// `korvanix info [--fonts] [--bin DIR]`: the information page (or, with
// --fonts, the font-list page) of a bin directory as a page in the current
// folder would get it, written to standard output. The pages show paths and
// configuration, so `korvanix serve` never offers them.
#include <unistd.h>

#include <climits>
#include <ostream>

#include "host/cli_main.h"
#include "host/command_usage.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"
#include "host/recording_host.h"

namespace Korvane {

namespace {

const UsageOption kInfoOptions[] = {
    {"--fonts", "prints the font list alone"},
    {"--bin DIR", "the bin directory (default: KORVANIX_BIN_DIRECTORY, else the shipped bin/)"},
    {"-h, --help", "prints this usage and exits"},
};

int InfoUsageError(std::ostream& err, const std::string& problem)
{
    return UsageError(err, InfoUsage(), problem);
}

}  // namespace

const CommandUsage& InfoUsage()
{
    static const CommandUsage usage{
        "info", "[--fonts] [--bin DIR]",
        "Prints the information page of a bin directory as HTML: the directories and whether\n"
        "they exist, the stage and system settings, and the cached fonts.",
        kInfoOptions, sizeof kInfoOptions / sizeof kInfoOptions[0]};
    return usage;
}

int InfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    bool fonts = false;
    std::string bin;
    for (size_t i = 0; i < args.size(); i++) {
        if (IsHelpOption(args[i])) {
            WriteCommandUsage(out, InfoUsage());
            return kExitOk;
        } else if (args[i] == "--fonts") {
            fonts = true;
        } else if (args[i] == "--bin") {
            if (i + 1 >= args.size()) return InfoUsageError(err, "--bin needs a directory");
            bin = args[++i];
        } else {
            return InfoUsageError(err, "unknown argument " + args[i]);
        }
    }
    UseBinDirectory(bin);

    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof(folder))) {
        err << "korvanix info: the current folder cannot be named\n";
        return kExitFailed;
    }
    RecordingContext context;
    context.SetPage("localhost", "80", "/info", "");
    context.request.physicalPath = std::string(folder) + "/info";
    context.request.applicationPath = std::string(folder) + "/";
    HttpContextScope scope(&context);

    Korvanix page;
    if (!page.Engine()) {
        err << "korvanix info: the engine could not be started\n";
        return kExitFailed;
    }
    out << Utf8FromWide(fonts ? page.FontList() : page.Info());
    out.flush();
    return out ? kExitOk : kExitFailed;
}

}  // namespace Korvane
