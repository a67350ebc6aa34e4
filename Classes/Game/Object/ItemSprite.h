#pragma once

#include <box2d/box2d.h>

#include "engine/scene/Sprite.h"

/// A rock: a small sprite with a dynamic circle body dropped onto a new road piece.
class ItemSprite : public engine::Sprite {
public:
    static ItemSprite* createItem();
    bool init() override;
    void setWorld(b2World* world) { world_ = world; }  // not owned
    void createBody();
    b2Body* getItemBody() const { return itemBody_; }

private:
    ItemSprite() = default;
    friend struct engine::AutoreleasedAccess;
    b2World* world_ = nullptr;
    b2Body* itemBody_ = nullptr;
};
