// The size and kind of the files a template names, and the limits' settings.
#include "engine/input_limits.h"

#include <cstdio>

#include "engine/env_store.h"
#include "foundation/file_stream.h"
#include "foundation/numbers.h"
#include "foundation/text_file_reading.h"

namespace {

// A file longer than this cannot be loaded whole anyway.
constexpr uint64_t kLargestLoadableFile = 0xfffffffbu;

// A setting as a positive whole number, else the default.
uint64_t PositiveSetting(EnvStoreClass* env, const char16_t* name, uint64_t fallback, uint64_t largest)
{
    double value = 0;
    // The test !(value >= 1) also turns away a NaN, and it sends zero and negatives to the
    // default.
    if (!env || !env->data.GetVarDouble(name, &value) || !(value >= 1)) return fallback;
    // Values at or above the largest allowed are clamped to it. For example, 1e12 for the file
    // size becomes 0xfffffffb.
    if (value >= double(largest)) return largest;
    // Fractions are dropped: 2.7 gives 2.
    return uint64_t(llFloor(value));
}

// Logs why the file was refused (nothing when it merely cannot be opened).
void ReportRefused(EnvStoreClass* env, const char16_t* path, int problem, uint64_t limit)
{
    if (!env) return;
    // Since the limit never exceeds 0xfffffffb, the uint32_t shown in the message holds it whole.
    if (problem == kFileInputNotRegular)
        env->Log(kLogError, -1, kNotRegularFileCode, u"'%ls' is not a regular file and is not read", path);
    else if (problem == kFileInputChanged)
        env->RefuseChangedFile(path);
    else if (problem == kFileInputTooLarge)
        env->Log(kLogError, -1, kFileTooLargeCode,
                 u"'%ls' is larger than %u bytes (system.maxfilesize) and is not read", path, uint32_t(limit));
}

}  // namespace

uint64_t InputFileSizeLimit(EnvStoreClass* env)
{
    return PositiveSetting(env, setting::kMaxFileSize.name, kDefaultMaxFileSize, kLargestLoadableFile);
}

uint32_t TagTextLimit(EnvStoreClass* env)
{
    return uint32_t(PositiveSetting(env, setting::kMaxTagText.name, kDefaultMaxTagText, 0x7fffffffu));
}

int64_t ReadInputFileStart(EnvStoreClass* env, const char16_t* path, void* out, uint32_t bytes)
{
    const uint64_t limit = InputFileSizeLimit(env);
    int problem = kFileInputOk;
    // The expected-file record goes with the read, so a file that differs from it comes back as
    // kFileInputChanged.
    const int64_t n = llFileReadInputStartW(path, limit, &problem, env ? env->ExpectedFile(path) : nullptr, out, bytes);
    // Only a negative count is a refusal and gets reported.
    if (n < 0) ReportRefused(env, path, problem, limit);
    return n;
}

char16_t* LoadInputText(EnvStoreClass* env, const char16_t* path, uint32_t* count, TextByteCheck* check)
{
    const uint64_t limit = InputFileSizeLimit(env);
    int problem = kFileInputOk;
    TextReading reading;
    char16_t* text =
        llTextLoadInputW(path, count, limit, &problem, env ? env->ExpectedFile(path) : nullptr, &reading, check);
    // When the text loaded but its declared encoding was not followed, the text is still returned,
    // with a warning naming the encoding actually used.
    if (!text)
        ReportRefused(env, path, problem, limit);
    else if (env && reading.unfollowed[0])
        env->Log(kLogWarning, -1, kUnfollowedEncodingCode,
                 u"'%ls' declares the encoding '%hs', which is not read; it is read as %hs", path, reading.unfollowed,
                 llTextEncodingName(reading.encoding));
    return text;
}
