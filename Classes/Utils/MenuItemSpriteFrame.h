#pragma once

#include <string>

#include "engine/base/MathTypes.h"
#include "engine/scene/MenuItem.h"

/// The game's button: images are atlas frames by name, and a press answers with a short scale
/// (to resting scale x ratio) and a colour tint, both undone when the finger leaves or lifts.
/// An empty frame name leaves that state without an image.
class MenuItemSpriteFrame : public engine::MenuItemSprite {
public:
    /// Tag of the press animation; the item never runs two at once.
    static constexpr int kPressActionTag = static_cast<int>(0xc0c05002u);
    /// Seconds the press and release scale actions take.
    static constexpr float kPressDuration = 0.1f;

    static MenuItemSpriteFrame* create(const std::string& normal, const std::string& selected,
                                       const std::string& disabled);
    static MenuItemSpriteFrame* create(const std::string& normal, const std::string& selected,
                                       const Callback& callback);
    static MenuItemSpriteFrame* create(const std::string& normal, const std::string& selected,
                                       const std::string& disabled, const Callback& callback);
    /// Calls target->selector(item) on activation. The target is not retained.
    template <class T>
    static MenuItemSpriteFrame* create(const std::string& normal, const std::string& selected, T* target,
                                       void (T::*selector)(engine::Ref*))
    {
        return create(normal, selected, std::string(), bindSelector(target, selector));
    }
    template <class T>
    static MenuItemSpriteFrame* create(const std::string& normal, const std::string& selected,
                                       const std::string& disabled, T* target, void (T::*selector)(engine::Ref*))
    {
        return create(normal, selected, disabled, bindSelector(target, selector));
    }

    bool initWithFrameNames(const std::string& normal, const std::string& selected, const std::string& disabled,
                            const Callback& callback);

    /// Factor applied to the resting scale while pressed (1 by default).
    void setSelectedScaleRatio(float ratio) { selectedScaleRatio_ = ratio; }
    float getSelectedScaleRatio() const { return selectedScaleRatio_; }
    /// Tint while pressed (white by default).
    void setSelectedColor(const engine::Color3B& color) { selectedColor_ = color; }
    const engine::Color3B& getSelectedColor() const { return selectedColor_; }
    engine::Vec2 getRestingScale() const { return restingScale_; }
    const engine::Color3B& getRestingColor() const { return restingColor_; }

    void selected() override;
    void unselected() override;
    void activate() override;

protected:
    MenuItemSpriteFrame() = default;
    friend struct engine::AutoreleasedAccess;

private:
    template <class T>
    static Callback bindSelector(T* target, void (T::*selector)(engine::Ref*))
    {
        if (!target || !selector) return nullptr;
        return [target, selector](engine::Ref* sender) { (target->*selector)(sender); };
    }
    void runScaleTo(const engine::Vec2& scale);

    float selectedScaleRatio_ = 1.0f;
    engine::Vec2 restingScale_{1.0f, 1.0f};
    engine::Color3B restingColor_;
    engine::Color3B selectedColor_;
};
