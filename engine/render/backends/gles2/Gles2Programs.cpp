#include "engine/render/backends/gles2/Gles2Programs.h"

#include <GLES2/gl2.h>

#include <vector>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/backends/gles2/Gles2Shaders.h"

namespace engine {

namespace {
constexpr const char* kTag = "Gles2Programs";

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    if (length <= 1) return "";
    std::vector<char> text(static_cast<std::size_t>(length));
    if (isProgram) {
        glGetProgramInfoLog(object, length, nullptr, text.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, text.data());
    }
    return std::string(text.data());
}

GLuint compileShader(GLenum type, const std::string& source, uint32_t programId)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    log(LogPriority::Error, kTag, "program %u: %s shader does not compile: %s", programId,
        type == GL_VERTEX_SHADER ? "vertex" : "fragment", infoLog(shader, false).c_str());
    glDeleteShader(shader);
    return 0;
}

std::string sourceKey(const GLProgram& program, const Gles2ShaderSources& sources)
{
    std::string key = sources.vertex;
    key += '\0';
    key += sources.fragment;
    for (const auto& [name, index] : program.getAttributeLocations()) {
        key += '\0';
        key += name;
        key += '=';
        key += std::to_string(index);
    }
    return key;
}

// Returns 0 (after one log line) when either shader or the link fails.
GLuint buildProgram(const GLProgram& source, const Gles2ShaderSources& sources)
{
    GLuint vertex = compileShader(GL_VERTEX_SHADER, sources.vertex, source.getId());
    GLuint fragment = vertex ? compileShader(GL_FRAGMENT_SHADER, sources.fragment, source.getId()) : 0;
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        return 0;
    }
    GLuint handle = glCreateProgram();
    glAttachShader(handle, vertex);
    glAttachShader(handle, fragment);
    for (const auto& [name, index] : source.getAttributeLocations()) {
        glBindAttribLocation(handle, static_cast<GLuint>(index), name.c_str());
    }
    glLinkProgram(handle);
    // The program keeps the compiled code; the shader objects are no longer needed.
    glDetachShader(handle, vertex);
    glDetachShader(handle, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(handle, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return handle;
    log(LogPriority::Error, kTag, "program %u does not link: %s", source.getId(), infoLog(handle, true).c_str());
    glDeleteProgram(handle);
    return 0;
}
}  // namespace

Gles2Programs::~Gles2Programs()
{
    for (const auto& entry : bySource_) glDeleteProgram(entry.second.handle);
}

const Gles2Programs::Linked* Gles2Programs::get(GLProgram* program)
{
    if (program->backendFailed_) return nullptr;
    auto known = byProgramId_.find(program->getId());
    if (known != byProgramId_.end()) return known->second;
    const Linked* linked = compileAndLink(program);
    if (!linked) {
        program->backendFailed_ = true;
        return nullptr;
    }
    byProgramId_.emplace(program->getId(), linked);
    return linked;
}

const Gles2Programs::Linked* Gles2Programs::compileAndLink(GLProgram* program)
{
    Gles2ShaderSources sources{program->getVertexSource(), program->getFragmentSource()};
    if (program->isBuiltin() && !gles2BuiltinSources(program->getBuiltinName(), highpFragments_, sources)) {
        log(LogPriority::Error, kTag, "no sources for the built-in program %s", program->getBuiltinName().c_str());
        return nullptr;
    }
    std::string key = sourceKey(*program, sources);
    auto shared = bySource_.find(key);
    if (shared != bySource_.end()) return &shared->second;
    if (failedSources_.count(key) != 0) return nullptr;

    GLuint handle = buildProgram(*program, sources);
    if (handle == 0) {
        failedSources_.insert(std::move(key));
        return nullptr;
    }
    Linked linked;
    linked.handle = handle;
    linked.position = glGetAttribLocation(handle, GLProgram::ATTRIBUTE_NAME_POSITION);
    linked.color = glGetAttribLocation(handle, GLProgram::ATTRIBUTE_NAME_COLOR);
    linked.texCoord = glGetAttribLocation(handle, GLProgram::ATTRIBUTE_NAME_TEX_COORD);
    linked.mvp = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_MVP_MATRIX);
    linked.sampler = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_SAMPLER);
    linked.uniformColor = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_COLOR);
    // Samplers never change unit and u_color starts opaque white; set both once.
    glUseProgram(handle);
    if (linked.sampler >= 0) glUniform1i(linked.sampler, 0);
    if (linked.uniformColor >= 0) glUniform4f(linked.uniformColor, 1.0f, 1.0f, 1.0f, 1.0f);
    return &bySource_.emplace(std::move(key), linked).first->second;
}

}  // namespace engine
