// The metrics file next to a Type 1 font file: the last ".pfb" of the path
// (case-insensitive), else the last ".pfa", with its extension changed to
// ".afm" (kind 'a') or ".pfm" (kind 'p'), each letter in the case of the one
// it replaces (".PFB" gives ".AFM" and ".PFM").
#pragma once

constexpr int kType1MetricsPathChars = 1024;

// 1 with the path in out (room for chars characters), 0 when the path has
// no such extension or does not fit.
int Type1MetricsPath(const char16_t* path, char16_t kind, char16_t* out, int chars);
