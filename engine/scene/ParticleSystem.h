#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Value.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

/// A gravity-mode emitter loaded from a particle property list. The keys are the common ones:
/// maxParticles, duration (-1 forever), emissionRate (else maxParticles / particleLifespan),
/// particleLifespan(+Variance), angle(+Variance) in degrees (0 = +x, 90 = up), speed(+Variance),
/// gravityx/y, sourcePositionVariancex/y, startParticleSize(+Variance), finishParticleSize(+Variance),
/// rotationStart/End(+Variance), start/finishColor{Red,Green,Blue,Alpha}(+Variance) in 0..1,
/// blendFuncSource/Destination, textureFileName. Sizes and speeds in points. The simulation runs in
/// every build; a seeded generator keeps it reproducible.
class ParticleSystem : public Node {
public:
    /// nullptr (one log line) when the file or its texture is missing.
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithDictionary(const ValueMap& dictionary, const std::string& directory);
    ~ParticleSystem() override;
    bool initWithDictionary(const ValueMap& dictionary, const std::string& directory);

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform) override;

    void stopSystem();
    void resetSystem();
    bool isActive() const { return active_; }
    std::size_t getParticleCount() const { return particles_.size(); }
    int getTotalParticles() const { return maxParticles_; }
    float getDuration() const { return duration_; }
    /// When set, the system removes itself from its parent once it has stopped and is empty.
    void setAutoRemoveOnFinish(bool remove) { autoRemoveOnFinish_ = remove; }

    struct Particle {
        Vec2 position;  // relative to the emitter, in points
        Vec2 velocity;
        Color4F color;
        Color4F deltaColor;
        float size = 0.0f;
        float deltaSize = 0.0f;
        float rotation = 0.0f;
        float deltaRotation = 0.0f;
        float timeToLive = 0.0f;
    };
    const std::vector<Particle>& getParticles() const { return particles_; }

private:
    ParticleSystem() = default;
    friend struct AutoreleasedAccess;
    void emitOne();
    float randomMinus1To1();

    std::vector<Particle> particles_;
    std::mt19937 random_{5489u};
    Texture2D* texture_ = nullptr;  // retained
    BlendFunc blend_;
    int maxParticles_ = 0;
    float duration_ = -1.0f;
    float elapsed_ = 0.0f;
    float emissionRate_ = 0.0f;
    float emitCounter_ = 0.0f;
    float life_ = 1.0f, lifeVar_ = 0.0f;
    float angle_ = 0.0f, angleVar_ = 0.0f;
    float speed_ = 0.0f, speedVar_ = 0.0f;
    Vec2 gravity_;
    Vec2 sourcePosVar_;
    float startSize_ = 0.0f, startSizeVar_ = 0.0f, endSize_ = 0.0f, endSizeVar_ = 0.0f;
    float startSpin_ = 0.0f, startSpinVar_ = 0.0f, endSpin_ = 0.0f, endSpinVar_ = 0.0f;
    Color4F startColor_, startColorVar_, endColor_, endColorVar_;
    bool active_ = true;
    bool autoRemoveOnFinish_ = false;
};

using ParticleSystemQuad = ParticleSystem;

}  // namespace engine
