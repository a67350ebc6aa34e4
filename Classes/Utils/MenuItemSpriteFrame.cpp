/*
 * Builds a menu item from atlas frame names and animates its press. All create overloads end in
 * initWithFrameNames, which makes one sprite per named state. selected() records the resting scale
 * and colour before changing them, and unselected() and activate() use that record to put the look
 * back, so both count on selected() having run first.
 */
#include "Utils/MenuItemSpriteFrame.h"

#include "engine/action/ActionInterval.h"
#include "engine/scene/Sprite.h"

namespace {

engine::Sprite* spriteForFrame(const std::string& frameName)
{
    return frameName.empty() ? nullptr : engine::Sprite::createWithSpriteFrameName(frameName);
}

}  // namespace

MenuItemSpriteFrame* MenuItemSpriteFrame::create(const std::string& normal, const std::string& selected,
                                                 const std::string& disabled)
{
    return create(normal, selected, disabled, Callback());
}

MenuItemSpriteFrame* MenuItemSpriteFrame::create(const std::string& normal, const std::string& selected,
                                                 const Callback& callback)
{
    return create(normal, selected, std::string(), callback);
}

MenuItemSpriteFrame* MenuItemSpriteFrame::create(const std::string& normal, const std::string& selected,
                                                 const std::string& disabled, const Callback& callback)
{
    return engine::createAutoreleasedWith<MenuItemSpriteFrame>(&MenuItemSpriteFrame::initWithFrameNames, normal,
                                                               selected, disabled, callback);
}

bool MenuItemSpriteFrame::initWithFrameNames(const std::string& normal, const std::string& selected,
                                             const std::string& disabled, const Callback& callback)
{
    return initWithNormalSprite(spriteForFrame(normal), spriteForFrame(selected), spriteForFrame(disabled), callback);
}

void MenuItemSpriteFrame::runScaleTo(const engine::Vec2& scale)
{
    engine::Action* action = engine::ScaleTo::create(kPressDuration, scale.x, scale.y);
    action->setTag(kPressActionTag);
    runAction(action);
}

void MenuItemSpriteFrame::selected()
{
    MenuItemSprite::selected();
    if (!isEnabled()) return;
    // A running press action means the current scale is somewhere between two values. Recording it
    // as the resting scale would make the button drift in size with quick repeated taps.
    if (getActionByTag(kPressActionTag)) {
        // Pressed again while the release still runs: the resting values captured first stay.
        stopActionByTag(kPressActionTag);
    } else {
        restingScale_ = engine::Vec2(getScaleX(), getScaleY());
        restingColor_ = getColor();
    }
    // The target is computed from the resting scale, not the current one, so repeated presses
    // don't multiply: 0.5 with a ratio of 0.9 always aims at 0.45.
    runScaleTo(restingScale_ * selectedScaleRatio_);
    setColor(selectedColor_);
}

void MenuItemSpriteFrame::unselected()
{
    MenuItemSprite::unselected();
    if (!isEnabled()) return;
    // Stopping the press action first keeps two scale actions from pulling on the item at once.
    // The tint, unlike the scale, returns immediately.
    stopActionByTag(kPressActionTag);
    runScaleTo(restingScale_);
    setColor(restingColor_);
}

void MenuItemSpriteFrame::activate()
{
    if (!isEnabled()) return;
    stopActionByTag(kPressActionTag);
    // The scale is set directly instead of animated, so the button is already in its resting look
    // when the base class handles the activation.
    setScale(restingScale_.x, restingScale_.y);
    setColor(restingColor_);
    MenuItemSprite::activate();
}
