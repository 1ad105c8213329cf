/*
 * Tests the variable store DataStoreClass. Names are checked with CheckName and stored without
 * case, and each entry keeps a name, a value offset and a value length into a shared values
 * buffer. Entries hash into buckets whose number grows as variables are added. Deleted entries are
 * reused, CopyFrom builds an independent copy, and a change counter advances on every write but
 * not on reads. Deferred variables are computed by a source callback on their first read of any
 * kind.
 */
#include "engine/data_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_test_text.h"
#include "foundation/hashes.h"

namespace {

// Builds names of an exact length to test the 51-unit limit.
std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

struct NameCase {
    std::u16string text;
    int accepted;
};

TEST(DataStoreNames, CheckNameTable)
{
    // A name starts with a letter or "_", or with a "&" or "{" reference prefix. Inside, ".", "$",
    // "[", "]" and "#" are allowed, but "-", spaces and "&" are not. A "}" ends the name and the
    // rest is ignored. A bare name may have 51 units, and in braces 50 pass while 51 fail.
    const NameCase cases[] = {
        {u"media.width", 1},
        {u"sales$price.3", 1},
        {u"a[2]", 1},
        {u"_x", 1},
        {u"&escaped", 1},
        {u"{braced}", 1},
        {u"{braced", 1},
        {u"name}rest ignored", 1},
        {u"A#b", 1},
        {u"2a", 0},
        {u"a-b", 0},
        {u"a b", 0},
        {u"#sales", 0},
        {u"", 0},
        {u"{", 0},
        {u"{}", 0},
        {u"x&y", 0},
        {Repeat(u'a', 51), 1},
        {Repeat(u'a', 52), 0},
        {u"{" + Repeat(u'a', 50) + u"}", 1},
        {u"{" + Repeat(u'a', 51) + u"}", 0},
    };
    DataStoreClass store;
    // The second argument 0 only checks the form, not whether the variable exists.
    for (const NameCase& c : cases) EXPECT_EQ(store.CheckName(c.text.c_str(), 0), c.accepted) << U8(c.text);
}

TEST(DataStoreNames, CheckNameMustExist)
{
    DataStoreClass store;
    store.SetVarString(u"present", u"1");
    EXPECT_EQ(store.CheckName(u"present", 1), 1);
    // With 1 the variable must exist. Braces and "&" are removed and the name matched without case
    // before the lookup.
    EXPECT_EQ(store.CheckName(u"{PRESENT}", 1), 1);
    EXPECT_EQ(store.CheckName(u"{&present}", 1), 1);
    EXPECT_EQ(store.CheckName(u"absent", 1), 0);
    // A computed variable exists as soon as it is asked for.
    EXPECT_EQ(store.CheckName(u"random.same", 1), 1);
}

// An unclosed brace is still accepted and stripped.
TEST(DataStoreNames, GetRefNameStripsTheReferenceForms)
{
    const struct {
        const char16_t* reference;
        const char16_t* name;
    } cases[] = {
        {u"{abc}", u"abc"}, {u"{&abc}", u"abc"}, {u"&abc", u"abc"}, {u"abc", u"abc"}, {u"{abc", u"abc"},
    };
    for (const auto& c : cases) {
        char16_t name[52];
        EXPECT_EQ(DataStoreClass::GetRefName(c.reference, name), 1);
        EXPECT_EQ(std::u16string(name), std::u16string(c.name)) << U8(c.reference);
    }
    char16_t name[52];
    // A 60-unit name returns 0, yet the buffer holds its first 51 units, terminated.
    EXPECT_EQ(DataStoreClass::GetRefName((u"{" + Repeat(u'x', 60) + u"}").c_str(), name), 0);
    EXPECT_EQ(std::u16string(name), Repeat(u'x', 51));
}

TEST(DataStoreValues, NamesAreCaseInsensitive)
{
    DataStoreClass store;
    ASSERT_EQ(store.SetVarString(u"media.Width", u"3520"), 1);
    EXPECT_EQ(U8(store.GetVarString(u"MEDIA.WIDTH")), "3520");
    ASSERT_EQ(store.SetVarString(u"MEDIA.WIDTH", u"100"), 1);
    EXPECT_EQ(U8(store.GetVarString(u"media.width")), "100");
    // One entry, stored under the case first given.
    EXPECT_EQ(store.entries.size, sizeof(datastoreentry));
    EXPECT_EQ(U8(store.GetEntry(u"media.width")->name), "media.Width");
}

TEST(DataStoreValues, LongNamesAreRefused)
{
    DataStoreClass store;
    std::u16string name51 = Repeat(u'n', 51), name52 = Repeat(u'n', 52);
    EXPECT_EQ(store.SetVarString(name51.c_str(), u"ok"), 1);
    EXPECT_EQ(U8(store.GetVarString(name51.c_str())), "ok");
    // The refused 52-unit name is tried twice to show that no entry is left behind by either
    // attempt.
    uint32_t entriesBefore = store.entries.size;
    EXPECT_EQ(store.SetVarString(name52.c_str(), u"no"), 0);
    EXPECT_EQ(store.SetVarString(name52.c_str(), u"no"), 0);
    EXPECT_EQ(store.entries.size, entriesBefore);
    EXPECT_EQ(store.GetVarString(name52.c_str()), nullptr);
    EXPECT_EQ(store.SetVarString(u"", u"x"), 0);
}

TEST(DataStoreValues, LongerValuesMoveShorterOnesStayInPlace)
{
    DataStoreClass store;
    store.SetVarString(u"v", u"abcd");
    int32_t first = store.GetEntry(u"v")->valueoffset;
    store.SetVarString(u"v", u"ab");
    EXPECT_EQ(store.GetEntry(u"v")->valueoffset, first);
    // "ab" is 2 UTF-16 units plus a terminating unit: 6 bytes. The shorter value reuses the old
    // place, and the length records the new size.
    EXPECT_EQ(store.GetEntry(u"v")->valuelength, 6u);
    EXPECT_EQ(U8(store.GetVarString(u"v")), "ab");
    store.SetVarString(u"v", u"abcdefgh");
    // "abcdefgh" needs 18 bytes, more than the 10 of "abcd", so it gets a new offset.
    EXPECT_NE(store.GetEntry(u"v")->valueoffset, first);
    EXPECT_EQ(U8(store.GetVarString(u"v")), "abcdefgh");

    // SetVar stores raw bytes, and GetVarBin returns them with their exact length of 3.
    const uint8_t raw[3] = {1, 2, 3};
    store.SetVar(u"v", raw, 3);
    uint32_t length = 0;
    const uint8_t* bytes = store.GetVarBin(u"v", &length);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(bytes, raw, 3), 0);
}

