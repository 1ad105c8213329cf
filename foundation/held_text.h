// An owned copy of a text, freed with its holder.
#pragma once

#include "foundation/memory.h"

// An owned 8-bit or wide copy of a text (attribute values live in the
// reader's scratch only until its next call); freed with the holder.
template <class Char>
class HeldText {
public:
    explicit HeldText(Char* textIn = nullptr) : text(textIn) {}
    ~HeldText() { llMemFree(text); }
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;
    Char* get() const { return text; }
    void reset(Char* textIn)
    {
        llMemFree(text);
        text = textIn;
    }

private:
    Char* text;
};
using HeldTextA = HeldText<char>;
using HeldTextW = HeldText<char16_t>;
