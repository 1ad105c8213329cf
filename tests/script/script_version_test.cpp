// The Flash version compiled scripts raise the movie to: the highest
// version of their actions, and 6 for an assignment to an event-handler
// member, with an information record naming the member and the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/swf_actions.h"
#include "script/script_version.h"
#include "script_test_support.h"

namespace {

using namespace scripttest;

// Gives "(unset)" when the variable has no value, so one string comparison covers both cases.
std::string Var(EnvStoreClass& env, const char16_t* name)
{
    const char16_t* value = env.data.GetVarString(name);
    return value ? Narrow(value) : "(unset)";
}

// Builds the exact text of the information record expected when a handler member raises the movie
// to 6. The line is counted from 1.
std::string HandlerMessage(const char* member, int line)
{
    return "Line " + std::to_string(line) + ": " + member +
           " is called by Flash 6 players and later: the movie is written as version 6";
}

TEST(ScriptVersion, CompiledScriptsRaiseTheMovie)
{
    // One compile per row. It holds the source and the two settings written before it (null leaves
    // one unset). It also holds the media.flash.version expected after, and the member and line
    // the single information record must name.
    struct Case {
        const char* source;
        const char16_t* before;  // media.flash.version before, or null
        const char16_t* page;    // media.flashversion, or null
        const char* after;
        const char* member;  // the member an information record names, or null
        int line;
    };
    // The rows show the rules. A need of 3 or 4 leaves an unset version unset but raises a lower
    // one (3 with trace becomes 4). Needs of 5 and 6 are written even when the version is unset. A
    // higher version asked for stays. media.flashversion at 6 counts as already there. "5.5" and
    // "abc" are treated as below 6. Members are named in handler spelling, so onenterframe is
    // reported as onEnterFrame.
    const Case cases[] = {
        // Flash 4 actions leave a movie that asks for nothing alone.
        {"stop();", nullptr, nullptr, "(unset)", nullptr, 0},
        {"x = \"1\"; trace(x - \"2\"); gotoAndPlay(\"top\");", nullptr, nullptr, "(unset)", nullptr, 0},
        {"stop();", u"3", nullptr, "3", nullptr, 0},
        {"trace(\"1\");", u"3", nullptr, "4", nullptr, 0},
        // Flash 4 players read only strings from a push: numbers, booleans,
        // null and undefined are values of Flash 5.
        {"x = 1;", nullptr, nullptr, "5", nullptr, 0},
        {"gotoAndPlay(3);", nullptr, nullptr, "5", nullptr, 0},
        {"trace(1.5);", u"3", nullptr, "5", nullptr, 0},
        {"x = true;", nullptr, nullptr, "5", nullptr, 0},
        {"x = null;", nullptr, nullptr, "5", nullptr, 0},
        {"x = set(\"y\", \"1\");", nullptr, nullptr, "5", nullptr, 0},
        // The compiler's + is Flash 5's Add2.
        {"trace(x + 2);", nullptr, nullptr, "5", nullptr, 0},
        // Members, functions, objects and methods are Flash 5.
        {"mover._x = 50;", nullptr, nullptr, "5", nullptr, 0},
        {"trace(_root._totalframes);", nullptr, nullptr, "5", nullptr, 0},
        {"function f() { return 1; } trace(f());", nullptr, nullptr, "5", nullptr, 0},
        {"var o = new Object();", nullptr, nullptr, "5", nullptr, 0},
        {"trace(\"a\".toUpperCase());", nullptr, nullptr, "5", nullptr, 0},
        {"if (box.onEnterFrame) trace(1);", nullptr, nullptr, "5", nullptr, 0},
        {"box.onEnterFrameX = 1;", nullptr, nullptr, "5", nullptr, 0},
        // Actions of Flash 6.
        {"if (a === b) trace(1);", nullptr, nullptr, "6", nullptr, 0},
        {"for (var k in o) trace(k);", nullptr, nullptr, "6", nullptr, 0},
        // Event-handler members, however they are assigned.
        {"box.onEnterFrame = function () { this._x += 5; };", nullptr, nullptr, "6", "onEnterFrame", 1},
        {"this.onPress = handler;", nullptr, nullptr, "6", "onPress", 1},
        {"onLoad = function () { trace(1); };", nullptr, nullptr, "6", "onLoad", 1},
        {"function onMouseMove() { trace(1); }", nullptr, nullptr, "6", "onMouseMove", 1},
        {"var onKeyDown = function () { trace(1); };", nullptr, nullptr, "6", "onKeyDown", 1},
        {"box[\"onRelease\"] = f;", nullptr, nullptr, "6", "onRelease", 1},
        {"box.onenterframe = f;", nullptr, nullptr, "6", "onEnterFrame", 1},
        {"_root.list.onChanged = f;", u"5", nullptr, "6", "onChanged", 1},
        // The first assignment is named, on the line where it names the member.
        {"var n = 0;\n\nbox.onRollOver =\n  function () {\n    n++;\n  };\nbox.onRollOut = f;", nullptr, nullptr, "6",
         "onRollOver", 3},
        {"a.onLoad = function () {\n  b.onData = null;\n};", nullptr, nullptr, "6", "onData", 2},
        // A version asked for stays; a movie already at 6 gets no record.
        {"box.onEnterFrame = f;", u"7", nullptr, "7", nullptr, 0},
        {"box.onEnterFrame = f;", u"6", nullptr, "6", nullptr, 0},
        {"mover._x = 50;", u"8", nullptr, "8", nullptr, 0},
        {"box.onEnterFrame = f;", nullptr, u"6", "6", nullptr, 0},
        {"box.onEnterFrame = f;", u"5.5", nullptr, "6", "onEnterFrame", 1},
        {"box.onEnterFrame = f;", u"abc", nullptr, "6", "onEnterFrame", 1},
    };
    for (const Case& c : cases) {
        // Names the source in every failure reported for this row.
        SCOPED_TRACE(c.source);
        // A fresh harness per row, so no setting or log record carries into the next.
        Harness h;
        // Asks the log for errors, warnings and info records; the handler note checked below is
        // logged with kLogInfo.
        h.env.data.SetVarString(u"system.log", u"errors,warnings,info");
        if (c.before) h.env.data.SetVarString(u"media.flash.version", c.before);
        if (c.page) h.env.data.SetVarString(u"media.flashversion", c.page);
        // Every row must compile; the version is only checked for compiled code.
        ASSERT_EQ(h.Compile(c.source), 0);
        EXPECT_EQ(Var(h.env, u"media.flash.version"), c.after);
        const std::vector<std::string> messages = h.Messages();
        if (c.member) {
            // Exactly one record: only the first assignment to a handler member is reported, even
            // when a source has two.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], HandlerMessage(c.member, c.line));
            // The flags must equal kLogInfo, not merely include it.
            EXPECT_EQ(h.env.GetLogRecordAt(0)->flags, uint32_t(kLogInfo));
        } else {
            // gtest evaluates the streamed message only when the check fails, so messages[0] is
            // read only when there is a message to show.
            EXPECT_TRUE(messages.empty()) << messages[0];
        }
    }
}

TEST(ScriptVersion, TheLineCountsFromTheTemplate)
{
    Harness h;
    h.script.SetContext(&h.env, 40, nullptr);
    ASSERT_EQ(h.Compile("\n  box.onEnterFrame = f;"), 0);
    ASSERT_EQ(h.Messages().size(), 1u);
    EXPECT_EQ(h.Messages()[0], HandlerMessage("onEnterFrame", 42));
}

TEST(ScriptVersion, OnlyCompiledCodeRaises)
{
    // A failed compile and bytes set directly leave the version alone.
    Harness failed;
    // The statement lacks a right-hand side, so the compile fails and the version must not move,
    // even though an event-handler member appears.
    EXPECT_NE(failed.Compile("box.onEnterFrame = ;"), 0);
    EXPECT_EQ(Var(failed.env, u"media.flash.version"), "(unset)");

    Harness given;
    const Bytes member = Str("mover") + Act(GETVARIABLE) + Str("_x") + Act(GETMEMBER) + Act(TRACE) + Act(END);
    // The bytes are given directly: push, get member, trace, end. SetByteCode returns 1 and sets
    // no needed version, unlike a compile of a member access, which needs 5.
    ASSERT_EQ(given.script.SetByteCode(member.data(), uint32_t(member.size())), 1);
    EXPECT_EQ(given.script.neededVersion, 0);
    EXPECT_EQ(Var(given.env, u"media.flash.version"), "(unset)");

    // A recompile forgets what the last one found.
    Harness again;
    ASSERT_EQ(again.Compile("box.onEnterFrame = f;"), 0);
    // The first compile records the handler member it found.
    EXPECT_STREQ(again.script.handlerMember, "onEnterFrame");
    ASSERT_EQ(again.Compile("stop();"), 0);
    EXPECT_EQ(again.script.handlerMember, nullptr);
    // The second compile clears the member and works out its need afresh: stop() alone needs 3.
    EXPECT_EQ(again.script.neededVersion, 3);
}

TEST(ScriptVersion, EveryActionTheCompilerWritesIsInTheTable)
{
    // The sources cover arithmetic and bit operators, string functions, comparisons, functions and
    // objects, loops, switch and with, and the movie-control calls, so the compiler writes as many
    // kinds of action as it can.
    const char* sources[] = {
        "x = 1; y = x * 2 - 3 / 4 % 5; z = x & y | x ^ y; w = x << 1 >> 2 >>> 3; trace(~x + -y);",
        "s = \"a\"; t = length(s) + ord(s) + mbLength(s) + mbOrd(s); u = chr(65) + mbChr(66);"
        "v = subString(s, 1, 1) + mbSubString(s, 1, 1); n = int(3.5) + random(4) + getTimer();",
        "if (a == b && a != c || !(a < b) || a > b || a <= b || a >= b || a === b) trace(1);",
        "function f(p, q) { var r = p; return r + q; } var o = {a: 1, b: [1, 2]}; o.a++; --o.b[0];"
        "delete o.a; delete x; trace(typeof o); trace(o instanceof Object); var d = new Date(); d.getTime();",
        "for (var k in o) { if (k == \"a\") continue; break; } while (x < 3) x++; do { x--; } while (x > 0);"
        "switch (x) { case 1: trace(1); break; default: trace(2); } with (o) { a = 2; }",
        "play(); stop(); nextFrame(); prevFrame(); gotoAndStop(2); gotoAndPlay(\"l\"); stopSounds();"
        "togleQuality(); setTarget(\"/a\"); getUrl(\"u\", \"_self\", \"GET\"); loadVariables(\"v\", \"_root\");"
        "loadMovieNum(\"m\", 1); startDrag(\"/a\", true); stopDrag(); duplicateMovieClip(\"/a\", \"b\", 1);"
        "removeMovieClip(\"/b\"); callFrame(\"/a:1\"); set(\"v\", 1); trace(eval(\"v\")); fsCommand(\"c\", \"a\");",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        Harness h;
        ASSERT_EQ(h.Compile(source), 0);
        const Bytes code = h.Code();
        // Walks the code one action at a time from offset 0.
        uint32_t at = 0;
        while (at < code.size()) {
            // Every code byte met must be known to the action table, whatever its size.
            EXPECT_NE(FindSwfAction(code[at]), nullptr) << "action " << int(code[at]) << " at " << at;
            // Codes below 0x80 are a single byte with no payload.
            if (code[at] < 0x80) {
                ++at;
                continue;
            }
            // A long action needs its code and both length bytes inside the code before the length
            // can be read.
            ASSERT_LE(at + 3, code.size());
            // Skips the 3-byte header and the payload whose little-endian length follows the code.
            // For example, 96 04 00 with four payload bytes advances by 7.
            at += 3 + (uint32_t(code[at + 1]) | uint32_t(code[at + 2]) << 8);
        }
        // Landing exactly on the end shows that every length matched the bytes that follow and
        // nothing was cut short.
        EXPECT_EQ(at, code.size());
    }
}

}  // namespace
