#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

/// Intrusive reference count. A new object starts with one reference owned by its creator;
/// factories hand it to the autorelease pool so the caller gets a borrowed pointer that lives
/// until the pool drains at the end of the frame, unless somebody retains it.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    /// Hands one reference to the current autorelease pool.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return referenceCount_; }

protected:
    Ref() = default;

private:
    unsigned int referenceCount_ = 1;
};

/// Releases, once per drain, every object handed to it since the last drain.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();
    void addObject(Ref* object);
    /// Called once per frame after drawing. Objects autoreleased while draining wait for the next drain.
    void drain();
    bool contains(const Ref* object) const;
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
    std::vector<Ref*> draining_;
};

/// Strong reference holder.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : object_(object)
    {
        if (object_) object_->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~RefPtr()
    {
        if (object_) object_->release();
    }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    RefPtr& operator=(T* object) { return *this = RefPtr(object); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const RefPtr& other) const { return object_ == other.object_; }
    bool operator==(const T* other) const { return object_ == other; }

private:
    T* object_ = nullptr;
};

/// Lets the factories below reach a class's private constructor, set-up and destructor; a class
/// whose constructor is private names it a friend: `friend struct engine::AutoreleasedAccess;`.
struct AutoreleasedAccess {
    template <class T, class... Args>
    static T* create(Args&&... args)
    {
        T* object = new T();
        return adopt(object, object->init(std::forward<Args>(args)...));
    }

    template <class T, class Init, class... Args>
    static T* createWith(Init init, Args&&... args)
    {
        T* object = new T();
        return adopt(object, (object->*init)(std::forward<Args>(args)...));
    }

private:
    template <class T>
    static T* adopt(T* object, bool initialised)
    {
        if (initialised) {
            object->autorelease();
            return object;
        }
        delete object;
        return nullptr;
    }
};

/// Builds an object with `new`, runs its `init(args...)` and returns it autoreleased, or nullptr
/// (deleting it) when init fails. The usual body of a static `create`.
template <class T, class... Args>
T* createAutoreleased(Args&&... args)
{
    return AutoreleasedAccess::create<T>(std::forward<Args>(args)...);
}

/// The same with a set-up of another name: `createAutoreleasedWith<Sprite>(&Sprite::initWithFile, name)`.
template <class T, class Init, class... Args>
T* createAutoreleasedWith(Init init, Args&&... args)
{
    return AutoreleasedAccess::createWith<T>(init, std::forward<Args>(args)...);
}

}  // namespace engine
