// GameViewHelper and the plain helpers of CommonFunction: scale rates, the wide-portrait test,
// orientation, the timer text, the release date and angles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "AppConstants.h"
#include "Utils/CommonFunction.h"
#include "Utils/GameViewHelper.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Label.h"
#include "support/EngineFixture.h"

namespace {

// Compares screen measurements and small text, date and angle helpers with worked tables of
// expected results. A test sets the frame and design size, then asks GameViewHelper, which keeps
// its scale rates in static state that outlives a window change. The fixture therefore empties
// that cache around each test, and a table that needs a fresh rate empties it per row. The
// CommonFunction tests at the end need no engine and use plain TEST.
class ScreenMetricsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        GameViewHelper::resetCache();
    }
    void TearDown() override
    {
        // Emptied again so that a rate computed from this test's window does not reach the next
        // test in the process.
        GameViewHelper::resetCache();
        EngineFixture::TearDown();
    }
    static engine::GLView* view() { return engine::Director::getInstance()->getOpenGLView(); }
    /// A window of this many points, drawn on a frame of the same pixels.
    static void useWindow(float width, float height)
    {
        view()->setFrameSize(width, height);
        // With the design size equal to the frame, a point is a pixel and the visible size is the
        // size passed in.
        view()->setDesignResolutionSize(width, height, engine::ResolutionPolicy::FIXED_WIDTH);
    }
};

TEST_F(ScreenMetricsTest, BackgroundScaleRateUsesTheReferenceOfTheOrientation)
{
    struct Case {
        float width, height;
        float rateX, rateY;
    };
    // The rate is the window over a 320 x 480 reference, turned to 480 x 320 unless the window is
    // taller than wide: 720 / 320 = 2.25 and 1280 / 480 = 2.667, while the square gives 600 / 480
    // = 1.25 and 600 / 320 = 1.875.
    const Case cases[] = {
        {640, 960, 2.0f, 2.0f}, {960, 640, 2.0f, 2.0f},    {720, 1280, 2.25f, 2.6666667f},
        {320, 480, 1.0f, 1.0f}, {600, 600, 1.25f, 1.875f},  // square: the landscape reference
    };
    for (const Case& c : cases) {
        // Without this the first row's 2 x 2 would come back for the rows after it.
        GameViewHelper::resetCache();
        useWindow(c.width, c.height);
        engine::Vec2 rate = GameViewHelper::getBGScaleRate();
        EXPECT_FLOAT_EQ(rate.x, c.rateX) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(rate.y, c.rateY) << c.width << " x " << c.height;
    }
}

TEST_F(ScreenMetricsTest, BackgroundScaleRateIsComputedOnce)
{
    useWindow(640, 960);
    ASSERT_FLOAT_EQ(GameViewHelper::getBGScaleRate().x, 2.0f);
    useWindow(720, 1280);
    // A fresh computation for 720 x 1280 would give 2.25 x 2.667, so 2 x 2 shows the first answer
    // was kept.
    EXPECT_FLOAT_EQ(GameViewHelper::getBGScaleRate().x, 2.0f);
    EXPECT_FLOAT_EQ(GameViewHelper::getBGScaleRate().y, 2.0f);
    engine::Size asSize = CommonFunction::getBGScaleRate();
    EXPECT_EQ(asSize, engine::Size(2.0f, 2.0f));
}

TEST_F(ScreenMetricsTest, WidePortraitComparesShorterOverLongerSide)
{
    struct Case {
        float width, height;
        bool wide;
    };
    // The limit itself is not wide: 640 / 960 is exactly two thirds and gives false, 768 / 1024 =
    // 0.75 gives true.
    const Case cases[] = {
        {768, 1024, true},    // 0.75
        {640, 960, false},    // exactly 2:3
        {1080, 1920, false},  // 0.5625
        {1024, 768, true},    // landscape counts the same way
        {960, 640, false},   {1536, 2048, true},
    };
    for (const Case& c : cases) {
        // The cache is not reset between rows, so the answer has to follow the frame on each call.
        view()->setFrameSize(c.width, c.height);
        EXPECT_EQ(GameViewHelper::isAspectRatioWidePortrait(), c.wide) << c.width << " x " << c.height;
    }
}

