// The font lookup of the text tags (<Text>, <TextField>): the dictionary's
// font for the request, else a font opened on the environment's font store
// and added to the dictionary; messages go through the input's ReportError.
#pragma once

#include <cstdint>

class FontClass;
class MMLMediaInputClass;

// The font, or null: *fatal = 1 when the dictionary could not take it (the
// document fails), else 0 (error 10 logged; the tag ends). The face used
// differing from the request logs warning 11, unless the request begins with
// '_' (a device font). With media.flash.codepage holding "jis" the font is
// flagged for Shift-JIS output.
FontClass* MMLFindTextFont(MMLMediaInputClass& input, const char16_t* face, int32_t style, int32_t charset, int* fatal);
