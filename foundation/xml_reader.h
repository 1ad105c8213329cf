// XMLReaderClass: the pull reader every template, data set and registry file
// is read with.
//
// The reader keeps a private wide copy of the document and a stack of element
// frames (offsets into that copy); it builds no tree and reports no syntax
// errors. The dialect it reads:
//  - a tag ends at the first '>' after its name, also inside a quoted value
//    (templates write '>' in values as "&gt;");
//  - tag and attribute names compare without regard to case; attributes are
//    found by walking the tag's attributes in turn (a name that stands after
//    a blank and is followed by '='), so that text inside a value is never
//    taken for a name; the walk of the last tag asked about is kept as an
//    index of its attributes (XMLTagAttributes: names, values, in the order
//    written), so that further names cost no walk, and a name whose lowered
//    first character no attribute of the tag starts with no compare; the
//    markup reads the same index to screen and check a start tag;
//  - processing instructions and declarations are elements with content;
//  - CDATA sections and comments are skipped when looking for tags;
//  - CR, LF, CR LF and LF CR each count as one line break.
// Every text a getter returns lives in one scratch buffer and stays valid only
// until the next call that returns text.
#pragma once

#include <cstdint>

#include "foundation/mfile.h"
#include "foundation/mvector.h"

// Longest element name kept in a frame (longer names are cut).
constexpr int32_t kXMLNameMax = 47;
// Size of a name buffer in characters, terminator included.
constexpr int32_t kXMLNameSize = 48;

// One element of the reader's position stack. Offsets and lengths count
// characters of the document.
struct XMLElementFrame {
    int32_t content;              // 1 for a start tag not ending in "/>", else 0
    int32_t tagStart;             // index of the tag's '<'
    int32_t tagLength;            // characters from the '<' through the first '>' after the name
    int32_t nameEnd;              // index of the character after the name, plus one
    char16_t name[kXMLNameSize];  // as written ("/x" for a closing tag), terminated
};

// A CDATA section or comment of a document: [start, end), end past the
// document for one that is never closed.
struct XMLSectionRange {
    int32_t start;
    int32_t end;
};

// Told about values of the reader's current element that a reader of
// attribute values (in a layer above) could not use. The listener is the
// reader's user for the time it parses: what it makes of the message (a log
// record, nothing) is its own.
class XMLValueListener {
public:
    // The message names the element, the attribute, the value and what is
    // used instead; the attribute alone lets the listener say each once.
    virtual void UnusableValue(const char16_t* attribute, const char16_t* message) = 0;

protected:
    ~XMLValueListener() = default;
};

class XMLReaderClass;

// One attribute of a tag as the reader's walk finds it: a name followed by
// '=' (blanks between) and the value after it. Offsets count characters of
// the document.
struct XMLAttributeSpan {
    int32_t name;        // offset of the name
    int32_t nameLength;  // characters of the name; 0 for a '=' with no name before it
    int32_t valueStart;  // the value's text [valueStart, valueEnd), without its quotes
    int32_t valueEnd;
    char16_t first;  // the name's first character lowered (llCharLowerW)
    // Lookups find it: it has a name, and a blank stands before the name
    // (a name written right after a value's closing quote keeps its place
    // in the order, but no lookup finds it).
    bool found;
};

// Most attributes a tag's index holds; a tag of more keeps the first ones,
// and lookups of a name not among them walk on through the rest of the tag.
constexpr int32_t kXMLIndexedAttributes = 8192;

// The attributes of one tag, walked once, in the order written: what the
// reader's lookups answer from, and what the markup's screen of a tag and
// its check of a start tag read instead of walking the tag again.
class XMLTagAttributes {
public:
    XMLTagAttributes() = default;
    ~XMLTagAttributes();
    XMLTagAttributes(const XMLTagAttributes&) = delete;
    XMLTagAttributes& operator=(const XMLTagAttributes&) = delete;

