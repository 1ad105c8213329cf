// The expression language of "{= ... }" references: a recursive descent
// over doubles with ten precedence levels, colour literals and a small set of
// functions. Every failure is a negative result code.
#include "engine/expression.h"

#include <cmath>
#include <cstdint>

#include "engine/data_store.h"
#include "foundation/numbers.h"
#include "foundation/string_functions.h"

namespace {

// Tolerance for every test of truth, equality and a zero divisor: 0.1 + 0.2 == 0.3 gives 1,
// because the difference of about 5.6e-17 lies below it, and 1 / 1e-10 fails as a division by
// zero.
constexpr double kEpsilon = 1e-9;

// Every code unit from 1 to 32 counts as blank, tabs and line ends included; the terminator 0 does
// not, so SkipBlanks stops at the end of the text.
int IsBlank(char16_t c) { return c >= 1 && c <= 32; }

void SkipBlanks(const char16_t** cursor)
{
    while (IsBlank(**cursor)) (*cursor)++;
}

int IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
int IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int IsNameChar(char16_t c)
{
    // Characters that may follow a name's first one, which EvalPrimary requires to be a letter or
    // '_'; with '.', '[' and ']' allowed, text such as a.b[2] reads as one name.
    return IsLetter(c) || IsDigit(c) || c == u'.' || c == u'$' || c == u'_' || c == u'#' || c == u'[' || c == u']';
}

int64_t ToInt64(double value)
{
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(value);
}

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xffu; }

// Operators of the binary levels 1-9 at the cursor; the operator's length,
// 0 when none of this level is there.
int MatchOperator(int level, const char16_t* p, char16_t* op)
{
    char16_t c = p[0];
    if (!c) return 0;
    char16_t d = p[1];
    // Level 1 binds loosest. Two-character operators get one-letter codes for Apply: 'O' for ||,
    // 'A' for &&, '=' for ==, '!' for !=, 'l' for <=, 'g' for >=. A single '=' matches no level,
    // so the expression ends before it.
    switch (level) {
    case 1:
        if (c == u'|' && d == u'|') return *op = u'O', 2;
        return 0;
    case 2:
        if (c == u'&' && d == u'&') return *op = u'A', 2;
        return 0;
    case 3:
        // The checks of d keep "||" and "&&" whole: while the parse unwinds, levels 5 and 3 see
        // them first and must leave them for levels 2 and 1.
        if (c == u'|' && d != u'|') return *op = u'|', 1;
        return 0;
    case 4:
        if (c == u'^') return *op = u'^', 1;
        return 0;
    case 5:
        if (c == u'&' && d != u'&') return *op = u'&', 1;
        return 0;
    case 6:
        if (c == u'=' && d == u'=') return *op = u'=', 2;
        if (c == u'!' && d == u'=') return *op = u'!', 2;
        return 0;
    case 7:
        if (c == u'<' && d == u'=') return *op = u'l', 2;
        if (c == u'>' && d == u'=') return *op = u'g', 2;
        if (c == u'<') return *op = u'<', 1;
        if (c == u'>') return *op = u'>', 1;
        return 0;
    case 8:
        if (c == u'+' || c == u'-') return *op = c, 1;
        return 0;
    case 9:
        if (c == u'*' || c == u'/' || c == u'%') return *op = c, 1;
        return 0;
    }
    return 0;
}

