/*
 * Runs the play screen from the tap-to-start prompt through the ride to the result screen, and
 * stores what the ride achieved. The scene builds the score, the pause button and the game layer,
 * then lays the prompt over them; gameStart takes the prompt away and sets the layer going. The
 * layer reports the crash through gameEnd, which keeps the run and leads to gameClear after a
 * delay. Records go through one named store change, whose text argument carries the mode, the
 * distance and the replay. The pause menu's enabled state also decides whether the back keys work.
 */
#include "Game/GameScene.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "AppConstants.h"
#include "Game/GameLayer.h"
#include "Game/GameWorld.h"
#include "Game/GhostTrack.h"
#include "Game/InputLayer.h"
#include "Game/RunReplay.h"
#include "Platform/NativeInterface.h"
#include "Screens/ClearLayer.h"
#include "Screens/PauseLayer.h"
#include "Screens/ScreenHelpers.h"
#include "Screens/TitleLayer.h"
#include "Utils/GameViewHelper.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RunArchive.h"
#include "Utils/SoundManager.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/UserDefault.h"

using engine::Vec2;

namespace {
constexpr float kScoreFontSize = 20.0f;
// The frame's right edge lies 10 points from the window's and the score text's 20 points, so the
// text ends 10 points inside the frame.
constexpr float kScoreFrameMarginX = 10.0f;  // points from the right edge
constexpr float kScoreFrameMarginY = 5.0f;   // points from the top
constexpr float kScoreLabelMarginX = 20.0f;
constexpr float kPauseMenuX = 30.0f;
constexpr uint8_t kDimmerAlpha = 128;
constexpr float kWidePortraitScale = 0.9f;
// One blink is fade in, wait, fade out, wait: 0.5 + 1 + 0.5 + 1 = 3 s.
constexpr float kBlinkFade = 0.5f;   // s
constexpr float kBlinkWait = 1.0f;   // s
constexpr float kClearDelay = 2.0f;  // s between the crash and the result screen
constexpr float kResultFade = 0.3f;  // s
constexpr float kTitleFade = 0.8f;   // s
// The replay check walks RunArchive::kBestPlaces instead, so the two counts have to agree for it
// to cover this whole table.
constexpr int kBestPlaces = 3;
constexpr int kLeaderboard = 1;
const engine::Color3B kPressedGray(166, 166, 166);
// Drawn only before the ride: the help and the tap-to-start prompt.
constexpr const char* kPromptTextures[] = {"help_gameimage.png", "main_gameimage_1.png"};
// What every ride frame draws (road, bicycle, effects, score): on the GPU before the ride starts,
// and kept there through it. The scenery sets come and go with the game layer.
constexpr const char* kRideTextures[] = {"main_gameimage_2.png"};

// Sets or lifts the hold on the ride's textures; a name that the cache has no texture for is
// passed over. The constructor side is initWithGameMode, the release is the destructor.
void keepRideTexturesResident(bool kept)
{
    for (const char* name : kRideTextures) {
        if (engine::Texture2D* texture = engine::TextureCache::getInstance()->getTextureForKey(name)) {
            texture->keepResident(kept);
        }
    }
}

void clickSound()
{
    SoundManager::getInstance()->playSound("SE_Enter.mp3", false, 1.0f, 0.0f, 1.0f);
}
}  // namespace

GameScene* GameScene::sceneWithGameMode(GameMode mode)
{
    return createWithGameMode(mode);
}

GameScene::~GameScene()
{
    keepRideTexturesResident(false);
}

GameScene* GameScene::createWithGameMode(GameMode mode)
{
    return engine::createAutoreleasedWith<GameScene>(&GameScene::initWithGameMode, mode);
}

