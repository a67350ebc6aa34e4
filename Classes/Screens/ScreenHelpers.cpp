/*
 * Gives the screens one button click, one rule for shrinking large buttons and named groups of
 * keys, and ties key listeners to a node. The key tests keep no state; screens use them inside the
 * handler they pass to listenToKeys.
 */
#include "Screens/ScreenHelpers.h"

#include "Utils/GameViewHelper.h"
#include "Utils/SoundManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/scene/EventListener.h"

namespace screens {

void playClick()
{
    SoundManager::getInstance()->playSound("SE_Enter.mp3", false, 1.0f, 0.0f, 1.0f);
}

float largeButtonScale()
{
    return GameViewHelper::isAspectRatioWidePortrait() ? kWidePortraitButtonScale : 1.0f;
}

bool isFingerKey(KeyCode code)
{
    return code == KeyCode::Space || code == KeyCode::UpArrow || code == KeyCode::GamepadA;
}

bool isBackKey(KeyCode code)
{
    return code == KeyCode::Escape || code == KeyCode::GamepadStart;
}

bool isConfirmKey(KeyCode code)
{
    return code == KeyCode::Enter;
}

engine::EventListenerKeyboard* listenToKeys(engine::Node* node, std::function<bool(KeyCode)> onPress, bool modal)
{
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyPressed = [onPress = std::move(onPress), modal](KeyCode code, engine::Event* event) {
        // onPress is tested first so that a modal node still gets its keys; with the operands
        // swapped it would never run there. An empty onPress answers nothing.
        if ((onPress && onPress(code)) || modal) event->stopPropagation();
    };
    if (modal) {
        // Releases are held back too, or a node below would hear a release without its press.
        listener->onKeyReleased = [](KeyCode, engine::Event* event) { event->stopPropagation(); };
    }
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    return listener;
}

}  // namespace screens
