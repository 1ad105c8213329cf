// Exact action bytes of compiled scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/script/script_test_support.h"

using namespace scripttest;

namespace {

// Reads a variable: pushes its name as a string, then GETVARIABLE.
Bytes V(const std::string& name) { return Str(name) + Act(GETVARIABLE); }
// x = <value>; as a statement.
Bytes SetX(const Bytes& value) { return Str("x") + value + Act(SETVARIABLE); }

// One source text and the exact bytes it must compile to, END included.
struct Case {
    const char* source;
    Bytes expected;
};

// Each case gets a fresh Harness so no state carries between sources. A case passes only when
// Compile returns 0 and the bytes match, and the source is printed with any mismatch.
void CheckTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(h.Compile(c.source), 0) << c.source;
        EXPECT_EQ(h.Code(), c.expected) << c.source;
    }
}

// A leading 0 reads as octal only when every digit is octal: 017 is 15, while 08 and 0178 stay
// decimal. A hex value needing more than 32 bits gives -1, like 0xFFFFFFFF. Decimal values above
// 2147483647, and any value with an exponent or fraction, become doubles, and 1e999 overflows to
// infinity. true and false match in any case, but truex is an ordinary name, and names may hold $
// and _.
TEST(CodeGeneration, LiteralsAndNumbers)
{
    CheckTable({
        {"", Act(END)},
        {"/* only */ // comments\n  \t\n", Act(END)},
        {"x = 5;", SetX(Int(5)) + Act(END)},
        {"x = 017;", SetX(Int(15)) + Act(END)},
        {"x = 08;", SetX(Int(8)) + Act(END)},
        {"x = 0x1F;", SetX(Int(31)) + Act(END)},
        {"x = 0XfF;", SetX(Int(255)) + Act(END)},
        {"x = 0xFFFFFFFF;", SetX(Int(-1)) + Act(END)},
        {"x = 0x123456789;", SetX(Int(-1)) + Act(END)},
        {"x = 2147483647;", SetX(Int(2147483647)) + Act(END)},
        {"x = 2147483648;", SetX(Dbl(2147483648.0)) + Act(END)},
        {"x = 12345678901;", SetX(Dbl(12345678901.0)) + Act(END)},
        {"x = 1e5;", SetX(Dbl(1e5)) + Act(END)},
        {"x = .5;", SetX(Dbl(0.5)) + Act(END)},
        {"x = 2.25E-1;", SetX(Dbl(0.225)) + Act(END)},
        {"x = 0178;", SetX(Int(178)) + Act(END)},
        {"x = 1e999;", SetX(Dbl(__builtin_inf())) + Act(END)},
        {"x = TRUE; x = False;", SetX(Bool(1)) + SetX(Bool(0)) + Act(END)},
        {"x = null;", SetX(Null()) + Act(END)},
        {"x = truex;", SetX(V("truex")) + Act(END)},
        {"x = a$b_1;", SetX(V("a$b_1")) + Act(END)},
        {"x = 'it\\'s';", SetX(Str("it's")) + Act(END)},
    });
}

TEST(CodeGeneration, NumberFollowedByName)
{
    // "0x" alone is 0 followed by the name x; 1_000 is 1 followed by _000.
    Harness h;
    // Both are rejected with -1, since the name comes right after the 0 with no operator between.
    EXPECT_EQ(h.Compile("y = 0x;"), -1);
    Harness h2;
    EXPECT_EQ(h2.Compile("f(0x);"), -1);
}

TEST(CodeGeneration, StringEscapes)
{
    CheckTable({
        {"x = \"\\u00e9\";", SetX(Str("\xC3\xA9")) + Act(END)},
        {"x = \"\\101\";", SetX(Str("A")) + Act(END)},
        {"x = \"\\1012\";", SetX(Str("A2")) + Act(END)},
        {"x = \"\\777\";", SetX(Str("\xC7\xBF")) + Act(END)},
        {"x = \"\\q\";", SetX(Str("\\q")) + Act(END)},
        {"x = \"\\x41\\X4a\";", SetX(Str("AJ")) + Act(END)},
        {"x = \"\\x0x41\";", SetX(Str("A")) + Act(END)},
        {"x = \"\\x414\";", SetX(Str("A4")) + Act(END)},
        {"x = \"\\xg\";", SetX(Str("\\xg")) + Act(END)},
        {"x = \"\\u20AC\";", SetX(Str("\xE2\x82\xAC")) + Act(END)},
        // Characters above U+FFFF: as themselves or as the escapes of their
        // two halves, one 4-byte sequence; a half alone U+FFFD.
        {"x = \"\xF0\x9F\x98\x80\";", SetX(Str("\xF0\x9F\x98\x80")) + Act(END)},
        {"x = \"\\uD83D\\uDE00\";", SetX(Str("\xF0\x9F\x98\x80")) + Act(END)},
        {"x = \"\\udbff\\UDFFF\";", SetX(Str("\xF4\x8F\xBF\xBF")) + Act(END)},
        {"x = \"\\uD800\";", SetX(Str("\xEF\xBF\xBD")) + Act(END)},
        {"x = \"\\uD83Dx\";", SetX(Str("\xEF\xBF\xBDx")) + Act(END)},
        {"x = \"\\uDE00\\uD83D\";", SetX(Str("\xEF\xBF\xBD\xEF\xBF\xBD")) + Act(END)},
        {"x = \"\\uD83D\\u0041\";", SetX(Str("\xEF\xBF\xBD"
                                             "A")) +
                                        Act(END)},
        {"x = \"\\uD83D\\uDE0\";", SetX(Str("\xEF\xBF\xBD\xE0\xB7\xA0")) + Act(END)},
        {"x = \"a\\tb\\n\\r\\b\\f\\v\";", SetX(Str("a\tb\n\r\b\f\v")) + Act(END)},
        {"x = '\\'\\\"\\\\';", SetX(Str("'\"\\")) + Act(END)},
        {"x = \"caf\xC3\xA9\";", SetX(Str("caf\xC3\xA9")) + Act(END)},
        {"x = \"a\\0b\";", SetX(Str("a")) + Act(END)},
    });
}

