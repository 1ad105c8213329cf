// The Flash version of whole movies whose scripts need more than version 4:
// frame, button and clip scripts, published values, the generators' member
// scripts and the page's scripts raise it as their code needs, and a handler
// assignment names itself in an information record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_movie.h"
#include "tests/engine/engine_test_text.h"

namespace {

// The fixture collects the information records of a render and fails the case on any error or
// warning record.
class ScriptVersions : public EngineMovie {
protected:
    // The information records of the last render.
    std::vector<std::string> Information()
    {
        std::vector<std::string> out;
        EnvStoreClass* env = engine->GetEnvironment();
        for (uint32_t i = 0; i < env->GetLogCount(); i++) {
            const LogRecord* record = env->GetLogRecordAt(i);
            // An error or warning in any case fails that case, so every case must render cleanly.
            EXPECT_EQ(record->flags & (kLogError | kLogWarning), 0) << U8(record->message);
            if (record->flags & kLogInfo) out.push_back(U8(record->message));
        }
        return out;
    }
};

// Defines the shape 'box' and the clip 'clip' without placing them, so a case can place the clip
// by id and give it an instance name.
const char16_t kBox[] =
    u"<Shape id='box' flags='define'><FillColor color='#3366cc'/><Rect pos='0,0' size='10,10'/></Shape>"
    u"<MovieClip id='clip' flags='define'><Frame><Place id='box' depth='1'/></Frame></MovieClip>";

TEST_F(ScriptVersions, TheHeaderCarriesWhatTheScriptsNeed)
{
    struct Case {
        const char* what;
        std::u16string markup;
        int version;
        const char* information;  // the record a handler gives, or null
    };
    const std::u16string box = kBox;
    // A version asked for with <Media> stays when it is higher (7 over the 6 a handler needs, with
    // no record), and still applies when written after the script; a generator's row raises the
    // version to 5 only through a member column such as 'label'.
    const Case cases[] = {
        {"no script", u"<Media width='50' height='50'/>", 4, nullptr},
        {"a Flash 4 frame script", u"<Script>x = \"1\"; trace(x - \"1\"); stop();</Script>", 4, nullptr},
        {"a number in a frame script", u"<Script>x = 1; stop();</Script>", 5, nullptr},
        {"clip members in a frame script",
         box + u"<Place id='clip' instance='mover'/><Script>mover._x = 50; trace(_root._totalframes);</Script>", 5,
         nullptr},
        {"a button script",
         u"<Button><State type='up,hit'><Shape><FillColor color='#00ff00'/><Rect size='10,10'/></Shape></State>"
         u"<Script event='release'>_root.mover._x = 5;</Script></Button>",
         5, nullptr},
        {"a handler in a clip script",
         box + u"<Place id='clip'>\n<Script type='load'>this.onEnterFrame = function () { this._x++; };</Script>\n"
               u"</Place>",
         6, "Line 2: onEnterFrame is called by Flash 6 players and later: the movie is written as version 6"},
        {"a handler in a frame script",
         box + u"<Place id='clip' instance='b'/>\n\n<Script>\nb.onPress = function () { trace(1); };</Script>", 6,
         "Line 4: onPress is called by Flash 6 players and later: the movie is written as version 6"},
        {"a version asked for stays",
         u"<Media version='7'/>" + box + u"<Place id='clip' instance='b'/><Script>b.onPress = f;</Script>", 7, nullptr},
        {"a version asked for later",
         box + u"<Place id='clip' instance='b'/><Script>b._x = 1;</Script><Media version='6'/>", 6, nullptr},
        {"a published value", u"<Var>\nwho=Zoe\n</Var><PublishVar name='who'/>", 4, nullptr},
        {"a generator's member script",
         box + u"<DataSet dataset='row'>\n&lt;_id, label&gt;\nclip,hello\n</DataSet>"
               u"<AutoImage dataset='row' pos='10,10'/>",
         5, nullptr},
        {"a generator without members",
         box + u"<DataSet dataset='row'>\n&lt;_id, _x&gt;\nclip,3\n</DataSet><AutoImage dataset='row'/>", 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp and TearDown are called by hand around each case, so each case runs against a
        // freshly set-up fixture.
        SetUp();
        // Information records are switched on so that handler records are logged.
        engine->SetVarString(u"system.log", u"errors,warnings,info");
        const std::vector<uint8_t> movie = Render(u"<mml>" + c.markup + u"</mml>");
        ASSERT_GT(movie.size(), 8u);
        // Byte 3 of an SWF header is the version the movie is written as.
        EXPECT_EQ(movie[3], c.version);
        const std::vector<std::string> info = Information();
        std::vector<std::string> handlers;
        // Only records containing "is called by" are handler records; other information records
        // are ignored.
        for (const std::string& line : info)
            if (line.find("is called by") != std::string::npos) handlers.push_back(line);
        if (c.information) {
            ASSERT_EQ(handlers.size(), 1u);
            EXPECT_EQ(handlers[0], c.information);
        } else {
            EXPECT_TRUE(handlers.empty()) << handlers[0];
        }
        TearDown();
    }
}

TEST_F(ScriptVersions, PageScriptsRaiseToo)
{
    // A page script given to the engine raises the version too: '_root._totalframes' needs 5.
    ASSERT_EQ(engine->Script(u"trace(_root._totalframes);"), 1);
    const std::vector<uint8_t> movie = Render(u"<mml><Media width='50' height='50'/></mml>");
    ASSERT_GT(movie.size(), 8u);
    EXPECT_EQ(movie[3], 5);
}

}  // namespace
