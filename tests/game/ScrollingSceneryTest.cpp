// The play screen's scenery: the cross-fade to the next set every 100 metres, and the bands that
// move by the world's scrolling and recycle their strips.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/MainBackLayer.h"
#include "PlayFixture.h"
#include "engine/assets/TextureCache.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

// Steps the scenery frame by frame and checks three things: which of the three sets is shown,
// which textures are kept resident, and how the rows of strips move. Tests that enter the play
// screen reach the sets through the game layer's tags and steer them with the score or a real run.
// The others put bands alone into a scene and set their speed by hand. In both, a strip's step in
// one frame is its band's speed times the factor of its kind, and strips are added at the right
// and dropped at the left.
constexpr int kFadeFrames = 120;  // the 2 s cross-fade
// At speed -20 a far strip goes -20 x 0.05 = 1 point to the left in a frame, a near one 2 points.
constexpr float kFarFactor = 0.05f;
constexpr float kNearFactor = 0.1f;
constexpr float kFillToX = 320.0f;  // a band appends while its last strip starts left of this

// In the same coordinates as getPositionX, so it can be compared directly with the next strip's
// position.
float rightEdge(const engine::Sprite* strip)
{
    return strip->getBoundingBox().getMaxX();
}

/// Strips touch end to end, at most one came or went since `before`, and the band fills the screen.
void expectSeamlessRow(const MainBackLayer& band, std::size_t before, const std::string& what)
{
    const auto& strips = band.getStrips();
    // The calls to front and back below need at least one strip; the ASSERT leaves this helper,
    // not the calling test.
    ASSERT_FALSE(strips.empty()) << what;
    // Both counts are cast to int first, since an unsigned 2 - 3 would wrap round to a huge number
    // instead of -1.
    EXPECT_LE(std::abs(int(strips.size()) - int(before)), 1) << what;
    for (std::size_t i = 1; i < strips.size(); ++i) {
        // A strip's anchor is its lower left corner, so its position is its left edge and has to
        // equal the right edge of the strip before.
        EXPECT_FLOAT_EQ(strips[i]->getPositionX(), rightEdge(strips[i - 1].get()))
            << what << ": gap before strip " << i;
        EXPECT_EQ(strips[i]->getPositionY(), 0.0f) << what;
    }
    EXPECT_LE(strips.front()->getPositionX(), 0.0f) << what << ": the left edge is bare";
    EXPECT_GE(rightEdge(strips.back().get()), kFillToX) << what << ": the right edge is bare";
}

class SceneryTest : public PlayFixture {
protected:
    /// The background, far band and near band of a set (1 to 3), found by the game layer's tags.
    std::array<engine::Node*, 3> setNodes(int set) const
    {
        // The tags of a kind run on from set 1, so set 3 is the first tag plus 2. The order
        // background, far, near is relied on wherever the result is indexed.
        return {gameLayer()->getChildByTag(GameLayer::kTagBackground1 + set - 1),
                gameLayer()->getChildByTag(GameLayer::kTagFarBand1 + set - 1),
                gameLayer()->getChildByTag(GameLayer::kTagNearBand1 + set - 1)};
    }
    /// The six bands with their movement factors.
    std::vector<std::pair<MainBackLayer*, float>> bands() const
    {
        // The order is fixed, far then near for set 1, then 2, then 3, so results of two calls can
        // be matched by index. A missing node or one of another type gives a null band here, which
        // callers have to check.
        std::vector<std::pair<MainBackLayer*, float>> all;
        for (int set = 1; set <= 3; ++set) {
            all.emplace_back(dynamic_cast<MainBackLayer*>(setNodes(set)[1]), kFarFactor);
            all.emplace_back(dynamic_cast<MainBackLayer*>(setNodes(set)[2]), kNearFactor);
        }
        return all;
    }
    /// A band on its own in a running scene, updated every frame as the game layer does it.
    template <class Band>
    Band* standaloneBand(int set)
    {
        // The scene is made on the first call and reused, so a test can place several bands side
        // by side in it.
        if (!director()->getRunningScene()) runScene(engine::Scene::create());
        Band* band = Band::createLayer(set);
        // An ASSERT cannot be used in a function that returns a value, hence the EXPECT and the
        // separate return.
        EXPECT_NE(band, nullptr);
        if (!band) return nullptr;
        band->scheduleUpdate();
        director()->getRunningScene()->addChild(band);
        return band;
    }
};

