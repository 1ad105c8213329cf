// Marks around text that came from outside the site (the values of a
// request), so that it stays data wherever a template puts it.
//
// The variable store keeps such a value without marks and remembers where it
// came from; the expansion of a template writes it between the two marks.
// The XML reader drops the marks from what it hands out (so markup gets the
// value as it was sent), except where a reader of script text asks to keep
// them: the script compiler reads a marked region as string data and never
// as code. The marks are two noncharacters, which no text exchanged between
// programs holds; a request's own marks are replaced before it is stored.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char16_t kDataMarkOpen = 0xFDD0;
constexpr char16_t kDataMarkClose = 0xFDD1;
// The same in UTF-8, as the script compiler reads its source.
constexpr char kDataMarkOpenU8[] = "\xEF\xB7\x90";
constexpr char kDataMarkCloseU8[] = "\xEF\xB7\x91";
constexpr size_t kDataMarkU8Bytes = 3;

inline int llIsDataMarkW(char16_t c) { return c == kDataMarkOpen || c == kDataMarkClose; }

// 1 when the text holds a mark (null: 0).
int llHasDataMarksW(const char16_t* text);
// Removes every mark in place; returns the new length.
uint32_t llStripDataMarksW(char16_t* text);
// Replaces every mark by U+FFFD in place (text from outside that must not
// mark itself).
void llReplaceDataMarksW(char16_t* text);

// In UTF-8 text: the bytes of the marked region that starts at p (the open
// mark, the data, the close mark; to the end of the text when no close mark
// follows), or 0 when p is no open mark.
size_t llDataRegionBytesU8(const char* p);
// 1 when p is at a mark (open or close) in UTF-8 text.
int llIsDataMarkU8(const char* p);

// In wide text before end: past the marked region that starts at p (its
// close mark, or end when there is none); p itself when it is no open mark.
inline const char16_t* llSkipDataRegionW(const char16_t* p, const char16_t* end)
{
    if (p >= end || *p != kDataMarkOpen) return p;
    for (p++; p < end; p++)
        if (*p == kDataMarkClose) return p + 1;
    return end;
}
