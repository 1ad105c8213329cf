// Messages of the markup input: the text, then where in the document.
#include <cstdint>

#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "engine/log_codes.h"
#include "engine/out_of_memory.h"
#include "foundation/file_stream.h"
#include "foundation/formatter.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "movie/font/missing_glyphs.h"
#include "movie/movie_clip.h"

int MMLMediaInputClass::ReportError(int level, int code, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = VReportError(level, code, format, args);
    va_end(args);
    return result;
}

int MMLMediaInputClass::VReportError(int level, int code, const char16_t* format, va_list args)
{
    // Without an environment nothing is logged and the result is 0.
    if (!env) return 0;
    // With MEDIA_SHOWS_LOG set, only MML_ERROR messages go through; warnings return 0 without
    // being formatted.
    if ((flags & MEDIA_SHOWS_LOG) && level != MML_ERROR) return 0;
    char16_t message[kMMLMessageChars];
    llStrVFormatW(message, uint32_t(sizeof(message)), format, args);
    const int64_t line = reader ? reader->GetLineNumber() : -1;
    const int frame = targetclip ? int(targetclip->currentFrame) : -1;
    // The line sums are kept in 64 bits and narrowed here so they fit the %i of the log format.
    auto clamp = [](int64_t value) {
        if (value > INT32_MAX) return int(INT32_MAX);
        if (value < INT32_MIN) return int(INT32_MIN);
        return int(value);
    };
    if (linelocation[0])
        return env->Log(level, frame, code, u"%ls in '%ls' at line %i", message, linelocation,
                        clamp(int64_t(linenumber) + line - linebase + 1));
    return env->Log(level, frame, code, u"%ls at line %i", message, clamp(line + 1));
}

int MMLMediaInputClass::ReportOutOfMemory(const char16_t* site, ...)
{
    char16_t text[kOutOfMemoryChars];
    va_list args;
    va_start(args, site);
    FormatOutOfMemory(text, site, args);
    va_end(args);
    // The report is an MML_ERROR, so it is logged even when MEDIA_SHOWS_LOG holds back warnings.
    return ReportError(MML_ERROR, kOutOfMemoryCode, u"%ls", text);
}

int MMLMediaInputClass::RefusedInButton(int level, int code, const char16_t* tag)
{
    // Returns 1 only inside a button, after the report; the caller decides whether to stop.
    if (!currentbutton) return 0;
    ReportError(level, code, u"<%ls> tag not allowed inside a button", tag);
    return 1;
}

void MMLMediaInputClass::ReportMissingGlyphs(const char16_t* element, const MissingGlyphs& missing)
{
    if (!missing.Count()) return;
    char16_t listed[MissingGlyphs::kDescriptionChars];
    missing.Describe(listed, int(sizeof listed));
    ReportError(MML_WARNING, kMissingGlyphsCode,
                u"<%ls> holds characters that the font '%ls'%ls: %ls (shown as blanks)", element, missing.Face(),
                missing.OtherFaces() ? u" and others lack" : u" lacks", listed);
}

int MMLMediaInputClass::ReportFileNotRead(int code, const char16_t* element, const char16_t* path)
{
    char16_t problem[160];
    // Returns 0 when no read problem is found for the path, so a caller can report its own message
    // instead.
    if (!llFileReadProblemW(path, problem, int(sizeof problem))) return 0;
    ReportError(MML_ERROR, code, u"<%ls> file '%ls' %ls", element, path ? path : u"", problem);
    return 1;
}