TEST_F(SceneryTest, EveryHundredMetresTheNextSetFadesInAndTheSetsCycle)
{
    enterPlay();
    // The rows run in order on one play screen, so each one starts from the counter the row before
    // left. The counter grows without wrapping while the set shown wraps after three: counter 4
    // shows set 1, counter 5 set 2. The second row at 100 shows that asking again at the same
    // score changes nothing.
    const struct {
        long long score;
        int counter;  // after the check
        int shown;    // the set on screen once the fade is over
    } cases[] = {
        {0, 1, 1},   {99, 1, 1},  {100, 2, 2}, {100, 2, 2}, {101, 2, 2},
        {199, 2, 2}, {200, 3, 3}, {300, 4, 1}, {400, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score);
        const int before = gameLayer()->getBackgroundCounter();
        scene_->setScore(c.score);
        // Called by hand because the run has not been started, and before that the play screen
        // does not look for the change itself.
        gameLayer()->checkChangeBackground();
        EXPECT_EQ(gameLayer()->getBackgroundCounter(), c.counter);
        if (c.counter != before) {
            // Half-way through, both sets are on screen, neither at full strength.
            step(kFadeFrames / 2);
            int showing = 0;
            for (int set = 1; set <= 3; ++set) {
                const engine::Node* background = setNodes(set)[0];
                if (!background->isVisible()) continue;
                ++showing;
                EXPECT_GT(background->getOpacity(), 0) << "set " << set;
                EXPECT_LT(background->getOpacity(), 255) << "set " << set;
            }
            EXPECT_EQ(showing, 2);
        }
        // With the 60 frames already taken this goes well past the 120 of the fade. In rows
        // without a change it shows that the picture stays as it is.
        step(kFadeFrames + 1);
        for (int set = 1; set <= 3; ++set) {
            // Names for the failure messages, in the order setNodes returns the nodes.
            const std::array<const char*, 3> kinds = {"background", "far band", "near band"};
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                const engine::Node* node = setNodes(set)[i];
                ASSERT_NE(node, nullptr) << kinds[i] << " " << set;
                const bool shown = set == c.shown;
                EXPECT_EQ(node->isVisible(), shown) << kinds[i] << " of set " << set;
                // The hidden sets have to be transparent as well as invisible, so both properties
                // are checked.
                EXPECT_EQ(node->getOpacity(), shown ? 255 : 0) << kinds[i] << " of set " << set;
            }
        }
    }
}

