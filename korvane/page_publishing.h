// The engine's page operations: PublishVar, PublishDataSet and Script of a
// page, compiled into a frame script of the clip's current frame (at its
// cursor).
#pragma once

#include <cstdint>

class DictionaryClass;
class EnvStoreClass;
class MovieClipClass;

// Each returns 0 on success or the engine's last error (korvane/korvane.h):
// 2 bad argument or compile failure (PublishVar, Script), 1 no such data set
// or no rows, 2 a bad range or name, 3 compile failure (PublishDataSet), 20
// memory. The engine marks the log before calling and keeps the code as its
// last error. The script goes to the clip's current frame (at its cursor).

int KorvanePublishVarText(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip, const char16_t* names,
                          const char16_t* format, const char16_t* array, const char16_t* instance);
int KorvanePublishDataSetText(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip,
                              const char16_t* dataSet, const char16_t* format, const char16_t* array,
                              const char16_t* instance);
int KorvanePageScript(EnvStoreClass* env, DictionaryClass* dictionary, MovieClipClass* clip, const char16_t* source);
