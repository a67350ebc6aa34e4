/*
 * Holds one program-wide scale value, which stays 1 until the setter replaces it.
 */
#include "engine/base/ContentScale.h"

namespace engine {

namespace {
float gContentScaleFactor = 1.0f;
}  // namespace

float getContentScaleFactor()
{
    return gContentScaleFactor;
}

void setContentScaleFactor(float scale)
{
    gContentScaleFactor = scale;
}

}  // namespace engine
