// `korvanix render TEMPLATE [-o OUT] [-D name=value]... [--family WORD] [--bin DIR]
//                  [--quiet | --verbose]`:
// the component is made as a page of the template would make it (over an
// in-memory request for the template's own folder), the variables are set,
// the template is loaded and the movie generated into OUT or standard output.
// The session's log records are shown on standard error as they are logged
// (errors and warnings; --quiet errors only, --verbose information too), and
// the exit status tells a clean movie (0) from one made while errors were
// logged (3), no movie (1) and bad arguments (2). A log file that cannot be
// written is told on standard error too. OUT is written as
// host/movie_output_file.h says: a file is replaced whole, never written in
// place, a FIFO or a device as a stream.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "engine/log_record.h"
#include "foundation/large_pages.h"
#include "foundation/text_file_reading.h"
#include "korvane/korvane.h"
#include "host/cli_main.h"
#include "host/command_arguments.h"
#include "host/command_usage.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"
#include "host/log_echo.h"
#include "host/movie_output_file.h"
#include "host/recording_host.h"

namespace Korvane {

namespace {

class RenderPage : public Korvanix {
public:
    using Korvanix::GenerateToMemory;
};

// One line per option, in the order the usage shows them.
const UsageOption kRenderOptions[] = {
    {"-o, --output OUT", "the movie's file (see above); '-' or none: standard output"},
    {"-D name=value", "sets a page variable before the template is loaded (repeatable)"},
    {"--family WORD", "the movie family: flash (or swf), the only one (default: flash)"},
    {"--bin DIR", "the bin directory (default: KORVANIX_BIN_DIRECTORY, else the shipped bin/)"},
    {"-q, --quiet", "shows only the log's errors on standard error"},
    {"-v, --verbose", "shows the log's information records too"},
    {"-h, --help", "prints this usage and exits"},
};

// Every family is made as a Flash movie; a file holds nothing else.
bool IsFlashFamily(const std::string& word)
{
    return AsciiEqualInsensitive(word, "flash") || AsciiEqualInsensitive(word, "swf");
}

// What looks wrong with a template the engine read without a word: "" when
// nothing does. The engine takes any text (and makes an empty movie of
// text without markup), so an empty file or one holding bytes that no text
// holds (binary data) is worth a warning. The check is of the bytes the
// engine read: the file is not read again.
std::string TemplateWarning(const TextByteCheck& check)
{
    // UTF-16 text holds zero bytes.
    if (check.utf16) return std::string();
    if (check.strayAt != kTextNoStrayByte) {
        char text[96];
        std::snprintf(text, sizeof text, " holds a byte that no text holds (0x%02x at offset %llu)", check.stray,
                      static_cast<unsigned long long>(check.strayAt));
        return text;
    }
    return check.blank ? " is empty: so is the movie" : std::string();
}

}  // namespace

const CommandUsage& RenderUsage()
{
    static const CommandUsage usage{
        "render", "TEMPLATE [-o OUT] [-D name=value]... [--family flash] [--bin DIR] [--quiet | --verbose]",
        "Makes the movie of an MML template (or a Flash file). The log's errors and warnings\n"
        "are shown on standard error. Exit status: 0 the movie was written and no error was\n"
        "logged; 3 the movie was written but errors were logged; 1 no movie could be made;\n"
        "2 bad arguments.\n"
        "OUT, a file or a free name, is replaced whole by rename, keeping the old file's\n"
        "mode (and owner where it may); a symbolic link is followed to its target; a FIFO\n"
        "or a character device is written as a stream; a folder or a socket is refused.",
        kRenderOptions, sizeof kRenderOptions / sizeof kRenderOptions[0]};
    return usage;
}

int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string templatePath, outPath, family = "flash";
    std::optional<std::string> bin;
    bool quiet = false, verbose = false;
    std::vector<std::pair<std::string, std::string>> variables;
    CommandArguments arguments(RenderUsage(), args, err);
    while (arguments.Next()) {
        const std::string& arg = arguments.Current();
        if (IsHelpOption(arg)) {
            WriteCommandUsage(out, RenderUsage());
            return kExitOk;
        } else if (arg == "-o" || arg == "--output") {
            if (!arguments.Value("a file name", &outPath)) return kExitUsage;
        } else if (arg == "-D" || (arg.rfind("-D", 0) == 0 && arg.size() > 2)) {
            std::string definition = arg.substr(2);
            if (definition.empty() && !arguments.Value("name=value", &definition)) return kExitUsage;
            const size_t equals = definition.find('=');
            const std::string name = definition.substr(0, equals == std::string::npos ? 0 : equals);
            // A name of blanks alone is none: the engine trims it away.
            if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return c <= ' '; }))
                return arguments.Error("-D needs name=value");
            // The store refuses a longer name: a bad argument, not a failed movie.
            if (WideFromUtf8(name).size() > size_t(DataStoreClass::kMaxNameLength)) {
                return arguments.Error("-D " + name + ": a variable name has at most " +
                                       std::to_string(DataStoreClass::kMaxNameLength) + " characters");
            }
            variables.emplace_back(name, definition.substr(equals + 1));
        } else if (arg == "--family") {
            if (!arguments.Value("a word", &family)) return kExitUsage;
            if (!IsFlashFamily(family)) return arguments.Error("--family " + family + ": only flash movies are made");
        } else if (arg == "--bin") {
            if (!arguments.Value("a directory", &bin.emplace())) return kExitUsage;
        } else if (arg == "-q" || arg == "--quiet") {
            quiet = true;
        } else if (arg == "-v" || arg == "--verbose") {
            verbose = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return arguments.Unexpected();
        } else if (templatePath.empty()) {
            templatePath = arg;
        } else {
            return arguments.Error("more than one template: " + templatePath + " and " + arg);
        }
    }
    if (quiet && verbose) return arguments.Error("--quiet and --verbose cannot be given together");
    if (templatePath.empty()) return arguments.Error("no template given");
    if (!SettleBinDirectory(arguments, bin)) return kExitUsage;
    const int shown = quiet ? kLogError : verbose ? kLogError | kLogWarning | kLogInfo : kLogError | kLogWarning;

    char resolved[PATH_MAX];
    if (!realpath(templatePath.c_str(), resolved)) {
        err << "korvanix render: cannot open " << templatePath << ": " << std::strerror(errno) << "\n";
        return kExitFailed;
    }
    std::string absolute = resolved;
    std::string folder = absolute.substr(0, absolute.rfind('/') + 1);
    std::string name = absolute.substr(absolute.rfind('/') + 1);

    // This process builds one movie and exits: its heap may take large pages.
    llMemPreferLargePages();

    RecordingContext context;
    context.SetPage("localhost", "80", "/" + name, "");
    context.request.physicalPath = absolute;
    context.request.applicationPath = folder;
    HttpContextScope scope(&context);

    // Declared before the page: the engine tells them of records, and of a
    // log file it cannot write, until it is gone.
    WriteNoticeEcho notices(err, "korvanix render: ");
    LogEcho echo(err, shown);
    std::vector<uint8_t> movie;
    std::unique_ptr<RenderPage> page;
    std::string failure;
    std::optional<TextByteCheck> templateBytes;
    try {
        page.reset(new RenderPage());
        echo.Attach(*page);
        // A regular file is opened here once and the engine reads it from a
        // copy of this descriptor; anything else the engine opens by its
        // path, and says why it is not read.
        const int file = page->Engine() ? open(resolved, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
        struct stat info;
        if (file >= 0 && fstat(file, &info) == 0 && S_ISREG(info.st_mode))
            page->Engine()->GetEnvironment()->ExpectFile(WideFromUtf8(absolute).c_str(), file);
        if (file >= 0) close(file);
        for (const auto& variable : variables) {
            page->set_Var(WideFromUtf8(variable.first), WideFromUtf8(variable.second));
        }
        page->Load(WideFromUtf8(absolute));
        movie = page->GenerateToMemory(WideFromUtf8(family));
        // A Flash movie is not read as text and leaves no check.
        const EnvStoreClass* env = page->Engine() ? page->Engine()->GetEnvironment() : nullptr;
        if (env && env->hastemplatebytes) templateBytes = env->templatebytes;
    } catch (const Exception& thrown) {
        failure = thrown.what();
    } catch (const ResponseEnd&) {
        failure = "the page ended its response without a movie";
    }
    // The end of the session shows what its log still had to say.
    page.reset();
    if (!failure.empty()) {
        err << "korvanix render: " << failure << "\n";
        return kExitFailed;
    }
    if ((shown & kLogWarning) && templateBytes) {
        const std::string warning = TemplateWarning(*templateBytes);
        if (!warning.empty()) err << "korvanix render: warning: " << templatePath << warning << "\n";
    }

    std::string problem;
    if (!WriteMovieOutput(outPath, movie, &problem)) {
        const bool standard = outPath.empty() || outPath == "-";
        err << "korvanix render: cannot write " << (standard ? "standard output" : outPath) << ": " << problem << "\n";
        return kExitFailed;
    }
    return (echo.SeenFlags() & kLogError) ? kExitLoggedErrors : kExitOk;
}

}  // namespace Korvane