// Call arguments are pushed last first, then their count, then the function name, and a call used
// as a statement has its result popped. A nested assignment keeps its value in register 0 so it
// can be both stored and passed on. Array literals push elements last first, then the count;
// object literals push name/value pairs, then the pair count. Some member names are respelled:
// STOPDRAG becomes stopDrag and mbSubString becomes mbsubstring, while startDrag stays. var uses
// DEFINELOCAL with a value and DEFINELOCAL2 without one.
TEST(CodeGeneration, AssignmentsAndCalls)
{
    CheckTable({
        {"y = x = 5;",
         Str("y") + Str("x") + Int(5) + Store0() + Act(SETVARIABLE) + Reg0() + Act(SETVARIABLE) + Act(END)},
        {"f(1, 2);", Int(2) + Int(1) + Int(2) + Str("f") + Act(CALLFUNCTION) + Act(POP) + Act(END)},
        {"o.m();", Int(0) + V("o") + Str("m") + Act(CALLMETHOD) + Act(POP) + Act(END)},
        {"o.p = 1;", V("o") + Str("p") + Int(1) + Act(SETMEMBER) + Act(END)},
        {"o[1] = 2;", V("o") + Int(1) + Int(2) + Act(SETMEMBER) + Act(END)},
        {"x = o.p.q;", SetX(V("o") + Str("p") + Act(GETMEMBER) + Str("q") + Act(GETMEMBER)) + Act(END)},
        {"x = f()();", SetX(Int(0) + Int(0) + Str("f") + Act(CALLFUNCTION) + Undef() + Act(CALLMETHOD)) + Act(END)},
        {"x = f().p;", SetX(Int(0) + Str("f") + Act(CALLFUNCTION) + Str("p") + Act(GETMEMBER)) + Act(END)},
        {"f().m(1);",
         Int(1) + Int(1) + Int(0) + Str("f") + Act(CALLFUNCTION) + Str("m") + Act(CALLMETHOD) + Act(POP) + Act(END)},
        {"x = new Foo(1);", SetX(Int(1) + Int(1) + Str("Foo") + Act(NEWOBJECT)) + Act(END)},
        {"x = new Foo;", SetX(Int(0) + Str("Foo") + Act(NEWOBJECT)) + Act(END)},
        {"x = new a.B();", SetX(Int(0) + V("a") + Str("B") + Act(NEWMETHOD)) + Act(END)},
        {"x = function.apply;", SetX(Str("function") + Act(GETVARIABLE) + Str("apply") + Act(GETMEMBER)) + Act(END)},
        // Clip methods keep their spelling: Flash 7 players tell names apart by case.
        {"obj.startDrag();", Int(0) + V("obj") + Str("startDrag") + Act(CALLMETHOD) + Act(POP) + Act(END)},
        {"obj.STOPDRAG();", Int(0) + V("obj") + Str("stopDrag") + Act(CALLMETHOD) + Act(POP) + Act(END)},
        {"x = o.length + o.mbSubString;",
         SetX(V("o") + Str("length") + Act(GETMEMBER) + V("o") + Str("mbsubstring") + Act(GETMEMBER) + Act(ADD2)) +
             Act(END)},
        {"x = [1, 2];", SetX(Int(2) + Int(1) + Int(2) + Act(INITARRAY)) + Act(END)},
        {"x = [];", SetX(Int(0) + Act(INITARRAY)) + Act(END)},
        {"x = {a: 1, b: 2};", SetX(Str("a") + Int(1) + Str("b") + Int(2) + Int(2) + Act(INITOBJECT)) + Act(END)},
        {"x = (1, 2);", SetX(Int(1) + Act(POP) + Int(2)) + Act(END)},
        {"f(x = 1);", Str("x") + Int(1) + Store0() + Act(SETVARIABLE) + Reg0() + Int(1) + Str("f") + Act(CALLFUNCTION) +
                          Act(POP) + Act(END)},
        {"delete o.p;", V("o") + Str("p") + Act(DELETE) + Act(POP) + Act(END)},
        {"delete x;", Str("x") + Act(DELETE2) + Act(POP) + Act(END)},
        {"var a;", Str("a") + Act(DEFINELOCAL2) + Act(END)},
        {"var a = 1, b;", Str("a") + Int(1) + Act(DEFINELOCAL) + Str("b") + Act(DEFINELOCAL2) + Act(END)},
    });
}

// A statement x op= 2 pushes the name, reads x, applies the action and sets the result. It uses no
// register, since nothing else needs the value.
TEST(CodeGeneration, CompoundAssignments)
{
    struct Op {
        const char* op;
        uint8_t action;
    };
    const Op ops[] = {{"+=", ADD2},   {"-=", SUBTRACT},   {"*=", MULTIPLY},   {"/=", DIVIDE},
                      {"%=", MODULO}, {"<<=", BITLSHIFT}, {">>=", BITRSHIFT}, {">>>=", BITURSHIFT},
                      {"&=", BITAND}, {"|=", BITOR},      {"^=", BITXOR}};
    for (const Op& o : ops) {
        std::string source = std::string("x ") + o.op + " 2;";
        EXPECT_EQ(CompileBytes(source), Str("x") + V("x") + Int(2) + Act(o.action) + Act(SETVARIABLE) + Act(END))
            << source;
        std::string member = std::string("o.p ") + o.op + " 2;";
        Bytes ref = V("o") + Str("p");
        // The member form pushes the object and name twice: the first pair stays for SETMEMBER,
        // and GETMEMBER consumes the second.
        EXPECT_EQ(CompileBytes(member), ref + ref + Act(GETMEMBER) + Int(2) + Act(o.action) + Act(SETMEMBER) + Act(END))
            << member;
    }
    // As an expression the value goes through register 0.
    EXPECT_EQ(CompileBytes("y = x += 1;"), Str("y") + Str("x") + V("x") + Int(1) + Act(ADD2) + Store0() +
                                               Act(SETVARIABLE) + Reg0() + Act(SETVARIABLE) + Act(END));
}