TEST_F(ScreenMetricsTest, OrientationFollowsTheVisibleSize)
{
    useWindow(640, 960);
    EXPECT_TRUE(GameViewHelper::isOrientationPortrait());
    EXPECT_TRUE(CommonFunction::isOrientationPortrait());
    useWindow(960, 640);
    EXPECT_FALSE(GameViewHelper::isOrientationPortrait());
    // Equal sides count as landscape, which agrees with the reference the square window gets for
    // its background scale.
    useWindow(640, 640);
    EXPECT_FALSE(GameViewHelper::isOrientationPortrait());
}

TEST_F(ScreenMetricsTest, NativeScreenScaleLogsOnceAndIsCached)
{
    // The fixture's frame is 640 x 960 pixels for 320 x 480 points.
    LogCapture log;
    // The scale is points per pixel: 320 / 640 = 0.5 and 480 / 960 = 0.5.
    engine::Vec2 scale = GameViewHelper::getNativeScreenScale();
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
    EXPECT_FLOAT_EQ(scale.y, 0.5f);
    EXPECT_TRUE(log.contains("native framesize = 640.000000 960.000000"));
    EXPECT_TRUE(log.contains("visible size = 320.000000 480.000000"));

    // Emptied so that the check for no entries sees the second call alone.
    log.clear();
    useWindow(720, 1280);
    EXPECT_EQ(GameViewHelper::getNativeScreenScale(), scale);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(GameViewHelper::getAdHeight(), 50.0f);
    EXPECT_EQ(CommonFunction::getAdHeight(), 50.0f);
}

TEST_F(ScreenMetricsTest, LabelFontSizeIsTruncatedAndKeepsTheFont)
{
    engine::Label* label = engine::Label::createWithTTF("12m", kMainFontPath, 20.0f);
    ASSERT_NE(label, nullptr);
    // The fraction is cut off, so 17.9 becomes 17 and not 18.
    GameViewHelper::setLabelFontSize(label, 17.9f);
    EXPECT_EQ(label->getTTFConfig().fontSize, 17.0f);
    EXPECT_EQ(label->getTTFConfig().fontFilePath, std::string(kMainFontPath));
    EXPECT_EQ(label->getString(), "12m");
}

TEST(CommonFunctionTest, TimerTextTruncatesSecondsAndHundredths)
{
    struct Case {
        float seconds;
        const char* text;
    };
    // Hundredths are cut, not rounded: 0.999 stays 00:99 instead of turning into 01:00. There are
    // no minutes, so 61.5 s reads 61:50.
    const Case cases[] = {
        {12.345f, "12:34"}, {5.0f, "05:00"}, {0.999f, "00:99"}, {0.0f, "00:00"}, {61.5f, "61:50"},
    };
    for (const Case& c : cases) EXPECT_EQ(CommonFunction::getFormatTimerString(c.seconds), c.text) << c.seconds;
}

/// Sets TZ for its life and restores the previous zone.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // Copied into a string because the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library reads TZ again here; without it local time conversions could go on using
        // the temporary zone.
        tzset();
    }

private:
    // Empty when TZ was not set at all, so the destructor removes the variable instead of leaving
    // it set to an empty text.
    std::optional<std::string> previous_;
};

TEST(CommonFunctionTest, ReleaseDateIsMidnightLocalTime)
{
    {
        ScopedTimeZone utc("UTC");
        // 1378684800 is 15957 whole days of 86400 s, hence a midnight in UTC.
        EXPECT_EQ(CommonFunction::getEntryReleaseDate(), 1378684800L);
    }
    {
        // POSIX zone strings count westwards, so -9 means nine hours east of UTC.
        ScopedTimeZone tokyo("JST-9");  // nine hours ahead: midnight comes earlier
        EXPECT_EQ(CommonFunction::getEntryReleaseDate(), 1378684800L - 9 * 3600);
    }
}

TEST(CommonFunctionTest, AngleIsMeasuredClockwiseFromStraightUp)
{
    struct Case {
        engine::Vec2 to;
        float degrees;
    };
    const engine::Vec2 from(10.0f, 10.0f);
    // With y pointing up, the target 10 to the right gives 90 and the one 10 to the left gives
    // -90, not 270; straight down comes out as +180.
    const Case cases[] = {
        {{10, 20}, 0.0f}, {{20, 10}, 90.0f}, {{10, 0}, 180.0f}, {{0, 10}, -90.0f}, {{20, 20}, 45.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CommonFunction::getAngle(from, c.to), c.degrees, 1e-4f) << c.to.x << ", " << c.to.y;
    }
}

}  // namespace
