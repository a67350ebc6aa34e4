/*
 * Turns a particle definition into a stream of small moving quads. Creation resolves the
 * definition, loads the texture and copies the numbers into members; from then on each update
 * emits what is due, then ages and moves the living particles, and draw hands one quad per
 * particle to the renderer. Emission and ageing are separate: stopping ends only the first, so
 * particles already in the air live out their time. Each particle gets its random values once, at
 * birth, and then changes at constant rates, apart from the pull of gravity.
 */
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/FileUtils.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr const char* kTag = "ParticleSystem";
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
constexpr float kForever = -1.0f;
// Compared exactly against the value read from the definition. A missing finish size reads as 0
// instead, which makes particles shrink to nothing.
constexpr float kEndSizeSameAsStart = -1.0f;
constexpr uint32_t kGlSrcAlpha = 0x0302;
constexpr uint32_t kGlOne = 1;
constexpr int kGravityMode = 0;
constexpr long long kMaxParticles = 100000;  // far above any real shower; bounds what a file can ask for
constexpr long long kMaxGlEnum = 0xFFFF;

float number(const ValueMap& d, const char* key, float fallback = 0.0f)
{
    const auto it = d.find(key);
    return it == d.end() ? fallback : it->second.asFloat();
}

/// A whole number from a definition file, kept inside [low, high]: a malformed file may hold any
/// number, and converting one out of range (or NaN) to an integer is undefined.
long long wholeNumber(const ValueMap& d, const char* key, long long fallback, long long low, long long high)
{
    // The bounds are tested while the value is still a float, so the final cast sees only numbers
    // strictly between them. The cast drops the fraction: 99.9 becomes 99.
    const float value = number(d, key, static_cast<float>(fallback));
    if (std::isnan(value)) return fallback;
    if (value <= static_cast<float>(low)) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<long long>(value);
}

Color4F color(const ValueMap& d, const std::string& prefix)
{
    // A missing component counts as 0, alpha included, so a colour without an alpha key is fully
    // transparent unless its variance lifts it.
    return {number(d, (prefix + "Red").c_str()), number(d, (prefix + "Green").c_str()),
            number(d, (prefix + "Blue").c_str()), number(d, (prefix + "Alpha").c_str())};
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

uint8_t toByte(float unit)
{
    // Rounds to the nearest step instead of truncating: 0.5 gives 127.5 and so 128. Clamping first
    // keeps the result within a byte.
    return static_cast<uint8_t>(std::lround(clamp01(unit) * 255.0f));
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // "fx/rain.plist" gives "fx". A path without a slash gives an empty string, which makes
    // loadTexture skip the lookup beside the definition.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

/// The texture cache names a missing file.
Texture2D* loadTexture(const std::string& name, const std::string& directory)
{
    if (name.empty()) {
        log(LogPriority::Error, kTag, "no textureFileName in the particle definition (%s)", directory.c_str());
        return nullptr;
    }
    FileUtils* files = FileUtils::getInstance();
    // A picture lying next to the definition wins over one of the same name elsewhere; the bare
    // name is tried only when there is none.
    if (!directory.empty()) {
        const std::string beside = directory + "/" + name;
        if (files->isFileExist(beside)) return TextureCache::getInstance()->addImage(beside);
    }
    return TextureCache::getInstance()->addImage(name);
}
}  // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (path.empty()) {
        log(LogPriority::Error, kTag, "particle file not found: %s", plistFile.c_str());
        return nullptr;
    }
    // A broken file has been named by the reader already.
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(path);
    if (dictionary.empty()) return nullptr;
    return createWithDictionary(dictionary, directoryOf(path));
}

ParticleSystem* ParticleSystem::createWithDictionary(const ValueMap& dictionary, const std::string& directory)
{
    return createAutoreleasedWith<ParticleSystem>(&ParticleSystem::initWithDictionary, dictionary, directory);
}

ParticleSystem::~ParticleSystem()
{
    if (texture_) texture_->release();
}

