// A shared library opened when the program first calls into it rather than
// at every process start: a library named in the program's own link is
// mapped and relocated before main, with everything it needs, by every
// process (each command and page render), whether it is used or not.
//
// The functions a subsystem calls are defined in one file of its own under
// their usual names, each forwarding to the library's function looked up on
// its first call; the callers stay plain calls of the library's API. The
// library is opened once (safe from any thread) with RTLD_NOW | RTLD_LOCAL
// and never closed.
#pragma once

#include <atomic>
#include <mutex>

class LazyLibrary {
public:
    // soname: the file the dynamic loader looks for ("libtiff.so.6").
    constexpr explicit LazyLibrary(const char* name) : soname(name), handle(nullptr) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library when it is not open yet; the address of the symbol,
    // or null when the library or the symbol cannot be found.
    void* Symbol(const char* name);
    // 1 when this object has opened the library (opens nothing).
    int IsOpen() const { return handle.load(std::memory_order_acquire) != nullptr; }

private:
    const char* soname;
    std::once_flag once;
    std::atomic<void*> handle;
};

// Inside a forwarding definition: `real` is the library's own function of
// that name (null when it cannot be loaded).
#define KORVANIX_LAZY_FUNCTION(library, name) \
    static decltype(&::name) const real = reinterpret_cast<decltype(&::name)>((library).Symbol(#name))
