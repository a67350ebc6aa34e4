/*
 * Builds a road piece whose picture and collision shape are both looked up by the same id. The
 * world and the position must be set before createBody, which uses both.
 */
#include "Game/Object/RoadSprite.h"

#include <string>

#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/Object/PhysicsScale.h"

RoadSprite* RoadSprite::createRoad(int id, engine::Vec2 start, engine::Vec2 end, engine::Vec2 anchor)
{
    return engine::createAutoreleased<RoadSprite>(id, start, end, anchor);
}

bool RoadSprite::init(int id, engine::Vec2 start, engine::Vec2 end, engine::Vec2 /*anchor*/)
{
    if (!initWithSpriteFrameName("main_road_" + std::to_string(id) + ".png")) return false;
    id_ = id;
    startPos_ = start;
    endPos_ = end;
    // The position now means the bottom-left corner, the same spot where createBody puts the
    // body's origin.
    setAnchorPoint(engine::Vec2(0.0f, 0.0f));
    return true;
}

void RoadSprite::createBody()
{
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = toMetres(getPosition());
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    roadBody_ = world_->CreateBody(&def);
    GB2ShapeCache::sharedGB2ShapeCache()->addFixturesToBody(roadBody_, "main_road_" + std::to_string(id_));
}
