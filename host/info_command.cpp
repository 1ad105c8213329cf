// `korvanix info [--fonts] [--bin DIR]`: the information page (or, with
// --fonts, the font-list page) of a bin directory as a page in the current
// folder would get it, its stage settings those a movie of that page gets,
// written to standard output. The pages show paths and configuration, so
// `korvanix serve` never offers them.
#include <unistd.h>

#include <climits>
#include <optional>
#include <ostream>

#include "korvane/korvane.h"
#include "host/cli_main.h"
#include "host/command_arguments.h"
#include "host/command_usage.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"
#include "host/recording_host.h"
#include "movie/session_defaults.h"

namespace Korvane {

namespace {

const UsageOption kInfoOptions[] = {
    {"--fonts", "prints the font list alone"},
    {"--bin DIR", "the bin directory (default: KORVANIX_BIN_DIRECTORY, else the shipped bin/)"},
    {"-h, --help", "prints this usage and exits"},
};

}  // namespace

const CommandUsage& InfoUsage()
{
    static const CommandUsage usage{
        "info", "[--fonts] [--bin DIR]",
        "Prints the information page of a bin directory as HTML: the directories and whether\n"
        "they exist, the stage settings a movie gets when its page and template set none,\n"
        "the system settings, and the cached fonts.",
        kInfoOptions, sizeof kInfoOptions / sizeof kInfoOptions[0]};
    return usage;
}

int InfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    bool fonts = false;
    std::optional<std::string> bin;
    CommandArguments arguments(InfoUsage(), args, err);
    while (arguments.Next()) {
        const std::string& arg = arguments.Current();
        if (IsHelpOption(arg)) {
            WriteCommandUsage(out, InfoUsage());
            return kExitOk;
        } else if (arg == "--fonts") {
            fonts = true;
        } else if (arg == "--bin") {
            if (!arguments.Value("a directory", &bin.emplace())) return kExitUsage;
        } else {
            return arguments.Unexpected();
        }
    }
    if (!SettleBinDirectory(arguments, bin)) return kExitUsage;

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
    // The stage lines show what a movie of a page gets: the defaults that
    // a generation fills where neither the page nor its template set them.
    if (!fonts && !SetMediaDefaults(page.Engine()->GetStore())) {
        err << "korvanix info: out of memory\n";
        return kExitFailed;
    }
    out << Utf8FromWide(fonts ? page.FontList() : page.Info());
    out.flush();
    return out ? kExitOk : kExitFailed;
}

}  // namespace Korvane
