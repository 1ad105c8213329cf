#include "media/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

constexpr size_t kFFmpegLargestBlock = size_t(256) << 20;

#define KORVANIX_STRING(x) #x
#define KORVANIX_SONAME(name, major) "lib" name ".so." KORVANIX_STRING(major)

const FFmpegFunctions* Load()
{
    // Never closed: the process keeps them once they are in.
    void* util = dlopen(KORVANIX_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* codec = dlopen(KORVANIX_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* format = dlopen(KORVANIX_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* scale = dlopen(KORVANIX_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* resample = dlopen(KORVANIX_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!util || !codec || !format || !scale || !resample) return nullptr;
    static FFmpegFunctions functions;
#define KORVANIX_FFMPEG_LOAD(library, name)                                                      \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, KORVANIX_STRING(name))); \
    if (!functions.name) return nullptr;
    KORVANIX_FFMPEG_FUNCTIONS(KORVANIX_FFMPEG_LOAD)
#undef KORVANIX_FFMPEG_LOAD
    functions.av_log_set_level(AV_LOG_QUIET);
    // No single block beyond this: a demuxer builds its index from the
    // counts a file's tables claim (24 bytes a sample), and an 84 KB
    // QuickTime file can claim 20 million samples. The largest real block,
    // a raw picture at the default pixel limit (64 M pixels of 3 bytes),
    // stays below it.
    functions.av_max_alloc(kFFmpegLargestBlock);
    return &functions;
}

}  // namespace

const FFmpegFunctions* FFmpegLibrary()
{
    static std::once_flag once;
    static const FFmpegFunctions* loaded = nullptr;
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}
