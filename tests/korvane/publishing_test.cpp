// Publishing variables and data sets as script text, and the page operations
// that compile it into frame scripts of a clip.
#include <gtest/gtest.h>

#include <string>

#include "engine/env_store.h"
#include "korvane/korvane.h"
#include "korvane/page_publishing.h"
#include "script/publishing.h"
#include "foundation/mfile.h"
#include "movie/control_record.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "script/script.h"
#include "tests/engine/engine_test_text.h"

namespace {

// Each test gets a fresh store and dictionary. Vars and Rows only run a text builder over the
// store and never touch the dictionary, while the Korvane* page operations add REF records to the
// root that LastScriptBytes and RefCount inspect afterwards.
class PublishingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dictionary is given the environment before CreateRoot, and the root's creation is
        // asserted, so every test starts with a root clip at hand.
        dictionary.SetEnvironment(&env);
        ASSERT_EQ(dictionary.CreateRoot(), 1);
    }

    void Set(const char16_t* name, const char16_t* value) { env.data.SetVarString(name, value); }

    // sales: region, price; rows 0..2.
    void MakeSales()
    {
        // The first line names the columns and each later line is one row. Its cells are then
        // stored as sales$region.N and sales$price.N, which MissingCellsAndRowArrays deletes one
        // by one.
        ASSERT_EQ(env.data.CreateDataSetFromString(u"sales", u"<region,price>\nnorth,10\nsouth,20\neast,30\n"), 1);
    }

    // Names are a comma-separated list. Array, instance and result may be left null, and result
    // receives the builder's return code only when a pointer is passed.
    std::string Vars(const char16_t* names, int format, const char16_t* array = nullptr,
                     const char16_t* instance = nullptr, int* result = nullptr)
    {
        return Built(BuildPublishVarText, names, format, array, instance, result);
    }

    std::string Rows(const char16_t* dataSet, int format, const char16_t* array = nullptr,
                     const char16_t* instance = nullptr, int* result = nullptr)
    {
        return Built(BuildPublishDataSetText, dataSet, format, array, instance, result);
    }

    // The text one of the publishing builders makes from the store.
    template <typename Builder>
    std::string Built(Builder build, const char16_t* what, int format, const char16_t* array, const char16_t* instance,
                      int* result)
    {
        // Null array and instance names go into the options unchanged, so the builder decides what
        // a missing name means.
        MFileClass out;
        PublishOptions options;
        options.format = format;
        options.arrayName = array;
        options.instance = instance;
        // The return code is reported only through result. The text is returned as UTF-8 even when
        // the build fails, so failing cases can expect an empty string.
        const int r = build(&env.data, &out, what, options);
        if (result) *result = r;
        return U8(TextOf(out));
    }

    // The compiled bytes of the script referenced by the root's last REF.
    std::string LastScriptBytes()
    {
        MovieClipClass* root = dictionary.Root();
        // The loop counts down with i-- > 0 so an unsigned index never wraps below zero. It
        // returns at the first REF met from the end, so only the last one is examined.
        for (uint32_t i = root->records.count; i-- > 0;) {
            const ControlRecord* r = root->RecordAt(i);
            if (r->type != CONTROL_REF) continue;
            // Each way of failing returns its own marker text instead of bytes, so a failed EXPECT
            // shows which step went wrong.
            auto* script = static_cast<ScriptClass*>(dictionary.GetObject(int32_t(r->ref.id), 8));
            if (!script) return "<no script>";
            uint32_t size = 0;
            const uint8_t* bytes = script->GetByteCode(&size);
            // The string is built with an explicit size so that zero bytes inside the byte code
            // are kept; PublishedValueCompilesToTheStoredText searches for them.
            return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : "<not compiled>";
        }
        return "<no ref>";
    }

    // Counting every REF lets a test check that a failing operation added no script.
    uint32_t RefCount()
    {
        uint32_t n = 0;
        MovieClipClass* root = dictionary.Root();
        for (uint32_t i = 0; i < root->records.count; i++)
            if (root->RecordAt(i)->type == CONTROL_REF) n++;
        return n;
    }

    EnvStoreClass env;
    DictionaryClass dictionary;
};

