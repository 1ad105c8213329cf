#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/data_store.h"
#include "engine/expression.h"
#include "engine_test_text.h"

namespace {

// A store with the variables the expression cases read.
class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.SetVarString(u"media.width", u"3520");
        store.SetVarString(u"word", u"abc");
        store.SetVarString(u"red", u"#ff0000");
        store.SetVarString(u"halfred", u"#80ff0000");
        store.SetVarString(u"shortcolor", u"#fff");
        store.SetVarString(u"hex", u"0x10");
        store.SetVarString(u"badhex", u"0xg");
        store.SetVarString(u"hexunit", u"0x10px");
        store.SetVarString(u"longhex", u"0x123456789");
        store.SetVarString(u"padded", u"  12 ");
        store.SetVarString(u"empty", u"");
        const uint8_t binary[2] = {1, 2};
        store.SetVar(u"binary", binary, 2);
    }

    int Eval(const std::u16string& text, double* value)
    {
        const char16_t* cursor = text.c_str();
        store.colorresult = 0;
        return store.Evaluate(&cursor, value);
    }

    // The expansion of "{=" text "}".
    std::string Expand(const std::u16string& text)
    {
        MFileClass out(256);
        out.mcreate();
        std::u16string reference = u"{=" + text + u"}";
        store.Substitute(reference.c_str(), &out, 0, 0);
        return U8(TextOf(out));
    }

    DataStoreClass store;
};

struct EvalCase {
    const char16_t* expression;
    int code;
    double value;
};

TEST_F(ExpressionTest, OperatorsAndPrecedence)
{
    const EvalCase cases[] = {
        // level 1 and 2: logical, both operands evaluated
        {u"1 || 0", 1, 1},
        {u"0 || 0", 1, 0},
        {u"0.0000000001 || 0", 1, 0},
        {u"1 && 2", 1, 1},
        {u"1 && 0", 1, 0},
        {u"1 || 0 && 0", 1, 1},
        // levels 3-5: bitwise on floors
        {u"5 | 2", 1, 7},
        {u"6 ^ 3", 1, 5},
        {u"6 & 3", 1, 2},
        {u"2.7 | 0", 1, 2},
        {u"-1.5 | 0", 1, -2},
        {u"1 | 2 ^ 3", 1, 1},
        {u"6 ^ 3 & 1", 1, 7},
        {u"2 & 2 == 2", 1, 0},
        {u"4294967295 | 0", 1, -1},
        {u"1e300 | 0", 1, -1},
        {u"-1e300 & 1", 1, 0},
        // levels 6 and 7: comparisons
        {u"3 == 3", 1, 1},
        {u"3 != 3", 1, 0},
        {u"2 == 2.0000000001", 1, 1},
        {u"2 == 1 < 2", 1, 0},
        {u"1 < 2", 1, 1},
        {u"2 > 1", 1, 1},
        {u"2 <= 2", 1, 1},
        {u"2 >= 3", 1, 0},
        {u"1 < 2 + 3", 1, 1},
        // levels 8 and 9: arithmetic, folded left to right
        {u"1 + 2 * 3", 1, 7},
        {u"(1 + 2) * 3", 1, 9},
        {u"10 - 4 - 3", 1, 3},
        {u"8 / 2 / 2", 1, 2},
        {u"7 % 3", 1, 1},
        {u"-7.5 % 2", 1, -1.5},
        // level 10: unary operators before a primary
        {u"!0", 1, 1},
        {u"!5", 1, 0},
        {u"-3", 1, -3},
        {u"+3", 1, 3},
        {u"--3", 1, 3},
        {u"~0", 1, -1},
        {u"~2.5", 1, -3},
        {u"-2 * 3", 1, -6},
        {u"!0 + 1", 1, 2},
        // primaries
        {u"0x1F", 1, 31},
        {u"0XfFfFfFfF", 1, 4294967295.0},
        {u".5", 1, 0.5},
        {u"1.5e3", 1, 1500},
        {u"  ( 2 )  ", 1, 2},
        {u"2 x", 1, 2},
        {u"1 2", 1, 1},
        {u"media.width / 20 * 0.95", 1, 167.2},
        {u"hex + 1", 1, 17},
        {u"padded * 2", 1, 24},
        // a variable holding "0x" is read like the literal: up to eight
        // digits, whatever follows them ignored
        {u"hexunit", 1, 16},
        {u"longhex", 1, 305419896},
        // result codes
        {u"0x", -1, 0},
        {u"#123", -1, 0},
        {u"(1 + 2", -1, 0},
        {u"@", -1, 0},
        {u"", -1, 0},
        {u"1 +", -1, 0},
        {u"word", -1, 0},
        {u"badhex", -1, 0},
        {u"shortcolor", -1, 0},
        {u"empty", -1, 0},
        {u"missing", -2, 0},
        {u"binary", -2, 0},
        {u"&x", -2, 0},
        {u"3 < missing", -2, 0},
        {u"3 <= missing", -2, 0},
        {u"missing < 3", -2, 0},
        {u"1 || missing", -2, 0},
        {u"1/0", -3, 0},
        {u"5 % 0.0000000001", -3, 0},
        {u"1 / missing", -2, 0},
        {u"missing / 0", -2, 0},
        {u"foo(1)", -4, 0},
        {u"sqrt(0)", -5, 0},
        {u"(1/0) + missing", -3, 0},
    };
    for (const EvalCase& c : cases) {
        double value = -12345;
        int code = Eval(c.expression, &value);
        EXPECT_EQ(code, c.code) << U8(c.expression);
        if (c.code == 1 && code == 1) {
            EXPECT_NEAR(value, c.value, 1e-9) << U8(c.expression);
        }
    }
}