TEST(CodeGeneration, Operators)
{
    struct Op {
        const char* op;
        Bytes code;  // after the operands a, b
        bool swapped;
    };
    // Only LESS2 is used for ordering: a > b is b < a, a <= b is not (b < a), and a >= b is not (a
    // < b). != is EQUALS2 followed by NOT.
    const Op ops[] = {
        {"instanceof", Act(INSTANCEOF), false},
        {"*", Act(MULTIPLY), false},
        {"/", Act(DIVIDE), false},
        {"%", Act(MODULO), false},
        {"+", Act(ADD2), false},
        {"-", Act(SUBTRACT), false},
        {"<<", Act(BITLSHIFT), false},
        {">>", Act(BITRSHIFT), false},
        {">>>", Act(BITURSHIFT), false},
        {"<", Act(LESS2), false},
        {">", Act(LESS2), true},
        {"<=", Act(LESS2) + Act(NOT), true},
        {">=", Act(LESS2) + Act(NOT), false},
        {"==", Act(EQUALS2), false},
        {"!=", Act(EQUALS2) + Act(NOT), false},
        {"===", Act(STRICTEQUALS), false},
        {"&", Act(BITAND), false},
        {"^", Act(BITXOR), false},
        {"|", Act(BITOR), false},
    };
    for (const Op& o : ops) {
        std::string source = std::string("x = a ") + o.op + " b;";
        // For swapped operators b is read before a.
        Bytes operands = o.swapped ? V("b") + V("a") : V("a") + V("b");
        EXPECT_EQ(CompileBytes(source), SetX(operands + o.code) + Act(END)) << source;
    }
    Bytes b = V("b");
    // a && b duplicates a; when a is false the If skips the Pop and b, leaving a as the result. a
    // || b does the same when a is true. In the conditional, the If is taken when c is true and
    // skips the else value and its 5-byte Jump to reach 1. Negation multiplies by -1, ~ xors with
    // -1, unary + adds nothing, and void pops its operand and pushes undefined. In the last case
    // instanceof binds tighter than *, so b instanceof c is computed first.
    CheckTable({
        {"x = a && b;", SetX(V("a") + Act(PUSHDUPLICATE) + Act(NOT) + If(Size(b) + 1) + Act(POP) + b) + Act(END)},
        {"x = a || b;", SetX(V("a") + Act(PUSHDUPLICATE) + If(Size(b) + 1) + Act(POP) + b) + Act(END)},
        {"x = c ? 1 : 2;", SetX(V("c") + If(Size(Int(2)) + 5) + Int(2) + Jump(Size(Int(1))) + Int(1)) + Act(END)},
        {"x = -a;", SetX(V("a") + Int(-1) + Act(MULTIPLY)) + Act(END)},
        {"x = +a;", SetX(V("a")) + Act(END)},
        {"x = ~a;", SetX(V("a") + Int(-1) + Act(BITXOR)) + Act(END)},
        {"x = !a;", SetX(V("a") + Act(NOT)) + Act(END)},
        {"x = typeof a;", SetX(V("a") + Act(TYPEOF)) + Act(END)},
        {"x = void a;", SetX(V("a") + Act(POP) + Undef()) + Act(END)},
        {"x = 1 + 2 * 3;", SetX(Int(1) + Int(2) + Int(3) + Act(MULTIPLY) + Act(ADD2)) + Act(END)},
        {"x = 1 - 2 - 3;", SetX(Int(1) + Int(2) + Act(SUBTRACT) + Int(3) + Act(SUBTRACT)) + Act(END)},
        {"x = a * b instanceof c;", SetX(V("a") + V("b") + V("c") + Act(INSTANCEOF) + Act(MULTIPLY)) + Act(END)},
    });
}

// A postfix statement reads the old value first, leaves it under the store, and pops it at the
// end. A prefix one keeps the new value in register 0 and pushes it back after the store. In y =
// o.p++, the old value read first is what SETVARIABLE stores into y. This works because SETMEMBER
// consumes only the object, name and new value above it.
TEST(CodeGeneration, IncrementAndDecrement)
{
    CheckTable({
        {"x++;", V("x") + Str("x") + V("x") + Act(INCREMENT) + Act(SETVARIABLE) + Act(POP) + Act(END)},
        {"x--;", V("x") + Str("x") + V("x") + Act(DECREMENT) + Act(SETVARIABLE) + Act(POP) + Act(END)},
        {"++x;", Str("x") + V("x") + Act(INCREMENT) + Store0() + Act(SETVARIABLE) + Reg0() + Act(POP) + Act(END)},
        {"--o.p;", V("o") + Str("p") + V("o") + Str("p") + Act(GETMEMBER) + Act(DECREMENT) + Store0() + Act(SETMEMBER) +
                       Reg0() + Act(POP) + Act(END)},
        {"y = o.p++;", Str("y") + V("o") + Str("p") + Act(GETMEMBER) + V("o") + Str("p") + V("o") + Str("p") +
                           Act(GETMEMBER) + Act(INCREMENT) + Act(SETMEMBER) + Act(SETVARIABLE) + Act(END)},
    });
}