// In plain form, blanks around each name are dropped, "." maps to "_", and a missing variable is
// skipped. In array form the index is the name's position in the list, so "missing,a" yields only
// v[1].
TEST_F(PublishingTest, VariableFormats)
{
    Set(u"a", u"x");
    Set(u"b.c", u"say \"hi\" \"you\"");
    EXPECT_EQ(Vars(u"a, b.c ,missing", PUBLISH_PLAIN), "a=\"x\";b_c=\"say \\\"hi\\\" \\\"you\\\"\";");
    EXPECT_EQ(Vars(u"a,b.c,missing", PUBLISH_ARRAY, u"v"),
              "v=new Array();v[0]=\"x\";v[1]=\"say \\\"hi\\\" \\\"you\\\"\";");
    EXPECT_EQ(Vars(u"missing,a", PUBLISH_ARRAY, u"v"), "v=new Array();v[1]=\"x\";");
    // The named array's keys are the mapped names in single quotes, and the instance path prefixes
    // every statement.
    EXPECT_EQ(Vars(u"a,b.c", PUBLISH_NAMED_ARRAY, u"v", u"_root.box"),
              "_root.box.v=new Array();_root.box.v['a']=\"x\";"
              "_root.box.v['b_c']=\"say \\\"hi\\\" \\\"you\\\"\";");
    // An array format without an array name publishes plain variables.
    EXPECT_EQ(Vars(u"a", PUBLISH_ARRAY, nullptr), "a=\"x\";");
    // Format words match without regard to case. An unknown word and null both give PUBLISH_PLAIN.
    EXPECT_EQ(PublishFormatFromWord(u"NamedArray"), PUBLISH_NAMED_ARRAY);
    EXPECT_EQ(PublishFormatFromWord(u"ARRAY"), PUBLISH_ARRAY);
    EXPECT_EQ(PublishFormatFromWord(u"list"), PUBLISH_PLAIN);
    EXPECT_EQ(PublishFormatFromWord(nullptr), PUBLISH_PLAIN);
}

TEST_F(PublishingTest, ValuesAreEscapedSoTheyCannotLeaveTheirString)
{
    struct Case {
        const char16_t* value;
        const char* text;
    } cases[] = {
        {u"a\\nb", "a\\\\nb"},
        {u"end\\", "end\\\\"},
        {u"it's", "it\\'s"},
        {u"one\r\ntwo", "one\\r\\ntwo"},
        {u"tab\there", "tab\\there"},
        {u"\x1f\x01", "\\u001f\\u0001"},
        {u"\";evil();//", "\\\";evil();//"},
    };
    for (const Case& c : cases) {
        Set(u"v", c.value);
        EXPECT_EQ(Vars(u"v", PUBLISH_PLAIN), std::string("v=\"") + c.text + "\";") << U8(c.value);
    }
}

TEST_F(PublishingTest, NamesAreCheckedAndMapped)
{
    Set(u"n#1", u"2");
    Set(u"ok", u"3");
    // Characters a script name cannot hold become '_'; braces never pass.
    EXPECT_EQ(Vars(u"n#1,ok}x,{ok}", PUBLISH_PLAIN), "n_1=\"2\";");
    // A piece longer than 51 characters is skipped, never cut to another name.
    Set(u"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghija", u"long");
    // The stored name has 51 characters and the requested one has 53. Nothing is published, so the
    // request was not cut down to the stored name.
    EXPECT_EQ(Vars(u"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijaZZ", PUBLISH_PLAIN), "");
    // Array and instance names are paths of plain names.
    int result = 0;
    // A failed name check gives empty text. The same result variable is overwritten by each call.
    EXPECT_EQ(Vars(u"ok", PUBLISH_ARRAY, u"v;evil()", nullptr, &result), "");
    EXPECT_EQ(result, PUBLISH_BUILD_BAD_NAME);
    EXPECT_EQ(Vars(u"ok", PUBLISH_PLAIN, nullptr, u"_root.x\");evil(\"", &result), "");
    EXPECT_EQ(result, PUBLISH_BUILD_BAD_NAME);
    // A path is dot-separated pieces that may hold digits and '$' after the first character. The
    // rejected cases cover empty text, empty pieces, a leading digit, a blank, brackets and a
    // quote.
    EXPECT_EQ(PublishIsPathName(u"_level0.clip$1"), 1);
    for (const char16_t* bad : {u"", u".a", u"a.", u"a..b", u"1a", u"a b", u"a[0]", u"a'"})
        EXPECT_EQ(PublishIsPathName(bad), 0) << U8(bad);
}

