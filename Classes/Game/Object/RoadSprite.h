#pragma once

#include <box2d/box2d.h>

#include "engine/scene/Sprite.h"

/// One road piece: a 640-point picture anchored at its bottom-left corner and its static body.
class RoadSprite : public engine::Sprite {
public:
    static RoadSprite* createRoad(int id, engine::Vec2 start, engine::Vec2 end, engine::Vec2 anchor);
    using engine::Sprite::init;
    virtual bool init(int id, engine::Vec2 start, engine::Vec2 end, engine::Vec2 anchor);

    virtual int getID() const { return id_; }
    virtual void setID(int id) { id_ = id; }
    virtual engine::Vec2 getStartPos() const { return startPos_; }
    virtual void setStartPos(engine::Vec2 pos) { startPos_ = pos; }
    virtual engine::Vec2 getEndPos() const { return endPos_; }
    virtual void setEndPos(engine::Vec2 pos) { endPos_ = pos; }

    void setWorld(b2World* world) { world_ = world; }  // not owned
    /// A static body at the piece's position with the fixtures of "main_road_<id>"; position first.
    void createBody();
    b2Body* getRoadBody() const { return roadBody_; }
    void setRoadBody(b2Body* body) { roadBody_ = body; }

private:
    RoadSprite() = default;
    friend struct engine::AutoreleasedAccess;

    int id_ = 0;
    engine::Vec2 startPos_;
    engine::Vec2 endPos_;
    b2Body* roadBody_ = nullptr;
    b2World* world_ = nullptr;
};