    int32_t Count() const { return count; }
    const XMLAttributeSpan& operator[](int32_t i) const { return spans[i]; }
    // Every attribute of the tag is here (false past kXMLIndexedAttributes,
    // or when memory for more ran out).
    bool Complete() const { return complete; }
    // Every blank the walk met between names, and between a name and its
    // '=', is a space, a tab, a CR or a LF, and every '=' has a name before
    // it: a reader that takes only those four for blanks walks the tag's
    // attributes alike.
    bool Plain() const { return plain; }
    // The first attribute here that a lookup of the name (length characters
    // at name, compared without regard to case) finds; -1 when none. With
    // before, only the attributes before that one are compared and before
    // is the answer when none of them has the name.
    int32_t Find(const char16_t* name, int32_t length, int32_t before = -1) const;
    // A name's lowered first character is that of one attribute here that
    // lookups find (a bit test: no for most names asked).
    bool MayHold(char16_t first) const { return (firsts >> (first & 63)) & 1u; }

private:
    friend class XMLReaderClass;
    void Clear();
    // Room for one more span; null when the index holds no more.
    XMLAttributeSpan* Add() { return count < capacity ? &spans[count++] : Grow(); }
    XMLAttributeSpan* Grow();

    static constexpr int32_t kInline = 32;
    XMLAttributeSpan inlineSpans[kInline];
    XMLAttributeSpan* spans = inlineSpans;  // inlineSpans, or a block of capacity spans
    int32_t capacity = kInline;
    int32_t count = 0;
    const char16_t* document = nullptr;  // whose offsets the spans hold
    // Bit (c & 63) for the lowered first character c of every span lookups find.
    uint64_t firsts = 0;
    bool complete = true;
    bool plain = true;
    // Where the walk stopped when the index is not complete: the walk goes
    // on from there (the start of the first name not held) to the end of
    // the tag's attributes, before its '>'.
    int32_t rest = 0;
    int32_t to = 0;
};

// Told about every attribute name looked up on a tag of the reader (found
// or not): a check that what readers ask for is what an element's
// description lists watches through it.
class XMLLookupListener {
public:
    virtual void AttributeAsked(const XMLReaderClass& reader, const XMLElementFrame& frame,
                                const char16_t* attribute) = 0;

protected:
    ~XMLLookupListener() = default;
};

class XMLReaderClass {
public:
    XMLReaderClass();
    ~XMLReaderClass();
    XMLReaderClass(const XMLReaderClass&) = delete;
    XMLReaderClass& operator=(const XMLReaderClass&) = delete;

    // Loading. Each frees any document and empties the frame stack; 0 when
    // memory runs out (or the file cannot be read), else 1.
    int SetText(const char16_t* text, int32_t count = -1);
    int SetTextA(const char* text, int32_t count = -1);  // Windows-1252
    // Takes the block as the document without copying it: an llMemAlloc
    // block holding count characters and a terminator (a long text is then
    // held once, not twice). The reader frees it; also on failure (0).
    int AdoptText(char16_t* text, int32_t count);
    int LoadFile(const char16_t* fileName);
    void FreeText();
    const char16_t* GetDocument() const { return document; }
    // Which document the reader holds: a number that changes whenever its
    // document goes (a new one may stand at the old one's address).
    uint32_t DocumentNumber() const { return documentNumber; }
    int32_t GetLength() const { return length; }
    // A copy of the whole document in a freshly created scratch buffer.
    char16_t* GetDocumentCopy();

    // Frame stack.
    void Reset();
    XMLElementFrame* Top() { return frames.count ? &frames[frames.count - 1] : nullptr; }
    int32_t Depth() const { return static_cast<int32_t>(frames.count); }
    int Push(const XMLElementFrame* frame = nullptr);
    int PopFrame(XMLElementFrame* destination);
    int Pop() { return PopFrame(nullptr); }
    int SwapTop();
    int UngetTag();

    // Walking: each returns the new current frame, or null when nothing is
    // found. Name buffers hold kXMLNameSize characters and may be null.
    XMLElementFrame* NextChild(char16_t* name, int descend, int32_t depthLimit = -1);
    XMLElementFrame* FindChild(const char16_t* name, const char16_t* attributeName, const char16_t* attributeValue,
                               int caseInsensitive, int32_t depthLimit = -1);
    XMLElementFrame* FindNext(char16_t* outName, const char16_t* name, const char16_t* attributeName = nullptr,
                              const char16_t* attributeValue = nullptr, int caseInsensitive = 0);
    int FindClose(XMLElementFrame* frame);
    int ScanTag(int32_t offset, const char16_t* name, XMLElementFrame* frame);

