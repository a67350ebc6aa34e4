/*
 * Counts references on shared objects and lets a frame's borrowed ones be released together by a
 * single process-wide pool, which takes over one reference per entry.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain()
{
    assert(referenceCount_ > 0 && "retain of a released object");
    ++referenceCount_;
}

void Ref::release()
{
    assert(referenceCount_ > 0 && "release of a released object");
    if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease()
{
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

AutoreleasePool* AutoreleasePool::getInstance()
{
    static AutoreleasePool pool;
    return &pool;
}

void AutoreleasePool::addObject(Ref* object)
{
    // No retain here and no check for duplicates: an object added twice is released twice, so it
    // needs two references to give.
    objects_.push_back(object);
}

void AutoreleasePool::drain()
{
    // Releasing may destroy objects whose destructors autorelease others: those wait for the next drain.
    draining_.swap(objects_);
    for (Ref* object : draining_) object->release();
    draining_.clear();
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
