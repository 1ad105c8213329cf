// Zero characters in text read from a file.
#include "foundation/zero_characters.h"

uint32_t llCutLinesAtZeroW(char16_t* text, uint32_t count)
{
    if (!text) return 0;
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (text[i] == 0) {
            while (i + 1 < count && text[i + 1] != u'\n') i++;
            continue;
        }
        text[out++] = text[i];
    }
    text[out] = 0;
    return out;
}