bool GameScene::initWithGameMode(GameMode mode)
{
    if (!engine::Scene::init()) return false;
    keepRideTexturesResident(true);
    gameMode_ = mode;
    score_ = 0;
    isGameStart_ = false;
    isGameOver_ = false;
    const engine::Size win = engine::Director::getInstance()->getWinSize();

    engine::Sprite* frame = engine::Sprite::createWithSpriteFrameName("main_frame_score.png");
    // An empty sprite stands in for a missing picture, because the layout below reads the frame's
    // box.
    if (!frame) frame = engine::Sprite::create();
    frame->setAnchorPoint(Vec2(1.0f, 1.0f));
    frame->setPosition(win.width - kScoreFrameMarginX, win.height - kScoreFrameMarginY);
    addChild(frame, kTagScoreFrame, kTagScoreFrame);
    // Read after the anchor and position are set, since the box depends on both. The score text
    // and the pause button are centred on this height.
    const float frameMidY = frame->getBoundingBox().getMidY();

    char text[32];
    std::snprintf(text, sizeof text, "0%s", "m");
    if (engine::Label* label = engine::Label::createWithTTF(text, kMainFontPath, kScoreFontSize)) {
        // Anchored at its right edge, so the text grows to the left as the distance gains digits.
        label->setAnchorPoint(Vec2(1.0f, 0.5f));
        label->setPosition(win.width - kScoreLabelMarginX, frameMidY);
        addChild(label, kTagScoreLabel, kTagScoreLabel);
    }

    MenuItemSpriteFrame* pause = MenuItemSpriteFrame::create("main_frame_pause.png", "main_frame_pause.png",
                                                             [this](engine::Ref* sender) { pauseTouched(sender); });
    if (pause) {
        pause->setSelectedColor(kPressedGray);
        engine::Menu* menu = engine::Menu::create(pause);
        menu->setPosition(kPauseMenuX, frameMidY);
        // Stays off until gameStart, so neither the button nor the keys can pause while the prompt
        // is up.
        menu->setEnabled(false);
        addChild(menu, kTagPauseMenu, kTagPauseMenu);
    }

    GameLayer* layer = GameLayer::create();
    // The scene also comes up without a game layer, which is why getGameLayer and getInputLayer
    // can return null and their callers check.
    if (layer) addChild(layer, kTagGameLayer, kTagGameLayer);

    runAction(engine::Sequence::create(engine::CallFunc::create([this] { gameTapStart(); })));
    // Escape or Start does what the pause button does, when the pause button could be pressed.
    screens::listenToKeys(this, [this](screens::KeyCode code) {
        engine::Menu* pause = getPauseMenu();
        // Returning false leaves the key unhandled. The menu is disabled before the ride, during a
        // pause and after the crash, so a key press cannot pause in those states.
        if (!screens::isBackKey(code) || !pause || !pause->isEnabled()) return false;
        pauseTouched(nullptr);
        return true;
    });
    return true;
}

void GameScene::onEnter()
{
    engine::Scene::onEnter();
    onSceneEnter(GameSceneCode::Play);
    SoundManager::getInstance()->playBackgroundMusic("BGM_InGame.mp3", true);
}

GameLayer* GameScene::getGameLayer() const
{
    return dynamic_cast<GameLayer*>(getChildByTag(kTagGameLayer));
}

InputLayer* GameScene::getInputLayer() const
{
    GameLayer* layer = getGameLayer();
    return layer ? layer->getInputLayer() : nullptr;
}

engine::Label* GameScene::getScoreLabel() const
{
    return dynamic_cast<engine::Label*>(getChildByTag(kTagScoreLabel));
}

engine::Menu* GameScene::getPauseMenu() const
{
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagPauseMenu));
}

void GameScene::setPauseMenuEnabled(bool enabled)
{
    if (engine::Menu* menu = getPauseMenu()) menu->setEnabled(enabled);
}

void GameScene::setInputTouchEnabled(bool enabled)
{
    if (InputLayer* input = getInputLayer()) input->setTouchEnabled(enabled);
}