TEST_F(SceneryTest, OnlyTheSetOnTheScreenAndTheOneComingNextAreKeptOnTheGpu)
{
    enterPlay();
    std::array<engine::Texture2D*, 3> textures{};
    for (int set = 1; set <= 3; ++set) {
        SCOPED_TRACE(testing::Message() << "set " << set);
        // The texture index counts from 0 while sets count from 1.
        engine::Texture2D* texture = gameLayer()->getSceneryTexture(set - 1);
        ASSERT_NE(texture, nullptr);
        // A set's background and both bands draw from its texture alone, so holding it holds them all.
        EXPECT_EQ(dynamic_cast<engine::Sprite*>(setNodes(set)[0])->getTexture(), texture);
        for (int band = 1; band <= 2; ++band) {
            for (const auto& strip : dynamic_cast<MainBackLayer*>(setNodes(set)[band])->getStrips()) {
                EXPECT_EQ(strip->getTexture(), texture) << "band " << band;
            }
        }
        // The three textures must differ, or keeping one set resident would show up as keeping
        // another.
        for (int other = 0; other < set - 1; ++other)
            EXPECT_NE(textures[other], texture) << "shared with set " << other + 1;
        textures[set - 1] = texture;
    }
    // A texture that belongs to none of the sets; it has to stay resident through the score
    // changes and go with the play screen.
    engine::Texture2D* ride = engine::TextureCache::getInstance()->getTextureForKey("main_gameimage_2.png");
    ASSERT_NE(ride, nullptr);
    // Reads the flags anew on each call, in set order.
    const auto kept = [&] {
        return std::array<bool, 3>{textures[0]->isKeptResident(), textures[1]->isKeptResident(),
                                   textures[2]->isKeptResident()};
    };
    using Kept = std::array<bool, 3>;
    // The coming set is held from 10 metres before its change: 89 keeps set 1 alone, 90 keeps 1
    // and 2. At 100 both stay through the fade and then set 1 is let go. At 290 the set to come is
    // 1 again, so 1 and 3 are kept.
    const struct {
        long long score;
        Kept before;  // kept once the score is reached
        Kept after;   // once the fade it starts, if any, is over
    } cases[] = {
        {0, {true, false, false}, {true, false, false}},   {89, {true, false, false}, {true, false, false}},
        {90, {true, true, false}, {true, true, false}},    {100, {true, true, false}, {false, true, false}},
        {189, {false, true, false}, {false, true, false}}, {190, {false, true, true}, {false, true, true}},
        {200, {false, true, true}, {false, false, true}},  {290, {true, false, true}, {true, false, true}},
        {300, {true, false, true}, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score);
        scene_->setScore(c.score);
        // Holding goes before the change check, so that the flags for `before` are read with the
        // set about to appear already held.
        gameLayer()->holdNextScenery();
        EXPECT_EQ(kept(), c.before);
        const int counter = gameLayer()->getBackgroundCounter();
        gameLayer()->checkChangeBackground();
        if (gameLayer()->getBackgroundCounter() != counter) {
            // Frame 119 of 120: the outgoing set is still being drawn and its texture must not be
            // released yet. The two frames after it carry the fade past its end.
            step(kFadeFrames - 1);
            EXPECT_EQ(kept(), c.before) << "let go before the fade is over";
            step(2);
        }
        EXPECT_EQ(kept(), c.after);
        EXPECT_TRUE(ride->isKeptResident());
    }
    // The play screen gone, it holds nothing.
    runScene(engine::Scene::create());
    // The play screen has been replaced, so the fixture's pointer to it must not be used any more.
    scene_ = nullptr;
    step(2);
    // The raw texture pointers are read after the screen's end, so this relies on the textures
    // outliving it and tests the resident flag alone.
    for (int set = 1; set <= 3; ++set) EXPECT_FALSE(textures[set - 1]->isKeptResident()) << "set " << set;
    EXPECT_FALSE(ride->isKeptResident());
}

TEST_F(SceneryTest, TheRunLooksForTheChangeEveryFrameAndNotBefore)
{
    enterPlay();
    // A score that already calls for set 2, given while the game still waits for the tap; five
    // frames must leave the counter at 1, and the first frame of the run must then raise it.
    scene_->setScore(100);
    step(5);
    EXPECT_EQ(gameLayer()->getBackgroundCounter(), 1) << "changed on the tap-to-start screen";
    startRun();
    step();
    EXPECT_EQ(gameLayer()->getBackgroundCounter(), 2);
    EXPECT_TRUE(setNodes(2)[0]->isVisible());
}

