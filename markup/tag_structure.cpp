// </Frame>, <Label>, </Media> and <Include>: the tags that cut and name
// frames and merge further documents into the target clip.
#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "foundation/held_text.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/xml_reader.h"
#include "markup/attribute_parsers.h"
#include "markup/media_factories.h"
#include "markup/mml_media_input.h"
#include "markup/table_attributes.h"
#include "movie/movie_clip.h"

// An included document neither cuts nor names frames, so both tags are passed over under
// MEDIA_INCLUDE; each path returns 1, so parsing goes on.
int MMLMediaInputClass::ParseFrameEnd()
{
    if (flags & MEDIA_INCLUDE) return 1;
    if (RefusedInButton(MML_WARNING, kEndFrameInButtonCode, u"/Frame")) return 1;
    // The frame is closed by the next element, so that a document does not
    // end with an empty frame.
    frameflush = 1;
    return 1;
}

int MMLMediaInputClass::ParseLabel()
{
    if (flags & MEDIA_INCLUDE) return 1;
    if (RefusedInButton(MML_WARNING, kLabelInButtonCode, u"Label")) return 1;
    const HeldTextA held(MMLTableAttributes(reader, MMLLabelAttributes()).NameA(MMLLabelKey::name));
    const char* name = held.get();
    if (!name) {
        ReportError(MML_WARNING, kLabelNoNameCode, u"<Label> tag must have a name parameter");
        return 1;
    }
    // A failed add is reported as out of memory and returns 0, unlike the warnings above, which
    // return 1 and let parsing go on.
    if (!targetclip->AddLabel(name, -1)) {
        ReportOutOfMemory(u"Label");
        return 0;
    }
    return 1;
}

int MMLMediaInputClass::ParseMediaEnd()
{
    // The refusal is only a warning: its result is not used and the tag is passed over either way.
    if (!(flags & MEDIA_INCLUDE)) RefusedInButton(MML_WARNING, kEndMediaInButtonCode, u"/Media");
    return 1;
}

int MMLMediaInputClass::ParseInclude()
{
    // Unlike the other structure tags, <Include> inside a button is an error that returns 0.
    if (currentbutton) {
        ReportError(MML_ERROR, kIncludeInButtonCode, u"<Include> cannot be used inside buttons");
        return 0;
    }
    const char16_t* attribute = MMLTableAttributes(reader, MMLIncludeAttributes()).Path(MMLIncludeKey::src);
    // Without a src attribute nothing is merged and parsing goes on.
    if (!attribute) return 1;
    char16_t* name = llStrDupW(attribute);
    if (!name) return 0;
    char16_t path[EnvStoreClass::kPathChars];
    if (!env->ResolvePath(name, path, nullptr)) {
        ReportError(MML_ERROR, kSourceNotAccessibleCode, u"Could not access '%ls'", name);
        llMemFree(name);
        return 1;
    }
    llMemFree(name);
    // The file is parsed into the target clip's current frame with this document's text format,
    // scale and dictionary. The generic error is written only when ReportFileNotRead returns 0.
    if (!ParseFileMedia(path, kIncludeFlagsTagInclude, &textformat, scale, targetclip->currentFrame, targetentry,
                        dictionary, env) &&
        !ReportFileNotRead(kIncludeFailedCode, u"Include", path))
        ReportError(MML_ERROR, kIncludeFailedCode, u"Error doing an <Include> of '%ls'", path);
    return 1;
}
