// An environment whose time limit has passed, for the tests of work that
// stops with the page (its first check logs the limit's error).
#pragma once

#include "engine/env_store.h"

struct PassedLimit {
    PassedLimit()
    {
        // A millisecond from now: the wait for it ends within that.
        env.SetTimeLimit(1);
        while (env.TimeLimitLeftMs() > 0) {
        }
    }
    EnvStoreClass env;
};
