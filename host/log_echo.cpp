// The log echo of the command-line hosts.
#include "host/log_echo.h"

#include <mutex>

#include "engine/env_store.h"
#include "engine/write_notices.h"
#include "korvane/korvane.h"
#include "host/host_text.h"
#include "host/korvanix_component.h"

namespace Korvane {

namespace {

// Pages of `korvanix serve` log on many threads into one stream: one line
// at a time.
std::mutex echoLock;

}  // namespace

WriteNoticeEcho::WriteNoticeEcho(std::ostream& outIn, std::string prefixIn) : out(outIn), prefix(std::move(prefixIn))
{
    SetWriteNoticeListener(&WriteNoticeEcho::Hear, this);
}

// Once the listener is taken away no line is being told.
WriteNoticeEcho::~WriteNoticeEcho() { SetWriteNoticeListener(nullptr, nullptr); }

void WriteNoticeEcho::Hear(void* context, const char* line)
{
    const WriteNoticeEcho& echo = *static_cast<const WriteNoticeEcho*>(context);
    EchoLine(echo.out, echo.prefix + line + "\n");
}

void EchoLine(std::ostream& out, const std::string& line)
{
    std::lock_guard<std::mutex> hold(echoLock);
    out << line << std::flush;
}

LogEcho::LogEcho(std::ostream& outIn, int maskIn, std::string prefixIn)
    : out(outIn), mask(maskIn), prefix(std::move(prefixIn))
{
}

void LogEcho::Attach(Korvanix& page)
{
    KorvaneClass* engine = page.Engine();
    if (!engine) return;
    EnvStoreClass* env = engine->GetEnvironment();
    for (uint32_t i = 0; i < env->GetLogCount(); i++) Show(*env, *env->GetLogRecordAt(i));
    env->SetLogListener(&LogEcho::Hear, this);
}

void LogEcho::Hear(void* context, const EnvStoreClass& env, const LogRecord& record)
{
    static_cast<LogEcho*>(context)->Show(env, record);
}

void LogEcho::Show(const EnvStoreClass& env, const LogRecord& record)
{
    seen |= record.flags;
    if (!(record.flags & mask)) return;
    MFileClass line(512, 1024, 2.0f);
    env.PrintLogLine(&record, &line);
    if (!line.mputwc(0)) return;
    // The log's line, already one line, with what a terminal would act on
    // escaped too.
    const std::string text = OneLineText(Utf8FromWide(reinterpret_cast<const char16_t*>(line.mgetstartpointer())));
    EchoLine(out, prefix + text + "\n");
}

}  // namespace Korvane
