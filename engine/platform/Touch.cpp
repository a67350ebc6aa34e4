/*
 * Starts a touch with its three points equal, so the delta is zero until moveTo shifts current
 * into previous.
 */
#include "engine/platform/Touch.h"

namespace engine {

Touch* Touch::create(int id, const Vec2& location)
{
    auto* touch = new Touch();
    touch->id_ = id;
    touch->location_ = location;
    touch->previous_ = location;
    touch->start_ = location;
    touch->autorelease();
    return touch;
}

void Touch::moveTo(const Vec2& location)
{
    previous_ = location_;
    location_ = location;
}

}  // namespace engine
