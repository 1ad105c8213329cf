// Movies rendered from templates through the engine (Create, then Generate),
// split into their tags for byte checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "korvane/global_settings.h"
#include "korvane/korvane.h"
#include "korvane/engine_markup_road.h"
#include "tests/foundation/temp_dir.h"
#include "tests/swf/swf_test_util.h"

class EngineMovie : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalSettingsDiscard();
        for (const char* sub : {"cache", "lib", "font"}) std::filesystem::create_directories(dir.file(sub));
        const std::string bin = dir.path() + "/";
        engine = std::make_unique<KorvaneClass>(std::u16string(bin.begin(), bin.end()).c_str(), kHostKindWebComponent);
        engine->SetMarkupRoad(MarkupRoadForEngine());
    }
    void TearDown() override
    {
        engine.reset();
        GlobalSettingsDiscard();
    }

    // The movie of a template (uncompressed unless the template or the page
    // asks for compression); empty when parsing or generating fails.
    std::vector<uint8_t> Render(const std::u16string& text)
    {
        if (engine->ParseMML(text.c_str(), nullptr) != 1) return {};
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (engine->Generate(0, &data, &size) != 1 || !data) return {};
        return std::vector<uint8_t>(data, data + size);
    }

    // The tags after the header of an uncompressed movie.
    static std::vector<swftest::Tag> Tags(const std::vector<uint8_t>& movie)
    {
        if (movie.size() < 9 || movie[0] != 'F') return {};
        const size_t rectBits = 5 + 4 * size_t(movie[8] >> 3);
        return swftest::SplitTags(movie, 8 + (rectBits + 7) / 8 + 4);
    }

    // The body of the first tag with this code (empty when there is none).
    static std::vector<uint8_t> FirstTag(const std::vector<uint8_t>& movie, uint32_t code)
    {
        for (const swftest::Tag& tag : Tags(movie))
            if (tag.code == code) return tag.body;
        return {};
    }

    TempDir dir;
    std::unique_ptr<KorvaneClass> engine;
};
