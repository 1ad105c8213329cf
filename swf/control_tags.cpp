// Control tags: End, ShowFrame, SetBackgroundColor, Protect, FrameLabel and
// ExportAssets.
#include "swf/flash_writer.h"

void FlashWriterClass::End() { WriteShortHeader(SWF_END, 0); }

// Counts a frame for the open sprite, else for the movie. Each count stops at 0xffff so 16-bit
// frame counts do not wrap.
void FlashWriterClass::ShowFrame()
{
    WriteShortHeader(SWF_SHOW_FRAME, 0);
    if (spriteOpen) {
        if (spriteFrames < 0xffff) ++spriteFrames;
    } else if (movieFrames < 0xffff) {
        ++movieFrames;
    }
}

void FlashWriterClass::SetBackgroundColor(uint32_t color)
{
    WriteShortHeader(SWF_SET_BACKGROUND_COLOR, 3);
    WriteRGB(color);
}

void FlashWriterClass::Protect()
{
    BeginTag(SWF_PROTECT);
    EndTag();
}

void FlashWriterClass::FrameLabel(const char* label, int32_t anchor)
{
    BeginTag(SWF_FRAME_LABEL);
    WriteString(label);
    // The anchor byte is written only for a non-negative anchor; a negative one gives a plain
    // label.
    if (anchor >= 0) FlushByte(static_cast<uint32_t>(anchor));
    EndTag();
}

void FlashWriterClass::ExportAssets(uint32_t id, const char* name)
{
    BeginTag(SWF_EXPORT_ASSETS);
    // A count of 1: the tag exports exactly one id under one name.
    WriteU16(1);
    WriteU16(SwfCapId(id));
    WriteString(name);
    EndTag();
}
