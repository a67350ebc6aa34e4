#include "Game/GameLayer.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/InputLayer.h"
#include "Game/MainBackLayer.h"
#include "Utils/RandomHelper.h"
#include "Utils/RunArchive.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"

using engine::Vec2;

namespace {
constexpr int kSets = 3;
constexpr float kCrossFade = 2.0f;  // s
constexpr long long kMetresPerScenery = 100;
// The next set goes up to the GPU this far ahead of its fade: decoded on the worker, uploaded in
// a frame of its own, seconds before the first frame that draws it.
constexpr long long kSceneryLeadMetres = 10;
// The background picture of scenery set `set` (1-based); its texture holds the set's bands too.
std::string backgroundFrame(int set)
{
    return "main_back_" + std::to_string(set) + "_1.png";
}
const Vec2 kWorldPosition(80.0f, -50.0f);
constexpr int kGhostZ = 4;  // in the world: behind the bicycle (5) and the road

void hide(engine::Node* node)
{
    // Opacity is zeroed as well, so the node is still transparent at the moment
    // fadeInFadeOutBackground() makes it visible.
    node->setVisible(false);
    node->setOpacity(0);
}

// The pictures are drawn for phones up to 16:9; on taller ones they grow, centred, until they
// cover the window instead of leaving a band at the top.
void coverWindow(engine::Sprite* background)
{
    const engine::Size art = background->getContentSize();
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    if (art.width <= 0.0f || art.height <= 0.0f) return;
    // The 1.0 keeps a picture from shrinking. Art of 640 x 1136 in a window of 640 x 1420 gives
    // max(1, 1, 1.25) = 1.25: the height fits and the width, now 800, overhangs by 160.
    const float scale = std::max({1.0f, window.width / art.width, window.height / art.height});
    background->setScale(scale);
}
}  // namespace

GameLayer* GameLayer::create()
{
    return engine::createAutoreleased<GameLayer>();
}

bool GameLayer::init()
{
    if (!engine::Node::init()) return false;
    winSize_ = engine::Director::getInstance()->getWinSize();
    setContentSize(winSize_);
    center_ = Vec2(winSize_.width * 0.5f, winSize_.height * 0.5f);
    backgroundCounter_ = 1;

    // A set's pictures are decoded when the set is about to show (holdScenery), not when the
    // sprites are made: sets 2 and 3 would otherwise sit decoded in memory for minutes.
    for (int set = 1; set <= kSets; ++set) {
        if (engine::SpriteFrame* frame =
                engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(backgroundFrame(set))) {
            if (engine::Texture2D* texture = frame->getTexture()) texture->setDecodedOnlyWhenKept(true);
        }
    }
    initBackgroundLayers();

    InputLayer* input = InputLayer::create();
    if (!input) return false;
    input->setTouchEnabled(true);
    input->setTouchDelegate(this);
    addChild(input, kTagInput, kTagInput);

    std::optional<RunReplay> best = GhostTrack::getRaced();
    if (best) {
        // A run chosen to race is raced on its road, whatever seed was waiting.
        RandomHelper::setSeed(best->seed);
    } else if (GhostRider::isEnabled()) {
        best = RunArchive::getBestReplay();
        // Racing the best run means riding its road: a run whose seed the launch left free takes the ghost's.
        if (best && RandomHelper::nextRunSeedIsFree()) RandomHelper::setSeed(best->seed);
    }
    world_ = GameWorld::createWorld(1.0f, 1.0f);
    if (!world_) return false;
    world_->setPosition(kWorldPosition + Vec2(0.0f, world_->getViewLift()));
    addChild(world_, kTagWorld, kTagWorld);
    if (best) addGhost(*best);

    for (int set = 1; set <= kSets; ++set) {
        engine::Sprite* background = engine::Sprite::createWithSpriteFrameName(backgroundFrame(set));
        if (!background) background = engine::Sprite::create();
        background->setPosition(center_);
        coverWindow(background);
        if (set > 1) hide(background);
        addChild(background, kTagBackground1 + set - 1, kTagBackground1 + set - 1);
        backgrounds_.emplace_back(background);
    }
    holdScenery(0, true);
    return true;
}

