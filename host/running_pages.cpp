/*
 * Keeps, under one mutex, the environments of pages at work: a Page adds its environment when made
 * and removes it when destroyed, and StopAll cuts each listed time limit.
 */
#include "host/running_pages.h"

namespace Korvane {

void RunningPages::StopAll()
{
    std::lock_guard<std::mutex> hold(lock);
    stopped = true;
    for (EnvStoreClass* env : running) env->CutTimeLimit();
}

bool RunningPages::Stopped() const
{
    std::lock_guard<std::mutex> hold(lock);
    return stopped;
}

RunningPages::Page::Page(RunningPages* pages, EnvStoreClass* env) : pages(pages), env(env)
{
    if (!pages || !env) return;
    std::lock_guard<std::mutex> hold(pages->lock);
    pages->running.insert(env);
    // A page begun after StopAll is cut here, since StopAll reached only the pages listed then.
    if (pages->stopped) env->CutTimeLimit();
}

RunningPages::Page::~Page()
{
    if (!pages || !env) return;
    std::lock_guard<std::mutex> hold(pages->lock);
    pages->running.erase(env);
}

}  // namespace Korvane
