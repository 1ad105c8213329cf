// XMLReaderClass: loading, the frame stack and the getters of the current
// element. The walk itself is in xml_reader_walk.cpp.
#include "foundation/xml_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/data_marks.h"
#include "foundation/file_stream.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"
#include "foundation/text_encoding.h"

namespace {

constexpr uint32_t kFrameStoreInitial = 14336;  // 128 frames
constexpr uint32_t kFrameStoreStep = 28672;
constexpr float kFrameStoreFactor = 1.5f;
constexpr uint32_t kScratchInitial = 8192;
constexpr float kScratchFactor = 2.0f;

// Longest text (in characters) the scratch is asked to hold, so that byte
// counts stay within 32 bits.
constexpr int64_t kScratchMaxCharacters = 0x3FFFFFF0;

static_assert(sizeof(XMLElementFrame) == 112, "frames are 4 words and 48 characters");

inline bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

int32_t Clamp(int64_t value, int32_t low, int32_t high)
{
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int32_t>(value);
}

}  // namespace

XMLReaderClass::XMLReaderClass()
    : frames(kFrameStoreInitial, kFrameStoreStep, kFrameStoreFactor),
      scratch(kScratchInitial, kScratchInitial, kScratchFactor)
{
    frames.mcreate();
    scratch.mcreate();
}

XMLReaderClass::~XMLReaderClass() { FreeText(); }

// ------------------------------------------------------------------ loading

int XMLReaderClass::SetText(const char16_t* text, int32_t count)
{
    // The copy is made before the old document goes, so a caller may pass a
    // text that lies inside it.
    char16_t* copy = nullptr;
    if (text) {
        if (count < 0) count = llStrLenW(text);
        if (count < kScratchMaxCharacters) {
            copy = static_cast<char16_t*>(llMemAlloc((static_cast<size_t>(count) + 1) * 2));
        }
        if (copy) {
            llMemCopy(copy, text, static_cast<size_t>(count) * 2);
            copy[count] = 0;
        }
    }
    FreeText();
    Reset();
    if (!copy) return 0;
    document = copy;
    length = count;
    return 1;
}

int XMLReaderClass::AdoptText(char16_t* text, int32_t count)
{
    FreeText();
    Reset();
    if (!text || count < 0 || count >= kScratchMaxCharacters) {
        llMemFree(text);
        return 0;
    }
    document = text;
    length = count;
    return 1;
}

int XMLReaderClass::SetTextA(const char* text, int32_t count)
{
    char16_t* copy = nullptr;
    int32_t n = 0;
    if (text) {
        if (count < 0) count = llStrLenA(text);
        if (count < kScratchMaxCharacters) {
            copy = static_cast<char16_t*>(llMemAlloc((static_cast<size_t>(count) + 1) * 2));
        }
        if (copy) {
            // Windows-1252, a space for the undefined bytes; a zero byte ends it.
            while (n < count && text[n]) {
                copy[n] = llCharFromCP1252(static_cast<unsigned char>(text[n]), u' ');
                ++n;
            }
            copy[n] = 0;
        }
    }
    FreeText();
    Reset();
    if (!copy) return 0;
    document = copy;
    length = n;
    return 1;
}

int XMLReaderClass::LoadFile(const char16_t* fileName)
{
    uint32_t count = 0;
    char16_t* text = fileName ? llTextLoadW(fileName, &count) : nullptr;
    FreeText();
    Reset();
    if (!text) return 0;
    if (count >= static_cast<uint32_t>(kScratchMaxCharacters)) {
        llMemFree(text);
        return 0;
    }
    document = text;
    length = static_cast<int32_t>(count);
    return 1;
}

void XMLReaderClass::FreeText()
{
    llMemFree(document);
    document = nullptr;
    ++documentNumber;
    length = 0;
    countedOffset = 0;
    countedLines = 0;
    countedBreak = 0;
    missedCount = 0;
    missedNext = 0;
    foundKept = false;
    sections.count = 0;
    sectionsFound = 0;
    for (IndexSlot& slot : indexes) {
        slot.attributes.Clear();
        slot.attributes.document = nullptr;
        slot.made = false;
    }
}

char16_t* XMLReaderClass::GetDocumentCopy()
{
    if (!document) return nullptr;
    scratch.mcreate();
    return CopyToScratch(0, length, 0);
}

