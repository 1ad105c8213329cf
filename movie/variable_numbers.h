// Numbers that the inputs (markup tags and importers alike) read from the
// session's variables.
#pragma once

#include <cstdint>

class DataStoreClass;
class EnvStoreClass;
struct SystemSetting;

// A variable's number, floored: 1 with it, 0 (nothing written) when the
// variable is unset or holds no finite number.
int ReadFlooredNumber(DataStoreClass& data, const char16_t* name, double* out);
// A variable's number, floored; the fallback when unset or not a number.
double FlooredSystemNumber(EnvStoreClass* env, const char16_t* name, double fallback);
// The same for a setting, its default the fallback.
double FlooredSystemNumber(EnvStoreClass* env, const SystemSetting& setting);
// 0 for what is not positive, at most 0xFFFFFFFF.
uint32_t NumberToU32(double value);
// The zlib level a setting's number asks for, cut into the levels zlib
// takes: -1 (its own default) to 9. Any other level would fail every
// lossless bitmap, and with it the movie.
int ZlibLevel(double value);

// Milliseconds per frame of the movie; media.framerate becomes "12" when it
// is not a number, and a rate that is not positive counts as 12 (as the
// writer plays it).
double MovieFrameDuration(EnvStoreClass* env);

// The Flash version a variable holds: its number, floored, when that is a
// version the header's byte can carry (1 to 255). 1 with the version, else 0
// (unset, not a number, or out of range).
int ReadFlashVersion(DataStoreClass& data, const char16_t* name, int* version);
// The version a movie whose variables ask for none is written as.
constexpr int kUnsetFlashVersion = 4;

// Raises a Flash version variable to version when it holds a lower one; a
// variable that holds no version (as ReadFlashVersion reads it) counts as
// kUnsetFlashVersion. The version never falls. 1 when
// the variable was raised.
int RaiseFlashVersion(DataStoreClass& data, const char16_t* name, int version);