TEST(CodeGeneration, TargetsWithSideEffectsRunOnce)
{
    // A member target whose object or index does more than read is computed
    // once: its name is kept in register 0 and the object duplicated.
    Bytes keptRead = Act(PUSHDUPLICATE) + Reg0() + Act(GETMEMBER) + Reg0() + Act(STACKSWAP);
    // Store0 then Pop moves the computed index or name into register 0, leaving the object alone
    // on the stack.
    Bytes keep = Store0() + Act(POP);
    // i++ as a value: the old i stays on the stack below the store.
    Bytes next = V("i") + Str("i") + V("i") + Act(INCREMENT) + Act(SETVARIABLE);
    Bytes arr = V("arr") + next;
    Bytes byCall = V("o") + Int(0) + Str("f") + Act(CALLFUNCTION);
    Bytes ofCall = Int(0) + Str("g") + Act(CALLFUNCTION) + Str("p");
    // Used by postfix: reads the old value through the kept name and swaps it under the object,
    // where it survives the SETMEMBER until the final Pop.
    Bytes oldUnder = Act(PUSHDUPLICATE) + Reg0() + Act(GETMEMBER) + Act(STACKSWAP);
    Bytes path = V("a") + Str("b") + Act(GETMEMBER) + V("c") + Str("d") + Act(GETMEMBER);
    // Trace of arr[i++] += 10 with i = 3: arr and 3 are computed once, and 3 goes to register 0.
    // keptRead duplicates arr, reads arr[3] and swaps, leaving arr, 3, arr[3]. Adding 10 and
    // SETMEMBER then write arr[3] + 10, with i incremented only once.
    CheckTable({
        {"arr[i++] += 10;", arr + keep + keptRead + Int(10) + Act(ADD2) + Act(SETMEMBER) + Act(END)},
        {"o[f()] -= 1;", byCall + keep + keptRead + Int(1) + Act(SUBTRACT) + Act(SETMEMBER) + Act(END)},
        {"g().p *= 2;", ofCall + keep + keptRead + Int(2) + Act(MULTIPLY) + Act(SETMEMBER) + Act(END)},
        {"y = arr[i++] |= 1;", Str("y") + arr + keep + keptRead + Int(1) + Act(BITOR) + Store0() + Act(SETMEMBER) +
                                   Reg0() + Act(SETVARIABLE) + Act(END)},
        {"arr[i++]++;", arr + keep + oldUnder + keptRead + Act(INCREMENT) + Act(SETMEMBER) + Act(POP) + Act(END)},
        {"g().p--;", ofCall + keep + oldUnder + keptRead + Act(DECREMENT) + Act(SETMEMBER) + Act(POP) + Act(END)},
        {"++arr[i++];",
         arr + keep + keptRead + Act(INCREMENT) + Store0() + Act(SETMEMBER) + Reg0() + Act(POP) + Act(END)},
        {"--o[f()];",
         byCall + keep + keptRead + Act(DECREMENT) + Store0() + Act(SETMEMBER) + Reg0() + Act(POP) + Act(END)},
        // Targets that only read are written twice, as before.
        {"a[i] += 1;",
         V("a") + V("i") + V("a") + V("i") + Act(GETMEMBER) + Int(1) + Act(ADD2) + Act(SETMEMBER) + Act(END)},
        {"a.b[c.d]++;",
         path + Act(GETMEMBER) + path + path + Act(GETMEMBER) + Act(INCREMENT) + Act(SETMEMBER) + Act(POP) + Act(END)},
    });
}

// An if without else is the condition, NOT and an If over the body; an empty body gives If(0).
// With an else, the If jumps when the condition is true over the else code and its 5-byte Jump
// into the then code, so the else code comes first. The with action's 2-byte payload is the size
// of its body.
TEST(CodeGeneration, Conditionals)
{
    Bytes callB = Int(0) + Str("b") + Act(CALLFUNCTION) + Act(POP);
    Bytes callC = Int(0) + Str("c") + Act(CALLFUNCTION) + Act(POP);
    Bytes callX = Int(0) + Str("x") + Act(CALLFUNCTION) + Act(POP);
    Bytes callY = Int(0) + Str("y") + Act(CALLFUNCTION) + Act(POP);
    // The inner if of the nested case, laid out as an if with an else.
    Bytes inner = V("b") + If(Size(callY) + 5) + callY + Jump(Size(callX)) + callX;
    CheckTable({
        {"if (a) b();", V("a") + Act(NOT) + If(Size(callB)) + callB + Act(END)},
        {"if (a) b(); else c();", V("a") + If(Size(callC) + 5) + callC + Jump(Size(callB)) + callB + Act(END)},
        // The else belongs to the inner if.
        {"if (a) if (b) x(); else y();", V("a") + Act(NOT) + If(Size(inner)) + inner + Act(END)},
        {"if (a) ;", V("a") + Act(NOT) + If(0) + Act(END)},
        {"with (o) { b(); }",
         V("o") + WithPayload(0x94, Bytes{static_cast<uint8_t>(Size(callB)), 0}) + callB + Act(END)},
        {"{ b(); c(); }", callB + callC + Act(END)},
        {"{}", Act(END)},
        {";;", Act(END)},
    });
}

TEST(CodeGeneration, WhileWithBreakAndContinue)
{
    // while (a) { if (b) break; continue; }
    Bytes c = V("a");                                 // 0..7
    Bytes test = V("b") + Act(NOT) + If(5);           // 13..26
    int bodySize = Size(test) + 5 + 5;                // break, continue
    int breakEnd = Size(c) + 1 + 5 + Size(test) + 5;  // 31
    int continueEnd = breakEnd + 5;                   // 36
    int total = continueEnd + 5;                      // 41
    // With V("a") at 7 bytes, the outer If skips the 24-byte body and the back jump. The break at
    // 26..31 jumps to the end at 41 (offset 10), and the continue at 31..36 jumps back to 0
    // (offset -36). The back jump at 36..41 takes -41.
    Bytes expected = c + Act(NOT) + If(bodySize + 5) + test + Jump(total - breakEnd) + Jump(0 - continueEnd) +
                     Jump(-total) + Act(END);
    EXPECT_EQ(CompileBytes("while (a) { if (b) break; continue; }"), expected);
}

