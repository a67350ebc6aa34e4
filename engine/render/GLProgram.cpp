/*
 * Holds the description of a shader program: its sources or built-in name, its attribute slots and
 * its id. Nothing here calls GL. A program made from sources comes back unlinked, so its
 * attributes are bound and link() called by whoever made it, while the built-ins come linked.
 */
#include "engine/render/GLProgram.h"

#include "engine/base/Log.h"

namespace engine {

namespace {
// Counts up without a lock, so programs must be created on one thread to get distinct ids.
uint32_t gNextProgramId = 1;
}  // namespace

GLProgram::GLProgram() : id_(gNextProgramId++) {}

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
    // The first call makes all three, whatever name it asks for, even an unknown one.
    static GLProgram* const textureColor = createBuiltin(SHADER_POSITION_TEXTURE_COLOR);
    static GLProgram* const color = createBuiltin(SHADER_POSITION_COLOR);
    static GLProgram* const uniformColor = createBuiltin(SHADER_POSITION_U_COLOR);
    if (name == SHADER_POSITION_TEXTURE_COLOR) return textureColor;
    if (name == SHADER_POSITION_COLOR) return color;
    if (name == SHADER_POSITION_U_COLOR) return uniformColor;
    log(LogPriority::Error, "GLProgram", "no built-in program named %s", name.c_str());
    return nullptr;
}

void GLProgram::bindAttribLocation(const std::string& attributeName, int index)
{
    attributes_[attributeName] = index;
}

GLProgram* GLProgram::createBuiltin(const char* name)
{
    auto* program = new GLProgram();
    program->builtinName_ = name;
    program->retain();  // built-ins live for the whole process
    program->bindAttribLocation(ATTRIBUTE_NAME_POSITION, VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(ATTRIBUTE_NAME_COLOR, VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(ATTRIBUTE_NAME_TEX_COORD, VERTEX_ATTRIB_TEX_COORD);
    program->link();
    // The retain above outlasts this release, which keeps getBuiltin's static pointers valid.
    program->autorelease();
    return program;
}

bool GLProgram::link()
{
    // Built-ins carry no sources here, so their name is enough.
    linked_ = isBuiltin() || (!vertexSource_.empty() && !fragmentSource_.empty());
    if (!linked_) log(LogPriority::Error, "GLProgram", "program %u has an empty shader source", id_);
    return linked_;
}

}  // namespace engine
