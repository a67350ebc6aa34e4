#pragma once

#include <string>

namespace engine {

/// GLSL ES 1.00 sources of a built-in program (GLProgram::SHADER_*).
struct Gles2ShaderSources {
    std::string vertex;
    std::string fragment;
};

/// The sources of the built-in program `name`, fragment shaders in highp throughout when
/// `highpFragments`, else in mediump but for texture coordinates. False for an unknown name.
bool gles2BuiltinSources(const std::string& name, bool highpFragments, Gles2ShaderSources& out);

}  // namespace engine
