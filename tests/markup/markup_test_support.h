// A small movie and environment for the markup tests, and readable views of
// what a parse produced (log records, the root timeline).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/env_store.h"
#include "markup/media_factories.h"
#include "movie/control_record.h"
#include "movie/dictionary.h"
#include "movie/movie_clip.h"
#include "tests/engine/engine_test_text.h"
#include "tests/foundation/temp_dir.h"

struct LoggedMessage {
    int flags;
    int code;
    int frame;
    std::string message;
    std::string source;
};

class MarkupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dictionary.SetEnvironment(&env);
        ASSERT_EQ(dictionary.CreateRoot(), 1);
    }

    MovieClipClass* Root() { return dictionary.Root(); }

    // The page's template road: expanded markup into the root's open frame.
    int Parse(const std::u16string& text, uint32_t flags = kIncludeFlagsLoad, const char16_t* name = u"*/test")
    {
        return ParseMMLMedia(1, text.c_str(), name, nullptr, flags, nullptr, 20.0, Root()->frameCount, nullptr,
                             &dictionary, &env);
    }

    void Set(const char16_t* name, const char16_t* value) { env.data.SetVarString(name, value); }
    std::string Var(const char16_t* name)
    {
        const char16_t* value = env.data.GetVarString(name);
        return value ? U8(value) : std::string("<unset>");
    }

    std::vector<LoggedMessage> Messages() const
    {
        std::vector<LoggedMessage> out;
        for (uint32_t i = 0; i < env.GetLogCount(); i++) {
            const LogRecord* r = env.GetLogRecordAt(i);
            out.push_back({r->flags, r->code, r->frame, U8(r->message), U8(r->source)});
        }
        return out;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> out;
        for (const LoggedMessage& m : Messages()) out.push_back(m.code);
        return out;
    }

    // The root timeline: "L:name" for a label, "|" for a frame end, "?" for
    // anything else, separated by blanks.
    std::string Timeline(MovieClipClass* clip = nullptr)
    {
        if (!clip) clip = Root();
        std::string out;
        for (uint32_t i = 0; i < clip->records.count; i++) {
            const ControlRecord* r = clip->RecordAt(i);
            if (!out.empty()) out += ' ';
            if (r->type == CONTROL_LABEL)
                out += std::string("L:") + r->label.label;
            else if (r->type == CONTROL_SHOW_FRAME)
                out += '|';
            else
                out += '?';
        }
        return out;
    }

    // Writes a file of 8-bit text into the test's directory; its wide path.
    std::u16string WriteFile(const std::string& name, const std::string& content)
    {
        std::ofstream(dir.file(name), std::ios::binary) << content;
        return dir.wide(name);
    }

    TempDir dir;
    EnvStoreClass env;
    DictionaryClass dictionary;
};
