// The HTML font sizes of rich text: sizes to pixel heights and back.
#include "movie/text/text_composition.h"

int32_t HTMLFontSizeToHeight(int32_t size)
{
    static const int32_t kHeights[8] = {10, 10, 14, 16, 19, 24, 32, 48};
    if (size < 0) return 10;
    if (size <= 7) return kHeights[size];
    // Beyond 7 each step adds 32 pixels; saturate rather than overflow.
    if (size > (INT32_MAX + 176LL) / 32) return INT32_MAX;
    return int32_t(int64_t(size) * 32 - 176);
}

int32_t HeightToHTMLFontSize(int32_t height)
{
    if (height < 14) return 1;
    if (height < 16) return 2;
    if (height < 19) return 3;
    if (height < 24) return 4;
    if (height < 32) return 5;
    if (height < 48) return 6;
    if (height < 80) return 7;
    return 7 + (height - 48) / 32;
}
