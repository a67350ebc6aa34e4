#include "engine/render/GLProgram.h"

#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {

namespace {
uint32_t gNextProgramId = 1;

// Fragment shaders ask for full precision where there is any: texture coordinates into a 2048
// texel atlas need more than mediump's 11 bits, and Mesa's software rasteriser runs mediump as
// 16-bit floats, whose conversions keep a quad off its fast 8-bit path. A macro, so that the
// shaders below are one string literal each.
#define ROLVENA_FRAGMENT_PRECISION        \
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n" \
    "precision highp float;\n"            \
    "precision highp sampler2D;\n"        \
    "#else\n"                             \
    "precision mediump float;\n"          \
    "#endif\n"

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

constexpr const char* kTextureColorFragment = ROLVENA_FRAGMENT_PRECISION R"(
uniform sampler2D u_texture;
varying vec4 v_color;
varying vec2 v_texCoord;
void main()
{
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

constexpr const char* kTextureOverVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
attribute vec4 a_overColor;
attribute vec2 a_overTexCoord;
uniform mat4 u_MVPMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
varying vec4 v_overColor;
varying vec2 v_overTexCoord;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
    v_overColor = a_overColor;
    v_overTexCoord = a_overTexCoord;
}
)";

// What drawing the lower picture and then blending the upper over it (ONE, ONE_MINUS_SRC_ALPHA) gives.
constexpr const char* kTextureOverFragment = ROLVENA_FRAGMENT_PRECISION R"(
uniform sampler2D u_texture;
uniform sampler2D u_overTexture;
varying vec4 v_color;
varying vec2 v_texCoord;
varying vec4 v_overColor;
varying vec2 v_overTexCoord;
void main()
{
    vec4 below = v_color * texture2D(u_texture, v_texCoord);
    vec4 above = v_overColor * texture2D(u_overTexture, v_overTexCoord);
    gl_FragColor = above + below * (1.0 - above.a);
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

constexpr const char* kColorFragment = ROLVENA_FRAGMENT_PRECISION R"(
varying vec4 v_color;
void main()
{
    gl_FragColor = v_color;
}
)";

constexpr const char* kUniformColorVertex = R"(
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
void main()
{
    gl_Position = u_MVPMatrix * a_position;
}
)";

// u_color is expected premultiplied, like every other colour in the engine.
constexpr const char* kUniformColorFragment = ROLVENA_FRAGMENT_PRECISION R"(
uniform vec4 u_color;
void main()
{
    gl_FragColor = u_color;
}
)";

#undef ROLVENA_FRAGMENT_PRECISION

GLProgram* makeBuiltin(const char* vertex, const char* fragment)
{
    GLProgram* program = GLProgram::createWithSources(vertex, fragment);
    program->retain();  // built-ins live for the whole process
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_OVER_COLOR, GLProgram::VERTEX_ATTRIB_OVER_COLOR);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_OVER_TEX_COORD, GLProgram::VERTEX_ATTRIB_OVER_TEX_COORD);
    program->link();
    return program;
}
}  // namespace

GLProgram::GLProgram() : id_(gNextProgramId++) {}

GLProgram* GLProgram::createWithFilenames(const std::string& vertexFile, const std::string& fragmentFile)
{
    FileUtils* files = FileUtils::getInstance();
    for (const std::string* name : {&vertexFile, &fragmentFile}) {
        if (files->fullPathForFilename(*name).empty()) {
            log(LogPriority::Error, "GLProgram", "shader file not found: %s", name->c_str());
            return nullptr;
        }
    }
    return createWithSources(files->getStringFromFile(vertexFile), files->getStringFromFile(fragmentFile));
}

GLProgram* GLProgram::createWithSources(const std::string& vertexSource, const std::string& fragmentSource)
{
    auto* program = new GLProgram();
    program->vertexSource_ = vertexSource;
    program->fragmentSource_ = fragmentSource;
    program->autorelease();
    return program;
}

GLProgram* GLProgram::getBuiltin(const std::string& name)
{
    static GLProgram* const textureColor = makeBuiltin(kTextureColorVertex, kTextureColorFragment);
    static GLProgram* const color = makeBuiltin(kColorVertex, kColorFragment);
    static GLProgram* const uniformColor = makeBuiltin(kUniformColorVertex, kUniformColorFragment);
    static GLProgram* const textureOver = makeBuiltin(kTextureOverVertex, kTextureOverFragment);
    if (name == SHADER_POSITION_TEXTURE_COLOR) return textureColor;
    if (name == SHADER_POSITION_COLOR) return color;
    if (name == SHADER_POSITION_U_COLOR) return uniformColor;
    if (name == SHADER_POSITION_TEXTURE_COLOR_OVER) return textureOver;
    log(LogPriority::Error, "GLProgram", "no built-in program named %s", name.c_str());
    return nullptr;
}

void GLProgram::bindAttribLocation(const std::string& attributeName, int index)
{
    attributes_[attributeName] = index;
}

bool GLProgram::link()
{
    linked_ = !vertexSource_.empty() && !fragmentSource_.empty();
    if (!linked_) log(LogPriority::Error, "GLProgram", "program %u has an empty shader source", id_);
    return linked_;
}

}  // namespace engine
