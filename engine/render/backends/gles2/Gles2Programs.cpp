/*
 * Builds GL programs from GLProgram sources and caches them twice: by program id for the quick
 * path, and by source text plus attribute bindings so that equal programs share one GL object.
 * prepare() sends the compile and link and parks the objects in pending_. The first get() with the
 * same key takes them over, or starts the work itself, and only then asks for the link status. A
 * failure is remembered both on the program and under its key. All of it, the destructor included,
 * needs the owning backend's GL context to be current.
 */
#include "engine/render/backends/gles2/Gles2Programs.h"

#include <GLES2/gl2.h>

#include <utility>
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
    // GL counts the terminating null in the length, so 1 means an empty log just as 0 does.
    if (length <= 1) return "";
    std::vector<char> text(static_cast<std::size_t>(length));
    if (isProgram) {
        glGetProgramInfoLog(object, length, nullptr, text.data());
    } else {
        glGetShaderInfoLog(object, length, nullptr, text.data());
    }
    // Built from the C string, so the terminating null stays out of the result.
    return std::string(text.data());
}

// Leaves the compile status unread: a shader that did not compile makes the link fail, and
// logFailure then finds out which one it was.
GLuint compileShader(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Nulls keep the parts apart: sources "V" and "F" with a_position bound to 0 give V, null, F,
// null, "a_position=0". The bindings belong in the key because the same sources linked with other
// locations are a different GL program.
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

// The one log line of a program that failed to link: the shader that did not compile, else the link.
void logFailure(uint32_t programId, const Gles2Programs::Pending& built)
{
    for (const auto& [shader, kind] : {std::pair{built.vertex, "vertex"}, std::pair{built.fragment, "fragment"}}) {
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            log(LogPriority::Error, kTag, "program %u: %s shader does not compile: %s", programId, kind,
                infoLog(shader, false).c_str());
            return;
        }
    }
    log(LogPriority::Error, kTag, "program %u does not link: %s", programId, infoLog(built.handle, true).c_str());
}
}  // namespace

// Linked programs have already given up their shaders, while pending ones still own all three
// objects. byProgramId_ only points into bySource_, so it has nothing to free.
Gles2Programs::~Gles2Programs()
{
    for (const auto& entry : bySource_) glDeleteProgram(entry.second.handle);
    for (const auto& [key, built] : pending_) {
        glDeleteShader(built.vertex);
        glDeleteShader(built.fragment);
        glDeleteProgram(built.handle);
    }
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
    // The pointer stays good while bySource_ grows: an unordered_map does not move its elements on
    // a rehash, and no entry is erased before destruction.
    byProgramId_.emplace(program->getId(), linked);
    return linked;
}

void Gles2Programs::prepare(GLProgram* program)
{
    Gles2ShaderSources sources;
    std::string key;
    // sourcesOf must run first, since it fills the key that the two lookups use. A built-in
    // without sources is passed over silently here; get() logs it.
    if (!sourcesOf(*program, sources, key) || bySource_.count(key) != 0 || pending_.count(key) != 0) return;
    pending_.emplace(std::move(key), start(*program, sources));
}

bool Gles2Programs::sourcesOf(const GLProgram& program, Gles2ShaderSources& sources, std::string& key) const
{
    sources = {program.getVertexSource(), program.getFragmentSource()};
    // The key is made after this call, so it describes the text that is really compiled. On false
    // it is left unset.
    if (program.isBuiltin() && !gles2BuiltinSources(program.getBuiltinName(), highpFragments_, sources)) return false;
    key = sourceKey(program, sources);
    return true;
}

// Compiles and links, asking the driver nothing: a browser answers each question only once the GPU
// process has caught up, so the first question waits for all the work sent before it.
Gles2Programs::Pending Gles2Programs::start(const GLProgram& program, const Gles2ShaderSources& sources)
{
    Pending built;
    built.vertex = compileShader(GL_VERTEX_SHADER, sources.vertex);
    built.fragment = compileShader(GL_FRAGMENT_SHADER, sources.fragment);
    built.handle = glCreateProgram();
    glAttachShader(built.handle, built.vertex);
    glAttachShader(built.handle, built.fragment);
    // Bindings take effect only at the next link, so they have to come before glLinkProgram.
    for (const auto& [name, index] : program.getAttributeLocations()) {
        glBindAttribLocation(built.handle, static_cast<GLuint>(index), name.c_str());
    }
    glLinkProgram(built.handle);
    return built;
}

const Gles2Programs::Linked* Gles2Programs::compileAndLink(GLProgram* program)
{
    Gles2ShaderSources sources;
    std::string key;
    if (!sourcesOf(*program, sources, key)) {
        log(LogPriority::Error, kTag, "no sources for the built-in program %s", program->getBuiltinName().c_str());
        return nullptr;
    }
    auto shared = bySource_.find(key);
    if (shared != bySource_.end()) return &shared->second;
    if (failedSources_.count(key) != 0) return nullptr;

    Pending built;
    if (auto started = pending_.find(key); started != pending_.end()) {
        // Copied out before the erase, which ends pending_'s ownership; otherwise the destructor
        // would delete these objects a second time.
        built = started->second;
        pending_.erase(started);
    } else {
        built = start(*program, sources);
    }
    GLint linkedOk = GL_FALSE;
    glGetProgramiv(built.handle, GL_LINK_STATUS, &linkedOk);
    // Has to come before the shaders are deleted below, because it reads their compile status and
    // logs.
    if (linkedOk != GL_TRUE) logFailure(program->getId(), built);
    // The program keeps the compiled code; the shader objects are no longer needed.
    glDetachShader(built.handle, built.vertex);
    glDetachShader(built.handle, built.fragment);
    glDeleteShader(built.vertex);
    glDeleteShader(built.fragment);
    if (linkedOk != GL_TRUE) {
        glDeleteProgram(built.handle);
        // The key is moved from only on this returning path, so it is still whole for the emplace
        // at the end.
        failedSources_.insert(std::move(key));
        return nullptr;
    }
    Linked linked;
    linked.handle = built.handle;
    const GLuint handle = built.handle;
    linked.position = glGetAttribLocation(handle, GLProgram::ATTRIBUTE_NAME_POSITION);
    linked.color = glGetAttribLocation(handle, GLProgram::ATTRIBUTE_NAME_COLOR);
    linked.texCoord = glGetAttribLocation(handle, GLProgram::ATTRIBUTE_NAME_TEX_COORD);
    linked.mvp = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_MVP_MATRIX);
    linked.sampler = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_SAMPLER);
    linked.uniformColor = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_COLOR);
    // Samplers never change unit and u_color starts opaque white; set both once.
    glUseProgram(handle);
    // glUniform calls write to the program in use, hence the glUseProgram before them; this
    // program is still current on return.
    if (linked.sampler >= 0) glUniform1i(linked.sampler, 0);
    // Uniforms are zero after a link, which would be transparent black.
    if (linked.uniformColor >= 0) glUniform4f(linked.uniformColor, 1.0f, 1.0f, 1.0f, 1.0f);
    // The find above missed this key, so the emplace inserts, and the address returned is that of
    // the map's own element.
    return &bySource_.emplace(std::move(key), linked).first->second;
}

}  // namespace engine