// -------------------------------------------------------------- frame stack

void XMLReaderClass::Reset()
{
    frames.count = 0;
    if (frames.store) frames.store->mclear();
}

int XMLReaderClass::Push(const XMLElementFrame* frame)
{
    if (!frame) frame = Top();
    if (!frame) return 0;
    const XMLElementFrame copy = *frame;  // the frame may lie in the store
    if (frames.store) frames.store->mseek(frames.count * sizeof(XMLElementFrame));
    return frames.madd(copy) >= 0 ? 1 : 0;
}

int XMLReaderClass::PopFrame(XMLElementFrame* destination)
{
    if (!frames.count) return 0;
    if (destination) *destination = frames[frames.count - 1];
    --frames.count;
    frames.store->mtruncate(frames.count * sizeof(XMLElementFrame));
    return 1;
}

int XMLReaderClass::SwapTop()
{
    if (frames.count < 2) return 0;
    XMLElementFrame& a = frames[frames.count - 1];
    XMLElementFrame& b = frames[frames.count - 2];
    const XMLElementFrame t = a;
    a = b;
    b = t;
    return 1;
}

int XMLReaderClass::UngetTag()
{
    XMLElementFrame* top = Top();
    if (!top) return 0;
    if (top->tagStart > INT32_MIN) top->tagStart -= 1;
    top->tagLength = 0;
    top->nameEnd = top->tagStart;
    return 1;
}

// ---------------------------------------------------------- current element

const char16_t* XMLReaderClass::GetName()
{
    XMLElementFrame* top = Top();
    return top ? top->name : nullptr;
}

int XMLReaderClass::HasContent()
{
    XMLElementFrame* top = Top();
    return top ? top->content : 0;
}

int32_t XMLReaderClass::GetLineNumber()
{
    XMLElementFrame* top = Top();
    if (!top) return -1;
    // A tag turned back (UngetTag) is still the current element: its '<'
    // stands one after the frame's start, which may be the line end before
    // it.
    const bool turnedBack = top->tagLength == 0 && top->nameEnd == top->tagStart && top->tagStart < INT32_MAX;
    return CountLines(turnedBack ? top->tagStart + 1 : top->tagStart);
}

namespace {

inline bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The lines that the breaks of [from, to) start; *open is the break before
// from that could still pair with the next character (0 none), and becomes
// the one before to.
int32_t CountBreaks(const char16_t* document, int32_t from, int32_t to, char16_t* open)
{
    int32_t lines = 0;
    for (int32_t i = from; i < to; ++i) {
        const char16_t c = document[i];
        // CR LF and LF CR count once.
        if (*open && c == (*open == u'\r' ? u'\n' : u'\r')) {
            *open = 0;
            continue;
        }
        *open = 0;
        if (!IsLineBreak(c)) continue;
        ++lines;
        *open = c;
    }
    return lines;
}

}  // namespace

int32_t XMLReaderClass::CountLines(int32_t offset)
{
    if (!document || offset <= 0 || offset >= length) return 0;
    // Messages ask for lines further and further into the document: go on
    // from the last count instead of starting again (a document of many
    // messages would take quadratic time). One a little before the last (an
    // element's, after a word about its content) goes back from there: to the
    // start of the line breaks right before the offset, where no break is
    // open, taking off the lines counted from there on; from the document's
    // start when that is nearer.
    if (offset < countedOffset) {
        int32_t back = offset;
        while (back > 0 && IsLineBreak(document[back - 1])) --back;
        const bool fromHere = countedOffset - back <= back;
        char16_t open = 0;
        countedLines = fromHere ? countedLines - CountBreaks(document, back, countedOffset, &open) : 0;
        countedOffset = fromHere ? back : 0;
        countedBreak = 0;
    }
    countedLines += CountBreaks(document, countedOffset, offset, &countedBreak);
    countedOffset = offset;
    return countedLines;
}

int32_t XMLReaderClass::TagEnd(const XMLElementFrame& frame) const
{
    return Clamp(static_cast<int64_t>(frame.tagStart) + frame.tagLength, 0, length);
}

