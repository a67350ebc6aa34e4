/*
 * Runs a particle system from a definition file frame by frame and checks its life: emission,
 * fall, stop, emptying and optional removal from the stage. Time moves only through the fixture's
 * advance, so the expected counts follow from the emission time and the particle lifetimes. Other
 * tests compare two equal runs, draw one frame through a separate renderer, and feed in
 * definitions that must be refused or clamped.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// From fall.plist: emits for 0.5 s; particles live 1.0 +- 0.25 s.
constexpr float kDuration = 0.5f;
constexpr float kLongestLife = 1.25f;
const std::string kFall = std::string(ROLVENA_TEST_DATA_DIR) + "/particle/fall.plist";

class ParticleSystemTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        stage_ = Scene::create();
        runScene(stage_.get());
    }
    void TearDown() override
    {
        // Lets go of the scene before the base fixture takes the engine down.
        stage_ = nullptr;
        EngineFixture::TearDown();
    }
    // Rounds to the nearest whole frame: 0.25 s is 15 frames, and without the added half a
    // quotient just under 15 would be cut to 14.
    void advance(float seconds) { step(static_cast<int>(seconds / kFrame + 0.5f)); }
    // Needs at least one live particle, as the sum is divided by their number.
    static float meanY(const ParticleSystem* system)
    {
        float sum = 0.0f;
        for (const auto& p : system->getParticles()) sum += p.position.y;
        return sum / static_cast<float>(system->getParticleCount());
    }

    RefPtr<Scene> stage_;
};

}  // namespace

TEST_F(ParticleSystemTest, EmitsFallsStopsAndEmpties)
{
    ParticleSystem* system = ParticleSystem::create(kFall);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTotalParticles(), 40);
    EXPECT_FLOAT_EQ(system->getDuration(), kDuration);
    stage_->addChild(system);

    advance(0.25f);
    EXPECT_TRUE(system->isActive());
    EXPECT_GT(system->getParticleCount(), 5u);

    // One frame beyond the emission time, so that the stop has surely been processed.
    advance(kDuration - 0.25f + kFrame);
    EXPECT_FALSE(system->isActive());
    // At 31 frames, about 0.52 s, no particle has reached the shortest life of 0.75 s, so the live
    // count is also the number emitted.
    const std::size_t emitted = system->getParticleCount();
    EXPECT_GT(emitted, 20u);
    EXPECT_LE(emitted, 40u);

    // Launched upwards at no more than 60 points/s, every particle falls by 0.4 s of age.
    advance(0.4f);
    // About 0.92 s have now passed, so the earliest particles may already have died.
    EXPECT_LE(system->getParticleCount(), emitted);
    for (const auto& p : system->getParticles()) EXPECT_LT(p.velocity.y, 0.0f);
    const float before = meanY(system);
    advance(0.1f);
    EXPECT_LT(meanY(system), before);

    advance(kLongestLife);
    EXPECT_EQ(system->getParticleCount(), 0u);
    // Without auto-removal an empty system stays on the stage.
    EXPECT_EQ(system->getParent(), stage_.get());
}

TEST_F(ParticleSystemTest, AutoRemoveTakesTheFinishedSystemOut)
{
    // Held here because removal drops the stage's reference and the parent is still asked for
    // afterwards.
    RefPtr<ParticleSystem> system(ParticleSystem::create(kFall));
    ASSERT_TRUE(system);
    system->setAutoRemoveOnFinish(true);
    stage_->addChild(system.get());
    // At 1.0 s emission has been over for half a second, but particles born near its end live
    // until 1.25 s at least. Removal has to wait for them.
    advance(kDuration + 0.5f);
    EXPECT_EQ(system->getParent(), stage_.get());
    // Reaches 2.25 s, past the latest possible death at 0.5 + 1.25 = 1.75 s.
    advance(kLongestLife);
    EXPECT_EQ(system->getParent(), nullptr);
    EXPECT_EQ(stage_->getChildrenCount(), 0u);
}

TEST_F(ParticleSystemTest, RunsAreReproducible)
{
    ParticleSystem* first = ParticleSystem::create(kFall);
    ParticleSystem* second = ParticleSystem::create(kFall);
    ASSERT_TRUE(first && second);
    stage_->addChild(first);
    stage_->addChild(second);
    advance(0.4f);
    // Must stop the test on a mismatch, since the loop indexes both lists by the first one's
    // count.
    ASSERT_EQ(first->getParticleCount(), second->getParticleCount());
    for (std::size_t i = 0; i < first->getParticleCount(); ++i) {
        EXPECT_EQ(first->getParticles()[i].position, second->getParticles()[i].position);
        EXPECT_EQ(first->getParticles()[i].size, second->getParticles()[i].size);
    }
    // Different particles, not copies of one.
    EXPECT_NE(first->getParticles()[0].position, first->getParticles()[1].position);
}

TEST_F(ParticleSystemTest, DrawsOneQuadPerParticleInOneBatch)
{
    ParticleSystem* system = ParticleSystem::create(kFall);
    ASSERT_NE(system, nullptr);
    // Well inside the screen, because the renderer leaves out quads that are wholly off it and the
    // counts below would then differ.
    system->setPosition(100, 200);
    stage_->addChild(system);
    advance(0.3f);
    Renderer renderer;
    renderer.beginFrame(Size(320, 480));
    stage_->visit(&renderer, Mat4::identity());
    renderer.endFrame();
    ASSERT_EQ(renderer.getQuadCount(), system->getParticleCount());
    ASSERT_EQ(renderer.getBatchCount(), 1u);
    // The file's straight-alpha blend, turned into its premultiplied form.
    EXPECT_EQ(renderer.getDrawItems()[0].blend, BlendFunc::ALPHA_PREMULTIPLIED);
    // In premultiplied colour no channel can exceed alpha.
    for (const Vertex& v : renderer.getVertices()) {
        EXPECT_LE(v.color.r, v.color.a);
        EXPECT_LE(v.color.g, v.color.a);
    }
    // Quads are centred on the particles, which are relative to the emitter.
    const auto& p = system->getParticles()[0];
    const auto& vs = renderer.getVertices();
    // Corners 0 and 3 are opposite, so their midpoint is the quad's centre even if the quad is
    // turned.
    EXPECT_NEAR((vs[0].x + vs[3].x) * 0.5f, 100.0f + p.position.x, 1e-3f);
    EXPECT_NEAR((vs[0].y + vs[3].y) * 0.5f, 200.0f + p.position.y, 1e-3f);
}

TEST_F(ParticleSystemTest, BrokenDefinitionsGiveNoSystem)
{
    EXPECT_EQ(ParticleSystem::create(std::string(ROLVENA_TEST_DATA_DIR) + "/particle/none.plist"), nullptr);
    EXPECT_EQ(ParticleSystem::create(std::string(ROLVENA_TEST_DATA_DIR) + "/particle/no_texture.plist"), nullptr);
    ValueMap radial;
    // The texture named below loads in the next test, so it is the emitter type that gets this
    // definition refused.
    radial["emitterType"] = Value(1);
    radial["textureFileName"] = Value("dot.png");
    EXPECT_EQ(ParticleSystem::createWithDictionary(radial, std::string(ROLVENA_TEST_DATA_DIR) + "/particle"), nullptr);
}

TEST_F(ParticleSystemTest, NumbersOutOfRangeAreKeptInBounds)
{
    // A file may hold any number; huge counts and blend factors must not overflow their integers.
    ValueMap wild;
    wild["textureFileName"] = Value("dot.png");
    wild["maxParticles"] = Value(1e30f);
    wild["particleLifespan"] = Value(1.0f);
    wild["blendFuncSource"] = Value(4.1e18f);
    wild["blendFuncDestination"] = Value(-3.0f);
    wild["emitterType"] = Value(1e20f);
    ParticleSystem* system =
        ParticleSystem::createWithDictionary(wild, std::string(ROLVENA_TEST_DATA_DIR) + "/particle");
    // An unknown emitter type is refused, as a radial one is.
    EXPECT_EQ(system, nullptr);
    // Only the type changes; the huge count and the odd blend factors stay and must not prevent
    // creation.
    wild["emitterType"] = Value(0);
    system = ParticleSystem::createWithDictionary(wild, std::string(ROLVENA_TEST_DATA_DIR) + "/particle");
    ASSERT_NE(system, nullptr);
    // The requested 1e30 is far beyond any int and is held to this ceiling.
    EXPECT_EQ(system->getTotalParticles(), 100000);
}