bool ParticleSystem::initWithDictionary(const ValueMap& d, const std::string& directory)
{
    if (!Node::init()) return false;
    // The range is one wider than the accepted value on both sides, so an unknown type such as 7
    // is clamped to 1 and still rejected, not folded into gravity mode.
    if (wholeNumber(d, "emitterType", kGravityMode, -1, 1) != kGravityMode) {
        log(LogPriority::Error, kTag, "only gravity-mode emitters are supported");
        return false;
    }
    const auto textureName = d.find("textureFileName");
    texture_ = loadTexture(textureName == d.end() ? std::string() : textureName->second.asString(), directory);
    if (!texture_) return false;
    // Balanced by the release in the destructor, which also copes with an init that returned
    // before a texture was set.
    texture_->retain();

    maxParticles_ = static_cast<int>(wholeNumber(d, "maxParticles", 0, 0, kMaxParticles));
    duration_ = number(d, "duration", kForever);
    life_ = number(d, "particleLifespan");
    lifeVar_ = number(d, "particleLifespanVariance");
    // This rate keeps the system about full: 100 particles living 2 seconds need 50 new ones per
    // second. A lifespan of zero or less gives rate 0, which avoids the division and emits
    // nothing.
    const float defaultRate = life_ > 0.0f ? static_cast<float>(maxParticles_) / life_ : 0.0f;
    emissionRate_ = number(d, "emissionRate", defaultRate);
    angle_ = number(d, "angle");
    angleVar_ = number(d, "angleVariance");
    speed_ = number(d, "speed");
    speedVar_ = number(d, "speedVariance");
    gravity_ = Vec2(number(d, "gravityx"), number(d, "gravityy"));
    sourcePosVar_ = Vec2(number(d, "sourcePositionVariancex"), number(d, "sourcePositionVariancey"));
    startSize_ = number(d, "startParticleSize");
    startSizeVar_ = number(d, "startParticleSizeVariance");
    endSize_ = number(d, "finishParticleSize");
    endSizeVar_ = number(d, "finishParticleSizeVariance");
    startSpin_ = number(d, "rotationStart");
    startSpinVar_ = number(d, "rotationStartVariance");
    endSpin_ = number(d, "rotationEnd");
    endSpinVar_ = number(d, "rotationEndVariance");
    startColor_ = color(d, "startColor");
    startColorVar_ = color(d, "startColorVariance");
    endColor_ = color(d, "finishColor");
    endColorVar_ = color(d, "finishColorVariance");

    blend_.src = static_cast<uint32_t>(wholeNumber(d, "blendFuncSource", BlendFunc{}.src, 0, kMaxGlEnum));
    blend_.dst = static_cast<uint32_t>(wholeNumber(d, "blendFuncDestination", BlendFunc{}.dst, 0, kMaxGlEnum));
    // Textures and vertex colours are premultiplied, so the source factor of straight alpha becomes one.
    if (blend_.src == kGlSrcAlpha) blend_.src = kGlOne;

    // update checks the count against maxParticles_ before each emitOne, so this capacity is
    // enough and emission does not reallocate.
    particles_.reserve(static_cast<std::size_t>(maxParticles_));
    return true;
}

void ParticleSystem::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit()
{
    unscheduleUpdate();
    Node::onExit();
}

// Maps the generator's full 32-bit range linearly onto -1 to 1: 0 gives -1 and 4294967295 gives 1.
// Each call advances the shared generator, so adding or removing a draw in emitOne changes all
// later particles.
float ParticleSystem::randomMinus1To1()
{
    // Computed by hand: the standard distributions differ between libraries.
    return static_cast<float>(random_()) * (2.0f / 4294967295.0f) - 1.0f;
}

