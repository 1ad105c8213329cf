// XMLReaderClass: scanning tags and walking from element to element.
#include "foundation/xml_reader.h"

#include "foundation/string_functions.h"
#include "foundation/unit_scan.h"

namespace {

inline bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

// Copies at most max characters of [from, to) into name and terminates it.
void CopyName(char16_t* name, const char16_t* from, const char16_t* to, int32_t max)
{
    int32_t n = 0;
    while (from + n < to && n < max) {
        name[n] = from[n];
        ++n;
    }
    name[n] = 0;
}

void CopyOut(char16_t* out, const XMLElementFrame& frame)
{
    if (out) llStrCopyNW(out, frame.name, kXMLNameSize * 2);
}

// Whether a closing tag's name ("/x") names the element of the frame. Both
// names may have been cut at 47 characters; the closing name then holds one
// character less of the element's name.
bool Closes(const XMLElementFrame& closing, const XMLElementFrame& element)
{
    const char16_t* name = closing.name + 1;
    if (llStrCmpInsensitiveW(name, element.name)) return true;
    return llStrLenW(closing.name) == kXMLNameMax && llStrLenW(element.name) == kXMLNameMax &&
           llStrCmpPrefixInsensitiveW(element.name, name);
}

// A name given by a caller, cut as frame names are.
void CutName(char16_t* cut, const char16_t* name)
{
    cut[0] = 0;
    if (name) llStrCopyNW(cut, name, kXMLNameSize * 2);
}

}  // namespace

// Caps the name at kXMLNameMax characters, so a longer caller name is matched by its first
// kXMLNameMax characters only.
int XMLReaderClass::ScanTag(int32_t offset, const char16_t* name, XMLElementFrame* frame)
{
    return ScanTagLimited(offset, name, kXMLNameMax, frame);
}

int XMLReaderClass::ScanTagLimited(int32_t offset, const char16_t* name, int32_t nameMax, XMLElementFrame* frame)
{
    if (!document || !frame) return 0;
    if (offset < 0) offset = 0;
    if (offset >= length) return 0;
    // The pattern buffer holds the '<', at most kXMLNameSize name characters and the terminator.
    if (nameMax > kXMLNameSize) nameMax = kXMLNameSize;

    char16_t pattern[kXMLNameSize + 2];
    pattern[0] = u'<';
    int32_t n = 0;
    while (name && n < nameMax && name[n]) {
        pattern[1 + n] = name[n];
        ++n;
    }
    pattern[1 + n] = 0;

    // Reuses the last successful named scan only when both the offset and the pattern are exactly
    // equal, compared with case; scans with a null or empty name never read or fill this cache.
    if (n > 0 && foundKept && found.offset == offset && llStrCmpW(found.pattern, pattern)) {
        *frame = found.tag;
        return 1;
    }
    // A pattern noted missing from an offset at or before this one cannot appear later either,
    // unless the offset lies inside a CDATA section or comment.
    if (n > 0 && KnownMissing(pattern, offset)) return 0;
    auto missing = [&]() {
        if (n > 0) NoteMissing(pattern, offset);
        return 0;
    };

    const char16_t* p = document + offset;
    for (;;) {
        const char16_t* match = llXMLFindTagInW(p, document + length, pattern);
        if (!match) return missing();
        const char16_t* nameStart = match + 1;
        const char16_t* nameStop;
        if (n > 0) {
            // The matched name must end there: "<Text" does not find <Textbox>.
            nameStop = nameStart + n;
            const char16_t c = *nameStop;
            if (!IsBlank(c) && c != u'/' && c != u'>') {
                // Resumes one past the false match, so "<Text" keeps looking after "<Textbox".
                p = match + 1;
                continue;
            }
        } else {
            nameStop = nameStart;
            // A leading '/' stays in the name, so closing tags get names such as "/x", which
            // FindClose, NextChild and Closes test for.
            if (*nameStop == u'/') ++nameStop;
            while (*nameStop && !IsBlank(*nameStop) && *nameStop != u'/' && *nameStop != u'>') {
                ++nameStop;
            }
            // A name cut by a terminator returns without being noted as missing, since no pattern
            // was given.
            if (!*nameStop) return 0;  // cut by the document's end
        }
        const char16_t* close =
            document + llFindUnitOrZeroW(document, static_cast<uint32_t>(nameStop - document), length, u'>');
        // The search stops at a '>' or at a zero; reaching the zero means the tag never closes.
        if (!*close) return missing();

        frame->tagStart = static_cast<int32_t>(match - document);
        // The length counts the '>': "<a>" at offset 0 has its close at 2 and a length of 3.
        frame->tagLength = static_cast<int32_t>(close - match) + 1;
        frame->nameEnd = static_cast<int32_t>(nameStop - document) + 1;
        // Self-closing tags ("<x/>") and closing tags ("</x>") have no content, so they open no
        // level.
        frame->content = (close[-1] == u'/' || *nameStart == u'/') ? 0 : 1;
        CopyName(frame->name, nameStart, nameStop, kXMLNameMax);
        if (n > 0) {
            // Copies the '<', the n name characters and the terminator at pattern[1 + n].
            for (int32_t i = 0; i <= n + 1; ++i) found.pattern[i] = pattern[i];
            found.offset = offset;
            found.tag = *frame;
            foundKept = true;
        }
        return 1;
    }
}