// Applies a binary operator; kEvalOk or kEvalDivideByZero.
int Apply(char16_t op, double a, double b, double* out)
{
    // Logical results are 1 or 0, and a value counts as true when its magnitude reaches kEpsilon.
    // Bitwise operands are floored to signed 32 bits first: 5.7 | 2 gives 5 | 2 = 7.
    switch (op) {
    case u'O': *out = (std::fabs(a) >= kEpsilon || std::fabs(b) >= kEpsilon) ? 1 : 0; break;
    case u'A': *out = (std::fabs(a) >= kEpsilon && std::fabs(b) >= kEpsilon) ? 1 : 0; break;
    case u'|': *out = double(ExprFloorToInt32(a) | ExprFloorToInt32(b)); break;
    case u'^': *out = double(ExprFloorToInt32(a) ^ ExprFloorToInt32(b)); break;
    case u'&': *out = double(ExprFloorToInt32(a) & ExprFloorToInt32(b)); break;
    case u'=': *out = std::fabs(a - b) < kEpsilon ? 1 : 0; break;
    case u'!': *out = std::fabs(a - b) < kEpsilon ? 0 : 1; break;
    case u'<': *out = a < b ? 1 : 0; break;
    case u'>': *out = a > b ? 1 : 0; break;
    case u'l': *out = a <= b ? 1 : 0; break;
    case u'g': *out = a >= b ? 1 : 0; break;
    case u'+': *out = a + b; break;
    case u'-': *out = a - b; break;
    case u'*': *out = a * b; break;
    case u'/':
        if (std::fabs(b) < kEpsilon) return DataStoreClass::kEvalDivideByZero;
        *out = a / b;
        break;
    case u'%':
        if (std::fabs(b) < kEpsilon) return DataStoreClass::kEvalDivideByZero;
        *out = llFmod(a, b);
        break;
    }
    return DataStoreClass::kEvalOk;
}

}  // namespace

uint32_t ExprToUInt32(double value) { return uint32_t(uint64_t(ToInt64(value))); }

int32_t ExprFloorToInt32(double value)
{
    // The low 32 bits of the floor are read as two's complement by subtraction rather than by a
    // cast: -0.5 floors to -1, whose bits 0xFFFFFFFF give -1, and 2147483648 gives -2147483648.
    uint32_t low = uint32_t(uint64_t(ToInt64(llFloor(value))));
    return low <= 0x7fffffffu ? int32_t(low) : int32_t(int64_t(low) - 0x100000000LL);
}

uint32_t ExprColorAlpha(uint32_t color, double percent)
{
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    // After the clamp the product lies in 0..255: 100 percent gives alpha 0xFF and 0 percent gives
    // 0, replacing the colour's own alpha.
    uint32_t alpha = uint32_t(llRoundToInt32(percent * 2.55)) & 0xffu;
    return (color & 0x00ffffffu) | (alpha << 24);
}

uint32_t ExprColorAnti(uint32_t color) { return color ^ 0x00ffffffu; }

uint32_t ExprColorBrightness(uint32_t color, double amount)
{
    if (amount < -100) amount = -100;
    if (amount > 100) amount = 100;
    // n lies in -255..255. A positive amount scales a channel down and adds n, while a negative
    // one only scales it: amount 20 gives n = 51, so a channel of 100 becomes 100 * 204 / 256 + 51
    // = 130, or 79 for amount -20.
    int32_t n = llRoundToInt32(amount * 2.55);
    uint32_t result = color & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t c = int32_t(Channel(color, shift));
        int32_t v = amount >= 0 ? (c * (255 - n)) / 256 + n : (c * (255 + n)) / 256;
        result |= (uint32_t(v) & 0xffu) << shift;
    }
    return result;
}

uint32_t ExprColorBlackWhite(uint32_t color, double threshold)
{
    // The threshold is compared with this weighted sum on the 0..255 scale; with EvalFunction's
    // default of 128, 0xFF606060 (luma 96) turns black and keeps alpha 0xFF.
    double luma = 0.299 * Channel(color, 16) + 0.587 * Channel(color, 8) + 0.114 * Channel(color, 0);
    return luma < threshold ? (color & 0xff000000u) : ((color & 0xff000000u) | 0x00ffffffu);
}

uint32_t ExprColorTint(uint32_t color, uint32_t tint, double percent)
{
    if (!(percent > 0)) return color;
    double f = (percent < 100 ? percent : 100) / 100;
    // n is the colour's loss out of 256: at 50 percent n = 128, so a channel of 200 with a tint
    // channel of 100 gives 200 * 128 / 256 + 50 = 150; at 100 percent each channel becomes the
    // tint's.
    int32_t n = llRoundToInt32(f * 256);
    uint32_t result = color & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t c = int32_t(Channel(color, shift));
        int32_t t = llRoundToInt32(double(Channel(tint, shift)) * f);
        int32_t v = (c * (256 - n)) / 256 + t;
        result |= (uint32_t(v) & 0xffu) << shift;
    }
    return result;
}

