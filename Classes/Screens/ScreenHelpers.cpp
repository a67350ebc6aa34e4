#include "ScreenHelpers.h"

#include "GameViewHelper.h"
#include "SoundManager.h"

namespace screens {

void playClick()
{
    SoundManager::getInstance()->playSound("SE_Enter.mp3", false, 1.0f, 0.0f, 1.0f);
}

float largeButtonScale()
{
    return GameViewHelper::isAspectRatioWidePortrait() ? kWidePortraitButtonScale : 1.0f;
}

}  // namespace screens
