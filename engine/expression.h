// Helpers of the expression language: the conversions of doubles to 32-bit
// integers and the colour functions (colours are 0xAARRGGBB).
#pragma once

#include <cstdint>

// Truncates toward zero through a 64-bit integer (saturating, NaN gives 0)
// and keeps the low 32 bits: how colour arguments become integers.
uint32_t ExprToUInt32(double value);
// The floor taken the same way, read as a signed 32-bit integer: the operand
// of the bitwise operators.
int32_t ExprFloorToInt32(double value);

// alpha(colour, percent): the alpha byte becomes round(percent * 2.55),
// percent clamped to 0..100.
uint32_t ExprColorAlpha(uint32_t color, double percent);
// anti(colour): red, green and blue inverted, alpha kept.
uint32_t ExprColorAnti(uint32_t color);
// brightness(colour, amount): amount clamped to -100..100 moves each channel
// toward white (positive) or black (negative); alpha kept.
uint32_t ExprColorBrightness(uint32_t color, double amount);
// blackwhite(colour, threshold): black below the threshold of the luma
// 0.299 r + 0.587 g + 0.114 b, else white; alpha kept.
uint32_t ExprColorBlackWhite(uint32_t color, double threshold);
// tint(colour, tint, percent): each channel mixed toward the tint colour's;
// unchanged for a percent of 0 or less; alpha kept.
uint32_t ExprColorTint(uint32_t color, uint32_t tint, double percent);