// In the do-while the continue goes to the condition, which starts right after it, so its offset
// is 0. A true condition takes If(-total) back to the first byte.
TEST(CodeGeneration, DoWhileAndFor)
{
    // do { x(); continue; } while (a)
    Bytes callX = Int(0) + Str("x") + Act(CALLFUNCTION) + Act(POP);
    int conditionStart = Size(callX) + 5;
    int total = conditionStart + Size(V("a")) + 5;
    EXPECT_EQ(CompileBytes("do { x(); continue; } while (a)"),
              callX + Jump(conditionStart - (Size(callX) + 5)) + V("a") + If(-total) + Act(END));

    // for (i = 0; i < 3; i++) trace(i);
    Bytes init = Str("i") + Int(0) + Store0() + Act(SETVARIABLE) + Reg0() + Act(POP);
    Bytes cond = V("i") + Int(3) + Act(LESS2);
    Bytes body = V("i") + Act(TRACE);
    Bytes step = V("i") + Str("i") + V("i") + Act(INCREMENT) + Act(SETVARIABLE);
    // The loop's If skips the body, the step, the Pop of the step's value and the 5-byte back
    // jump, hence the extra 6. The back jump returns to the condition, not the init.
    Bytes loop = cond + Act(NOT) + If(Size(body) + Size(step) + 6) + body + step + Act(POP);
    EXPECT_EQ(CompileBytes("for (i = 0; i < 3; i++) trace(i);"), init + loop + Jump(-(Size(loop) + 5)) + Act(END));

    // for (var i = 0; ; ) { break; }: no condition pushes true, a break leaves.
    Bytes varInit = Str("i") + Int(0) + Act(DEFINELOCAL);
    // The break sits right after the head and jumps over the 5-byte back jump, offset 5; the
    // head's If skips both.
    Bytes head = Bool(1) + Act(NOT) + If(5 + 5);
    int end = Size(head) + 5 + 5;
    EXPECT_EQ(CompileBytes("for (var i = 0; ; ) { break; }"),
              varInit + head + Jump(end - (Size(head) + 5)) + Jump(-end) + Act(END));

    // continue in a for loop jumps to the step.
    Bytes step2 = V("i") + Str("i") + V("i") + Act(INCREMENT) + Act(SETVARIABLE);
    // The continue jumps to the step, which follows it directly, so its offset is 0.
    Bytes head2 = Bool(1) + Act(NOT) + If(5 + Size(step2) + 6);
    int stepStart = Size(head2) + 5;
    Bytes tail2 = step2 + Act(POP);
    int total2 = stepStart + Size(tail2) + 5;
    EXPECT_EQ(CompileBytes("for (;; i++) continue;"),
              head2 + Jump(stepStart - (Size(head2) + 5)) + tail2 + Jump(-total2) + Act(END));
}

// Each round stores the top of the stack left by ENUMERATE2 in register 0 and leaves the loop once
// it equals null. Otherwise it assigns register 0 to k before the body.
TEST(CodeGeneration, ForIn)
{
    Bytes object = V("o") + Act(ENUMERATE2);
    int loopStart = Size(object);
    Bytes test = Store0() + Null() + Act(EQUALS2);
    Bytes assign = Str("k") + Reg0() + Act(SETVARIABLE);
    Bytes body = V("k") + Act(TRACE);
    Bytes tail = assign + body;
    int jumpEnd = loopStart + Size(test) + 5 + Size(tail) + 5;
    EXPECT_EQ(CompileBytes("for (k in o) trace(k);"),
              object + test + If(Size(tail) + 5) + tail + Jump(loopStart - jumpEnd) + Act(END));

    Bytes defineAssign = Str("k") + Reg0() + Act(DEFINELOCAL);
    int jumpEnd2 = loopStart + Size(test) + 5 + Size(defineAssign) + 5;
    EXPECT_EQ(CompileBytes("for (var k in o) {}"),
              object + test + If(Size(defineAssign) + 5) + defineAssign + Jump(loopStart - jumpEnd2) + Act(END));

    // With a break: the cleanup loop follows the jump; the break goes there.
    Bytes cleanup = Null() + Act(EQUALS2) + Act(NOT) + If(-11);
    int breakEnd = loopStart + Size(test) + 5 + Size(assign) + 5;
    int jumpEnd3 = breakEnd + 5;
    // The break ends at breakEnd and jumps over the 5-byte back jump into the cleanup.
    EXPECT_EQ(CompileBytes("for (k in o) break;"), object + test + If(Size(assign) + 5 + 5 + 11) + assign +
                                                       Jump(jumpEnd3 - breakEnd) + Jump(loopStart - jumpEnd3) +
                                                       cleanup + Act(END));
}

