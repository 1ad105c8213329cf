// Fuzzes the variable store's expressions and template expansion:
// Evaluate on every expression of the text, then Substitute and
// SubstituteExpressionN over the whole text, against a store holding a few
// numbers, texts, colours and a data set.
//
// Input: the first byte is the mode (bit 0: wide text from little-endian
// byte pairs; bit 1: unknown references dropped; bit 2: terminator kept);
// the rest is the text. Text before a U+0001 unit is read as settings
// lines (name=value) into the store first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data_store.h"
#include "foundation/mfile.h"
#include "fuzz/fuzz_text.h"

namespace {

// Longest text fed in, in characters; longer inputs only slow a run down.
constexpr size_t kMaxText = 8192;

void Fill(DataStoreClass& store)
{
    store.SetVarString(u"a", u"5");
    store.SetVarString(u"b", u"-2.5e3");
    store.SetVarString(u"word", u"abc");
    store.SetVarString(u"empty", u"");
    store.SetVarString(u"color", u"#ff8000");
    store.SetVarString(u"rgba", u"#11223344");
    store.SetVarString(u"markup", u"<a href=\"x\">&amp;</a>");
    store.SetVarString(u"brace", u"{a}");
    store.SetVarString(u"self", u"{=self+1}");
    store.SetVar(u"bin", "\x01\x02\x03", 3);
    store.CreateDataSetFromString(u"rows", u"<rows: x, y>\n1,2\n3,\"four\"\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    if (!fuzz::ModeText(data, size, kMaxText, &text)) return 0;
    const uint8_t mode = data[0];

    DataStoreClass store;
    store.SetSessionRandom(u"123456");
    Fill(store);
    std::u16string settings;
    if (fuzz::SplitField(&text, &settings)) store.LoadSettings(settings.c_str());

    // Every expression in turn: the cursor must move forward and stay inside
    // the text.
    const char16_t* const begin = text.c_str();
    const char16_t* const end = begin + fuzz::Length16(begin);
    const char16_t* cursor = begin;
    for (int steps = 0; cursor < end && steps < 256; ++steps) {
        const char16_t* before = cursor;
        double value = 0;
        const int result = store.Evaluate(&cursor, &value);
        fuzz::Check(result == DataStoreClass::kEvalOk || (result <= -1 && result >= -5));
        fuzz::Check(cursor >= before && cursor <= end);
        if (cursor == before) ++cursor;
    }

    const int dropUnknown = (mode >> 1) & 1;
    const int keepTerminator = (mode >> 2) & 1;
    MFileClass out;
    if (!out.mcreate()) return 0;
    fuzz::Check(store.Substitute(begin, &out, dropUnknown, keepTerminator) == 1);
    store.HasReference(begin);
    if (DataStoreClass::IsExpression(begin)) {
        store.SubstituteExpressionN(begin, static_cast<uint32_t>(end - begin), &out, dropUnknown, keepTerminator);
    } else if (*begin == u'{' || *begin == u'&') {
        store.SubstituteReference(begin, &out, dropUnknown, keepTerminator);
    }
    return 0;
}