// Lays a dimmer, the help picture and the blinking prompt over the scene. All three are found
// again by tag in gameStart.
void GameScene::gameTapStart()
{
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float scale = GameViewHelper::isAspectRatioWidePortrait() ? kWidePortraitScale : 1.0f;

    auto* dimmer = engine::LayerColor::create(engine::Color4B(0, 0, 0, kDimmerAlpha), win.width, win.height);
    dimmer->setPosition(Vec2::ZERO);
    addChild(dimmer, kTagDimmer, kTagDimmer);

    // Without the help picture the prompt sits at mid-height; with it, on the picture's top edge.
    float helpTop = win.height * 0.5f;
    if (engine::Sprite* help = engine::Sprite::createWithSpriteFrameName("help_help.png")) {
        help->setPosition(win.width * 0.5f, win.height * 0.5f);
        help->setScale(scale);
        addChild(help, kTagHelp, kTagHelp);
        // Taken after setScale, so that on a wide portrait screen the prompt rests on the picture
        // as shrunk to 0.9.
        helpTop = help->getBoundingBox().getMaxY();
    }
    if (engine::Sprite* tap = engine::Sprite::createWithSpriteFrameName("main_taptostart.png")) {
        tap->setAnchorPoint(Vec2(0.5f, 0.0f));
        tap->setPosition(win.width * 0.5f, helpTop);
        tap->setScale(scale);
        addChild(tap, kTagTapToStart, kTagTapToStart);
        using namespace engine;
        tap->runAction(
            RepeatForever::create(Sequence::create(FadeIn::create(kBlinkFade), DelayTime::create(kBlinkWait),
                                                   FadeOut::create(kBlinkFade), DelayTime::create(kBlinkWait))));
    }
}

void GameScene::gameStart()
{
    // The sprites go before their textures' GPU copies are released below, so nothing left in the
    // scene still draws them.
    for (int tag : {kTagTapToStart, kTagHelp, kTagDimmer}) {
        if (engine::Node* child = getChildByTag(tag)) removeChild(child, true);
    }
    // Not drawn again this ride: their GPU memory goes now, not when the backend notices.
    for (const char* name : kPromptTextures) {
        if (engine::Texture2D* prompt = engine::TextureCache::getInstance()->getTextureForKey(name)) {
            prompt->releaseGpuCopy();
        }
    }
    // The world and the layer's own update are scheduled only here, so the ride stands still until
    // the prompt is gone.
    if (GameLayer* layer = getGameLayer()) layer->gameStart();
    setPauseMenuEnabled(true);
    isGameStart_ = true;
}

void GameScene::showScore()
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld%s", score_, "m");
    if (engine::Label* label = getScoreLabel()) label->setString(text);
}

// Takes the distance ridden so far and keeps the furthest. After 120 m, a report of 118 m changes
// nothing, so rolling back costs no score, and the label is rewritten only when the number grows.
void GameScene::updateScore(long long distance)
{
    if (distance <= score_) return;
    score_ = distance;
    showScore();
}

void GameScene::addScore(long long delta)
{
    // Points offered before gameStart are dropped; updateScore has no such gate.
    if (!isGameStart_) return;
    score_ += delta;
    showScore();
}

void GameScene::gameEnd(bool /*flag*/)
{
    // Lets one crash through: a second call would schedule a second result screen. titleTouched
    // sets the same flag, so a crash reported while the scene fades to the title is not kept as a
    // run.
    if (isGameOver_) return;
    isGameOver_ = true;
    // The run is decided: it is kept now, though the screens show it as kept 2 s later, when the
    // result screen comes.
    keepRun();
    setPauseMenuEnabled(false);
    SoundManager::getInstance()->stopBackgroundMusic();
    runAction(engine::Sequence::create(engine::DelayTime::create(kClearDelay),
                                       engine::CallFunc::create([this] { gameClear(); })));
}

