#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "engine/env_store.h"
#include "engine/log_codes.h"
#include "engine/out_of_memory.h"
#include "engine_test_text.h"

namespace {

std::string Message(const char16_t* site, ...)
{
    char16_t text[kOutOfMemoryChars];
    va_list args;
    va_start(args, site);
    FormatOutOfMemory(text, site, args);
    va_end(args);
    return U8(text);
}

// The texts the sites have always logged: the common form, the bare one of
// the script compiler, the wordings of their own, a site formatted with the
// tag's name.
TEST(OutOfMemory, MessagesOfTheSites)
{
    const struct {
        const char16_t* site;
        const char* message;
    } cases[] = {
        {nullptr, "Out of memory"},
        {u"Origin", "Out of memory (Origin)"},
        {u"ParseVideo-Audio2", "Out of memory (ParseVideo-Audio2)"},
        {u"Flash import", "Out of memory (Flash import)"},
        {u"Bitmap1", "Out of memory creating Bitmap(1)"},
        {u"Bitmap2", "Out of Memory (Bitmap2)"},
        {u"Bitmap3", "Out of memory (Bitmap3)"},
        {u"", "Out of memory ()"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message(c.site), c.message) << (c.site ? U8(c.site) : "null");
    EXPECT_EQ(Message(u"%ls1", u"PublishVar"), "Out of memory (PublishVar1)");
    EXPECT_EQ(Message(u"%ls2", u"PublishDataSet"), "Out of memory (PublishDataSet2)");
    // A formatted site that becomes an own wording's site takes that wording.
    EXPECT_EQ(Message(u"%ls1", u"Bitmap"), "Out of memory creating Bitmap(1)");
}

// A site longer than the message's room is cut, and the text still ends.
TEST(OutOfMemory, LongSiteIsCut)
{
    const std::u16string site(5000, u'x');
    const std::string message = Message(u"%ls", site.c_str());
    EXPECT_LT(message.size(), size_t(kOutOfMemoryChars));
    EXPECT_EQ(message.rfind("Out of memory (xxx", 0), 0u);
}

TEST(OutOfMemory, LoggedAsAnErrorWithTheCode)
{
    EnvStoreClass env;
    LogOutOfMemory(&env, u"%ls1", u"PublishVar");
    LogOutOfMemory(&env, nullptr);
    ASSERT_EQ(env.GetLogCount(), 2u);
    const LogRecord* record = env.GetLogRecordAt(0);
    EXPECT_EQ(record->code, 1000);
    EXPECT_EQ(record->code, kOutOfMemoryCode);
    EXPECT_EQ(record->flags, kLogError);
    EXPECT_EQ(record->frame, -1);
    EXPECT_EQ(U8(record->message), "Out of memory (PublishVar1)");
    EXPECT_EQ(U8(env.GetLogRecordAt(1)->message), "Out of memory");
    EXPECT_EQ(LogOutOfMemory(nullptr, u"Origin"), 0);
}

}  // namespace
