// What the screen tests share: a headless engine with the launch atlases, a fresh settings store and
// sound manager, and a host that writes every call into one journal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/Object/GB2ShapeCache-x.h"
#include "Platform/HostChannel.h"
#include "Utils/GameViewHelper.h"
#include "Utils/SoundManager.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/scene/Node.h"
#include "engine/storage/UserDefault.h"
#include "support/EngineFixture.h"

/// Host calls as "onSceneEnter(3)", in order; tests may add their own entries (delegate calls).
class JournalHost : public HostChannel {
public:
    explicit JournalHost(std::vector<std::string>& journal) : journal_(journal) {}
    void callVoid(const HostCall& call) override { journal_.push_back(DesktopHost::describe(call)); }
    bool callBool(const HostCall& call) override
    {
        journal_.push_back(DesktopHost::describe(call));
        return false;
    }

private:
    std::vector<std::string>& journal_;
};

class ScreenFixture : public EngineFixture {
protected:
    static constexpr int kFramesPerSecond = 60;

    void SetUp() override
    {
        EngineFixture::SetUp();
        engine::UserDefault::setFilePath("");
        engine::UserDefault::destroyInstance();  // reopen in this test's writable directory
        SoundManager::destroyInstance();
        GameViewHelper::resetCache();
        setHostChannel(&host_);
        // What launch loads and the screens expect to find.
        for (const char* atlas :
             {"main_gameimage_1.plist", "main_gameimage_2.plist", "main_gameimage_load_1.plist",
              "main_gameimage_load_2.plist", "main_gameimage_load_3.plist", "help_gameimage.plist"}) {
            ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas)) << atlas;
        }
        GB2ShapeCache::sharedGB2ShapeCache()->resetForTests();  // no shapes of an earlier test
        for (const char* shapes : {"player.plist", "road_1.plist", "road_2.plist", "road_3.plist"}) {
            GB2ShapeCache::sharedGB2ShapeCache()->addShapesWithFile(shapes, 1.0f, 1.0f);
        }
    }

    void TearDown() override
    {
        EngineFixture::TearDown();
        setHostChannel(nullptr);
        SoundManager::destroyInstance();
        engine::UserDefault::destroyInstance();
        GameViewHelper::resetCache();
        GB2ShapeCache::sharedGB2ShapeCache()->resetForTests();
    }

    std::size_t count(const std::string& entry) const
    {
        return static_cast<std::size_t>(std::count(journal_.begin(), journal_.end(), entry));
    }
    /// Position of the first such entry, or -1.
    int indexOf(const std::string& entry) const
    {
        const auto at = std::find(journal_.begin(), journal_.end(), entry);
        return at == journal_.end() ? -1 : static_cast<int>(at - journal_.begin());
    }

    /// The centre of a node's content, in design points.
    static engine::Vec2 centreOf(const engine::Node* node)
    {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(size.width * 0.5f, size.height * 0.5f));
    }
    /// Taps the middle of a node. The scene must have been drawn once (touch order comes from drawing).
    void tapNode(const engine::Node* node)
    {
        ASSERT_NE(node, nullptr);
        tap(centreOf(node));
    }

    std::vector<std::string> journal_;
    JournalHost host_{journal_};
};
