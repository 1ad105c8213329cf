// The action buffer, its jump resolution and the parse context's pools.
#include <gtest/gtest.h>

#include "script/as_bytecode.h"
#include "script/script_parse_context.h"
#include "tests/script/script_test_support.h"

using namespace scripttest;

namespace {

// Copies the buffer's bytes into a vector for comparison; a null data pointer gives an empty
// vector.
Bytes Contents(const ASByteCodeClass& b)
{
    uint32_t n = 0;
    const uint8_t* data = b.GetData(&n);
    return data ? Bytes(data, data + n) : Bytes{};
}

// FixLength writes the latest action's payload size into the two bytes after its code, low byte
// first. One U8 plus four bytes gives 5, 0, and an empty payload gives 0, 0. The trailing 0x17
// gets no length field.
TEST(ASByteCode, LengthsArePatchedInPlace)
{
    ASByteCodeClass b(16);
    EXPECT_EQ(b.mark, -1);
    b.EmitAction(0x96);
    b.EmitU8(7);
    b.EmitBytes("\x01\x02\x03\x04", 4);
    b.FixLength();
    b.EmitAction(0x9E);
    b.FixLength();
    b.EmitAction(0x17);
    EXPECT_EQ(b.mark, -1);
    EXPECT_EQ(Contents(b), (Bytes{0x96, 5, 0, 7, 1, 2, 3, 4, 0x9E, 0, 0, 0x17}));
    b.Empty();
    EXPECT_EQ(b.GetSize(), 0u);
    b.PushDouble(1.0);
    EXPECT_EQ(Contents(b), Dbl(1.0));
    // The 9-byte payload is a type byte 6 followed by the double, high 32-bit word first, each
    // word low byte first.
    EXPECT_EQ(Contents(b), (Bytes{0x96, 9, 0, 6, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}));
}

TEST(ASByteCode, GrowsPastItsInitialSize)
{
    // From 4 bytes, 1000 pushes of 8 bytes each must reach 8000 without a failure. Each push is a
    // 3-byte header plus the 5-byte payload that ReadU16(1) shows.
    ASByteCodeClass b(4);
    for (int i = 0; i < 1000; ++i) b.PushInteger(i);
    EXPECT_EQ(b.GetSize(), 8000u);
    EXPECT_EQ(b.failed, 0);
    EXPECT_EQ(b.ReadU16(1), 5);
    ASByteCodeClass c(8);
    c.Copy(&b);
    EXPECT_EQ(Contents(c), Contents(b));
}

// The first two ResolveJumps arguments are the continue and break targets; a third argument of 1
// leaves continues for an enclosing loop.
TEST(ASByteCode, ResolveJumps)
{
    // Without placeholders nothing changes.
    ASByteCodeClass plain;
    plain.PushInteger(1);
    plain.EmitBranch(0x99, 3);
    Bytes before = Contents(plain);
    EXPECT_EQ(plain.ResolveJumps(0, 13, 0, 1), 1);
    EXPECT_EQ(Contents(plain), before);

    // A break at offset 10 of a 40-byte buffer with target 40: Jump 25.
    ASByteCodeClass b;
    for (int i = 0; i < 10; ++i) b.EmitAction(0x17);
    b.EmitLoopExit(AS_EXIT_BREAK);
    b.EmitLoopExit(AS_EXIT_CONTINUE);
    for (int i = 0; i < 20; ++i) b.EmitAction(0x17);
    ASSERT_EQ(b.GetSize(), 40u);
    Bytes kept = Contents(b);
    // Offsets count from the jump's end: the break at 10..15 targets 40, so 40 - 15 = 25.
    EXPECT_EQ(b.ResolveJumps(0, 40, 1, 1), 1);
    Bytes resolved = Contents(b);
    EXPECT_EQ(Bytes(resolved.begin() + 10, resolved.begin() + 15), Jump(25));
    // The continue stays byte for byte for an enclosing loop...
    EXPECT_EQ(Bytes(resolved.begin() + 15, resolved.begin() + 20), Bytes(kept.begin() + 15, kept.begin() + 20));
    EXPECT_TRUE(b.HasLoopExits());
    // ...which turns it into a jump back.
    EXPECT_EQ(b.ResolveJumps(2, 40, 0, 1), 1);
    resolved = Contents(b);
    EXPECT_EQ(Bytes(resolved.begin() + 15, resolved.begin() + 20), Jump(2 - 20));
    EXPECT_FALSE(b.HasLoopExits());
    EXPECT_EQ(b.GetPosition(), 40u);

    // Without a loop a continue stays and is reported.
    ASByteCodeClass c;
    c.EmitLoopExit(AS_EXIT_CONTINUE);
    EXPECT_EQ(c.ResolveJumps(AS_NO_CONTINUE_TARGET, 5, 0, 1), -1);
}

// A branch of 6 skips the 5-byte placeholder and the one-byte action after it. A last argument of
// 1 turns the placeholder into Jump(1) over that action. A last argument of 0 replaces all three
// with a loop that tests values against null and jumps back over its own 11 bytes.
TEST(ASByteCode, ReturnPlaceholders)
{
    ASByteCodeClass b;
    b.EmitBranch(0x99, 6);
    b.EmitAction(AS_RETURN_EXIT);
    b.EmitU16(1);
    b.FixLength();
    b.EmitAction(0x17);
    b.EmitAction(0x3E);
    ASByteCodeClass popping;
    popping.Copy(&b);
    b.ResolveJumps(0, static_cast<int32_t>(b.GetSize()), 0, 1);
    EXPECT_EQ(Contents(b), Jump(6) + Jump(1) + Act(POP) + Act(0x3E));
    popping.ResolveJumps(0, static_cast<int32_t>(popping.GetSize()), 0, 0);
    EXPECT_EQ(Contents(popping), Null() + Act(EQUALS2) + Act(NOT) + If(-11) + Act(0x3E));
}

TEST(ASByteCode, RangeFailuresAreSticky)
{
    ASByteCodeClass b;
    // Branch offsets must fit a signed 16-bit field; 32768 returns 0 and records AS_FAILURE_RANGE.
    EXPECT_EQ(b.EmitBranch(0x99, 32767), 1);
    EXPECT_EQ(b.EmitBranch(0x99, -32768), 1);
    EXPECT_EQ(b.failed, 0);
    EXPECT_EQ(b.EmitBranch(0x99, 32768), 0);
    EXPECT_EQ(b.failed, AS_FAILURE_RANGE);
    ASByteCodeClass w;
    EXPECT_EQ(w.EmitActionU16(0x94, 65536), 0);
    ASByteCodeClass whole;
    // Append carries the source's failure into the destination; Empty resets it to 0.
    whole.Append(&w);
    EXPECT_EQ(whole.failed, AS_FAILURE_RANGE);
    whole.Empty();
    EXPECT_EQ(whole.failed, 0);

    // A break too far away for a 16-bit offset.
    ASByteCodeClass far;
    // The break ends at 5 and its target lies 40000 bytes further on, past 32767, so resolving
    // returns 0.
    far.EmitLoopExit(AS_EXIT_BREAK);
    for (int i = 0; i < 40000; ++i) far.EmitAction(0x17);
    EXPECT_EQ(far.ResolveJumps(0, static_cast<int32_t>(far.GetSize()), 0, 1), 0);
    EXPECT_EQ(far.failed, AS_FAILURE_RANGE);
}

TEST(ScriptParseContextPools, FailuresReachTheContext)
{
    // A write that could not grow a pooled buffer ends the compile.
    ScriptParseContext ctx(nullptr, "");
    // GetBuffer sets each buffer's sink to the context, so a failure reported on the buffer marks
    // the context as failed.
    ASByteCodeClass* a = ctx.GetBuffer(16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sink, &ctx);
    EXPECT_FALSE(ctx.Failed());
    a->Fail(AS_FAILURE_MEMORY);
    EXPECT_TRUE(ctx.outOfMemory);
    EXPECT_TRUE(ctx.Failed());
    // The failure travels with the code into the buffers it is appended to.
    ASByteCodeClass whole;
    whole.Append(a);
    EXPECT_EQ(whole.failed, AS_FAILURE_MEMORY);

    ScriptParseContext range(nullptr, "");
    ASByteCodeClass* b = range.GetBuffer(16);
    b->EmitBranch(0x99, 40000);
    EXPECT_TRUE(range.compileError);
    EXPECT_EQ(range.rangeReported, 1);
}

TEST(ScriptParseContextPools, BuffersAreRecycled)
{
    ScriptParseContext ctx(nullptr, "");
    // A released pooled buffer is the next one handed out, emptied and with mark reset, and the
    // pool does not grow.
    ASByteCodeClass* a = ctx.GetBuffer(64);
    ASByteCodeClass* b = ctx.GetBuffer(64);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    a->PushInteger(3);
    ctx.ReleaseBuffer(a);
    ASByteCodeClass* again = ctx.GetBuffer(64);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->GetSize(), 0u);
    EXPECT_EQ(again->mark, -1);
    EXPECT_EQ(ctx.buffers.count, 2u);
    // A buffer that never entered the pool is deleted on release.
    ctx.ReleaseBuffer(new ASByteCodeClass(8));

    // Case records and case lists are recycled the same way; a released record is marked free in
    // caseRecords.
    ScriptCaseList* list = ctx.GetCaseList();
    ScriptCaseRecord* r = ctx.GetCaseRecord();
    ASSERT_TRUE(list && r);
    r->body = ctx.GetBuffer(16);
    ctx.ReleaseCaseRecord(r);
    EXPECT_EQ(ctx.caseRecords.At(0)->state, SCRIPT_CASE_RECORD_FREE);
    EXPECT_EQ(ctx.GetCaseRecord(), r);
    ctx.ReleaseCaseList(list);
    EXPECT_EQ(ctx.GetCaseList(), list);
}

}  // namespace