GameLayer::~GameLayer()
{
    for (int set = 0; set < kSets; ++set) holdScenery(set, false);
}

engine::Texture2D* GameLayer::getSceneryTexture(int set) const
{
    if (set < 0 || set >= static_cast<int>(backgrounds_.size())) return nullptr;
    return backgrounds_[static_cast<std::size_t>(set)]->getTexture();
}

void GameLayer::holdScenery(int set, bool held)
{
    if (set < 0 || set >= kSets || heldScenery_[static_cast<std::size_t>(set)] == held) return;
    engine::Texture2D* texture = getSceneryTexture(set);
    if (!texture) return;
    heldScenery_[static_cast<std::size_t>(set)] = held;
    texture->keepResident(held);
    // Decoding from now, on the worker, where pixels are drawn: the set's first frame waits for no decode.
    if (held && engine::Director::getInstance()->getRenderer()->wantsPixels()) texture->prefetch();
}

void GameLayer::releaseScenery(int set)
{
    holdScenery(set, false);
    // Not drawn again until its turn comes round: its GPU memory goes now, not when the backend
    // notices; unless something else still holds the texture (another set packed with it).
    engine::Texture2D* texture = getSceneryTexture(set);
    if (texture && !texture->isKeptResident()) texture->releaseGpuCopy();
}

void GameLayer::initBackgroundLayers()
{
    for (int set = 1; set <= kSets; ++set) {
        BackMainBackLayer* band = BackMainBackLayer::createLayer(set);
        if (!band) continue;
        band->scheduleUpdate();
        // The fades run on the band's own node; cascading hands its opacity down to the children.
        band->setCascadeOpacityEnabled(true);
        if (set > 1) hide(band);
        addChild(band, kTagFarBand1 + set - 1, kTagFarBand1 + set - 1);
        farLayers_.emplace_back(band);
    }
    for (int set = 1; set <= kSets; ++set) {
        FrontMainBackLayer* band = FrontMainBackLayer::createLayer(set);
        if (!band) continue;
        band->scheduleUpdate();
        band->setCascadeOpacityEnabled(true);
        if (set > 1) hide(band);
        addChild(band, kTagNearBand1 + set - 1, kTagNearBand1 + set - 1);
        nearLayers_.emplace_back(band);
    }
}

void GameLayer::addGhost(const RunReplay& best)
{
    ghost_ = GhostRider::create(GhostTrack::forReplay(best));
    // Inside the world's node, so it scrolls with the road, behind the player's bicycle.
    if (ghost_) world_->addChild(ghost_, kGhostZ);
}

InputLayer* GameLayer::getInputLayer() const
{
    return dynamic_cast<InputLayer*>(getChildByTag(kTagInput));
}

GameScene* GameLayer::getGameScene() const
{
    return dynamic_cast<GameScene*>(getParent());
}

void GameLayer::gameStart()
{
    // The world first, so that within a frame the bands and the world move before this layer reads them.
    world_->scheduleUpdate();
    scheduleUpdate();
}

void GameLayer::gameEnd()
{
    for (auto& band : farLayers_) band->unscheduleUpdate();
    for (auto& band : nearLayers_) band->unscheduleUpdate();
    rideOver_ = true;
    // The world stops at the crash; a ghost still riding goes on to the end of its own run.
    if (!ghost_ || ghost_->hasCrashed()) unscheduleUpdate();
    if (GameScene* scene = getGameScene()) scene->gameEnd(false);
}

void GameLayer::update(float /*dt*/)
{
    if (rideOver_) {
        rideGhostOn();
        return;
    }
    // Scheduled after the world: the ghost as far into its run as the player is into theirs.
    if (ghost_) ghost_->showStep(world_->getSteps());
    const float dx = world_->getScrollDelta().x;
    for (auto& band : farLayers_) band->setSpeed(-dx);
    for (auto& band : nearLayers_) band->setSpeed(-dx);
    holdNextScenery();
    checkChangeBackground();
}