namespace {

// The end of the value that starts at value: a quoted one runs to the next
// quote of its kind, wherever it is (the document's end when there is none);
// a bare one to the first character 0-32, but not past the first '>' that is
// not escaped by a backslash, nor over a '/' right before that '>'.
// *start receives where its text begins.
const char16_t* ValueEnd(const char16_t* value, const char16_t* documentEnd, const char16_t** start)
{
    if (*value == u'"' || *value == u'\'') {
        const char16_t* stop = value + 1;
        while (stop < documentEnd && *stop != *value) ++stop;
        *start = value + 1;
        return stop;
    }
    const char16_t* stop = value;
    while (*stop > 32) {
        if (*stop == u'>' && stop[-1] != u'\\') {
            if (stop > value && stop[-1] == u'/') --stop;
            break;
        }
        ++stop;
    }
    *start = value;
    return stop;
}

// The blanks every reader of markup takes for blanks.
inline bool IsCommonBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The attributes are walked one after another, so that a name standing
// inside another attribute's value (a title that reads "a size=3", or a
// value that came from outside) is never taken for an attribute. Calls
// visit(name, nameEnd, valueStart, valueEnd) for each name followed by '='
// until it returns true; returns whether one did. *plain (when given) turns
// false at a blank between names, or between a name and its '=', that is
// not a common one.
template <class Visit>
bool WalkAttributes(const char16_t* p, const char16_t* end, const char16_t* documentEnd, Visit visit,
                    bool* plain = nullptr)
{
    while (p < end) {
        if (IsBlank(*p)) {
            if (plain && !IsCommonBlank(*p)) *plain = false;
            ++p;
            continue;
        }
        const char16_t* name = p;
        while (p < end && !IsBlank(*p) && *p != u'=') ++p;
        const char16_t* nameEnd = p;
        const char16_t* q = p;
        while (q < end && IsBlank(*q)) {
            if (plain && !IsCommonBlank(*q)) *plain = false;
            ++q;
        }
        if (q >= end || *q != u'=') continue;
        ++q;
        while (q < end && IsBlank(*q)) ++q;
        const char16_t* start = nullptr;
        const char16_t* stop = ValueEnd(q, documentEnd, &start);
        if (visit(name, nameEnd, start, stop)) return true;
        // Past the value (and its closing quote); a value that runs over the
        // tag's end ends the walk.
        p = stop < documentEnd && start != q ? stop + 1 : stop;
        if (p <= q) p = q + 1;
    }
    return false;
}

// Whether the nameLength characters at name are the attribute name (no
// longer nor shorter), compared without regard to case.
inline bool NameIs(const char16_t* name, int32_t nameLength, const char16_t* attributeName)
{
    for (int32_t i = 0; i < nameLength; ++i) {
        const char16_t b = attributeName[i];
        if (!b) return false;
        const char16_t a = name[i];
        if (a != b && llCharLowerW(a) != llCharLowerW(b)) return false;
    }
    return attributeName[nameLength] == 0;
}

// The same for a name of a known length (that holds no zero character).
inline bool SameName(const char16_t* a, const char16_t* b, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (a[i] != b[i] && llCharLowerW(a[i]) != llCharLowerW(b[i])) return false;
    return true;
}

// The bit of the attribute index's first-character set for a lowered
// character.
inline uint64_t FirstBit(char16_t lowered) { return uint64_t(1) << (lowered & 63); }

// Only a name that stands after a blank is an attribute's.
inline bool StandsAfterBlank(const char16_t* document, const char16_t* name)
{
    return name > document && IsBlank(name[-1]);
}

}  // namespace

// ------------------------------------------------------ the index of a tag

XMLTagAttributes::~XMLTagAttributes()
{
    if (spans != inlineSpans) llMemFree(spans);
}

void XMLTagAttributes::Clear()
{
    count = 0;
    firsts = 0;
    complete = true;
    plain = true;
    rest = 0;
}

XMLAttributeSpan* XMLTagAttributes::Grow()
{
    if (capacity >= kXMLIndexedAttributes) return nullptr;
    const int32_t grown = capacity * 4 < kXMLIndexedAttributes ? capacity * 4 : kXMLIndexedAttributes;
    auto* block = static_cast<XMLAttributeSpan*>(llMemAlloc(size_t(grown) * sizeof(XMLAttributeSpan)));
    if (!block) return nullptr;
    llMemCopy(block, spans, size_t(count) * sizeof(XMLAttributeSpan));
    if (spans != inlineSpans) llMemFree(spans);
    spans = block;
    capacity = grown;
    return &spans[count++];
}

