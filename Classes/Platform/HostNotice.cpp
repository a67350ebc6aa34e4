/*
 * Shows a short text in a dark box over the running scene, using the director's single
 * notification node. show builds the box, installs it in place of any earlier notice and gives it
 * a timed action that takes it down again; current reads the text back from whatever box is
 * installed. Both rely on the label's tag.
 */
#include "Platform/HostNotice.h"

#include "AppConstants.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"

namespace {
constexpr float kFontSize = 14.0f;      // points
constexpr float kPadding = 8.0f;        // points around the text
constexpr float kBottomMargin = 24.0f;  // points from the window's bottom edge
constexpr uint8_t kBoxOpacity = 210;
constexpr int kTextTag = 1;
}  // namespace

void HostNotice::show(const std::string& text, float seconds)
{
    engine::Director* director = engine::Director::getInstance();
    engine::Label* label = engine::Label::createWithTTF(text, kMainFontPath, kFontSize);
    if (!label) return;
    const engine::Size window = director->getWinSize();
    const engine::Size textSize = label->getContentSize();
    // The box is sized from the text. For a text 100 points wide in a 320-point window, the box is
    // 116 wide, its left edge is at 102 and the label is centred at 58 inside it.
    auto* box = engine::LayerColor::create(engine::Color4B(20, 20, 28, kBoxOpacity), textSize.width + 2 * kPadding,
                                           textSize.height + 2 * kPadding);
    box->setPosition((window.width - box->getContentSize().width) / 2.0f, kBottomMargin);
    label->setPosition(box->getContentSize().width / 2.0f, box->getContentSize().height / 2.0f);
    box->addChild(label, 1, kTextTag);
    director->setNotificationNode(box);
    box->runAction(engine::Sequence::create(engine::DelayTime::create(seconds), engine::CallFunc::create([box] {
                                                engine::Director* owner = engine::Director::getInstance();
                                                // A newer notice may have taken the place meanwhile;
                                                // an old box's timer must not remove it.
                                                if (owner->getNotificationNode() != box) return;
                                                // Its own action is running: keep the box alive until the frame ends.
                                                box->retain();
                                                box->autorelease();
                                                owner->setNotificationNode(nullptr);
                                            })));
}

std::string HostNotice::current()
{
    engine::Node* box = engine::Director::getInstance()->getNotificationNode();
    // The result is empty when there is no notice or the installed node has no label under this
    // tag.
    auto* label = box ? dynamic_cast<engine::Label*>(box->getChildByTag(kTextTag)) : nullptr;
    return label ? label->getString() : "";
}