void GameLayer::rideGhostOn()
{
    // A step a frame, as beside the player; the frozen world's node keeps the road where it was.
    if (ghost_) ghost_->showStep(ghost_->getShownStep() + 1);
    if (!ghost_ || ghost_->hasCrashed()) unscheduleUpdate();
}

void GameLayer::holdNextScenery()
{
    GameScene* scene = getGameScene();
    if (!scene || scene->getScore() < kMetresPerScenery * backgroundCounter_ - kSceneryLeadMetres) return;
    // Sets cycle 1 -> 2 -> 3 -> 1: the one after change number N is set N + 1 (mod 3).
    holdScenery(backgroundCounter_ % kSets, true);
}

void GameLayer::checkChangeBackground()
{
    GameScene* scene = getGameScene();
    if (!scene || scene->getScore() != kMetresPerScenery * backgroundCounter_) return;
    ++backgroundCounter_;
    engine::logDebug("GameLayer", "scenery changes at frame %llu",
                     static_cast<unsigned long long>(engine::Director::getInstance()->getTotalFrames()));
    int out = 0;
    int in = 0;
    switch (backgroundCounter_ % kSets) {
    case 2:
        out = 0;
        in = 1;
        break;
    case 0:
        out = 1;
        in = 2;
        break;
    default:
        out = 2;
        in = 0;
        break;
    }
    if (out < static_cast<int>(backgrounds_.size()) && in < static_cast<int>(backgrounds_.size())) {
        // The pictures cover the window and nothing is drawn before them: the lower of the two
        // fades on black, and its opaque part needs no blending.
        backgrounds_[std::min(in, out)]->setDrawnOnBlack(true);
        backgrounds_[std::max(in, out)]->setDrawnOnBlack(false);
        holdScenery(in, true);
        // The bands fade out with the background, over the same frames: hidden, all three, when it ends.
        fadeInFadeOutBackground(backgrounds_[in].get(), backgrounds_[out].get(), [this, out] { releaseScenery(out); });
    }
    if (out < static_cast<int>(farLayers_.size()) && in < static_cast<int>(farLayers_.size())) {
        fadeInFadeOutBackgroundLayers(farLayers_[in].get(), farLayers_[out].get());
    }
    if (out < static_cast<int>(nearLayers_.size()) && in < static_cast<int>(nearLayers_.size())) {
        fadeInFadeOutBackgroundLayers(nearLayers_[in].get(), nearLayers_[out].get());
    }
}

void GameLayer::fadeInFadeOutBackground(engine::Node* in, engine::Node* out, std::function<void()> faded)
{
    in->setVisible(true);
    in->runAction(engine::FadeIn::create(kCrossFade));
    // An empty `faded` makes a call that does nothing.
    out->runAction(engine::Sequence::create(engine::FadeOut::create(kCrossFade), engine::Hide::create(),
                                            engine::CallFunc::create(std::move(faded))));
}

void GameLayer::fadeInFadeOutBackgroundLayers(engine::Node* in, engine::Node* out)
{
    fadeInFadeOutBackground(in, out);
}

bool GameLayer::sceneryFading() const
{
    return std::any_of(backgrounds_.begin(), backgrounds_.end(),
                       [](const auto& background) { return background->getNumberOfRunningActions() > 0; });
}

void GameLayer::changeTouchStatus(TouchStatus status)
{
    engine::logDebug("GameLayer", "%s status:%d", __PRETTY_FUNCTION__, static_cast<int>(status));
}

void GameLayer::changeTouchMoved(Vec2 /*delta*/) {}

void GameLayer::touchBegan(Vec2 point)
{
    world_->touchBegan(point);
}

void GameLayer::touchMoved(Vec2 point)
{
    world_->touchMoved(point);
}

void GameLayer::touchEnded(Vec2 point)
{
    engine::logDebug("GameLayer", "%s position:%f, %f", __PRETTY_FUNCTION__, point.x, point.y);
    world_->touchEnded(point);
}