TEST(DataStoreValues, NonTextValues)
{
    DataStoreClass store;
    // An empty value exists as bytes of length 0 but is not text, so GetVarString gives null.
    store.SetVar(u"empty", nullptr, 0);
    uint32_t length = 99;
    EXPECT_NE(store.GetVarBin(u"empty", &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(store.GetVarString(u"empty"), nullptr);

    // GetVarString needs whole UTF-16 units ending in a zero unit. These 4 bytes have no
    // terminator and the 3 below are not whole units.
    const uint8_t binary[4] = {'a', 0, 'b', 0};  // no terminating zero unit
    store.SetVar(u"binary", binary, 4);
    EXPECT_NE(store.GetVarBin(u"binary", &length), nullptr);
    EXPECT_EQ(store.GetVarString(u"binary"), nullptr);

    const uint8_t odd[3] = {'a', 0, 0};  // not whole units
    store.SetVar(u"odd", odd, 3);
    EXPECT_EQ(store.GetVarString(u"odd"), nullptr);

    double number = 0;
    store.SetVarString(u"n", u"12.5");
    EXPECT_EQ(store.GetVarDouble(u"n", &number), 1);
    EXPECT_EQ(number, 12.5);
    store.SetVarString(u"n", u"12a");
    // GetVarDouble needs the whole text to be a number: "12a" fails, and so does a value that is
    // not text.
    EXPECT_EQ(store.GetVarDouble(u"n", &number), 0);
    EXPECT_EQ(store.GetVarDouble(u"binary", &number), 0);
}

// A name that falls into the same bucket as `name`.
std::u16string SameBucketAs(const std::u16string& name)
{
    // Uses the starting bucket count, so the match holds only while the store has not grown its
    // buckets, which is true for the small stores that call this.
    uint32_t bucket = llHashStrLowercaseW(name.c_str(), DataStoreClass::kBucketCount);
    // Tries "other0", "other1" and so on. The loop ends only when a name other than the given one
    // falls into the same bucket.
    for (int i = 0;; i++) {
        std::u16string candidate = u"other";
        for (char c : std::to_string(i)) candidate += char16_t(c);
        if (candidate != name && llHashStrLowercaseW(candidate.c_str(), DataStoreClass::kBucketCount) == bucket)
            return candidate;
    }
}

// A store of many variables (a large data set) has more buckets than it
// started with; every variable is still found, in any case of its name,
// also after deletions, later writes and a copy.
TEST(DataStoreValues, ManyVariablesGrowTheBuckets)
{
    // 5000 cell-style names are enough to make the store add buckets.
    DataStoreClass store;
    constexpr int kCount = 5000;
    auto name = [](int i) {
        std::u16string n = u"set$col.";
        for (char c : std::to_string(i)) n += char16_t(c);
        return n;
    };
    for (int i = 0; i < kCount; i++) {
        std::u16string value = name(i) + u"=";
        ASSERT_EQ(store.SetVarString(name(i).c_str(), value.c_str()), 1);
    }
    EXPECT_GT(store.bucketcount, DataStoreClass::kBucketCount);
    // The count of buckets stays odd after growing.
    EXPECT_EQ(store.bucketcount % 2, 1u);
    // Every seventh name is deleted. Multiples of 14 are among them and are written again, so they
    // read "again" while the other deleted names stay absent.
    for (int i = 0; i < kCount; i += 7) EXPECT_EQ(store.DeleteVar(name(i).c_str()), 1);
    for (int i = 0; i < kCount; i += 14) store.SetVarString(name(i).c_str(), u"again");
    DataStoreClass copy;
    ASSERT_EQ(copy.CopyFrom(store), 1);
    for (const DataStoreClass* s : {&store, &copy}) {
        // GetVarString is called through a const_cast on the store pointers held by the loop.
        DataStoreClass& d = const_cast<DataStoreClass&>(*s);
        for (int i = 0; i < kCount; i++) {
            std::u16string upper = name(i);
            // Upper-casing the first unit checks that lookup without case still works after
            // growth, deletion and copying.
            upper[0] = u'S';
            const char16_t* value = d.GetVarString(upper.c_str());
            if (i % 14 == 0)
                EXPECT_EQ(U8(value), "again") << i;
            else if (i % 7 == 0)
                EXPECT_EQ(value, nullptr) << i;
            else
                EXPECT_EQ(U8(value), U8(name(i) + u"=")) << i;
        }
    }
}

TEST(DataStoreValues, DeletedEntriesAreReused)
{
    DataStoreClass store;
    store.SetVarString(u"alpha", u"a long first value");
    EXPECT_EQ(store.DeleteVar(u"ALPHA"), 1);
    EXPECT_EQ(store.DeleteVar(u"alpha"), 0);
    EXPECT_EQ(store.GetVarString(u"alpha"), nullptr);
    uint32_t entriesBefore = store.entries.size;

    // SameBucketAs finds a name sharing alpha's bucket, so setting it can take over the deleted
    // entry without adding one.
    std::u16string neighbour = SameBucketAs(u"alpha");
    store.SetVarString(neighbour.c_str(), u"n");
    // The neighbour reuses the deleted entry, yet "alpha" stays absent, and alpha can later be
    // set, deleted and set again without disturbing the neighbour.
    EXPECT_EQ(store.entries.size, entriesBefore);  // the deleted entry took the name
    EXPECT_EQ(U8(store.GetVarString(neighbour.c_str())), "n");
    EXPECT_EQ(store.GetVarString(u"alpha"), nullptr);

    store.SetVarString(u"alpha", u"x");
    EXPECT_EQ(U8(store.GetVarString(u"alpha")), "x");
    store.DeleteVar(u"alpha");
    store.SetVarString(u"alpha", u"y");
    EXPECT_EQ(U8(store.GetVarString(u"alpha")), "y");
    EXPECT_EQ(U8(store.GetVarString(neighbour.c_str())), "n");
}

TEST(DataStoreValues, CopyingAValueOfTheSameStoreSurvivesGrowth)
{
    // Values are read from and written back into this small store, whose buffer moves as it grows.
    DataStoreClass store(4, 64);
    store.SetVarString(u"source", u"0123456789012345678901234567890123456789");
    for (int i = 0; i < 20; i++) {
        uint32_t length = 0;
        const uint8_t* bytes = store.GetVarBin(u"source", &length);
        // The names run from "ca" to "ct" as i goes from 0 to 19.
        char16_t name[8] = {u'c', char16_t(u'a' + i), 0};
        ASSERT_EQ(store.SetVar(name, bytes, length), 1);
        // And a longer value of the same variable taken from itself.
        ASSERT_EQ(store.SetVar(u"source", store.GetVarBin(u"source", &length), length), 1);
    }
    // "ct" is the last copy, made after the most growth.
    EXPECT_EQ(U8(store.GetVarString(u"ct")), "0123456789012345678901234567890123456789");
    EXPECT_EQ(U8(store.GetVarString(u"source")), "0123456789012345678901234567890123456789");
}

// The offset in an entry is an int32_t, as valueoffset is read above. With the values at
// 0x7ffffff0 bytes, 64 more bytes would reach 0x80000030, past the largest int32.
TEST(DataStoreValues, ValuesFailBeforeTheirOffsetsOverflow)
{
    DataStoreClass store;
    store.SetVarString(u"a", u"1");
    uint32_t realSize = store.values.size;
    store.values.size = 0x7ffffff0u;  // pretend the values already fill 2 GiB
    uint8_t bytes[64] = {};
    // The write is refused, and restoring the real size shows the existing value was left
    // untouched.
    EXPECT_EQ(store.SetVar(u"b", bytes, sizeof(bytes)), 0);
    store.values.size = realSize;
    EXPECT_EQ(U8(store.GetVarString(u"a")), "1");
}

TEST(DataStoreValues, CopyFromMakesAnIndependentCopy)
{
    DataStoreClass system, session;
    system.SetVarString(u"system.log", u"info");
    system.SetVarString(u"math.pi", u"3.141592653589793");
    session.SetVarString(u"page", u"gone after the copy");
    // CopyFrom replaces the whole contents, so "page" is gone. Later writes to either store do not
    // reach the other.
    ASSERT_EQ(session.CopyFrom(system), 1);
    EXPECT_EQ(U8(session.GetVarString(u"system.log")), "info");
    EXPECT_EQ(session.GetVarString(u"page"), nullptr);
    session.SetVarString(u"system.log", u"errors");
    EXPECT_EQ(U8(system.GetVarString(u"system.log")), "info");
    EXPECT_EQ(U8(session.GetVarString(u"math.pi")), "3.141592653589793");
}

TEST(DataStoreValues, EveryChangeIsCountedAndEveryStoreIsItsOwn)
{
    // A reader keeps what it read while the identity and the count of
    // changes stay the same: every way of changing what a read answers
    // must count, and a read must not.
    struct Case {
        const char* what;
        void (*change)(DataStoreClass&);
    } cases[] = {
        {"a new variable", [](DataStoreClass& s) { s.SetVarString(u"fresh", u"1"); }},
        {"a new value", [](DataStoreClass& s) { s.SetVarString(u"Kept", u"2"); }},
        {"the same value again", [](DataStoreClass& s) { s.SetVarString(u"kept", u"1"); }},
        {"bytes", [](DataStoreClass& s) { s.SetVar(u"kept", "\0\0", 2); }},
        {"outside text", [](DataStoreClass& s) { s.SetVarOutsideU8(u"kept", "3"); }},
        {"a deletion", [](DataStoreClass& s) { s.DeleteVar(u"KEPT"); }},
        {"a cell", [](DataStoreClass& s) { s.SetDataSetValue(u"d", u"a", 0, u"9"); }},
        {"a cell deleted", [](DataStoreClass& s) { s.DeleteVar(u"d$a.0"); }},
        {"a deferral", [](DataStoreClass& s) { s.SetVarDeferred(u"kept", u"later"); }},
        {"settings", [](DataStoreClass& s) { s.LoadSettings(u"kept=4\n"); }},
        {"a copy",
         [](DataStoreClass& s) {
             DataStoreClass other;
             s.CopyFrom(other);
         }},
    };
    for (const Case& c : cases) {
        DataStoreClass store;
        ASSERT_EQ(store.SetVarString(u"kept", u"1"), 1);
        // The source text makes the cell "d$a.0" that the cell cases read and delete.
        ASSERT_EQ(store.CreateDataSetFromString(u"d", u"<a>\n1\n"), 1);
        // Each case starts from a fresh store and takes the count after setup, so only the change
        // under test, and the reads, can move it.
        const uint64_t changes = store.Changes();
        store.GetVarString(u"kept");
        store.GetVarString(u"missing");
        ASSERT_NE(store.GetDataSetValue(u"d", u"a", 0), nullptr);
        // Reads of a present variable, an absent one and a cell must leave the count alone.
        EXPECT_EQ(store.Changes(), changes) << c.what << ": a read";
        c.change(store);
        EXPECT_NE(store.Changes(), changes) << c.what;
    }
    // Two stores made one after the other have different identities, neither of them zero.
    DataStoreClass a, b;
    EXPECT_NE(a.Identity(), 0u);
    EXPECT_NE(a.Identity(), b.Identity());
}

// The outputs show 16 significant digits: pi keeps all 16 of its printed digits, 167.2 shows none
// of the binary rounding noise, and 1e20 takes exponent form.
TEST(DataStoreValues, PrintDoubleUsesSixteenDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3.141592653589793, "3.141592653589793"},
        {167.2, "167.2"},
        {0.001, "0.001"},
        {1e20, "1e+20"},
        {-2.5, "-2.5"},
        {4294901760.0, "4294901760"},
    };
    // Each result fits in the 32-unit buffer.
    for (const auto& c : cases) {
        char16_t out[32];
        DataStoreClass::PrintDouble(c.value, out);
        EXPECT_EQ(U8(out), c.text);
    }
}

