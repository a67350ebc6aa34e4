#include "engine/render/backends/gles2/Gles2Shaders.h"

#include "engine/render/GLProgram.h"

namespace engine {

namespace {
// Texture coordinates into a 2048-texel atlas need more than mediump's 11 bits: highp where the
// GPU has it in fragment shaders. TEXCOORD names that precision for the shaders below.
constexpr const char* kMediumPrelude =
    "precision mediump float;\n"
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "#define TEXCOORD highp\n"
    "#else\n"
    "#define TEXCOORD mediump\n"
    "#endif\n";
constexpr const char* kHighPrelude =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "precision highp sampler2D;\n"
    "#define TEXCOORD highp\n"
    "#else\n"
    "precision mediump float;\n"
    "#define TEXCOORD mediump\n"
    "#endif\n";

constexpr const char* kTextureColorVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

constexpr const char* kTextureColorFragment = R"(
uniform sampler2D u_texture;
varying vec4 v_color;
varying TEXCOORD vec2 v_texCoord;
void main()
{
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

constexpr const char* kColorVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
varying vec4 v_color;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
}
)";

constexpr const char* kColorFragment = R"(
varying vec4 v_color;
void main()
{
    gl_FragColor = v_color;
}
)";

// Points are a pixel across: without gl_PointSize their size is undefined (WebGL draws none).
constexpr const char* kUniformColorVertex = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    gl_PointSize = 1.0;
}
)";

// u_color is expected premultiplied, like every other colour in the engine.
constexpr const char* kUniformColorFragment = R"(
uniform vec4 u_color;
void main()
{
    gl_FragColor = u_color;
}
)";
}  // namespace

bool gles2BuiltinSources(const std::string& name, bool highpFragments, Gles2ShaderSources& out)
{
    const char* vertex = nullptr;
    const char* fragment = nullptr;
    if (name == GLProgram::SHADER_POSITION_TEXTURE_COLOR) {
        vertex = kTextureColorVertex;
        fragment = kTextureColorFragment;
    } else if (name == GLProgram::SHADER_POSITION_COLOR) {
        vertex = kColorVertex;
        fragment = kColorFragment;
    } else if (name == GLProgram::SHADER_POSITION_U_COLOR) {
        vertex = kUniformColorVertex;
        fragment = kUniformColorFragment;
    } else {
        return false;
    }
    out.vertex = vertex;
    out.fragment = std::string(highpFragments ? kHighPrelude : kMediumPrelude) + fragment;
    return true;
}

}  // namespace engine
