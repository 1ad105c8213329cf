// Numbers of the session's variables.
#include "movie/variable_numbers.h"

#include <cmath>

#include "engine/data_store.h"
#include "engine/env_store.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"

// Any failure leaves *out as the caller set it, and callers use that as their default; a stored
// -2.5 comes back as -3, because flooring rounds toward minus infinity.
int ReadFlooredNumber(DataStoreClass& data, const char16_t* name, double* out)
{
    double value = 0.0;
    if (!data.GetVarDouble(name, &value) || !std::isfinite(value)) return 0;
    *out = llFloor(value);
    return 1;
}

double FlooredSystemNumber(EnvStoreClass* env, const char16_t* name, double fallback)
{
    double value = fallback;
    if (env) ReadFlooredNumber(env->data, name, &value);
    return value;
}

double FlooredSystemNumber(EnvStoreClass* env, const SystemSetting& setting)
{
    return FlooredSystemNumber(env, setting.name, setting.number);
}

// NaN fails the test and gives 0, like zero and negatives; 3.9 truncates to 3.
uint32_t NumberToU32(double value)
{
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(value);
}

int ZlibLevel(double value)
{
    // NaN also gives -1; a value between -1 and 0, such as -0.5, truncates to 0, and 7.8 gives 7.
    if (!(value > -1)) return -1;
    if (value >= 9) return 9;
    return int(value);
}

double MovieFrameDuration(EnvStoreClass* env)
{
    const char16_t* text = env->data.GetVarString(u"media.framerate");
    double rate = 0.0;
    // Only a missing or non-numeric rate is written back as "12"; a rate of 0 or below keeps its
    // text and is replaced only here. For example, "24" gives 1000 / 24 ≈ 41.67 ms and "abc" gives
    // 83.33 ms.
    if (!text || !llStrToDoubleW(text, &rate) || !std::isfinite(rate)) {
        env->data.SetVarString(u"media.framerate", u"12");
        rate = 12.0;
    }
    // The writer plays a rate that is not positive at 12 frames a second.
    if (rate <= 0.0001) rate = 12.0;
    return 1000.0 / rate;
}

int ReadFlashVersion(DataStoreClass& data, const char16_t* name, int* version)
{
    double value = 0.0;
    // Flooring happens before the range test, so 8.9 reads as 8 and 0.5 is refused because it
    // floors to 0.
    if (!ReadFlooredNumber(data, name, &value) || value < 1.0 || value > 255.0) return 0;
    *version = static_cast<int>(value);
    return 1;
}

int RaiseFlashVersion(DataStoreClass& data, const char16_t* name, int version)
{
    int current = kUnsetFlashVersion;
    ReadFlashVersion(data, name, &current);
    // With the variable unset, a request for 4 writes nothing and returns 0, so the variable stays
    // unset; a request for 6 is written back as base-10 text.
    if (version <= current || version > 255) return 0;
    char16_t text[16];
    llIntToStrW(version, text, 10);
    return data.SetVarString(name, text) ? 1 : 0;
}