    // Current element.
    const char16_t* GetName();
    int HasContent();
    int32_t GetLineNumber();
    int32_t CountLines(int32_t offset);
    // Locates an attribute's value as document offsets [valueStart, valueEnd).
    int FindAttribute(const XMLElementFrame* frame, const char16_t* attributeName, int32_t* valueStart,
                      int32_t* valueEnd);
    // The index of the frame's tag (made when it is not that of the frame):
    // valid until the next call that asks about another tag or loads a
    // document. No lookup listener hears of it.
    const XMLTagAttributes& AttributesOf(const XMLElementFrame& frame);
    // The decoded value of an attribute of the index, trimmed when asked, in
    // the scratch as the getters return it; null when the scratch cannot
    // hold it. The second form takes the span's value offsets.
    char16_t* AttributeValue(const XMLAttributeSpan& span, int trim);
    char16_t* AttributeValueAt(int32_t valueStart, int32_t valueEnd, int trim);
    // The attribute's decoded value; with a null name the element's text up to
    // the next tag. Null when absent.
    char16_t* GetAttribute(const char16_t* attributeName);
    char16_t* GetAttributeTrim(const char16_t* attributeName);
    char* GetAttributeA(const char16_t* attributeName);
    char* GetAttributeTrimA(const char16_t* attributeName);
    char16_t* GetText(int decode);
    char16_t* GetInnerText(int decode);
    char16_t* GetLeadingText(int decode);

    // The listener told about unusable values (null: none); a new document
    // keeps it. Returns the previous one.
    XMLValueListener* SetValueListener(XMLValueListener* listener)
    {
        XMLValueListener* previous = valuelistener;
        valuelistener = listener;
        return previous;
    }
    XMLValueListener* ValueListener() const { return valuelistener; }
    // The listener told about attribute lookups (null: none). Returns the
    // previous one.
    XMLLookupListener* SetLookupListener(XMLLookupListener* listener)
    {
        XMLLookupListener* previous = lookuplistener;
        lookuplistener = listener;
        return previous;
    }
    XMLLookupListener* LookupListener() const { return lookuplistener; }

    // The getters drop the data marks (data_marks.h) from what they return,
    // unless told to keep them (readers of script text and of variables).
    // Returns the previous setting.
    int KeepDataMarks(int keep)
    {
        const int previous = keepdatamarks;
        keepdatamarks = keep;
        return previous;
    }

private:
    // The text [start, end) of the document in the scratch, terminated, and
    // decoded and trimmed (llStrTrimW) when asked; null when the scratch
    // cannot hold it.
    char16_t* CopyToScratch(int32_t start, int32_t end, int decode, int trim = 0);
    // The decoded value of an attribute of the given frame, trimmed when asked.
    char16_t* AttributeOf(const XMLElementFrame* frame, const char16_t* attributeName, int trim = 0);
    // The end of the text that follows offset: the next tag, else the
    // document's end.
    int32_t NextTagOrEnd(int32_t offset) const;
    // The offset after a frame's tag, within the document.
    int32_t TagEnd(const XMLElementFrame& frame) const;
    int ScanTagLimited(int32_t offset, const char16_t* name, int32_t nameMax, XMLElementFrame* frame);
    // Searches for a named tag that found nothing, so that the same search
    // further on answers at once: many unclosed elements each looking for a
    // closing tag that is never written would otherwise take quadratic time.
    // A search start counts only outside the sections a scan from the
    // document's start skips: there every search sees what that scan sees.
    int KnownMissing(const char16_t* pattern, int32_t offset);
    void NoteMissing(const char16_t* pattern, int32_t offset);
    int InsideSection(int32_t offset);
    // Walks the attributes of the tag whose attributes lie in [from, to) into
    // the index.
    void IndexAttributes(XMLTagAttributes& index, int32_t from, int32_t to);
    int WalkForAttribute(int32_t from, int32_t to, const char16_t* attributeName, int32_t* valueStart,
                         int32_t* valueEnd);

