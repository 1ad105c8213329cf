// Internal to the shape encoders: a run of consecutive MOVE, STYLE_LINE and
// STYLE_FILL commands, which becomes at most one STYLECHANGERECORD.
#pragma once

#include <cstdint>

class FlashWriterClass;
class ShapeClass;
struct FillStyle;

struct StyleRun {
    int hasMove;  // a MOVE is in the run: moveX, moveY is its last one
    int32_t moveX;
    int32_t moveY;
    int lineSet;
    int32_t lineIndex;  // style index, -1 none
    int fill0Set;
    int32_t fill0Index;
    int fill1Set;
    int32_t fill1Index;
};

// Which of fill 0, fill 1 and the line style the records written so far leave
// selected, and which of them a palette switch has made stale: players keep the
// indices across a new-styles record, though they no longer mean the same style.
struct StyleSelection {
    int selected[3] = {0, 0, 0};  // fill 0, fill 1, line
    int stale[3] = {0, 0, 0};

    // After a new-styles record: every selection still set is stale.
    void MarkStale();
    int AnyStale() const;
    // Notes what the run selects; a stale selection the run leaves alone is
    // added to the run as "none".
    void ClearStale(StyleRun* run);
};

// 1 for the command types that belong to a style run.
int IsStyleRunCommand(int32_t type);

// Collects the run that starts at command `first`; returns the index of the
// first command after it.
uint32_t CollectStyleRun(const ShapeClass* shape, uint32_t first, StyleRun* run);

// Number of bits of a style index field for a palette of `count` styles.
int StyleIndexBits(uint32_t count);

// A style array's count: one byte, or 0xFF and a 16-bit count from 255 on.
void WriteStyleCount(FlashWriterClass* w, uint32_t count);

// The character id a bitmap fill refers to: 0xFFFF for none, else capped.
uint32_t StyleBitmapRef(int32_t id);

// One FILLSTYLE record. With an end style it is the morph form: each field
// of the start style followed by the same field of the end style (the end
// style is of the same kind, with at least as many gradient stops).
void WriteFillStyle(FlashWriterClass* w, const FillStyle& f, const FillStyle* end, int withAlpha);