int32_t XMLTagAttributes::Find(const char16_t* name, int32_t length, int32_t before) const
{
    const int32_t end = before >= 0 && before < count ? before : count;
    const int32_t none = before >= 0 && before < count ? before : -1;
    if (!name || length <= 0 || !MayHold(llCharLowerW(name[0]))) return none;
    const char16_t first = llCharLowerW(name[0]);
    for (int32_t i = 0; i < end; ++i) {
        const XMLAttributeSpan& span = spans[i];
        if (span.first == first && span.found && span.nameLength == length &&
            SameName(document + span.name, name, length)) {
            return i;
        }
    }
    return none;
}

void XMLReaderClass::IndexAttributes(XMLTagAttributes& index, int32_t from, int32_t to)
{
    index.Clear();
    index.document = document;
    index.to = to;
    const char16_t* doc = document;
    WalkAttributes(
        doc + from, doc + to, doc + length,
        [&](const char16_t* name, const char16_t* nameEnd, const char16_t* start, const char16_t* stop) {
            XMLAttributeSpan* span = index.Add();
            if (!span) {
                index.complete = false;
                index.rest = static_cast<int32_t>(name - doc);
                return true;
            }
            span->name = static_cast<int32_t>(name - doc);
            span->nameLength = static_cast<int32_t>(nameEnd - name);
            span->valueStart = static_cast<int32_t>(start - doc);
            span->valueEnd = static_cast<int32_t>(stop - doc);
            span->first = llCharLowerW(*name);
            span->found = span->nameLength > 0 && StandsAfterBlank(doc, name);
            if (span->found) index.firsts |= FirstBit(span->first);
            if (!span->nameLength) index.plain = false;
            return false;
        },
        &index.plain);
}

int XMLReaderClass::WalkForAttribute(int32_t from, int32_t to, const char16_t* attributeName, int32_t* valueStart,
                                     int32_t* valueEnd)
{
    const char16_t* found = nullptr;
    const char16_t* foundEnd = nullptr;
    const bool named =
        WalkAttributes(document + from, document + to, document + length,
                       [&](const char16_t* name, const char16_t* nameEnd, const char16_t* start, const char16_t* stop) {
                           if (!StandsAfterBlank(document, name) ||
                               !NameIs(name, static_cast<int32_t>(nameEnd - name), attributeName)) {
                               return false;
                           }
                           found = start;
                           foundEnd = stop;
                           return true;
                       });
    if (!named) return 0;
    if (valueStart) *valueStart = static_cast<int32_t>(found - document);
    if (valueEnd) *valueEnd = static_cast<int32_t>(foundEnd - document);
    return 1;
}

void XMLReaderClass::IndexTag(IndexSlot& slot, const XMLElementFrame& frame)
{
    slot.nameEnd = frame.nameEnd;
    slot.tagStart = frame.tagStart;
    slot.tagLength = frame.tagLength;
    slot.content = frame.content != 0;
    slot.made = true;
    const int32_t from = Clamp(frame.nameEnd, 0, length);
    // The search stops before the tag's '>'.
    const int32_t to = Clamp(static_cast<int64_t>(frame.tagStart) + frame.tagLength - 1, 0, length);
    if (from < to) {
        IndexAttributes(slot.attributes, from, to);
        return;
    }
    // No attributes at all.
    slot.attributes.Clear();
    slot.attributes.document = document;
    slot.attributes.to = to;
}

const XMLTagAttributes& XMLReaderClass::AttributesOf(const XMLElementFrame& frame)
{
    // An index is kept for the tag it was made of: most lookups ask about
    // the tag asked about last, or about the tag of the element whose
    // children were read since.
    ++askedCount;
    for (IndexSlot& slot : indexes) {
        if (slot.made && frame.nameEnd == slot.nameEnd && frame.tagStart == slot.tagStart &&
            frame.tagLength == slot.tagLength) {
            slot.asked = askedCount;
            return slot.attributes;
        }
    }
    // The one asked about longer ago goes, unless it is the tag of an
    // element with content and the other is not (the handler of an element
    // reads its children's tags, then its own tag again).
    IndexSlot* older = indexes[0].asked <= indexes[1].asked ? &indexes[0] : &indexes[1];
    IndexSlot* newer = older == &indexes[0] ? &indexes[1] : &indexes[0];
    IndexSlot* slot = !newer->made || (older->content && !newer->content) ? newer : older;
    IndexTag(*slot, frame);
    slot->asked = askedCount;
    return slot->attributes;
}

