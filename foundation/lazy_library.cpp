/*
 * call_once opens the library once; a failed open stays null, so every later lookup returns null.
 */
#include "foundation/lazy_library.h"

#include <dlfcn.h>

void* LazyLibrary::Symbol(const char* name)
{
    std::call_once(once, [this] { handle.store(dlopen(soname, RTLD_NOW | RTLD_LOCAL), std::memory_order_release); });
    void* opened = handle.load(std::memory_order_acquire);
    return opened ? dlsym(opened, name) : nullptr;
}
