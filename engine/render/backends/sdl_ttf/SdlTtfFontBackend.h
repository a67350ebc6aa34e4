#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/render/Font.h"

namespace engine {

/// Fonts through SDL2_ttf, in a window and headless alike (it needs no video device).
class SdlTtfFontBackend : public FontBackend {
public:
    SdlTtfFontBackend() = default;
    ~SdlTtfFontBackend() override;
    SdlTtfFontBackend(const SdlTtfFontBackend&) = delete;
    SdlTtfFontBackend& operator=(const SdlTtfFontBackend&) = delete;

    Font* open(const std::string& path, int pixelSize) override;

private:
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts_;  // each file and size opens once
    bool initialised_ = false;
};

}  // namespace engine
