#include "Utils/ShaderFunction.h"

#include "engine/render/GLProgram.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr const char* kGrayVertexShader = "gray.vsh";
constexpr const char* kGrayFragmentShader = "gray.fsh";

}  // namespace

void ShaderFunction::graySprite(engine::Sprite* sprite)
{
    if (!sprite) return;
    engine::GLProgram* program = engine::GLProgram::createWithFilenames(kGrayVertexShader, kGrayFragmentShader);
    if (!program) return;
    program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_POSITION, engine::GLProgram::VERTEX_ATTRIB_POSITION);
    program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_COLOR, engine::GLProgram::VERTEX_ATTRIB_COLOR);
    program->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_TEX_COORD,
                                engine::GLProgram::VERTEX_ATTRIB_TEX_COORD);
    if (!program->link()) return;
    sprite->setGLProgram(program);
}
