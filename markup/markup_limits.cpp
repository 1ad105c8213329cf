// The limits a tag meets: the last depth a placement may use, the text one
// tag may hold, and the files tags name (read through the engine's input
// limits).
#include "engine/env_store.h"
#include "engine/input_limits.h"
#include "foundation/xml_reader.h"
#include "markup/mml_media_input.h"
#include "markup/tag_helpers.h"

int MMLMediaInputClass::DepthFits(uint64_t depth)
{
    // Depths up to kLastPlaceDepth pass; a larger one gets a warning naming the current element,
    // with the depth clamped to 32 bits for the message, so 2^40 shows as 4294967295.
    if (depth <= kLastPlaceDepth) return 1;
    const XMLElementFrame* top = reader ? reader->Top() : nullptr;
    ReportError(MML_WARNING, kDepthLimitCode, u"<%ls> is skipped: depth %u is past the last depth, %u",
                top ? top->name : u"", uint32_t(depth > 0xffffffffu ? 0xffffffffu : depth), kLastPlaceDepth);
    return 0;
}

int MMLMediaInputClass::TagTextFits(uint64_t characters)
{
    uint32_t limit = kDefaultMaxTagText;
    if (env) {
        // The kept limit is recomputed from TagTextLimit only when it is not fresh for the env's
        // data; without an env the default applies.
        if (!tagtextlimit.Fresh(env->data)) tagtextlimit.Keep(env->data, TagTextLimit(env));
        limit = tagtextlimit.value;
    }
    if (characters <= limit) return 1;
    const XMLElementFrame* top = reader ? reader->Top() : nullptr;
    ReportError(MML_ERROR, kTagTextLimitCode,
                u"<%ls> is skipped: its text of %u characters is more than system.maxtagtext, %u",
                top ? top->name : u"", uint32_t(characters > 0xffffffffu ? 0xffffffffu : characters), limit);
    return 0;
}

void MMLMediaInputClass::SkipTextContent(const char16_t* closing)
{
    XMLElementFrame* top = reader ? reader->Top() : nullptr;
    // Only an element with content has text to skip; when its closing tag is never found, the
    // reader is moved to the end of the document.
    if (!top || !top->content) return;
    if (reader->FindNext(nullptr, closing)) return;
    ReportUnclosed(u"the rest of the document is its text");
    ReaderToEnd();
}

void MMLMediaInputClass::ReportUnclosed(const char16_t* what)
{
    const XMLElementFrame* top = reader ? reader->Top() : nullptr;
    ReportError(MML_WARNING, kUnclosedElementCode, u"<%ls> is never closed: %ls", top ? top->name : u"", what);
}

void MMLMediaInputClass::ReportUnclosedAt(const XMLElementFrame& start, const char16_t* what)
{
    XMLElementFrame* top = reader ? reader->Top() : nullptr;
    if (!top) return;
    // The top frame is replaced by start only while the message is made, so the message names that
    // element, and is then restored.
    const XMLElementFrame at = *top;
    *top = start;
    ReportUnclosed(what);
    *reader->Top() = at;
}

void MMLMediaInputClass::ReaderToEnd()
{
    XMLElementFrame* top = reader ? reader->Top() : nullptr;
    if (!top) return;
    // The top frame becomes an empty tag at the document's length with no content, so reading goes
    // no further.
    XMLElementFrame end = *top;
    end.content = 0;
    end.tagStart = reader->GetLength();
    end.tagLength = 0;
    end.nameEnd = end.tagStart + 1;
    *top = end;
}

int LoadInputDocument(EnvStoreClass* env, const char16_t* path, XMLReaderClass* reader)
{
    uint32_t count = 0;
    char16_t* text = LoadInputText(env, path, &count);
    // 0 when the text cannot be loaded or adopted.
    return text && reader->AdoptText(text, int32_t(count));
}

uint32_t ElementTextLength(XMLReaderClass* reader, const char16_t* closing, XMLElementFrame* found)
{
    // A tagLength of 0 in found means no closing tag was found.
    if (found) found->tagLength = 0;
    const XMLElementFrame* top = reader->Top();
    const int32_t length = reader->GetLength();
    if (!top || !reader->GetDocument()) return 0;
    // The text starts after the start tag, counted in 64 bits: a tag at 10 of length 5 with its
    // closing tag at 40 gives 25 characters; with no closing tag, the rest of the document counts.
    const int64_t start = int64_t(top->tagStart) + top->tagLength;
    if (start >= length) return 0;
    XMLElementFrame close;
    if (!reader->ScanTag(int32_t(start), closing, &close)) return uint32_t(length - start);
    if (found) *found = close;
    return uint32_t(close.tagStart - start);
}