TEST_F(SceneryTest, BandsStandingStillFillTheScreenAStripAFrameAndNeverMove)
{
    for (int set = 1; set <= 3; ++set) {
        for (MainBackLayer* band : {static_cast<MainBackLayer*>(standaloneBand<BackMainBackLayer>(set)),
                                    static_cast<MainBackLayer*>(standaloneBand<FrontMainBackLayer>(set))}) {
            // A new band holds a single strip at the origin; the rest of the row is appended
            // during updates.
            ASSERT_NE(band, nullptr);
            ASSERT_EQ(band->getStrips().size(), 1u);
            EXPECT_EQ(band->getStrips().front()->getPosition(), engine::Vec2::ZERO);
            EXPECT_EQ(band->getStrips().front()->getAnchorPoint(), engine::Vec2::ZERO);
        }
    }
    // The six bands are the scene's children in the order they were added, so the index into
    // counts stands for the same band in each frame.
    auto* scene = director()->getRunningScene();
    std::vector<std::size_t> counts(scene->getChildrenCount(), 1);
    for (int frame = 0; frame < 30; ++frame) {
        step();
        for (std::size_t i = 0; i < counts.size(); ++i) {
            // A cast to a reference throws if a child is no band, so a wrong child cannot pass
            // unnoticed.
            const auto& band = dynamic_cast<const MainBackLayer&>(*scene->getChildren()[i]);
            const std::string what = "band " + std::to_string(i) + " set " + std::to_string(band.getSet());
            const std::size_t n = band.getStrips().size();
            EXPECT_LE(n, counts[i] + 1) << what << ": more than one strip in a frame";
            counts[i] = n;
            if (frame == 29) {
                // The count passed as the earlier one is the present count, because growth was
                // already checked above; this call tests the gaps and the two edges.
                expectSeamlessRow(band, n, what);
                EXPECT_EQ(band.getStrips().front()->getPositionX(), 0.0f) << what << " moved at speed 0";
                if (n > 1) {
                    // The last strip was needed only if the one before it started left of 320.
                    EXPECT_LT(band.getStrips()[n - 2]->getPositionX(), kFillToX) << what << ": one strip too many";
                }
            }
        }
    }
}

TEST_F(SceneryTest, AStripGoesOnceItsRightEdgeIsLeftOfMinusTwo)
{
    // The limit is strict: a right edge exactly at -2 stays and -2.01 goes.
    const struct {
        float rightEdge;
        bool stays;
    } cases[] = {{-1.0f, true}, {-2.0f, true}, {-2.01f, false}, {-40.0f, false}};
    for (const auto& c : cases) {
        for (MainBackLayer* band : {static_cast<MainBackLayer*>(standaloneBand<BackMainBackLayer>(1)),
                                    static_cast<MainBackLayer*>(standaloneBand<FrontMainBackLayer>(1))}) {
            SCOPED_TRACE(testing::Message() << "right edge " << c.rightEdge << ", "
                                            << (dynamic_cast<FrontMainBackLayer*>(band) ? "near" : "far") << " band");
            step();  // the row fills the screen
            // The reference keeps the sprite alive after the band drops it, so that comparing it
            // and asking for its parent remain valid.
            const engine::RefPtr<engine::Sprite> first = band->getStrips().front();
            // The position is the left edge, so the wanted right edge less the width puts the
            // strip in place.
            first->setPositionX(c.rightEdge - first->getContentSize().width);
            // The band's speed is still 0, so this frame can drop a strip but does not shift it
            // away from the edge under test.
            step();
            EXPECT_EQ(band->getStrips().front() == first.get(), c.stays);
            // A dropped strip has to leave the node tree too, not just the band's list.
            EXPECT_EQ(first->getParent() == band, c.stays);
        }
    }
}

