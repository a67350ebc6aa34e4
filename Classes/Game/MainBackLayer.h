#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"

namespace engine {
class Sprite;
}

/// An endless row of scenery strips that moves sideways by a speed given each frame and recycles
/// its strips. The two bands differ only in their picture and how fast they move.
class MainBackLayer : public engine::Layer {
public:
    using engine::Layer::init;
    bool init(int set);
    void setSpeed(float speed) { speed_ = speed; }
    float getSpeed() const { return speed_; }
    int getSet() const { return set_; }
    const std::vector<engine::RefPtr<engine::Sprite>>& getStrips() const { return strips_; }
    void update(float dt) override;
    void initTreesArray();

protected:
    MainBackLayer(const char* framePattern, float factor) : framePattern_(framePattern), factor_(factor) {}
    std::string frameName() const;
    engine::Sprite* appendStrip(float x);

    const char* framePattern_;
    float factor_;
    int set_ = 1;
    float speed_ = 0.0f;                                  // points per frame; negative moves left
    std::vector<engine::RefPtr<engine::Sprite>> strips_;  // left to right
};

/// The far band: hills, at a twentieth of the world's scrolling.
class BackMainBackLayer : public MainBackLayer {
public:
    static BackMainBackLayer* createLayer(int set);

private:
    BackMainBackLayer() : MainBackLayer("main_back_%d_2.png", 0.05f) {}
    friend struct engine::AutoreleasedAccess;
};

/// The near band: trees and houses, at a tenth of the world's scrolling.
class FrontMainBackLayer : public MainBackLayer {
public:
    static FrontMainBackLayer* createLayer(int set);

private:
    FrontMainBackLayer() : MainBackLayer("main_back_%d_3.png", 0.1f) {}
    friend struct engine::AutoreleasedAccess;
};
