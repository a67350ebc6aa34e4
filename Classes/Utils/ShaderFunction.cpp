/*
 * Replaces a sprite's shader program with one built from two shader files. The files are looked up
 * first, then the program is created, its attributes bound and linked. The sprite is touched last,
 * so an early return leaves it drawing as before.
 */
#include "Utils/ShaderFunction.h"

#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr const char* kGrayVertexShader = "gray.vsh";
constexpr const char* kGrayFragmentShader = "gray.fsh";

}  // namespace

void ShaderFunction::graySprite(engine::Sprite* sprite)
{
    if (!sprite) return;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Checks both files before either is read, so the log names the one that is absent.
    for (const char* name : {kGrayVertexShader, kGrayFragmentShader}) {
        if (files->fullPathForFilename(name).empty()) {
            engine::log(engine::LogPriority::Error, "ShaderFunction", "shader file not found: %s", name);
            return;
        }
    }
    engine::GLProgram* program = engine::GLProgram::createWithSources(files->getStringFromFile(kGrayVertexShader),
                                                                      files->getStringFromFile(kGrayFragmentShader));
    // OpenGL applies attribute bindings at link time, so they must all precede link().
    program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_POSITION, engine::GLProgram::VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_COLOR, engine::GLProgram::VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_TEX_COORD,
                                engine::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    if (!program->link()) return;
    sprite->setGLProgram(program);
}
