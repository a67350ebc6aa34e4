// The headless engine with the small widget atlas of tests/data/services loaded for each test.
#pragma once

#include <gtest/gtest.h>

#include "engine/assets/SpriteFrameCache.h"
#include "support/EngineFixture.h"

class ServicesAtlasFixture : public EngineFixture {
protected:
    static constexpr const char* kAtlas = ROLVENA_TEST_DATA_DIR "/services/services_atlas.plist";

    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kAtlas));
    }
    void TearDown() override
    {
        engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kAtlas);
        EngineFixture::TearDown();
    }
};