TEST_F(ExpressionTest, Functions)
{
    const EvalCase cases[] = {
        {u"abs(-2)", 1, 2},
        {u"ABS(2)", 1, 2},
        {u"acos(1)", 1, 0},
        {u"asin(1)", 1, 1.5707963267948966},
        {u"acos(-1.5)", -5, 0},
        {u"asin(2)", -5, 0},
        {u"atan(0)", 1, 0},
        {u"cos(0)", 1, 1},
        {u"sin(0)", 1, 0},
        {u"tan(0)", 1, 0},
        {u"sqrt(16)", 1, 4},
        {u"sqrt(0)", -5, 0},
        {u"sqrt(-1)", -5, 0},
        {u"sign(0)", 1, 1},
        {u"sign(-4)", 1, -1},
        {u"sign(3)", 1, 1},
        {u"max(2, 3)", 1, 3},
        {u"max(3, 2)", 1, 3},
        {u"min(3, 2)", 1, 2},
        {u"min(2, 3, 99)", 1, 2},
        {u"max(2)", -5, 0},
        {u"min(2)", -5, 0},
        {u"alpha(#ff0000)", -5, 0},
        {u"brightness(#ff0000)", -5, 0},
        {u"tint(#000000, #ffffff)", -5, 0},
        {u"foo(1)", -4, 0},
        {u"abs()", -1, 0},
        {u"abs(1, 2, 3, 4)", -1, 0},
        {u"abs(1", -1, 0},
        {u"abs(missing)", -2, 0},
        {u"max(1, 1/0)", -3, 0},
        {u"abs (-5)", 1, 5},
    };
    for (const EvalCase& c : cases) {
        double value = -12345;
        int code = Eval(c.expression, &value);
        EXPECT_EQ(code, c.code) << U8(c.expression);
        if (c.code == 1 && code == 1) {
            EXPECT_NEAR(value, c.value, 1e-12) << U8(c.expression);
        }
    }
}

struct ExpandCase {
    const char16_t* expression;
    const char* expansion;
};

