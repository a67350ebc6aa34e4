// A settings file of its own per test, and the helpers the store's tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AssetsTestSupport.h"
#include "engine/storage/UserDefault.h"

/// Each test has its own settings file in a temporary folder, and no store open at the start.
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine::UserDefault::destroyInstance();
        file = dir / "settings.sqlite";
        engine::UserDefault::setFilePath(file);
    }
    void TearDown() override
    {
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setFilePath("");
    }

    static engine::UserDefault* reopen()
    {
        engine::UserDefault::destroyInstance();
        return engine::UserDefault::getInstance();
    }

    std::vector<std::string> brokenCopies() const { return brokenCopiesOf(file); }

    /// The moved-aside copies of `settingsFile` (its sidecars included), from its folder.
    static std::vector<std::string> brokenCopiesOf(const std::string& settingsFile)
    {
        const std::filesystem::path path(settingsFile);
        const std::string prefix = path.filename().string() + ".broken-";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(entry.path().string());
        }
        return names;
    }

    assets_test::TempDir dir;
    std::string file;
};