int DataStoreClass::Evaluate(const char16_t** cursor, double* out)
{
    // On success the cursor is left after the expression and its trailing blanks; reading stops
    // without error at the first character that no level accepts, so the caller decides what may
    // follow.
    if (!cursor || !*cursor || !out) return kEvalSyntax;
    return EvalLevel(1, cursor, out, 0);
}

int DataStoreClass::EvalLevel(int level, const char16_t** cursor, double* out, int depth)
{
    // Past level 9 come primaries, so unary operators bind tighter than every binary one: -2 * 3
    // is (-2) * 3, and !a == b is (!a) == b.
    if (level > 9) return EvalPrimary(cursor, out, depth);
    double left;
    // The left operand comes from the next level, then this level's operators fold in a loop,
    // which makes them left-associative: 10 - 3 - 2 gives 7, then 5, and 1 + 2 * 3 gives 7 because
    // level 9 takes 2 * 3 whole.
    int r = EvalLevel(level + 1, cursor, &left, depth);
    if (r < 0) return r;
    for (;;) {
        char16_t op;
        int length = MatchOperator(level, *cursor, &op);
        if (!length) break;
        *cursor += length;
        double right;
        r = EvalLevel(level + 1, cursor, &right, depth);
        if (r < 0) return r;
        r = Apply(op, left, right, &left);
        if (r < 0) return r;
    }
    *out = left;
    return kEvalOk;
}

int DataStoreClass::EvalPrimary(const char16_t** cursor, double* out, int depth)
{
    // Parentheses, unary operators and function calls each add one to depth, so deep nesting such
    // as a long run of '-' fails as a syntax error instead of recursing further.
    if (depth >= kMaxExpressionDepth) return kEvalSyntax;
    const char16_t* p = *cursor;
    SkipBlanks(&p);
    char16_t c = *p;
    int r = kEvalOk;

    if (c == u'(') {
        p++;
        r = EvalLevel(1, &p, out, depth + 1);
        if (r < 0) return r;
        SkipBlanks(&p);
        if (*p != u')') return kEvalSyntax;
        p++;
    } else if (c == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        unsigned int value = 0;
        if (llParseHexW(&p, &value) == 0) return kEvalSyntax;
        *out = double(value);
    } else if (IsDigit(c) || c == u'.') {
        *out = llParseDoubleW(&p);
    } else if (c == u'#') {
        unsigned int value = 0;
        int kind = llParseColorW(&p, &value);
        if (kind == 0) return kEvalSyntax;
        // A colour of kind 1 gets alpha 0xFF, and other kinds keep the parsed alpha. colorresult
        // is set for the evaluation as a whole.
        if (kind == 1) value |= 0xff000000u;
        colorresult = 1;
        *out = double(value);
    } else if (IsLetter(c) || c == u'_') {
        const char16_t* start = p;
        while (IsNameChar(*p)) p++;
        uint32_t length = uint32_t(p - start);
        // A name longer than kMaxNameLength is not copied: before '(' it reaches EvalFunction as
        // an empty name, and otherwise it gives kEvalNoValue without any lookup.
        char16_t name[kMaxNameLength + 1];
        int fits = length <= uint32_t(kMaxNameLength);
        if (fits) {
            for (uint32_t i = 0; i < length; i++) name[i] = start[i];
            name[length] = 0;
        }
        SkipBlanks(&p);
        if (*p == u'(') {
            r = EvalFunction(fits ? name : u"", &p, out, depth + 1);
        } else {
            r = fits ? EvalVariable(name, out) : kEvalNoValue;
        }
        if (r < 0) return r;
    } else if (c == u'&') {
        // '&' here starts a name with nothing in it.
        return kEvalNoValue;
    } else if (c == u'!' || c == u'+' || c == u'-' || c == u'~') {
        p++;
        double value;
        r = EvalPrimary(&p, &value, depth + 1);
        if (r < 0) return r;
        switch (c) {
        case u'!': *out = std::fabs(value) < kEpsilon ? 1 : 0; break;
        case u'+': *out = value; break;
        case u'-': *out = -value; break;
        default: *out = double(~ExprFloorToInt32(value)); break;
        }
    } else {
        return kEvalSyntax;
    }
    SkipBlanks(&p);
    *cursor = p;
    return kEvalOk;
}

