// <BaseDepth depth> ... </BaseDepth>: automatic depths counted from a base.
#include "engine/log_codes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "markup/tag_helpers.h"
#include "movie/button.h"
#include "movie/movie_clip.h"

int MMLMediaInputClass::ParseBaseDepth()
{
    const char* text = MMLTableAttributes(reader, MMLBaseDepthAttributes()).TrimmedA(MMLBaseDepthKey::depth);
    // Errors here return 1 so that parsing goes on; the base and the stack are left untouched.
    if (!text) {
        ReportError(MML_ERROR, kBaseDepthMissingCode, u"<BaseDepth> must have a depth attribute");
        return 1;
    }
    unsigned int number;
    if (!llStrToUIntA(text, &number)) {
        ReportError(MML_ERROR, kBaseDepthNumberCode, u"<BaseDepth> depth attribute must be a number");
        return 1;
    }
    // base is a reference, so the assignment below changes the depth base of the button being
    // defined, or else that of the target clip.
    int32_t& base = currentbutton ? currentbutton->baseDepth : targetclip->baseDepth;
    // The old base is pushed only when the tag has content, so <BaseDepth/> sets the base with
    // nothing to restore. Seeking to the end makes the write an append.
    if (reader->HasContent()) {
        basedepthstack.mseek(basedepthstack.size);
        if (basedepthstack.mwrite(&base, sizeof(base)) != sizeof(base)) {
            ReportOutOfMemory(u"BaseDepth");
            return 0;
        }
    }
    base = int32_t(number);
    return 1;
}

int MMLMediaInputClass::ParseBaseDepthEnd()
{
    int32_t saved;
    // An empty stack means no <BaseDepth> is open: a warning is given and the base stays
    // unchanged.
    if (!MMLPopSaved(&basedepthstack, &saved, sizeof(saved))) {
        ReportError(MML_WARNING, kEndBaseDepthMismatchCode, u"Mismatched </BaseDepth> tag");
        return 1;
    }
    int32_t& base = currentbutton ? currentbutton->baseDepth : targetclip->baseDepth;
    base = saved;
    return 1;
}