int XMLReaderClass::InsideSection(int32_t offset)
{
    // sectionsFound is 0 before the first call, 1 once CDATA sections and comments are listed, and
    // -1 if the list could not be built.
    if (sectionsFound == 0) {
        sectionsFound = sections.msetcount(0) ? 1 : -1;
        const char16_t* p = document;
        while (sectionsFound == 1 && p) {
            const char16_t* end = nullptr;
            const char16_t* start = llXMLNextSectionW(p, &end);
            if (!start) break;
            const XMLSectionRange range = {static_cast<int32_t>(start - document),
                                           end ? static_cast<int32_t>(end - document) : INT32_MAX};
            if (sections.madd(range) < 0) sectionsFound = -1;
            p = end;
        }
    }
    // Without a list, every offset counts as inside a section, which turns off the missing-tag
    // cache in KnownMissing and NoteMissing.
    if (sectionsFound < 0) return 1;
    // The last section starting before the offset.
    uint32_t low = 0, high = sections.count;
    // Finds the first section starting at or after the offset. Sections starting at 10 and 50 with
    // offset 30 give low = 1, so section 0 is tested.
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (sections[middle].start < offset)
            low = middle + 1;
        else
            high = middle;
    }
    // An offset equal to a section's start counts as outside it.
    return low > 0 && offset < sections[low - 1].end;
}

int XMLReaderClass::KnownMissing(const char16_t* pattern, int32_t offset)
{
    for (int i = 0; i < missedCount; ++i) {
        // Matches without regard to case, unlike the found-tag cache in ScanTagLimited.
        if (offset >= missed[i].offset && llStrCmpInsensitiveW(missed[i].pattern, pattern)) {
            return !InsideSection(offset);
        }
    }
    return 0;
}

void XMLReaderClass::NoteMissing(const char16_t* pattern, int32_t offset)
{
    if (InsideSection(offset)) return;
    for (int i = 0; i < missedCount; ++i) {
        if (llStrCmpInsensitiveW(missed[i].pattern, pattern)) {
            // Keeps the smallest offset, so the entry covers the most later searches.
            if (offset < missed[i].offset) missed[i].offset = offset;
            return;
        }
    }
    // The entries form a ring of kMissedSearches slots; once it is full, the oldest is
    // overwritten.
    MissedSearch& slot = missed[missedNext];
    missedNext = (missedNext + 1) % kMissedSearches;
    if (missedCount < kMissedSearches) ++missedCount;
    llStrCopyNW(slot.pattern, pattern, static_cast<int>(sizeof slot.pattern));
    slot.offset = offset;
}

int XMLReaderClass::FindClose(XMLElementFrame* frame)
{
    if (!frame) return 0;
    // Counts open levels. Any closing tag at level 1 is taken without comparing names: in
    // <a><b/></a>, <b/> adds nothing and </a> is returned.
    int32_t open = 1;
    int32_t offset = TagEnd(*frame);
    XMLElementFrame tag;
    while (ScanTag(offset, nullptr, &tag)) {
        if (tag.name[0] == u'/') {
            if (open == 1) {
                *frame = tag;
                return 1;
            }
            --open;
        } else {
            open += tag.content;
        }
        offset = TagEnd(tag);
    }
    return 0;
}