int DataStoreClass::EvalVariable(const char16_t* name, double* out)
{
    // A variable is read from its text with leading blanks skipped: a '#' colour as in a literal,
    // a "0x" hex value, or else a decimal number. An unset variable gives kEvalNoValue, and
    // unreadable text gives kEvalSyntax.
    const char16_t* text = GetVarString(name);
    if (!text) return kEvalNoValue;
    text = llStrSkipBlanksW(text);
    if (text[0] == u'#') {
        unsigned int value = 0;
        int kind = llStrToColorW(text, &value);
        if (kind == 0) return kEvalSyntax;
        if (kind == 1) value |= 0xff000000u;
        colorresult = 1;
        *out = double(value);
        return kEvalOk;
    }
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        // Read like a hexadecimal literal: up to eight digits, at least one;
        // what follows them does not matter.
        unsigned int value = 0;
        const char16_t* digits = text;
        if (llParseHexW(&digits, &value) == 0) return kEvalSyntax;
        *out = double(value);
        return kEvalOk;
    }
    double value;
    if (!llStrToDoubleW(text, &value)) return kEvalSyntax;
    *out = value;
    return kEvalOk;
}

int DataStoreClass::EvalFunction(const char16_t* name, const char16_t** cursor, double* out, int depth)
{
    const char16_t* p = *cursor + 1;  // after '('
    // Up to three arguments are read, and those not given stay 0; blackwhite uses 128 when its
    // second is missing. Every argument is evaluated before the name is checked, so an unknown
    // function still reports an argument's error first.
    double a[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        // depth already counts the call, raised by EvalPrimary. An empty list such as "abs()"
        // fails here because ')' cannot start a primary, so every function needs at least one
        // argument.
        int r = EvalLevel(1, &p, &a[count], depth);
        if (r < 0) return r;
        count++;
        SkipBlanks(&p);
        if (*p == u',' && count < 3) {
            p++;
            continue;
        }
        if (*p == u')') {
            p++;
            break;
        }
        return kEvalSyntax;
    }
    *cursor = p;

    auto is = [name](const char16_t* word) { return llStrCmpInsensitiveW(name, word); };
    if (is(u"abs")) {
        *out = std::fabs(a[0]);
    } else if (is(u"acos") || is(u"asin")) {
        if (!(a[0] >= -1 && a[0] <= 1)) return kEvalBadArgument;
        *out = is(u"acos") ? llAcos(a[0]) : llAsin(a[0]);
    } else if (is(u"atan")) {
        *out = llAtan(a[0]);
    } else if (is(u"cos")) {
        *out = llCos(a[0]);
    } else if (is(u"sin")) {
        *out = llSin(a[0]);
    } else if (is(u"tan")) {
        *out = llTan(a[0]);
    } else if (is(u"sqrt")) {
        if (!(a[0] > 0)) return kEvalBadArgument;
        *out = llSqrt(a[0]);
    } else if (is(u"sign")) {
        *out = a[0] < 0 ? -1 : 1;
    } else if (is(u"max") || is(u"min")) {
        if (count < 2) return kEvalBadArgument;
        if (is(u"max"))
            *out = a[0] > a[1] ? a[0] : a[1];
        else
            *out = a[0] < a[1] ? a[0] : a[1];
    } else if (is(u"alpha")) {
        if (count < 2) return kEvalBadArgument;
        *out = double(ExprColorAlpha(ExprToUInt32(a[0]), a[1]));
    } else if (is(u"anti")) {
        *out = double(ExprColorAnti(ExprToUInt32(a[0])));
    } else if (is(u"brightness")) {
        if (count < 2) return kEvalBadArgument;
        *out = double(ExprColorBrightness(ExprToUInt32(a[0]), a[1]));
    } else if (is(u"blackwhite")) {
        *out = double(ExprColorBlackWhite(ExprToUInt32(a[0]), count >= 2 ? a[1] : 128));
    } else if (is(u"tint")) {
        if (count < 3) return kEvalBadArgument;
        *out = double(ExprColorTint(ExprToUInt32(a[0]), ExprToUInt32(a[1]), a[2]));
    } else {
        return kEvalUnknownFunction;
    }
    return kEvalOk;
}
