/*
 * Picks driver settings from the renderer and extension strings of the current GL context; any
 * renderer without "llvmpipe" in its name keeps the default profile.
 */
#include "engine/render/backends/gles2/Gles2DriverProfile.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace engine {

namespace {
bool hasExtension(const char* extensions, const char* name)
{
    if (!extensions) return false;
    const std::size_t length = std::strlen(name);
    // Only a whole word counts: a plain strstr would also accept a longer extension name that
    // begins with this one.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}
}  // namespace

Gles2DriverProfile Gles2DriverProfile::forDriver(const char* renderer, const char* extensions)
{
    Gles2DriverProfile profile;
    if (!renderer || !std::strstr(renderer, "llvmpipe")) return profile;
    profile.blueFirstTextures = hasExtension(extensions, "GL_EXT_texture_format_BGRA8888");
    profile.highpFragments = true;
    return profile;
}

// Needs a current GL context; a null renderer string gives the default profile.
Gles2DriverProfile Gles2DriverProfile::ofCurrentContext()
{
    return forDriver(reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                     reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
}

}  // namespace engine
