/*
 * Records which fixture pairs touch as Box2D reports them, and counts each wheel's contacts with
 * road pieces. Both callbacks run the same wheel test, so the counts balance only while a body's
 * node and tag stay the same from begin to end.
 */
#include "Game/Object/MyContactListener.h"

#include <algorithm>

#include "Game/Object/PhysicsScale.h"
#include "Game/Object/WorldTags.h"

namespace {

/// The wheel tag of a wheel-on-road contact, or 0.
int wheelOnRoad(const b2Contact* contact)
{
    const engine::Node* a = nodeOf(contact->GetFixtureA()->GetBody());
    const engine::Node* b = nodeOf(contact->GetFixtureB()->GetBody());
    if (!a || !b) return 0;
    const int tagA = a->getTag();
    const int tagB = b->getTag();
    // Box2D may report the pair in either order, so the road is looked for on both sides.
    if (tagA == kTagRoad && (tagB == kTagRearWheel || tagB == kTagFrontWheel)) return tagB;
    if (tagB == kTagRoad && (tagA == kTagRearWheel || tagA == kTagFrontWheel)) return tagA;
    return 0;
}

}  // namespace

void MyContactListener::BeginContact(b2Contact* contact)
{
    contacts.push_back({contact->GetFixtureA(), contact->GetFixtureB()});
    const int wheel = wheelOnRoad(contact);
    if (wheel == kTagRearWheel) ++leftWheelContact;
    if (wheel == kTagFrontWheel) ++rightWheelContact;
}

void MyContactListener::EndContact(b2Contact* contact)
{
    const MyContact record{contact->GetFixtureA(), contact->GetFixtureB()};
    const auto found = std::find(contacts.begin(), contacts.end(), record);
    // Erasing one record keeps the others in order, oldest first.
    if (found != contacts.end()) contacts.erase(found);
    const int wheel = wheelOnRoad(contact);
    if (wheel == kTagRearWheel) --leftWheelContact;
    if (wheel == kTagFrontWheel) --rightWheelContact;
}
