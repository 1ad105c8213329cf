// The pages a server is running now, so that a shutdown can stop their
// work: each page's environment is known while its engine works, and
// StopAll cuts the time limit of every one, and of every page that begins
// after it.
#pragma once

#include <mutex>
#include <unordered_set>

#include "engine/env_store.h"

namespace Korvane {

class RunningPages {
public:
    // Cuts the work of every page running and of every page to come.
    void StopAll();
    bool Stopped() const;

    // One page while its engine works (the environment outlives it).
    class Page {
    public:
        Page(RunningPages* pages, EnvStoreClass* env);
        ~Page();
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;

    private:
        RunningPages* pages;
        EnvStoreClass* env;
    };

private:
    mutable std::mutex lock;
    std::unordered_set<EnvStoreClass*> running;
    bool stopped = false;
};

}  // namespace Korvane