TEST_F(PublishingTest, DataSetFormats)
{
    MakeSales();
    // "[1..1]" and "[1]" both select row 1. In array form each row gets its own "t[r] = new
    // Array();" with cells indexed by column position; the named form uses column names as keys.
    EXPECT_EQ(Rows(u"sales[1..1]", PUBLISH_ARRAY, u"t"),
              "t=new Array();t[1] = new Array();t[1][0]=\"south\";t[1][1]=\"20\";");
    EXPECT_EQ(Rows(u"sales[1]", PUBLISH_NAMED_ARRAY, u"t", u"_root.box"),
              "_root.box.t=new Array();_root.box.t[1] = new Array();_root.box.t[1]['region']=\"south\";"
              "_root.box.t[1]['price']=\"20\";");
    // An open start or end of the range runs to the first or last row. Plain names are
    // dataset_column_row.
    EXPECT_EQ(Rows(u"sales[..0]", PUBLISH_PLAIN), "sales_region_0=\"north\";sales_price_0=\"10\";");
    EXPECT_EQ(Rows(u"sales[2..]", PUBLISH_PLAIN), "sales_region_2=\"east\";sales_price_2=\"30\";");
    // Negative rows are clamped to the first row.
    EXPECT_EQ(Rows(u"sales[-2000000000..0]", PUBLISH_PLAIN), "sales_region_0=\"north\";sales_price_0=\"10\";");
}

TEST_F(PublishingTest, MissingCellsAndRowArrays)
{
    MakeSales();
    env.data.DeleteVar(u"sales$region.1");
    // The row array comes before the row's first published cell, whichever
    // column that is.
    EXPECT_EQ(Rows(u"sales[1..1]", PUBLISH_ARRAY, u"t"), "t=new Array();t[1] = new Array();t[1][1]=\"20\";");
    env.data.DeleteVar(u"sales$price.1");
    // With no cell left in the row, no row array is written at all, and only the outer declaration
    // (prefixed when an instance is given) remains.
    EXPECT_EQ(Rows(u"sales[1..1]", PUBLISH_ARRAY, u"t"), "t=new Array();");
    EXPECT_EQ(Rows(u"sales[1..1]", PUBLISH_ARRAY, u"t", u"_root.box"), "_root.box.t=new Array();");
}

TEST_F(PublishingTest, DataSetLookupFailures)
{
    int result = 0;
    // A name that is no data set, and a data set defined with columns but closed with no rows,
    // both give PUBLISH_BUILD_NO_DATA_SET.
    EXPECT_EQ(Rows(u"nothing", PUBLISH_PLAIN, nullptr, nullptr, &result), "");
    EXPECT_EQ(result, PUBLISH_BUILD_NO_DATA_SET);
    ASSERT_EQ(env.data.DefineDataSet(u"empty", u"a,b"), 1);
    env.data.CloseDataSet();
    Rows(u"empty", PUBLISH_PLAIN, nullptr, nullptr, &result);
    EXPECT_EQ(result, PUBLISH_BUILD_NO_DATA_SET);
    MakeSales();
    // The range end does not fit a 32-bit integer, which gives PUBLISH_BUILD_BAD_RANGE.
    Rows(u"sales[1..99999999999]", PUBLISH_PLAIN, nullptr, nullptr, &result);
    EXPECT_EQ(result, PUBLISH_BUILD_BAD_RANGE);
}

TEST_F(PublishingTest, LongCellNamesAreRefusedNotCut)
{
    // name$column.row of 52 characters: the cell cannot exist under its name,
    // and no shorter name (another row's cell) is published instead.
    const char16_t* column = u"abcdefghijabcdefghijabcdefghijabcdefghij";  // 40
    // The data set's variable holds its column list, here one 40-character column, and the row
    // count is raised without creating any cells.
    ASSERT_EQ(env.data.SetVarString(u"ds", column), 1);
    ASSERT_EQ(env.data.SetDataSetRowCount(u"ds", 1000000), 1);
    // ds$<40>.1 is 45 characters; row 100000 would make 50.
    ASSERT_EQ(env.data.SetVarString(u"ds$abcdefghijabcdefghijabcdefghijabcdefghij.1", u"one"), 1);
    EXPECT_EQ(Rows(u"ds[1..1]", PUBLISH_ARRAY, u"t"), "t=new Array();t[1] = new Array();t[1][0]=\"one\";");
    // Cutting the name of row 100000000 to 45 characters would give exactly ds$<40>.1, row 1's
    // cell. The expected text holds no "one", so no cut name is read.
    EXPECT_EQ(Rows(u"ds[100000000..100000000]", PUBLISH_ARRAY, u"t"), "t=new Array();");
}

TEST_F(PublishingTest, NamedArrayKeysAreEscaped)
{
    ASSERT_EQ(env.data.SetVarString(u"ds", u"it's"), 1);
    ASSERT_EQ(env.data.SetDataSetRowCount(u"ds", 1), 1);
    ASSERT_EQ(env.data.SetVarString(u"ds$it's.0", u"v"), 1);
    // The column "it's" becomes a named key with the quote escaped as \'.
    EXPECT_EQ(Rows(u"ds", PUBLISH_NAMED_ARRAY, u"t"), "t=new Array();t[0] = new Array();t[0]['it\\'s']=\"v\";");
    // Plain names map the quote away.
    EXPECT_EQ(Rows(u"ds", PUBLISH_PLAIN), "ds_it_s_0=\"v\";");
}

