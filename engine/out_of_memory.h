// The messages of memory that failed: one form, "Out of memory (site)",
// where the site names the place that asked ("Place2", "Flash import"), or
// the bare "Out of memory" without one. A few sites keep the wording they
// have always logged (out_of_memory.cpp lists them). Every such record is an
// error with kOutOfMemoryCode (engine/log_codes.h).
#pragma once

#include <cstdarg>

class EnvStoreClass;

// Room for one message, the terminator included.
constexpr int kOutOfMemoryChars = 160;

// The message for the site into text (kOutOfMemoryChars characters). The
// site is a format ("%ls1" with the tag's name) with its arguments; null
// gives the bare "Out of memory".
void FormatOutOfMemory(char16_t* text, const char16_t* site, va_list args);

// Logs the message as an error of no frame; EnvStoreClass::Log's result (0
// also without an environment).
int LogOutOfMemory(EnvStoreClass* env, const char16_t* site, ...);