TEST_F(ExpressionTest, PrintedResults)
{
    const ExpandCase cases[] = {
        {u" media.width / 20 * 0.95 ", "167.2"},
        {u"0.00001", "0"},
        {u"1e-3", "0.001"},
        {u"1e-5", "0"},
        {u"-0.00001", "0"},
        {u"2 x", "2"},
        {u"acos(-1)", "3.141592653589793"},
        {u"1/3", "0.3333333333333333"},
        {u"2 == 2.0000000001", "1"},
        {u"12345678901234567890", "1.234567890123457e+19"},
        // colour results
        {u"#ff0000 | 255", "#ffff00ff"},
        {u"#336699", "#ff336699"},
        {u"#80336699", "#80336699"},
        {u"red", "#ffff0000"},
        {u"halfred + 0", "#80ff0000"},
        {u"anti(#336699)", "#ffcc9966"},
        {u"brightness(#808080, 100)", "#ffffffff"},
        {u"brightness(#808080, -100)", "#ff000000"},
        {u"brightness(#808080, 0)", "#ff7f7f7f"},
        {u"brightness(#808080, 500)", "#ffffffff"},
        {u"blackwhite(#c0c0c0)", "#ffffffff"},
        {u"blackwhite(#404040)", "#ff000000"},
        {u"blackwhite(#808080, 200)", "#ff000000"},
        // 50 * 2.55 is 127.49999999999999 in doubles
        {u"alpha(#ff0000, 50)", "#7fff0000"},
        {u"alpha(#ff0000, 60)", "#99ff0000"},
        {u"alpha(#ff0000, -10)", "#00ff0000"},
        {u"alpha(#ff0000, 1000)", "#ffff0000"},
        {u"tint(#000000, #ffffff, 50)", "#ff808080"},
        {u"tint(#123456, #ffffff, 0)", "#ff123456"},
        {u"tint(#102030, #ffffff, 100)", "#ffffffff"},
        // colour functions without a colour met give plain numbers
        {u"anti(0)", "16777215"},
        {u"alpha(255, 100)", "4278190335"},
        // failures stay as written
        {u" 1/0 ", "{= 1/0 }"},
        {u" 5 % 0.0000000001 ", "{= 5 % 0.0000000001 }"},
        {u" 3 < x ", "{= 3 < x }"},
        {u" 3 <= x ", "{= 3 <= x }"},
        {u"sqrt(0)", "{=sqrt(0)}"},
        {u"sign(0)", "1"},
        {u"max(2)", "{=max(2)}"},
        {u"foo(1)", "{=foo(1)}"},
        {u"asin(2)", "{=asin(2)}"},
    };
    for (const ExpandCase& c : cases) EXPECT_EQ(Expand(c.expression), c.expansion) << U8(c.expression);
}

TEST_F(ExpressionTest, UnsetVariableLeavesTheReference)
{
    DataStoreClass empty;
    MFileClass out(256);
    out.mcreate();
    empty.Substitute(u"w={= media.width / 20 * 0.95 }px", &out, 0, 0);
    EXPECT_EQ(U8(TextOf(out)), "w={= media.width / 20 * 0.95 }px");
}

TEST_F(ExpressionTest, NestingIsBounded)
{
    auto nested = [](int depth) {
        return std::u16string(size_t(depth), u'(') + u"1" + std::u16string(size_t(depth), u')');
    };
    double value = 0;
    EXPECT_EQ(Eval(nested(50), &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(Eval(nested(5000), &value), -1);
    EXPECT_EQ(Eval(std::u16string(5000, u'-') + u"1", &value), -1);
    EXPECT_EQ(Eval(std::u16string(40, u'-') + u"1", &value), 1);
    std::u16string calls;
    for (int i = 0; i < 5000; i++) calls += u"abs(";
    calls += u"1" + std::u16string(5000, u')');
    EXPECT_EQ(Eval(calls, &value), -1);
}

TEST_F(ExpressionTest, CursorStopsAfterTheExpression)
{
    const char16_t* text = u"1 + 2 ; rest";
    const char16_t* cursor = text;
    double value = 0;
    ASSERT_EQ(store.Evaluate(&cursor, &value), 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(U8(cursor), "; rest");
}

TEST(ExpressionConversions, DoublesBecomeIntegersWithoutOverflow)
{
    EXPECT_EQ(ExprToUInt32(4294901760.0), 0xffff0000u);
    EXPECT_EQ(ExprToUInt32(-1.0), 0xffffffffu);
    EXPECT_EQ(ExprToUInt32(2.9), 2u);
    EXPECT_EQ(ExprToUInt32(1e300), 0xffffffffu);
    EXPECT_EQ(ExprToUInt32(-1e300), 0u);
    EXPECT_EQ(ExprToUInt32(std::nan("")), 0u);
    EXPECT_EQ(ExprFloorToInt32(-0.5), -1);
    EXPECT_EQ(ExprFloorToInt32(4294901760.0), int32_t(-65536));
    EXPECT_EQ(ExprFloorToInt32(std::nan("")), 0);
}

}  // namespace