int XMLReaderClass::FindAttribute(const XMLElementFrame* frame, const char16_t* attributeName, int32_t* valueStart,
                                  int32_t* valueEnd)
{
    if (!document || !frame || !attributeName || !attributeName[0]) return 0;
    if (lookuplistener) lookuplistener->AttributeAsked(*this, *frame, attributeName);
    const XMLTagAttributes& index = AttributesOf(*frame);
    // A name matches only where the lowered first characters are equal.
    const char16_t first = llCharLowerW(attributeName[0]);
    if (index.MayHold(first)) {
        for (int32_t i = 0; i < index.count; ++i) {
            const XMLAttributeSpan& span = index.spans[i];
            if (span.first != first || !span.found || !NameIs(document + span.name, span.nameLength, attributeName))
                continue;
            if (valueStart) *valueStart = span.valueStart;
            if (valueEnd) *valueEnd = span.valueEnd;
            return 1;
        }
    }
    // More attributes than the index holds: the walk goes on from where the
    // index stopped.
    if (!index.complete) return WalkForAttribute(index.rest, index.to, attributeName, valueStart, valueEnd);
    return 0;
}

char16_t* XMLReaderClass::AttributeValue(const XMLAttributeSpan& span, int trim)
{
    return CopyToScratch(span.valueStart, span.valueEnd, 1, trim);
}

char16_t* XMLReaderClass::AttributeValueAt(int32_t valueStart, int32_t valueEnd, int trim)
{
    return CopyToScratch(valueStart, valueEnd, 1, trim);
}

// -------------------------------------------------------------------- texts

namespace {

// Whether document[start, end) holds no '&', '<', zero nor data mark, so
// that its copy is the value as it stands. Eight units are looked at a time
// where the document (length units and its terminator) holds them; units at
// or past end do not count.
bool PlainText(const char16_t* document, int32_t length, int32_t start, int32_t end)
{
    int32_t i = start;
#if defined(__SSE2__)
    const __m128i amps = _mm_set1_epi16(u'&');
    const __m128i opens = _mm_set1_epi16(u'<');
    const __m128i zeros = _mm_setzero_si128();
    // The two marks differ in their lowest bit only.
    static_assert((kDataMarkOpen ^ kDataMarkClose) == 1 && (kDataMarkOpen & 1) == 0, "marks of one pair of units");
    const __m128i markBits = _mm_set1_epi16(static_cast<short>(0xfffe));
    const __m128i marks = _mm_set1_epi16(static_cast<short>(kDataMarkOpen & 0xfffe));
    for (; i < end && length + 1 - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(document + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, amps), _mm_cmpeq_epi16(v, opens)),
                         _mm_or_si128(_mm_cmpeq_epi16(v, zeros), _mm_cmpeq_epi16(_mm_and_si128(v, markBits), marks)));
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
        // Two mask bits a unit: those of the units before end.
        if (end - i < 8) mask &= (1u << (2 * (end - i))) - 1;
        if (mask) return false;
    }
#endif
    for (; i < end; ++i) {
        const char16_t c = document[i];
        if (c == u'&' || c == u'<' || !c || llIsDataMarkW(c)) return false;
    }
    return true;
}

}  // namespace

char16_t* XMLReaderClass::CopyToScratch(int32_t start, int32_t end, int decode, int trim)
{
    if (!document) return nullptr;
    start = Clamp(start, 0, length);
    end = Clamp(end, start, length);
    // Most values hold nothing to decode (no entity, section or comment), no
    // data mark and no zero: one look at them instead of the two passes, and
    // such a value is trimmed where it stands, before it is copied.
    const bool plain = PlainText(document, length, start, end);
    if (plain && trim) {
        while (end > start && document[end - 1] <= 32) --end;
        while (start < end && document[start] <= 32) ++start;
    }
    const uint32_t bytes = static_cast<uint32_t>(end - start) * 2;
    scratch.mclear();
    if (bytes && scratch.mwrite(document + start, bytes) != bytes) return nullptr;
    if (!scratch.mputwc(0)) return nullptr;
    char16_t* text = reinterpret_cast<char16_t*>(scratch.mgetstartpointer());
    if (plain) return text;
    if (decode) llXMLDecodeTextW(text);
    if (!keepdatamarks) llStripDataMarksW(text);
    return trim ? llStrTrimW(text) : text;
}