TEST_F(PublishingTest, PublishedValueCompilesToTheStoredText)
{
    const char16_t* value = u"q\"uo'te \\ back\\nslash\r\nline /* not a comment */ // end";
    Set(u"msg", value);
    // A publish that succeeds returns 0 and adds exactly one REF to the root.
    EXPECT_EQ(KorvanePublishVarText(&env, &dictionary, dictionary.Root(), u"msg", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(RefCount(), 1u);
    const std::string bytes = LastScriptBytes();
    // Push "msg", Push the value (type 0, text, terminator), SetVariable.
    const std::string expected = std::string("\0", 1) + U8(value) + std::string("\0", 1);
    // The compiled push holds the stored text itself between zero bytes, so every escape written
    // by the builder was undone by the compiler.
    EXPECT_NE(bytes.find(expected), std::string::npos);
    EXPECT_NE(bytes.find('\x1d'), std::string::npos);
}

TEST_F(PublishingTest, IncludesAreNotExpandedInPublishedText)
{
    Set(u"inc", u"x");
    MFileClass text;
    const char16_t source[] = u"#include \"secret.as\"\nv=\"1\";";
    int result = 0;
    ScriptClass* script = CompilePublishedText(&env, source, 5, &result);
    // The directive is not followed: the text fails to compile as it stands.
    if (script) {
        uint32_t size = 0;
        const uint8_t* bytes = script->GetByteCode(&size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size).find("secret"), std::string::npos);
        // The script returned here belongs to the test, so it is deleted.
        delete script;
    } else {
        EXPECT_NE(result, 0);
        for (uint32_t i = 0; i < env.GetLogCount(); i++)
            EXPECT_NE(env.GetLogRecordAt(i)->code, 24) << U8(env.GetLogRecordAt(i)->message);
    }
}

TEST_F(PublishingTest, EngineOperationsResults)
{
    MakeSales();
    MovieClipClass* root = dictionary.Root();
    // Here the words after the data set are the format word, the array name and the instance.
    EXPECT_EQ(KorvanePublishDataSetText(&env, &dictionary, root, u"sales[1..1]", u"array", u"t", nullptr), 0);
    EXPECT_EQ(RefCount(), 1u);
    // An unknown data set maps to KORVANE_ERROR_PATH, and an array name holding a blank maps to
    // KORVANE_ERROR_ARGUMENT.
    EXPECT_EQ(KorvanePublishDataSetText(&env, &dictionary, root, u"none", nullptr, nullptr, nullptr),
              KORVANE_ERROR_PATH);
    EXPECT_EQ(KorvanePublishVarText(&env, &dictionary, root, u"a", u"array", u"bad name", nullptr),
              KORVANE_ERROR_ARGUMENT);
    // A page script that compiles adds a second REF. The one that fails next returns
    // KORVANE_ERROR_ARGUMENT, logs the compiler's message and leaves the count at 2.
    EXPECT_EQ(KorvanePageScript(&env, &dictionary, root, u"x = 1 + 2;"), 0);
    EXPECT_EQ(RefCount(), 2u);
    const uint32_t logged = env.GetLogCount();
    EXPECT_EQ(KorvanePageScript(&env, &dictionary, root, u"x = (;"), KORVANE_ERROR_ARGUMENT);
    EXPECT_GT(env.GetLogCount(), logged);  // the compiler's message
    EXPECT_EQ(RefCount(), 2u);
    // Published text that does not compile (a reserved word as a name) is an
    // error with the compiler's message in the log.
    Set(u"while", u"1");
    const uint32_t before = env.GetLogCount();
    EXPECT_EQ(KorvanePublishVarText(&env, &dictionary, root, u"while", nullptr, nullptr, nullptr),
              KORVANE_ERROR_ARGUMENT);
    EXPECT_GT(env.GetLogCount(), before);
    EXPECT_EQ(RefCount(), 2u);
    // Every script is a frame script with a temporary id.
    for (uint32_t i = 0; i < root->records.count; i++) {
        const ControlRecord* r = root->RecordAt(i);
        if (r->type != CONTROL_REF) continue;
        // Every REF id must be at or above kFirstTempId, and its script must have attachment 0.
        EXPECT_GE(r->ref.id, uint32_t(kFirstTempId));
        auto* script = static_cast<ScriptClass*>(dictionary.GetObject(int32_t(r->ref.id), 8));
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->attachment, 0);
    }
}

}  // namespace
