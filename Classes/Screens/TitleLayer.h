#pragma once

#include <cstdint>
#include <string>

#include "engine/base/MathTypes.h"
#include "engine/platform/EventKeyboard.h"
#include "engine/scene/Scene.h"

enum class GameMode : int;
namespace engine {
class Label;
class MenuItem;
class Ref;
}  // namespace engine

/// The home screen: scenery, the breathing logo, the best distance, start / ranking / more-apps /
/// maker's-apps buttons and the sound, share and help icons. It is its own root scene.
class TitleLayer : public engine::Scene {
public:
    enum Tag {
        kTagFarScenery = 1,
        kTagNearScenery = 2,
        kTagFrontPicture = 3,
        kTagLogo = 6,
        kTagMainMenu = 7,
        kTagSecondMenu = 8,
        kTagIconMenu = 11,
        kTagStartButton = 14,
        kTagRankingButton = 15,
        kTagMoreAppsButton = 17,
        kTagMakerAppsButton = 18,
        kTagSoundToggle = 19,
        kTagShareIcon = 20,
        kTagHelpIcon = 22,
        kTagNewBadge = 23,
        kTagBestLabel = 26,
        kTagHelp = 28,
    };

    /// A new, laid-out title scene (auto-released), or nullptr when the scene cannot initialise.
    static TitleLayer* scene();
    /// Fades (0.8 s) into a new play scene in `mode`.
    static void gameStart(GameMode mode);
    /// Whether the "new" badge is due: never viewed since the release date, or viewed at least
    /// ten days ago. Seconds since 1970, compared as 32-bit values.
    static bool isNewBadgeDue(int32_t lastViewDate, int32_t now, int32_t releaseDate);

    ~TitleLayer() override;
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    engine::Label* getBestLabel() const;
    void initPortraitLayout();
    void initLandscapeLayout() {}
    void setNewBadge();
    /// With `visible`, shows any hidden icon of the icon menu; otherwise changes nothing.
    void allUpperIconMenuVisible(bool visible);

    void startTouched(engine::Ref* sender);
    /// Enter starts a ride, Escape quits; true when the key was the title's.
    bool onKey(engine::EventKeyboard::KeyCode code);
    void rankingTouched(engine::Ref* sender);
    void moreAppsTouched(engine::Ref* sender);
    void queltoMoreAppsTouched(engine::Ref* sender);
    void soundTouched(engine::Ref* sender);
    void twitterTouched(engine::Ref* sender);
    void helpTouched(engine::Ref* sender);
    /// Completes the share: the host gets `outputFile` whether or not the capture succeeded.
    void afterCaptured(bool succeeded, const std::string& outputFile);

private:
    TitleLayer();
    friend struct engine::AutoreleasedAccess;
    void addScenery();
    void addLogo();
    void addLargeButtons();
    void addIconMenu();
    void addBestLabel();
    void updateBestText();

    bool isPortrait_ = true;
    engine::Size winSize_;
    engine::Vec2 centre_;
    engine::Vec2 bestLabelPosition_;
};