// A return inside a for-in first runs the popping loop, so the enumeration's values do not stay on
// the stack beneath the returned value.
TEST(CodeGeneration, ReturnInsideForInPopsTheEnumeration)
{
    // function f(o) { for (k in o) return k; }
    Bytes popping = Null() + Act(EQUALS2) + Act(NOT) + If(-11);
    Bytes ret = popping + V("k") + Act(RETURN);
    Bytes object = V("o") + Act(ENUMERATE2);
    Bytes test = Store0() + Null() + Act(EQUALS2);
    Bytes tail = Str("k") + Reg0() + Act(SETVARIABLE) + ret;
    int loopStart = Size(object);
    int jumpEnd = loopStart + Size(test) + 5 + Size(tail) + 5;
    Bytes loop = object + test + If(Size(tail) + 5) + tail + Jump(loopStart - jumpEnd);
    // The function header payload: the name and a 0 byte, a 16-bit parameter count, each parameter
    // name with a 0 byte, then the 16-bit body size.
    Bytes header = WithPayload(0x9B, Bytes{'f', 0, 1, 0, 'o', 0, static_cast<uint8_t>(Size(loop)), 0});
    EXPECT_EQ(CompileBytes("function f(o) { for (k in o) return k; }"), header + loop + Act(END));

    // Two nested for-in loops: both enumerations are popped.
    Bytes code = CompileBytes("function g(o) { for (a in o) for (b in o) return 1; }");
    // One popping loop runs for each enclosing for-in, both before the returned value is pushed.
    Bytes twice = popping + popping + Int(1) + Act(RETURN);
    EXPECT_NE(std::search(code.begin(), code.end(), twice.begin(), twice.end()), code.end());

    // A while loop between the return and the for-in does not stop the popping.
    Bytes code2 = CompileBytes("function h(o) { for (a in o) while (1) return 2; }");
    Bytes once = popping + Int(2) + Act(RETURN);
    EXPECT_NE(std::search(code2.begin(), code2.end(), once.begin(), once.end()), code2.end());

    // A function inside a for-in body returns without popping the loop's values.
    Bytes code3 = CompileBytes("for (a in o) { f = function () { return 3; }; }");
    // Inside the nested function the return uses the plain Jump(6), Jump(1), Pop form, as in any
    // function body.
    Bytes plain = Jump(6) + Jump(1) + Act(POP) + Int(3) + Act(RETURN);
    EXPECT_NE(std::search(code3.begin(), code3.end(), plain.begin(), plain.end()), code3.end());
}

// The popping loop runs before Undef is pushed, so the undefined value is never compared with
// null.
TEST(CodeGeneration, ReturnWithoutValuePushesUndefined)
{
    // In a function body, and inside a for-in loop after the popping loop.
    Bytes body = Jump(6) + Jump(1) + Act(POP) + Undef() + Act(RETURN);
    EXPECT_EQ(CompileBytes("function f() { return; }"),
              WithPayload(0x9B, Bytes{'f', 0, 0, 0, static_cast<uint8_t>(Size(body)), 0}) + body + Act(END));
    Bytes code = CompileBytes("function g(o) { for (k in o) return; }");
    Bytes popped = Null() + Act(EQUALS2) + Act(NOT) + If(-11) + Undef() + Act(RETURN);
    EXPECT_NE(std::search(code.begin(), code.end(), popped.begin(), popped.end()), code.end());
}

// The tests come first, and each If jumps to its case's statements when the values are equal.
// test1 skips test2, its If and the default Jump to land on a(). test2 skips the default Jump and
// case 1's body with its break to land on b(). With no match, the Jump goes to the default c().
// The break jumps to the end, while case 2 falls through into c().
TEST(CodeGeneration, Switch)
{
    // switch (x) { case 1: a(); break; case 2: b(); default: c(); }
    Bytes callA = Int(0) + Str("a") + Act(CALLFUNCTION) + Act(POP);
    Bytes callB = Int(0) + Str("b") + Act(CALLFUNCTION) + Act(POP);
    Bytes callC = Int(0) + Str("c") + Act(CALLFUNCTION) + Act(POP);
    Bytes test1 = V("x") + Int(1) + Act(EQUALS2);
    Bytes test2 = V("x") + Int(2) + Act(EQUALS2);
    int body1 = Size(callA) + 5;
    int bodies = body1 + Size(callB) + Size(callC);
    int total = Size(test1) + 5 + Size(test2) + 5 + 5 + bodies;
    int breakEnd = Size(test1) + 5 + Size(test2) + 5 + 5 + body1;
    Bytes expected = test1 + If(Size(test2) + 5 + 5) + test2 + If(5 + body1) + Jump(body1 + Size(callB)) + callA +
                     Jump(total - breakEnd) + callB + callC + Act(END);
    EXPECT_EQ(CompileBytes("switch (x) { case 1: a(); break; case 2: b(); default: c(); }"), expected);

    // An empty switch still evaluates x and pops it.
    EXPECT_EQ(CompileBytes("switch (x) { }"), V("x") + Act(POP) + Act(END));
    // Without a default the jump goes to the end.
    EXPECT_EQ(CompileBytes("switch (x) { case 1: }"), V("x") + Int(1) + Act(EQUALS2) + If(5) + Jump(0) + Act(END));
}

TEST(CodeGeneration, SwitchWithSideEffectsKeepsItsValue)
{
    // A value or a case that does more than read: the value is computed once
    // and kept on the stack; each test compares a duplicate, and the value is
    // popped before any case's statements run.
    Bytes callA = Int(0) + Str("a") + Act(CALLFUNCTION) + Act(POP);
    Bytes callB = Int(0) + Str("b") + Act(CALLFUNCTION) + Act(POP);
    Bytes callC = Int(0) + Str("c") + Act(CALLFUNCTION) + Act(POP);
    Bytes f = Int(0) + Str("f") + Act(CALLFUNCTION);
    Bytes next = V("i") + Str("i") + V("i") + Act(INCREMENT) + Act(SETVARIABLE);
    // Each test duplicates the value and compares. On a mismatch If(6) skips the Pop and Jump to
    // reach the next test; on a match the Pop removes the value before the Jump into the case.
    auto test = [](const Bytes& expression, int jump) {
        return Act(PUSHDUPLICATE) + expression + Act(EQUALS2) + Act(NOT) + If(6) + Act(POP) + Jump(jump);
    };
    int body1 = Size(callA) + 5;
    Bytes test2 = test(Int(2), 6 + body1);
    // test1's jump skips test2 and the final Pop and Jump, 6 bytes, landing on a(). test2's jump
    // skips those 6 bytes and case 1's body to land on b().
    Bytes test1 = test(Int(1), Size(test2) + 6);
    CheckTable({
        {"switch (i++) { case 1: a(); break; case 2: b(); default: c(); }",
         next + test1 + test2 + Act(POP) + Jump(body1 + Size(callB)) + callA + Jump(Size(callB) + Size(callC)) + callB +
             callC + Act(END)},
        {"switch (x) { case f(): }", V("x") + test(f, 6) + Act(POP) + Jump(0) + Act(END)},
        {"switch (i++) { default: c(); }", next + Act(POP) + Jump(0) + callC + Act(END)},
    });
}