// Hands over to the result screen, 2 s after the crash when it comes by way of gameEnd.
void GameScene::gameClear()
{
    SoundManager::getInstance()->stopAllSound();
    isGameOver_ = true;
    setPauseMenuEnabled(false);
    setInputTouchEnabled(false);
    rankingReportScore(score_, kLeaderboard);
    // Does nothing when gameEnd has already kept the run. It has to stand before the ghost is
    // chosen and before countedPlay_ is passed on, since both depend on the stored result.
    keepRun();
    // A new best run is the ghost of the next ride: ride it ahead from the result screen on.
    GhostTrack::chooseBest();
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kResultFade, ClearLayer::sceneWithResult(gameMode_, score_, countedPlay_)));
}

// Stores this scene's run once, however often it is called. The flag is set before the rules are
// looked at, so a run turned down for changed rules is not looked at again, and its countedPlay_
// is left as it was.
void GameScene::keepRun()
{
    if (runKept_) return;
    runKept_ = true;
    const GameLayer* layer = getGameLayer();
    const GameWorld* world = layer ? layer->getWorld() : nullptr;
    if (world && !world->getReplay().rules.isNormal()) {
        // Another game than the player's: it proves nothing about the player's records.
        engine::log(engine::LogPriority::Info, "GameScene", "a run under changed rules (%s) is not kept as a record",
                    world->getReplay().rules.describe().c_str());
        return;
    }
    // A world that has not stepped has no ride to replay: the score is then stored without one, as
    // it is when there is no world.
    const bool crashed = world && world->getReplay().steps > 0;
    countedPlay_ = keepRun(gameMode_, score_, crashed ? &world->getReplay() : nullptr, true);
}

namespace {
constexpr const char* kKeepRunChange = "Rolvena.keepRun";
}  // namespace

// Registers what the kept-run change does to the store. The change gets its input as text only, so
// it captures nothing from the scene and rebuilds the replay by parsing.
void GameScene::defineStoreChanges()
{
    // The argument: "<mode> <metres> <counts a play 0|1>\n" and the replay's text, if it has one.
    engine::UserDefault::defineChange(kKeepRunChange, [](const std::string& argument) {
        const std::size_t newline = argument.find('\n');
        int mode = 0;
        long long score = 0;
        int countsPlay = 0;
        // An argument without a newline or with fewer than three numbers changes nothing in the
        // store.
        if (newline == std::string::npos ||
            std::sscanf(argument.substr(0, newline).c_str(), "%d %lld %d", &mode, &score, &countsPlay) != 3)
            return;
        std::optional<RunReplay> replay;
        // Nothing after the newline means no replay was given. Text that fails to parse is treated
        // the same way: the distance still competes for a place, but with run 0, which stands for
        // no replay.
        if (newline + 1 < argument.size()) {
            RunReplay parsed;
            std::string error;
            if (RunReplayParser::parse(argument.substr(newline + 1), "kept run", parsed, error)) replay = parsed;
        }
        // A best distance never exists without the replay that rode it: both go in one commit, and
        // another copy of the game cannot slip its record in between the read and the write.
        const int run = replay ? RunArchive::addRun(*replay) : 0;
        // The run is added first because the table needs its number, and the pruning follows once
        // the table names the runs of its places.
        insertBestScore(static_cast<GameMode>(mode), score, run);
        RunArchive::prune();
        if (countsPlay) {
            // The count keeps its 32-bit slot: saturate rather than overflow.
            const int count = PrivateUserDefault::getPlayCount();
            PrivateUserDefault::setPlayCount(count < std::numeric_limits<int>::max() ? count + 1 : count);
        }
    });
}

// Packs the run into the change's argument and applies it. A counted run of 250 m gives "<mode>
// 250 1", a newline and the replay's text. Returns the play count read after the change, or 0 when
// the run does not count as a play.
int GameScene::keepRun(GameMode mode, long long score, const RunReplay* replay, bool countsPlay)
{
    // The change has to be defined before it is asked for by name; doing it here spares callers
    // from having to remember.
    defineStoreChanges();
    const std::string argument = std::to_string(static_cast<int>(mode)) + " " + std::to_string(score) + " " +
                                 (countsPlay ? "1" : "0") + "\n" + (replay ? replay->format() : "");
    engine::UserDefault::getInstance()->change(kKeepRunChange, argument);
    return countsPlay ? PrivateUserDefault::getPlayCount() : 0;
}