char16_t* XMLReaderClass::AttributeOf(const XMLElementFrame* frame, const char16_t* attributeName, int trim)
{
    int32_t start = 0;
    int32_t end = 0;
    if (!FindAttribute(frame, attributeName, &start, &end)) return nullptr;
    return CopyToScratch(start, end, 1, trim);
}

int32_t XMLReaderClass::NextTagOrEnd(int32_t offset) const
{
    if (!document || offset >= length) return length;
    const char16_t* tag = llXMLFindTagInW(document + (offset < 0 ? 0 : offset), document + length, u"<");
    return tag ? static_cast<int32_t>(tag - document) : length;
}

char16_t* XMLReaderClass::GetAttribute(const char16_t* attributeName)
{
    XMLElementFrame* top = Top();
    if (!top) return nullptr;
    if (attributeName) return AttributeOf(top, attributeName);
    if (!top->content) return nullptr;
    const int32_t start = TagEnd(*top);
    return CopyToScratch(start, NextTagOrEnd(start), 1);
}

char16_t* XMLReaderClass::GetAttributeTrim(const char16_t* attributeName)
{
    if (attributeName) {
        XMLElementFrame* top = Top();
        return top ? AttributeOf(top, attributeName, 1) : nullptr;
    }
    char16_t* value = GetAttribute(nullptr);
    return value ? llStrTrimW(value) : nullptr;
}

char* XMLReaderClass::GetAttributeA(const char16_t* attributeName)
{
    int32_t start = 0;
    int32_t end = 0;
    if (!FindAttribute(Top(), attributeName, &start, &end)) return nullptr;
    if (!CopyToScratch(start, end, 0)) return nullptr;
    // The 8-bit copy goes after the wide one.
    const uint32_t wideBytes = static_cast<uint32_t>(end - start + 1) * 2;
    const uint32_t narrowBytes = static_cast<uint32_t>(end - start + 1);
    scratch.mseek(wideBytes);
    if (scratch.position != wideBytes || !scratch.mgrow(narrowBytes)) return nullptr;
    uint8_t* base = scratch.mgetstartpointer();
    char* text = reinterpret_cast<char*>(base + wideBytes);
    llStrConvertAW(text, reinterpret_cast<const char16_t*>(base), static_cast<int>(narrowBytes), ' ');
    llXMLDecodeTextA(text);
    return text;
}

char* XMLReaderClass::GetAttributeTrimA(const char16_t* attributeName)
{
    char* value = GetAttributeA(attributeName);
    return value ? llStrTrimA(value) : nullptr;
}

char16_t* XMLReaderClass::GetText(int decode)
{
    XMLElementFrame* top = Top();
    if (!top || !top->content) return nullptr;
    // The first closing tag of the same name; nesting is not counted.
    char16_t closing[kXMLNameSize + 1];
    closing[0] = u'/';
    llStrCopyNW(closing + 1, top->name, kXMLNameSize * 2);
    const int32_t start = TagEnd(*top);
    XMLElementFrame close;
    if (!ScanTagLimited(start, closing, kXMLNameSize, &close)) return nullptr;
    return CopyToScratch(start, close.tagStart, decode);
}

char16_t* XMLReaderClass::GetInnerText(int decode)
{
    XMLElementFrame* top = Top();
    if (!top || !top->content) return nullptr;
    const int32_t start = TagEnd(*top);
    XMLElementFrame close = *top;
    if (!FindClose(&close)) return nullptr;
    return CopyToScratch(start, close.tagStart, decode);
}

char16_t* XMLReaderClass::GetLeadingText(int decode)
{
    XMLElementFrame* top = Top();
    if (!top || !document) return nullptr;
    const int32_t start = TagEnd(*top);
    return CopyToScratch(start, NextTagOrEnd(start), decode);
}