void ParticleSystem::emitOne()
{
    Particle p;
    // A lifespan of 1 with variance 0.5 gives 0.5 to 1.5 seconds. A result of 0 is allowed: the
    // ageing loop of the same update removes that particle.
    p.timeToLive = std::max(0.0f, life_ + lifeVar_ * randomMinus1To1());
    p.position = Vec2(sourcePosVar_.x * randomMinus1To1(), sourcePosVar_.y * randomMinus1To1());

    const Color4F start(clamp01(startColor_.r + startColorVar_.r * randomMinus1To1()),
                        clamp01(startColor_.g + startColorVar_.g * randomMinus1To1()),
                        clamp01(startColor_.b + startColorVar_.b * randomMinus1To1()),
                        clamp01(startColor_.a + startColorVar_.a * randomMinus1To1()));
    const Color4F end(clamp01(endColor_.r + endColorVar_.r * randomMinus1To1()),
                      clamp01(endColor_.g + endColorVar_.g * randomMinus1To1()),
                      clamp01(endColor_.b + endColorVar_.b * randomMinus1To1()),
                      clamp01(endColor_.a + endColorVar_.a * randomMinus1To1()));
    // Only a divisor for the rates below. A particle with no lifetime is dropped before its rates
    // are applied, so 1 merely avoids dividing by zero.
    const float life = p.timeToLive > 0.0f ? p.timeToLive : 1.0f;
    p.color = start;
    p.deltaColor =
        Color4F((end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life, (end.a - start.a) / life);

    p.size = std::max(0.0f, startSize_ + startSizeVar_ * randomMinus1To1());
    // When skipped, deltaSize keeps its default 0 and the particle holds its own random start
    // size.
    if (endSize_ != kEndSizeSameAsStart) {
        const float endSize = std::max(0.0f, endSize_ + endSizeVar_ * randomMinus1To1());
        p.deltaSize = (endSize - p.size) / life;
    }
    p.rotation = startSpin_ + startSpinVar_ * randomMinus1To1();
    const float endSpin = endSpin_ + endSpinVar_ * randomMinus1To1();
    p.deltaRotation = (endSpin - p.rotation) / life;

    const float direction = (angle_ + angleVar_ * randomMinus1To1()) * kRadiansPerDegree;
    const float speed = speed_ + speedVar_ * randomMinus1To1();
    p.velocity = Vec2(std::cos(direction), std::sin(direction)) * speed;
    particles_.push_back(p);
}

void ParticleSystem::update(float dt)
{
    Node::update(dt);
    if (active_ && emissionRate_ > 0.0f) {
        const float interval = 1.0f / emissionRate_;
        // Time is not saved up while the system is full; otherwise a freed slot would be followed
        // by a burst of overdue particles.
        if (particles_.size() < static_cast<std::size_t>(maxParticles_)) emitCounter_ += dt;
        // The remainder carries over to the next frame. At 50 per second the interval is 0.02, so
        // a step of 0.05 emits two particles and leaves 0.01.
        while (particles_.size() < static_cast<std::size_t>(maxParticles_) && emitCounter_ > interval) {
            emitOne();
            emitCounter_ -= interval;
        }
        elapsed_ += dt;
        // Only exactly -1 means endless; any other negative duration ends emission in the first
        // update that gets here.
        if (duration_ != kForever && elapsed_ > duration_) stopSystem();
    }

    // Runs even when emission has stopped. The index advances only for survivors, because a
    // removal moves an unexamined particle into the current slot.
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0.0f) {
            // Order within the system does not matter: swap with the last and drop it.
            p = particles_.back();
            particles_.pop_back();
            // Must leave the iteration here: if the removed particle was the last one, p no longer
            // refers to an element.
            continue;
        }
        // Velocity changes before position, so gravity already acts in the first step: from rest,
        // -100 over 0.1 seconds gives velocity -10 and a move of -1.
        p.velocity += gravity_ * dt;
        p.position += p.velocity * dt;
        p.color = Color4F(p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt,
                          p.color.b + p.deltaColor.b * dt, p.color.a + p.deltaColor.a * dt);
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    if (!active_ && particles_.empty() && autoRemoveOnFinish_ && getParent()) {
        // Kept alive until the end of the frame: the scheduler is still walking its targets.
        retain();
        autorelease();
        removeFromParentAndCleanup(true);
    }
}

// Living particles are left alone; update keeps moving them until they expire, and auto-removal
// waits for that.
void ParticleSystem::stopSystem()
{
    active_ = false;
    elapsed_ = duration_;
    emitCounter_ = 0.0f;
}

// Drops living particles at once. The generator is not reseeded, so a restarted system continues
// the random sequence instead of repeating its first shower.
void ParticleSystem::resetSystem()
{
    active_ = true;
    elapsed_ = 0.0f;
    emitCounter_ = 0.0f;
    particles_.clear();
}

void ParticleSystem::draw(Renderer* renderer, const Mat4& transform)
{
    if (particles_.empty() || displayedOpacity_ == 0) return;
    const float opacity = static_cast<float>(displayedOpacity_) / 255.0f;
    // Bottom-left, bottom-right, top-left, top-right, the same order as the offsets below. v = 1
    // is the bottom of the picture.
    const Vec2 uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    for (const Particle& p : particles_) {
        // Colour is multiplied by this alpha to match the premultiplied texture. Red 1 with alpha
        // 0.5 under node opacity 128 gives 64 for both red and alpha.
        const float a = clamp01(p.color.a) * opacity;
        const Color4B c(toByte(p.color.r * a), toByte(p.color.g * a), toByte(p.color.b * a), toByte(a));
        const float half = p.size * 0.5f;
        // Clockwise degrees, y up: the same turn as a node's rotation.
        const float radians = -p.rotation * kRadiansPerDegree;
        const float cosine = std::cos(radians), sine = std::sin(radians);
        const Vec2 offsets[4] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
        Vec2 corners[4];
        for (int i = 0; i < 4; ++i) {
            // Turns the corner about the particle's centre. At rotation 90 the cosine is 0 and the
            // sine -1, so a point straight above the centre lands to its right.
            corners[i] = Vec2(p.position.x + offsets[i].x * cosine - offsets[i].y * sine,
                              p.position.y + offsets[i].x * sine + offsets[i].y * cosine);
        }
        renderer->addQuad(texture_, program_, blend_, transform, corners, c, uv);
    }
}

}  // namespace engine