// Puts a distance into the mode's table, longest first, and returns false when it earns no place.
// With 300, 200 and 100 stored, 250 makes it 300, 250, 200 and the 100 drops out.
bool GameScene::insertBestScore(GameMode mode, long long score, int run)
{
    // Only the normal table names the runs of its places; every run is ridden in it.
    const bool withRuns = mode == GameMode::Normal;
    // Keeps a distance and its run together, so that both move down a place in one step.
    struct Place {
        long long distance = 0;
        int run = 0;
    };
    std::array<Place, kBestPlaces> list{};
    for (int place = 1; place <= kBestPlaces; ++place)
        list[place - 1] = {getBestPoint(mode, place), withRuns ? RunArchive::getBestRun(place) : 0};
    // Strictly less: an equal distance ranks below the older one, so a second 200 goes after the
    // first. A score of 0 never beats an empty place, which also holds 0.
    const auto at =
        std::find_if(list.begin(), list.end(), [score](const Place& best) { return best.distance < score; });
    if (at == list.end()) return false;
    // Shifts from the back so that no place is overwritten before it is copied; for the last place
    // the range is empty and nothing moves.
    std::move_backward(at, list.end() - 1, list.end());
    *at = {score, run};
    for (int place = 1; place <= kBestPlaces; ++place) {
        setBestPoint(mode, place, list[place - 1].distance);
        if (withRuns) RunArchive::setBestRun(place, list[place - 1].run);
    }
    return true;
}

void GameScene::pauseGame(bool flag)
{
    onSceneEnter(GameSceneCode::Pause);
    // Pausing again while the overlay is up adds no second one.
    if (!getChildByTag(kTagPauseLayer)) {
        if (PauseLayer* overlay = PauseLayer::create(this, flag)) addChild(overlay, kTagPauseLayer, kTagPauseLayer);
    }
    setPauseMenuEnabled(false);
    setInputTouchEnabled(false);
    engine::Director::getInstance()->pause();
    SoundManager::getInstance()->pauseBackgroundMusic();
}

void GameScene::pauseTouched(engine::Ref* /*sender*/)
{
    pauseGame(false);
}

// Lifts what pauseGame put in force: the halted director, the paused music, and the disabled pause
// menu and touch input.
void GameScene::restartTouched()
{
    clickSound();
    engine::Director::getInstance()->resume();
    SoundManager::getInstance()->resumeBackgroundMusic();
    setPauseMenuEnabled(true);
    setInputTouchEnabled(true);
}

void GameScene::titleTouched()
{
    clickSound();
    // Drops the scene's pending actions, so a delayed gameClear cannot replace the title with the
    // result screen.
    stopAllActions();
    isGameOver_ = true;
    // The director is still paused from pauseGame and has to run again for the fade to play.
    engine::Director::getInstance()->resume();
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kTitleFade, TitleLayer::scene()));
}

void GameScene::moreAppsTouched()
{
    clickSound();
    launchWebView("quelto_appinfo");
    reportFlurryWithEvent("P_QUELTO_APPS");
}

// Places count from 1. The mode may come from a number in the store change's text, so a value
// outside the two modes is possible: it reads as 0 here, and setBestPoint writes nothing for it.
long long GameScene::getBestPoint(GameMode mode, int index)
{
    switch (mode) {
    case GameMode::Normal: return PrivateUserDefault::getNormalBestScore(index);
    case GameMode::Premium: return PrivateUserDefault::getPremiumBestScore(index);
    }
    return 0;
}

void GameScene::setBestPoint(GameMode mode, int index, long long distance)
{
    switch (mode) {
    case GameMode::Normal: PrivateUserDefault::setNormalBestScore(index, distance); break;
    case GameMode::Premium: PrivateUserDefault::setPremiumBestScore(index, distance); break;
    }
}
