// Fuzzes XMLReaderClass: loading, every kind of walk, attribute lookup, the
// index of a tag's attributes and the text getters, plus the text helpers on
// their own.
//
// Input: the first byte chooses the form (bit 0: wide text from
// little-endian byte pairs, else 8-bit Windows-1252 text; bits 1-7 seed the
// choice of operations); the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/xml_reader.h"

namespace {

// Bounds the work per input, so that no document makes a run slow.
constexpr int kMaxSteps = 400;

const char16_t* const kAttributes[] = {u"name", u"id", u"v", u"src", u"x"};

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

size_t Length16(const char16_t* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

void VisitCurrent(XMLReaderClass& reader, unsigned selector)
{
    XMLElementFrame* top = reader.Top();
    Check(top != nullptr);
    Check(Length16(top->name) <= static_cast<size_t>(kXMLNameMax));
    Check(top->tagStart >= -1 && top->tagStart < reader.GetLength());
    reader.GetLineNumber();
    const char16_t* attribute = kAttributes[selector % 5];
    int32_t start = 0;
    int32_t end = 0;
    if (reader.FindAttribute(top, attribute, &start, &end)) {
        Check(start >= 0 && start <= end && end <= reader.GetLength());
    }
    // The index of the tag: spans in order, inside the document, and each
    // found by a lookup of its own name unless one before it has the name.
    const XMLTagAttributes& attributes = reader.AttributesOf(*top);
    const char16_t* document = reader.GetDocument();
    int32_t last = -1;
    for (int32_t i = 0; i < attributes.Count() && i < 64; ++i) {
        const XMLAttributeSpan& span = attributes[i];
        Check(span.name > last && span.nameLength >= 0 && span.valueStart <= span.valueEnd);
        Check(span.valueEnd <= reader.GetLength());
        last = span.name;
        if (span.found) {
            const int32_t found = attributes.Find(document + span.name, span.nameLength);
            Check(found >= 0 && found <= i);
        }
    }
    if (attributes.Count() > 0) reader.AttributeValue(attributes[0], selector & 1);
    switch ((selector >> 3) % 8) {
    case 0: reader.GetAttribute(attribute); break;
    case 1: reader.GetAttributeTrim(attribute); break;
    case 2: reader.GetAttributeA(attribute); break;
    case 3: reader.GetAttributeTrimA(nullptr); break;
    case 4: reader.GetAttribute(nullptr); break;
    case 5: reader.GetText(selector & 1); break;
    case 6: reader.GetInnerText(selector & 1); break;
    case 7: reader.GetLeadingText(selector & 1); break;
    }
}

void Walk(XMLReaderClass& reader, unsigned seed)
{
    char16_t name[kXMLNameSize];
    unsigned state = seed * 2654435761u + 1;
    for (int step = 0; step < kMaxSteps; ++step) {
        state = state * 1103515245u + 12345u;
        const unsigned choice = (state >> 16) & 0xFF;
        XMLElementFrame* frame = nullptr;
        switch (choice % 10) {
        case 0:
        case 1:
        case 2: frame = reader.NextChild(name, 1, -1); break;
        case 3: frame = reader.NextChild(name, 0, -1); break;
        case 4: frame = reader.NextChild(name, choice & 1, reader.Depth() - 1); break;
        case 5: frame = reader.FindNext(name, nullptr); break;
        case 6: frame = reader.FindChild(u"a", (choice & 1) ? u"id" : nullptr, nullptr, 0, -1); break;
        case 7: {
            XMLElementFrame* top = reader.Top();
            if (top) {
                XMLElementFrame close = *top;
                reader.FindClose(&close);
            }
            frame = top;
            break;
        }
        case 8:
            if (choice & 0x10)
                reader.Push();
            else if (choice & 0x20)
                reader.SwapTop();
            else if (choice & 0x40)
                reader.UngetTag();
            else
                reader.Pop();
            frame = reader.Top();
            break;
        case 9: frame = reader.FindNext(name, u"b", u"v", u"1", 1); break;
        }
        if (frame) {
            Check(frame == reader.Top());
            if (frame->tagLength > 0) VisitCurrent(reader, choice);
        } else if (reader.Depth() == 0 && (choice % 10) < 3) {
            return;  // the document is exhausted
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    XMLReaderClass reader;
    std::u16string wide;
    if (mode & 1) {
        wide.resize(size / 2);
        for (size_t i = 0; i < wide.size(); ++i) {
            wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        if (!reader.SetText(wide.data(), static_cast<int32_t>(wide.size()))) return 0;
    } else {
        const std::string narrow(reinterpret_cast<const char*>(data), size);
        if (!reader.SetTextA(narrow.data(), static_cast<int32_t>(narrow.size()))) return 0;
    }
    Walk(reader, mode >> 1);

    // The helpers on the whole document.
    std::u16string text(reader.GetDocument(), static_cast<size_t>(reader.GetLength()));
    text.push_back(0);
    std::u16string copy = text;
    Check(static_cast<size_t>(llXMLStripMarkupW(&copy[0])) <= Length16(text.c_str()));
    copy = text;
    Check(static_cast<size_t>(llXMLDecodeTextW(&copy[0])) <= Length16(text.c_str()));
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.push_back(0);
    std::string narrowCopy = bytes;
    Check(static_cast<size_t>(llXMLStripMarkupA(&narrowCopy[0])) <= strlen(bytes.c_str()));
    narrowCopy = bytes;
    Check(static_cast<size_t>(llXMLDecodeTextA(&narrowCopy[0])) <= strlen(bytes.c_str()));
    // The bounded search finds what the search of the terminated text finds.
    Check(llXMLFindTagInW(text.c_str(), text.c_str() + text.size(), u"<a") == llXMLFindTagW(text.c_str(), u"<a"));
    llStrStrInsensitiveRangeW(text.c_str(), u"Name", text.c_str() + text.size() / 2);
    return 0;
}
