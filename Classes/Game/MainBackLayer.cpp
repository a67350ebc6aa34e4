/*
 * Keeps a row of strips wide enough to cover the view while it slides. init() lays one strip at x
 * = 0; from then on update() shifts the whole row, adds a strip at the right when the last one has
 * come far enough in, and drops the first once it is out of sight. A strip is both a child of the
 * layer and an entry in strips_, so the two have to change together.
 */
#include "Game/MainBackLayer.h"

#include <cstdio>

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace {
constexpr float kAppendBeforeX = 320.0f;  // a strip is added while the last one starts left of this
constexpr float kDropRightEdgeX = -2.0f;  // a strip whose right edge is left of this goes
constexpr int kStripZ = 1;
}  // namespace

bool MainBackLayer::init(int set)
{
    if (!engine::Layer::init()) return false;
    set_ = set;
    speed_ = 0.0f;
    initTreesArray();
    return true;
}

std::string MainBackLayer::frameName() const
{
    char name[64];
    std::snprintf(name, sizeof name, framePattern_, set_);
    return name;
}

engine::Sprite* MainBackLayer::appendStrip(float x)
{
    engine::Sprite* strip = engine::Sprite::createWithSpriteFrameName(frameName());
    if (!strip) return nullptr;
    strip->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    strip->setPosition(x, 0.0f);
    addChild(strip, kStripZ);
    strips_.emplace_back(strip);
    return strip;
}

void MainBackLayer::initTreesArray()
{
    if (engine::Sprite* strip = appendStrip(0.0f)) {
        engine::logDebug("MainBackLayer", "last pos X = %f", strip->getBoundingBox().getMaxX());
    }
}

void MainBackLayer::update(float /*dt*/)
{
    // The step is per call, not per second: speed -10 with factor 0.05 moves the row half a point
    // left.
    const float dx = speed_ * factor_;
    for (auto& strip : strips_) strip->setPositionX(strip->getPositionX() + dx);
    if (strips_.empty()) return;
    engine::Sprite* last = strips_.back().get();
    // Measured after the move, so the new strip starts exactly at the last one's right edge.
    if (last->getPositionX() < kAppendBeforeX) appendStrip(last->getBoundingBox().getMaxX());
    engine::Sprite* first = strips_.front().get();
    if (first->getBoundingBox().getMaxX() < kDropRightEdgeX) {
        // The reference in strips_ keeps the sprite alive until the erase.
        removeChild(first, true);
        strips_.erase(strips_.begin());
    }
}

BackMainBackLayer* BackMainBackLayer::createLayer(int set)
{
    return engine::createAutoreleased<BackMainBackLayer>(set);
}

FrontMainBackLayer* FrontMainBackLayer::createLayer(int set)
{
    return engine::createAutoreleased<FrontMainBackLayer>(set);
}
