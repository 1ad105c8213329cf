// MarkupElementHost: what an importer below the markup layer (the <Video>
// import of media/) asks of the markup input that reads the current
// element: the input's binding, the element's frame rate, encoding and
// source, the resampling, shown size and mask rectangles as <Image> reads
// them, warnings that name the element's line, and a placement as <Place>
// places a character. The markup
// tag that runs the importer fills it in over its input
// (markup/tag_video.cpp), so that the importer never needs markup's headers.
#pragma once

#include <cstdarg>
#include <cstdint>

class MediaInputClass;
struct DictionaryEntry;

// AddMaskedShape's answers besides a shape id.
constexpr int32_t kImageShapeEmpty = -1;  // no rectangle with an area
constexpr int32_t kImageShapeNoMemory = -2;

class MarkupElementHost {
public:
    virtual ~MarkupElementHost() = default;

    // The input: environment, dictionary, target clip and scale.
    virtual MediaInputClass& Input() = 0;
    // The element's frame rate, encoding (8-bit) and source as written
    // (trimmed), null when not given; valid until the next call.
    virtual const char16_t* FrameRate() = 0;
    virtual const char* Encoding() = 0;
    virtual const char16_t* Source() = 0;
    // "resample" against the pixel size: the stored size, never larger than
    // the picture, at least 1. 1 when it was given.
    virtual int ReadResample(uint32_t pixelWidth, uint32_t pixelHeight, uint32_t* width, uint32_t* height) = 0;
    // "size" against the own size in units: twips; 1 when it was given,
    // else 0 with the own size x factor.
    virtual int ReadShownSize(float ownWidth, float ownHeight, int32_t* width, int32_t* height, double factor) = 0;
    // A shape showing the bitmap at the display size (twips) with a clipped
    // fill, only the "maskrectex" rectangles when given, shared by content:
    // its id, kImageShapeEmpty when nothing has an area, kImageShapeNoMemory.
    virtual int32_t AddMaskedShape(int32_t bitmapId, int32_t width, int32_t height, int32_t storedWidth,
                                   int32_t storedHeight, DictionaryEntry** outEntry) = 0;
    // Places the character with the element's placement attributes as
    // <Place> does, without size fitting, wrapper clip or background.
    virtual void PlaceBare(int32_t id) = 0;
    // Logs a warning with the element's line (the format as llStrFormatW).
    virtual int VWarn(int code, const char16_t* format, va_list args) = 0;

    int Warn(int code, const char16_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int result = VWarn(code, format, args);
        va_end(args);
        return result;
    }
};
