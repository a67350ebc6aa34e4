/*
 * Holds the state of one contact point and the event objects that carry touches or named custom
 * data. The base Event keeps a type tag chosen by the subclass's constructor and a stop flag that,
 * once raised, stays raised.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Ref.h"

namespace engine {

/// One finger (or the mouse button) in design points, origin bottom-left.
class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location);
    int getID() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    // Covers the last moveTo only, not the whole drag: from x 10 to 15 and then 18 it gives 3.
    Vec2 getDelta() const { return location_ - previous_; }
    void moveTo(const Vec2& location);

private:
    Touch() = default;
    int id_ = 0;
    Vec2 location_;
    Vec2 previous_;
    Vec2 start_;
};

class Event {
public:
    enum class Type { Touch, Custom, Keyboard };
    explicit Event(Type type) : type_(type) {}
    virtual ~Event() = default;
    Type getType() const { return type_; }
    // Only raises the flag; the code that delivers the event has to test isStopped.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    Type type_;
    bool stopped_ = false;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    EventTouch(EventCode code, std::vector<Touch*> touches)
        : Event(Type::Touch), code_(code), touches_(std::move(touches))
    {
    }
    EventCode getEventCode() const { return code_; }
    const std::vector<Touch*>& getTouches() const { return touches_; }

private:
    EventCode code_;
    // Plain pointers, neither retained nor released here, so the touches must outlive the event.
    std::vector<Touch*> touches_;
};

class EventCustom : public Event {
public:
    explicit EventCustom(std::string name) : Event(Type::Custom), name_(std::move(name)) {}
    const std::string& getEventName() const { return name_; }
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }

private:
    std::string name_;
    void* userData_ = nullptr;
};

}  // namespace engine
