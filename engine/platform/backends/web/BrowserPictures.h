#pragma once

#include <functional>

namespace engine {

/// The page's pictures decoded by the browser, off its main thread (createImageBitmap), and
/// uploaded to WebGL from the decoded bitmap, so that no task of the page decodes a PNG. Only where
/// the browser gives the very pixels the engine's own decoder gives: at install, it decodes and
/// uploads a picture of every colour and alpha pair and reads it back. Decodes asked for meanwhile
/// wait for the answer; where it is no, each texture decodes its file as on every other platform.
/// Where the picture is opaque comes with the file (Image::readOpacity).
class BrowserPictures {
public:
    /// Starts the check and has TextureCache make its textures from then on with the browser's
    /// decode. Needs the page's WebGL context current. `onDecoded` is called, in a task of its own,
    /// each time a decode has finished or the check has answered.
    static void install(std::function<void()> onDecoded);
};

}  // namespace engine
