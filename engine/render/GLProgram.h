#pragma once

#include <map>
#include <string>

#include "engine/base/Ref.h"

namespace engine {

/// A shader program: one of the built-in ones, by name, whose sources the drawing backend holds,
/// or one described by GLSL ES 1.00 sources of the game's. The drawing backend compiles it on
/// first use; the headless build checks only that the sources were found.
class GLProgram : public Ref {
public:
    static constexpr const char* ATTRIBUTE_NAME_POSITION = "a_position";
    static constexpr const char* ATTRIBUTE_NAME_COLOR = "a_color";
    static constexpr const char* ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
    static constexpr int VERTEX_ATTRIB_POSITION = 0;
    static constexpr int VERTEX_ATTRIB_COLOR = 1;
    static constexpr int VERTEX_ATTRIB_TEX_COORD = 2;
    static constexpr const char* UNIFORM_NAME_MVP_MATRIX = "u_MVPMatrix";
    static constexpr const char* UNIFORM_NAME_SAMPLER = "u_texture";
    static constexpr const char* UNIFORM_NAME_COLOR = "u_color";

    /// The programs every backend provides.
    static constexpr const char* SHADER_POSITION_TEXTURE_COLOR = "PositionTextureColor";
    static constexpr const char* SHADER_POSITION_COLOR = "PositionColor";
    static constexpr const char* SHADER_POSITION_U_COLOR = "Position_uColor";

    static GLProgram* createWithSources(const std::string& vertexSource, const std::string& fragmentSource);
    /// One of the built-in programs above (never null for those names).
    static GLProgram* getBuiltin(const std::string& name);
    bool isBuiltin() const { return !builtinName_.empty(); }
    /// The name of a built-in program (empty for one from sources).
    const std::string& getBuiltinName() const { return builtinName_; }

    void bindAttribLocation(const std::string& attributeName, int index);
    /// Marks the program ready; the backend links for real on first use and logs a failure once.
    bool link();

    const std::string& getVertexSource() const { return vertexSource_; }
    const std::string& getFragmentSource() const { return fragmentSource_; }
    const std::map<std::string, int>& getAttributeLocations() const { return attributes_; }
    bool isLinked() const { return linked_; }
    uint32_t getId() const { return id_; }

private:
    friend class Gles2Programs;  // remembers a failed link here, so that it is logged once
    bool backendFailed_ = false;

    GLProgram();
    static GLProgram* createBuiltin(const char* name);
    std::string builtinName_;
    std::string vertexSource_;
    std::string fragmentSource_;
    std::map<std::string, int> attributes_;
    bool linked_ = false;
    uint32_t id_ = 0;
};

}  // namespace engine
