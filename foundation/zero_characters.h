// Zero characters in text read from a file: every reader of terminated text
// stops at the first one, and would lose all the lines after it.
#pragma once

#include <cstdint>

// Removes, from every zero character among the count units of text, the
// rest of its line (up to the next LF, which stays): the text then holds no
// zero character, each damaged line keeps what came before its zero, and the
// lines after it stay. The text is terminated at its new length, which is
// returned.
uint32_t llCutLinesAtZeroW(char16_t* text, uint32_t count);