TEST_F(SceneryTest, MovingBandsRecycleStripsWithoutGapsTheNearOneTwiceAsFast)
{
    // A slow and a fast case: the near band goes 2 points in a frame at -20 and 30 points at -300.
    for (float speed : {-20.0f, -300.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        BackMainBackLayer* far = standaloneBand<BackMainBackLayer>(2);
        FrontMainBackLayer* near = standaloneBand<FrontMainBackLayer>(2);
        // Fills the rows while the speed is 0, so the first measured frame starts from a full
        // screen.
        step();
        far->setSpeed(speed);
        near->setSpeed(speed);
        float farTravel = 0.0f;
        float nearTravel = 0.0f;
        for (int frame = 0; frame < 600; ++frame) {
            const std::size_t farCount = far->getStrips().size();
            const std::size_t nearCount = near->getStrips().size();
            // The last strip is followed because the first may be dropped during the step. A strip
            // may be appended behind it meanwhile, so it is held by reference and not looked up
            // again afterwards.
            const engine::RefPtr<engine::Sprite> farLast = far->getStrips().back();
            const engine::RefPtr<engine::Sprite> nearLast = near->getStrips().back();
            const float farX = farLast->getPositionX();
            const float nearX = nearLast->getPositionX();
            step();
            const float farStep = farLast->getPositionX() - farX;
            const float nearStep = nearLast->getPositionX() - nearX;
            EXPECT_NEAR(farStep, speed * kFarFactor, 1e-3f) << "frame " << frame;
            EXPECT_NEAR(nearStep, 2.0f * farStep, 1e-3f) << "frame " << frame;
            farTravel += farStep;
            nearTravel += nearStep;
            expectSeamlessRow(*far, farCount, "far, frame " + std::to_string(frame));
            expectSeamlessRow(*near, nearCount, "near, frame " + std::to_string(frame));
            // Stops at the first bad frame; otherwise one gap would be reported again for hundreds
            // of frames.
            if (testing::Test::HasFailure()) return;
        }
        // Long enough that strips went and came.
        EXPECT_LT(nearTravel, -2.0f * near->getStrips().front()->getContentSize().width);
        EXPECT_LT(farTravel, 0.0f);
        // Takes both bands out so the next speed starts with a new pair; far and near are not to
        // be used after this.
        director()->getRunningScene()->removeAllChildren();
    }
}

TEST_F(SceneryTest, DuringTheRunBandsMoveByTheScrollingOfTheFrameBeforeAndStopAtTheCrash)
{
    enterPlay();
    for (auto [band, factor] : bands()) {
        ASSERT_NE(band, nullptr);
        // A last strip that starts at 320 or beyond means the row is full, also in the two sets
        // that are not shown.
        EXPECT_GE(band->getStrips().back()->getPositionX(), kFillToX) << "hidden bands are updated too";
    }
    startRun();
    touchDown(0, kStartPoint);  // hold: the bicycle drives and wheelies until it falls

    float scrolled = 0.0f;
    int frames = 0;
    // The frame limit keeps the loop from running for ever if the bicycle does not fall.
    for (; frames < 1200 && !scene_->getIsGameOver(); ++frames) {
        std::vector<std::pair<float, float>> before;  // speed, x of the last strip
        std::vector<engine::RefPtr<engine::Sprite>> lasts;
        // Speed and position are taken before the step, because the movement in the step has to
        // follow the speed set in the frame before.
        for (auto [band, factor] : bands()) {
            before.emplace_back(band->getSpeed(), band->getStrips().back()->getPositionX());
            lasts.emplace_back(band->getStrips().back());
        }
        step();
        const float scroll = world()->getScrollDelta().x;
        scrolled += scroll;
        const auto all = bands();
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto [band, factor] = all[i];
            // If the world scrolled 5 points in the last frame, the speed is -5 now and a far
            // strip moves -5 x 0.05 = -0.25 in this one.
            EXPECT_NEAR(lasts[i]->getPositionX() - before[i].second, before[i].first * factor, 1e-3f)
                << "band " << i << ", frame " << frames << ": not last frame's speed";
            // The frame of the crash is left out: the speed is compared with the scrolling only
            // while the run goes on.
            if (!scene_->getIsGameOver()) {
                EXPECT_EQ(band->getSpeed(), -scroll) << "band " << i << ", frame " << frames;
            }
        }
        if (testing::Test::HasFailure()) return;
    }
    ASSERT_TRUE(scene_->getIsGameOver()) << "no crash in " << frames << " frames";
    // Guards against a run in which the world stood still and the checks above compared zeros.
    EXPECT_GT(scrolled, 20.0f) << "the bicycle hardly moved";

    std::vector<std::pair<float, float>> atCrash;
    for (auto [band, factor] : bands())
        atCrash.emplace_back(band->getSpeed(), band->getStrips().back()->getPositionX());
    // Ends ten frames short of the clear delay, so the check stays within the wait after the
    // crash.
    step(kClearDelayFrames - 10);
    const auto all = bands();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The speed is not expected to be 0, only unchanged; the strips standing still are what
        // shows the stop.
        EXPECT_EQ(all[i].first->getSpeed(), atCrash[i].first) << "band " << i;
        EXPECT_EQ(all[i].first->getStrips().back()->getPositionX(), atCrash[i].second) << "band " << i << " moved";
    }
}

}  // namespace
