#pragma once

#include "AppConstants.h"
#include "engine/scene/Layer.h"

namespace engine {
class Ref;
}

/// How to play: one picture over a full-screen background. A touch anywhere fades it out and
/// removes it; the host hears the help's scene code on opening and the back-scene code on closing.
class HelpLayer : public engine::Layer {
public:
    enum Tag {
        kTagBackMenu = 1,
        kTagPage = 2,
        kTagExtra = 3,  // nothing is built with it; closing fades it too if a subclass adds one
    };

    static HelpLayer* create();
    /// As create(), reporting `code` instead of the title's when the help closes.
    static HelpLayer* createWithDefinedBackScene(GameSceneCode::Code code);
    bool init() override;

    /// Starts the closing fades; the first to end removes the layer.
    void closeHelp(engine::Ref* sender);
    void removeHelp();
    GameSceneCode::Code getBackSceneCode() const { return backSceneCode_; }

private:
    HelpLayer() = default;
    friend struct engine::AutoreleasedAccess;
    void addBackground();
    void addPage();

    GameSceneCode::Code backSceneCode_ = GameSceneCode::Title;
    bool closing_ = false;
};