// The source of the deferred variables below: counts its calls and stores
// "computed" (after reading the variable itself, which must not recurse).
struct DeferredSource {
    int calls = 0;
    std::u16string seen;  // what the variable held while being computed
    // Reads the variable inside its own computation. The variable must then still hold the value
    // given to SetVarDeferred, and the read must not call Compute again.
    static void Compute(void* context, DataStoreClass* store, const char16_t* name)
    {
        DeferredSource* self = static_cast<DeferredSource*>(context);
        self->calls++;
        const char16_t* now = store->GetVarString(name);
        self->seen = now ? now : u"<null>";
        store->SetVarString(name, u"computed");
    }
};

// Each read path runs in a fresh store with its own source. Each must trigger exactly one call,
// IsDeferred triggers none, and a second read reuses the computed value.
TEST(DataStoreDeferred, ComputedOnceByTheFirstReadOfAnyKind)
{
    // Every way of reading a variable computes it first; asking whether it
    // is deferred does not.
    struct ReadCase {
        const char* name;
        std::u16string (*read)(DataStoreClass&);
    } cases[] = {
        {"GetVarString", [](DataStoreClass& s) { return std::u16string(s.GetVarString(u"Late.Value")); }},
        {"GetEntry", [](DataStoreClass& s) { return std::u16string(s.GetEntry(u"late.value") ? u"computed" : u""); }},
        {"expansion",
         [](DataStoreClass& s) {
             // Substitute writes the expansion of "{late.value}" into the file, and the test reads
             // it back as UTF-16 text from the start.
             MFileClass out(256, 256, 2.0f);
             s.Substitute(u"[{late.value}]", &out, 0, 1);
             return std::u16string(reinterpret_cast<const char16_t*>(out.mgetstartpointer()));
         }},
    };
    for (const ReadCase& c : cases) {
        DataStoreClass store;
        DeferredSource source;
        store.SetDeferredSource(&DeferredSource::Compute, &source);
        ASSERT_EQ(store.SetVarString(u"before", u"1"), 1);
        // The variable holds this text until it is computed. Compute then records it in seen.
        ASSERT_EQ(store.SetVarDeferred(u"late.value", u"stand-in"), 1);
        EXPECT_EQ(store.IsDeferred(u"LATE.value"), 1) << c.name;
        EXPECT_EQ(source.calls, 0) << c.name;
        const std::u16string got = c.read(store);
        // find is used because the expansion surrounds the value with brackets.
        EXPECT_NE(got.find(u"computed"), std::u16string::npos) << c.name << ": " << U8(got);
        EXPECT_EQ(source.calls, 1) << c.name;
        EXPECT_EQ(U8(source.seen), "stand-in") << c.name;
        EXPECT_EQ(store.IsDeferred(u"late.value"), 0) << c.name;
        // The second read of the same kind must not call the source again.
        c.read(store);
        EXPECT_EQ(source.calls, 1) << c.name;
        EXPECT_EQ(U8(store.GetVarString(u"before")), "1") << c.name;
    }
}