XMLElementFrame* XMLReaderClass::NextChild(char16_t* name, int descend, int32_t depthLimit)
{
    if (!document) return nullptr;
    // The 64-bit casts keep depthLimit + 1 from overflowing. At fewer than depthLimit + 1 frames,
    // the walk has already left the allowed depth.
    if (depthLimit >= 0 && static_cast<int64_t>(frames.count) < static_cast<int64_t>(depthLimit) + 1) {
        return nullptr;
    }
    int32_t offset = 0;
    if (XMLElementFrame* top = Top()) {
        // An element without content is a leaf: the walk pops it and goes on to its sibling. With
        // descend set, the walk steps into the content. Otherwise it skips past the matching
        // close.
        if (!top->content) {
            offset = TagEnd(*top);
            Pop();
        } else if (descend) {
            offset = TagEnd(*top);
        } else {
            XMLElementFrame close = *top;
            if (!FindClose(&close)) return nullptr;
            offset = TagEnd(close);
            Pop();
        }
    }
    XMLElementFrame tag;
    while (ScanTag(offset, nullptr, &tag)) {
        if (tag.name[0] != u'/') {
            if (!Push(&tag)) return nullptr;
            CopyOut(name, tag);
            return Top();
        }
        // A closing tag ends the current parent, within the depth limit.
        XMLElementFrame* parent = Top();
        // A closing tag that does not close the current parent, or comes with no parent, ends the
        // walk.
        if (!parent || !Closes(tag, *parent)) return nullptr;
        // The walk never pops below depthLimit + 1 frames, so it cannot climb above the starting
        // level.
        if (depthLimit >= 0 && static_cast<int64_t>(frames.count) <= static_cast<int64_t>(depthLimit) + 1) {
            return nullptr;
        }
        Pop();
        offset = TagEnd(tag);
    }
    return nullptr;
}

XMLElementFrame* XMLReaderClass::FindChild(const char16_t* name, const char16_t* attributeName,
                                           const char16_t* attributeValue, int caseInsensitive, int32_t depthLimit)
{
    char16_t wanted[kXMLNameSize];
    CutName(wanted, name);
    // Descending walks the whole subtree within the depth limit. Elements that do not match stay
    // on the stack, and the next NextChild step goes on from them.
    while (XMLElementFrame* frame = NextChild(nullptr, 1, depthLimit)) {
        if (!llStrCmpInsensitiveW(frame->name, wanted)) continue;
        if (attributeName) {
            if (attributeValue) {
                const char16_t* value = AttributeOf(frame, attributeName);
                if (!value) continue;
                const int equal =
                    caseInsensitive ? llStrCmpInsensitiveW(value, attributeValue) : llStrCmpW(value, attributeValue);
                if (!equal) continue;
            } else if (!FindAttribute(frame, attributeName, nullptr, nullptr)) {
                continue;
            }
        }
        return Top();
    }
    return nullptr;
}

XMLElementFrame* XMLReaderClass::FindNext(char16_t* outName, const char16_t* name, const char16_t* attributeName,
                                          const char16_t* attributeValue, int caseInsensitive)
{
    if (!document) return nullptr;
    XMLElementFrame* top = Top();
    // Searches from the end of the top element's tag, or from the start of the document when the
    // stack is empty.
    int32_t offset = top ? TagEnd(*top) : 0;
    XMLElementFrame tag;
    while (ScanTag(offset, name, &tag)) {
        // The offset advances before the filters, so a rejected tag is skipped and not found
        // again.
        offset = TagEnd(tag);
        // An attribute name without a value filters nothing here, unlike in FindChild.
        if (attributeName && attributeValue) {
            const char16_t* value = AttributeOf(&tag, attributeName);
            if (!value) continue;
            const int equal =
                caseInsensitive ? llStrCmpInsensitiveW(value, attributeValue) : llStrCmpW(value, attributeValue);
            if (!equal) continue;
        }
        // Replaces the top frame instead of pushing, so repeated calls move across matches at one
        // stack depth.
        if (XMLElementFrame* current = Top()) {
            *current = tag;
        } else if (!Push(&tag)) {
            return nullptr;
        }
        CopyOut(outName, tag);
        return Top();
    }
    return nullptr;
}