TEST(CodeGeneration, ContinueInsideSwitchReachesTheLoop)
{
    // while (a) { switch (x) { case 1: continue; } }
    Bytes c = V("a");
    Bytes test = V("x") + Int(1) + Act(EQUALS2) + If(5);
    int switchStart = Size(c) + 1 + 5;
    int continueEnd = switchStart + Size(test) + 5 + 5;
    int total = continueEnd + 5;
    // On a match the case's If(5) skips the 5-byte Jump that ends the switch. The continue then
    // jumps back to 0, and the loop's If skips the whole switch and the back jump.
    Bytes expected =
        c + Act(NOT) + If(Size(test) + 5 + 5 + 5) + test + Jump(5) + Jump(0 - continueEnd) + Jump(-total) + Act(END);
    EXPECT_EQ(CompileBytes("while (a) { switch (x) { case 1: continue; } }"), expected);
}

// Named top-level functions are emitted before the other statements, so g comes ahead of x = 1
// although it is written after it. A named function nested in another stays inside that body, and
// an anonymous one is pushed as a value.
TEST(CodeGeneration, FunctionsComeFirst)
{
    Bytes empty = WithPayload(0x9B, Bytes{'f', 0, 2, 0, 'a', 0, 'b', 0, 0, 0});
    EXPECT_EQ(CompileBytes("function f(a, b) { }"), empty + Act(END));

    // return 2 in a function body: Jump 6, the resolved placeholder, Pop.
    Bytes body = Jump(6) + Jump(1) + Act(POP) + Int(2) + Act(RETURN);
    Bytes g = WithPayload(0x9B, Bytes{'g', 0, 0, 0, static_cast<uint8_t>(Size(body)), 0}) + body;
    EXPECT_EQ(CompileBytes("x = 1; function g() { return 2; } y = 2;"),
              g + SetX(Int(1)) + Str("y") + Int(2) + Act(SETVARIABLE) + Act(END));

    // A nested named function stays in its body; anonymous functions are values.
    Bytes inner = WithPayload(0x9B, Bytes{'i', 0, 0, 0, 0, 0});
    Bytes outer = WithPayload(0x9B, Bytes{'o', 0, 0, 0, static_cast<uint8_t>(Size(inner)), 0}) + inner;
    EXPECT_EQ(CompileBytes("function o() { function i() {} }"), outer + Act(END));

    Bytes anon = WithPayload(0x9B, Bytes{0, 0, 0, 0, 0});
    EXPECT_EQ(CompileBytes("var f = function () { }"), Str("f") + anon + Act(DEFINELOCAL) + Act(END));
    // Without the semicolon the assignment is compiled as an expression whose value goes through
    // register 0 and is popped. With the semicolon a plain SETVARIABLE is emitted.
    EXPECT_EQ(CompileBytes("f = function () { }"),
              Str("f") + anon + Store0() + Act(SETVARIABLE) + Reg0() + Act(POP) + Act(END));
    EXPECT_EQ(CompileBytes("f = function () { };"), Str("f") + anon + Act(SETVARIABLE) + Act(END));

    // A stray break in a function body leaves the body, not an outer loop.
    Bytes brk = Jump(0);
    // The function's body is only the break, a 5-byte Jump(0) to its own end, so the loop around
    // it has no exit besides its condition.
    Bytes fn = WithPayload(0x9B, Bytes{0, 0, 0, 5, 0}) + brk;
    Bytes loopBody = Str("f") + fn + Act(SETVARIABLE);
    Bytes c = V("a");
    int total = Size(c) + 1 + 5 + Size(loopBody) + 5;
    EXPECT_EQ(CompileBytes("while (a) { f = function () { break; }; }"),
              c + Act(NOT) + If(Size(loopBody) + 5) + loopBody + Jump(-total) + Act(END));
}

// A top-level return takes the same Jump(6), Jump(1), Pop form as in a function. The break's
// offset is the size of x = 1, landing on END.
TEST(CodeGeneration, TopLevelReturnAndBreak)
{
    // A return without a value returns undefined, so Return never takes a
    // value of its caller's stack.
    EXPECT_EQ(CompileBytes("return;"), Jump(6) + Jump(1) + Act(POP) + Undef() + Act(RETURN) + Act(END));
    // A top-level break leaves its output buffer.
    EXPECT_EQ(CompileBytes("break; x = 1;"), Jump(Size(SetX(Int(1)))) + SetX(Int(1)) + Act(END));
}