TEST(DataStoreDeferred, SettingDeletingOrCopyingEndsOrKeepsTheDeferral)
{
    DataStoreClass store;
    DeferredSource source;
    store.SetDeferredSource(&DeferredSource::Compute, &source);
    // Set before it was read: the page's value, never computed.
    ASSERT_EQ(store.SetVarDeferred(u"a", u"stand-in"), 1);
    ASSERT_EQ(store.SetVarString(u"a", u"page"), 1);
    EXPECT_EQ(store.IsDeferred(u"a"), 0);
    EXPECT_EQ(U8(store.GetVarString(u"a")), "page");
    // Deleted before it was read: gone, never computed.
    ASSERT_EQ(store.SetVarDeferred(u"b", u"stand-in"), 1);
    EXPECT_EQ(store.DeleteVar(u"b"), 1);
    EXPECT_EQ(store.GetVarString(u"b"), nullptr);
    EXPECT_EQ(source.calls, 0);
    // A copy keeps the deferral but not the source: it reads the stand-in.
    ASSERT_EQ(store.SetVarDeferred(u"c", u"stand-in"), 1);
    DataStoreClass copy;
    // The copy keeps the deferred mark without the source, so reading it there returns the text as
    // stored. The original is still computed on its own first read.
    ASSERT_EQ(copy.CopyFrom(store), 1);
    EXPECT_EQ(copy.IsDeferred(u"c"), 1);
    EXPECT_EQ(U8(copy.GetVarString(u"c")), "stand-in");
    EXPECT_EQ(source.calls, 0);
    EXPECT_EQ(U8(store.GetVarString(u"c")), "computed");
    EXPECT_EQ(source.calls, 1);
    // A name that no variable may have is refused.
    EXPECT_EQ(store.SetVarDeferred(Repeat(u'n', 52).c_str(), u"x"), 0);
    // A null value is refused, just as a name longer than 51 units is.
    EXPECT_EQ(store.SetVarDeferred(u"d", nullptr), 0);
}

}  // namespace
