#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Node;

/// Behaviour attached to a node; the node's update(dt) updates its components.
class Component : public Ref {
public:
    static Component* create();
    virtual bool init() { return true; }
    virtual void update(float dt);
    virtual void onAdd() {}
    virtual void onRemove() {}

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    Node* getOwner() const { return owner_; }
    void setOwner(Node* owner) { owner_ = owner; }  // not retained: the owner retains the component

protected:
    Component() = default;
    std::string name_;
    Node* owner_ = nullptr;
};

}  // namespace engine
