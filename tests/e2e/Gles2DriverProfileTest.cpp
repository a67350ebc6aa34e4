// The GLES2 backend's driver profiles: llvmpipe's own paths for llvmpipe only, and the plain
// GLES2 path (mediump fragments) building and drawing on a real context.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "GlesFixture.h"
#include "engine/render/GLProgram.h"
#include "engine/render/backends/gles2/Gles2DriverProfile.h"
#include "engine/render/backends/gles2/Gles2Programs.h"

using namespace engine;

namespace {

TEST(Gles2DriverProfileTest, OnlyLlvmpipeGetsItsOwnPaths)
{
    struct Case {
        const char* renderer;
        const char* extensions;
        bool blueFirst;
        bool highp;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "GL_OES_rgb8_rgba8 GL_EXT_texture_format_BGRA8888 GL_OES_mapbuffer", true,
         true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "GL_OES_rgb8_rgba8", false, true},
        {"Mali-G78", "GL_EXT_texture_format_BGRA8888", false, false},
        {"Adreno (TM) 640", "", false, false},
        {"WebKit WebGL", nullptr, false, false},
        {nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer ? c.renderer : "no renderer string");
        const Gles2DriverProfile profile = Gles2DriverProfile::forDriver(c.renderer, c.extensions);
        EXPECT_EQ(profile.blueFirstTextures, c.blueFirst);
        EXPECT_EQ(profile.highpFragments, c.highp);
    }
}

class Gles2PlainPathTest : public GlesFixture {};

// The built-in programs as every other driver gets them (mediump fragments) build on this
// context (ReferencePictureTest draws every screen with them).
TEST_F(Gles2PlainPathTest, BuiltInProgramsBuildInEitherPrecision)
{
    for (const bool highp : {true, false}) {
        SCOPED_TRACE(highp ? "highp" : "mediump");
        Gles2Programs programs(highp);
        for (const char* name : {GLProgram::SHADER_POSITION_TEXTURE_COLOR, GLProgram::SHADER_POSITION_COLOR,
                                 GLProgram::SHADER_POSITION_U_COLOR}) {
            const Gles2Programs::Linked* linked = programs.get(GLProgram::getBuiltin(name));
            ASSERT_NE(linked, nullptr) << name;
            EXPECT_GE(linked->position, 0) << name;
            EXPECT_GE(linked->mvp, 0) << name;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