    char16_t* document = nullptr;  // private terminated copy, owned
    int32_t length = 0;            // in characters
    // Where the last CountLines stopped, so that counting for a later offset
    // goes on from there: the offset, the lines before it, and the line
    // break just before it when that could still pair with the next
    // character (0 otherwise).
    int32_t countedOffset = 0;
    int32_t countedLines = 0;
    char16_t countedBreak = 0;
    struct MissedSearch {
        char16_t pattern[kXMLNameSize + 2];
        int32_t offset;
    };
    static constexpr int kMissedSearches = 4;
    MissedSearch missed[kMissedSearches];
    int missedCount = 0;
    int missedNext = 0;
    // The last search for a named tag that found one, so that the same
    // search from the same offset answers at once (an element's closing tag
    // is looked for by its handler and again by the layout of its text).
    struct FoundSearch {
        char16_t pattern[kXMLNameSize + 2];
        int32_t offset;
        XMLElementFrame tag;
    };
    FoundSearch found;
    bool foundKept = false;
    uint32_t documentNumber = 0;
    // The indexes of two tags asked about (an element's tag and the tags of
    // its children, which its handler reads before it reads its own tag
    // again), each with the frame fields it was made for (valid when made)
    // and when it was last asked about.
    struct IndexSlot {
        XMLTagAttributes attributes;
        bool made = false;
        bool content = false;  // the tag's element has content
        int32_t nameEnd = 0;
        int32_t tagStart = 0;
        int32_t tagLength = 0;
        uint32_t asked = 0;
    };
    IndexSlot indexes[2];
    uint32_t askedCount = 0;
    // Makes the slot's index that of the frame's tag.
    void IndexTag(IndexSlot& slot, const XMLElementFrame& frame);
    MVector<XMLSectionRange> sections;
    int sectionsFound = 0;            // 1 found, -1 memory failed (nothing is remembered), 0 not yet
    MVector<XMLElementFrame> frames;  // the position stack; top is current
    MFileClass scratch;               // texts returned by the getters
    int keepdatamarks = 0;
    XMLValueListener* valuelistener = nullptr;
    XMLLookupListener* lookuplistener = nullptr;
};

// Makes the listener the reader's for one scope (the previous one comes back).
class XMLValueListening {
public:
    XMLValueListening(XMLReaderClass* reader, XMLValueListener* listener)
        : reader(reader), previous(reader ? reader->SetValueListener(listener) : nullptr)
    {
    }
    ~XMLValueListening()
    {
        if (reader) reader->SetValueListener(previous);
    }
    XMLValueListening(const XMLValueListening&) = delete;
    XMLValueListening& operator=(const XMLValueListening&) = delete;

private:
    XMLReaderClass* reader;
    XMLValueListener* previous;
};

// Keeps the data marks in the reader's texts for one scope.
class XMLDataMarksKept {
public:
    explicit XMLDataMarksKept(XMLReaderClass* reader) : reader(reader), previous(reader ? reader->KeepDataMarks(1) : 0)
    {
    }
    ~XMLDataMarksKept()
    {
        if (reader) reader->KeepDataMarks(previous);
    }
    XMLDataMarksKept(const XMLDataMarksKept&) = delete;
    XMLDataMarksKept& operator=(const XMLDataMarksKept&) = delete;

private:
    XMLReaderClass* reader;
    int previous;
};

// The next '<' whose following text starts with the pattern's part after '<'
// (case-insensitive), skipping CDATA sections and comments. The pattern "<"
// matches any tag. Null when there is none or a section or comment is not
// terminated.
const char16_t* llXMLFindTagW(const char16_t* text, const char16_t* pattern);
inline char16_t* llXMLFindTagW(char16_t* text, const char16_t* pattern)
{
    return const_cast<char16_t*>(llXMLFindTagW(static_cast<const char16_t*>(text), pattern));
}
// The same search of a text whose zero stands at end or before it (end is
// the end of its buffer, end[0] readable): the text is looked through
// several units at a time, never past end.
const char16_t* llXMLFindTagInW(const char16_t* text, const char16_t* end, const char16_t* pattern);

// The next CDATA section or comment at or after text that llXMLFindTagW
// would skip: its start, with *end just after its close, or null in *end
// when it is never closed (the search stops there). Null when there is none.
const char16_t* llXMLNextSectionW(const char16_t* text, const char16_t** end);

// In place: removes the markers around each CDATA section (its content stays)
// and each whole comment. An unterminated section or comment stops the work
// and stays. Returns the new length.
int32_t llXMLStripMarkupW(char16_t* text);
int32_t llXMLStripMarkupA(char* text);

// In place, one pass: CDATA content is kept verbatim (markers removed),
// comments are dropped, and entities are decoded only outside both. This is
// how the reader's getters decode text. Returns the new length.
int32_t llXMLDecodeTextW(char16_t* text);
int32_t llXMLDecodeTextA(char* text);

// The first case-insensitive occurrence of the pattern that starts before
// end (and within the text); null for an empty pattern or none.
const char16_t* llStrStrInsensitiveRangeW(const char16_t* text, const char16_t* pattern, const char16_t* end);
