// The time limit of the work on one environment (see EnvStoreClass::SetTimeLimit):
// a time on the monotonic clock that the long loops and the downloads check,
// which another thread may cut short.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "engine/env_store.h"
#include "engine/log_record.h"

namespace {

// The environment of the innermost EnvTimeLimitScope of this thread.
thread_local EnvStoreClass* threadTimeLimitEnv = nullptr;

uint64_t MonotonicMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void EnvStoreClass::SetTimeLimit(uint32_t milliseconds)
{
    timelimitms = milliseconds;
    timelimitat = milliseconds ? MonotonicMs() + milliseconds : 0;
    timelimitpassed = 0;
    timelimitcut.store(0, std::memory_order_relaxed);
}

void EnvStoreClass::CutTimeLimit()
{
    uint64_t none = 0;
    timelimitcut.compare_exchange_strong(none, std::max<uint64_t>(1, MonotonicMs()), std::memory_order_relaxed);
}

int EnvStoreClass::PastTimeLimit()
{
    if (timelimitpassed) return 1;
    if (timelimitcut.load(std::memory_order_relaxed)) {
        timelimitpassed = 1;
        Log(kLogError, -1, kTimeLimitCode, u"The page's work was stopped by its host before its end");
        return 1;
    }
    if (!timelimitat || MonotonicMs() < timelimitat) return 0;
    timelimitpassed = 1;
    const uint32_t tenths = (timelimitms + 50) / 100;
    Log(kLogError, -1, kTimeLimitCode, u"The page ran past its time limit of %i.%i s: its work stops here",
        int(tenths / 10), int(tenths % 10));
    return 1;
}

uint64_t EnvStoreClass::TimeLimitLeftMs()
{
    if (!timelimitat && !timelimitcut.load(std::memory_order_relaxed)) return UINT64_MAX;
    const uint64_t now = MonotonicMs();
    if (timelimitpassed || timelimitcut.load(std::memory_order_relaxed) || now >= timelimitat) {
        PastTimeLimit();
        return 0;
    }
    return timelimitat - now;
}

EnvTimeLimitScope::EnvTimeLimitScope(EnvStoreClass* env) : previous(threadTimeLimitEnv)
{
    if (env) threadTimeLimitEnv = env;
}

EnvTimeLimitScope::~EnvTimeLimitScope() { threadTimeLimitEnv = previous; }

int PastThreadTimeLimit() { return threadTimeLimitEnv ? threadTimeLimitEnv->PastTimeLimit() : 0; }