// getURL's flag byte is 2 for "post", 1 for "get" in any case, and 0 otherwise. loadVariables and
// loadMovie set more bits (0xC1 with GET, 0x42 with POST). The Num variants replace the target
// with "_level" joined to the number, and a missing target pushes "". startDrag pushes false with
// two arguments, and 3, 5, 4, 6 and true ahead of 2 and 1 with six. duplicateMovieClip adds 16384
// to its third argument, and subString without a length passes -1. Built-ins used as values push
// undefined after their action.
TEST(CodeGeneration, BuiltIns)
{
    Bytes a = Int(1), b = Int(2), c = Int(3);
    Bytes level = Str("_level") + Int(2) + Act(STRINGADD);
    CheckTable({
        {"trace(1);", a + Act(TRACE) + Act(END)},
        {"set(1, 2);", a + b + Act(SETVARIABLE) + Act(END)},
        {"getURL(1);", a + Str("") + U8Action(GETURL2, 0) + Act(END)},
        {"getURL(1, 2, \"post\");", a + b + U8Action(GETURL2, 2) + Act(END)},
        {"getURL(1, 2, \"Get\");", a + b + U8Action(GETURL2, 1) + Act(END)},
        {"getURL(1, 2, \"put\");", a + b + U8Action(GETURL2, 0) + Act(END)},
        {"loadVariables(1, 2, \"GET\");", a + b + U8Action(GETURL2, 0xC1) + Act(END)},
        {"loadVariablesNum(1, 2);", a + level + U8Action(GETURL2, 0x80) + Act(END)},
        {"loadMovie(1, 2, \"POST\");", a + b + U8Action(GETURL2, 0x42) + Act(END)},
        {"loadMovieNum(1, 2, \"get\");", a + level + U8Action(GETURL2, 1) + Act(END)},
        {"unloadMovie(1);", Str("") + a + U8Action(GETURL2, 0x40) + Act(END)},
        {"unloadMovieNum(2);", Str("") + level + U8Action(GETURL2, 0x40) + Act(END)},
        {"callFrame(1);", a + WithPayload(0x9E, Bytes{}) + Act(END)},
        {"startDrag(1, 2);", Bool(0) + b + a + Act(STARTDRAG) + Act(END)},
        {"startDrag(1, 2, 3, 4, 5, 6);", c + Int(5) + Int(4) + Int(6) + Bool(1) + b + a + Act(STARTDRAG) + Act(END)},
        {"stopDrag();", Act(ENDDRAG) + Act(END)},
        {"duplicateMovieClip(1, 2, 3);", a + b + c + Int(16384) + Act(ADD2) + Act(CLONESPRITE) + Act(END)},
        {"removeMovieClip(1);", a + Act(REMOVESPRITE) + Act(END)},
        {"nextFrame(); prevFrame(); play(); stop(); stopSounds(); toggleQuality();",
         Act(NEXTFRAME) + Act(PREVFRAME) + Act(PLAY) + Act(STOP) + Act(STOPSOUNDS) + Act(TOGGLEQUALITY) + Act(END)},
        {"gotoAndPlay(1);", a + U8Action(GOTOFRAME2, 1) + Act(END)},
        {"gotoAndStop(1, 2);", a + b + U8Action(GOTOFRAME2, 0) + Act(END)},
        {"setTarget(1);", a + Act(SETTARGET2) + Act(END)},
        {"print(_root, \"bMax\");", Str("print:#bmax") + V("_root") + U8Action(GETURL2, 0) + Act(END)},
        {"print(_root, \"bMovie\");", Str("print:#bMovie") + V("_root") + U8Action(GETURL2, 0) + Act(END)},
        {"print(_root, \"other\");", Str("print:") + V("_root") + U8Action(GETURL2, 0) + Act(END)},
        {"printNum(2, \"bframe\");", Str("print:#bframe") + level + U8Action(GETURL2, 0) + Act(END)},
        {"printAsBitmap(1, \"BMAX\");", Str("printasbitmap:#bmax") + a + U8Action(GETURL2, 0) + Act(END)},
        {"printAsBitmapNum(2, \"x\");", Str("printasbitmap:") + level + U8Action(GETURL2, 0) + Act(END)},
        {"fsCommand(1);", Str("FSCommand:") + a + Act(STRINGADD) + Str("") + U8Action(GETURL2, 0) + Act(END)},
        {"fsCommand(1, 2);", Str("FSCommand:") + a + Act(STRINGADD) + b + U8Action(GETURL2, 0) + Act(END)},
        {"x = eval(1);", SetX(a + Act(GETVARIABLE)) + Act(END)},
        {"x = random(1);", SetX(a + Act(RANDOMNUMBER)) + Act(END)},
        {"x = getVersion();", SetX(Str("/:$version") + Act(GETVARIABLE)) + Act(END)},
        {"x = getTimer();", SetX(Act(GETTIME)) + Act(END)},
        {"x = int(1);", SetX(a + Act(TOINTEGER)) + Act(END)},
        {"x = concat(1, 2);", SetX(a + b + Act(STRINGADD)) + Act(END)},
        {"x = length(1) + ord(1) + chr(1);",
         SetX(a + Act(STRINGLENGTH) + a + Act(CHARTOASCII) + Act(ADD2) + a + Act(ASCIITOCHAR) + Act(ADD2)) + Act(END)},
        {"x = subString(1, 2);", SetX(a + b + Int(-1) + Act(STRINGEXTRACT)) + Act(END)},
        {"x = subString(1, 2, 3);", SetX(a + b + c + Act(STRINGEXTRACT)) + Act(END)},
        {"x = mbLength(1) + mbOrd(1) + mbChr(1);",
         SetX(a + Act(MBSTRINGLENGTH) + a + Act(MBCHARTOASCII) + Act(ADD2) + a + Act(MBASCIITOCHAR) + Act(ADD2)) +
             Act(END)},
        {"x = mbSubString(1, 2);", SetX(a + b + Int(-1) + Act(MBSTRINGEXTRACT)) + Act(END)},
        {"x = mbSubString(1, 2, 3);", SetX(a + b + c + Act(MBSTRINGEXTRACT)) + Act(END)},
        {"x = trace(1);", SetX(a + Act(TRACE) + Undef()) + Act(END)},
        {"x = STOP();", SetX(Act(STOP) + Undef()) + Act(END)},
    });
}

}  // namespace
