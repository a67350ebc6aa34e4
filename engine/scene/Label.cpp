#include "engine/scene/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr const char* kTag = "Label";

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

/// Opened fonts by (full path, pixel size), kept until the process ends.
class FontCache {
public:
    ~FontCache()
    {
        for (auto& entry : fonts_) TTF_CloseFont(entry.second);
        if (initialised_) TTF_Quit();
    }
    TTF_Font* open(const std::string& fontFile, float fontSize)
    {
        if (!initialised_) {
            if (TTF_Init() != 0) {
                log(LogPriority::Error, kTag, "TTF_Init failed: %s", TTF_GetError());
                return nullptr;
            }
            initialised_ = true;
        }
        const int pixelSize = static_cast<int>(std::lround(fontSize * contentScale()));
        // By the name asked for first: finding the file walks the search paths on disk, and a label
        // whose text changes every frame (the distance) would do that every frame.
        const auto named = std::make_pair(fontFile, pixelSize);
        if (const auto it = byName_.find(named); it != byName_.end()) return it->second;
        const std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
        if (path.empty() || pixelSize <= 0) {
            log(LogPriority::Error, kTag, "cannot open font %s at size %.1f", fontFile.c_str(), fontSize);
            return nullptr;
        }
        const auto key = std::make_pair(path, pixelSize);
        if (const auto it = fonts_.find(key); it != fonts_.end()) return byName_[named] = it->second;
        TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
        if (!font) {
            log(LogPriority::Error, kTag, "cannot open font %s: %s", path.c_str(), TTF_GetError());
            return nullptr;
        }
        fonts_.emplace(key, font);
        byName_[named] = font;
        return font;
    }

private:
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;  // by full path: each file opens once
    std::map<std::pair<std::string, int>, TTF_Font*> byName_;  // by the name asked for (not owned)
    bool initialised_ = false;
};

TTF_Font* openFont(const std::string& fontFile, float fontSize)
{
    static FontCache cache;
    return cache.open(fontFile, fontSize);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

int lineWidth(TTF_Font* font, const std::string& line)
{
    int w = 0, h = 0;
    if (line.empty() || TTF_SizeUTF8(font, line.c_str(), &w, &h) != 0) return 0;
    return w;
}

/// Copies a rendered line into the RGBA box at (left, top), premultiplying its alpha.
void blitLine(SDL_Surface* line, std::vector<uint8_t>& box, int boxW, int boxH, int left, int top)
{
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return;
    SDL_LockSurface(rgba);
    const auto* pixels = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        const int by = top + y;
        if (by < 0 || by >= boxH) continue;
        for (int x = 0; x < rgba->w; ++x) {
            const int bx = left + x;
            if (bx < 0 || bx >= boxW) continue;
            const uint8_t* src = pixels + y * rgba->pitch + x * 4;
            uint8_t* dst = box.data() + (static_cast<std::size_t>(by) * boxW + bx) * 4;
            const unsigned a = src[3];
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((src[c] * a + 127) / 255);
            dst[3] = static_cast<uint8_t>(a);
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
}
}  // namespace

Label::Label() = default;

Label::~Label()
{
    if (texture_) texture_->release();
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new Label();
    if (!label->initWithTTF(TTFConfig{fontFile, fontSize}, text, dimensions, hAlignment, vAlignment)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment)
{
    return createWithTTF(text, config.fontFilePath, config.fontSize, Size::ZERO, hAlignment, TextVAlignment::TOP);
}

bool Label::initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                        TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (!Node::init() || !openFont(config.fontFilePath, config.fontSize)) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    config_ = config;
    text_ = text;
    dimensions_ = dimensions;
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    relayout();
    return true;
}

void Label::setString(const std::string& text)
{
    if (text == text_) return;
    text_ = text;
    relayout();
}

bool Label::setTTFConfig(const TTFConfig& config)
{
    TTFConfig next = config;
    if (next.fontFilePath.empty()) next.fontFilePath = config_.fontFilePath;
    if (!openFont(next.fontFilePath, next.fontSize)) return false;
    config_ = next;
    relayout();
    return true;
}

void Label::setTextColor(const Color4B& color)
{
    textColor_ = color;
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v)
{
    hAlignment_ = h;
    vAlignment_ = v;
    textureDirty_ = true;
}

void Label::setHorizontalAlignment(TextHAlignment h)
{
    setAlignment(h, vAlignment_);
}

void Label::setVerticalAlignment(TextVAlignment v)
{
    setAlignment(hAlignment_, v);
}

void Label::setDimensions(float width, float height)
{
    dimensions_ = Size(width, height);
    relayout();
}

void Label::relayout()
{
    TTF_Font* font = openFont(config_.fontFilePath, config_.fontSize);
    Size pixels;
    if (font && !text_.empty()) {
        const std::vector<std::string> lines = splitLines(text_);
        int widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, lineWidth(font, line));
        pixels = Size(static_cast<float>(widest), static_cast<float>(TTF_FontHeight(font) * lines.size()));
    }
    textSizeInPoints_ = pixels / contentScale();
    setContentSize(Size(dimensions_.width > 0.0f ? dimensions_.width : textSizeInPoints_.width,
                        dimensions_.height > 0.0f ? dimensions_.height : textSizeInPoints_.height));
    textureDirty_ = true;
}

void Label::renderText()
{
    textureDirty_ = false;
    TTF_Font* font = openFont(config_.fontFilePath, config_.fontSize);
    const float scale = contentScale();
    const int boxW = static_cast<int>(std::ceil(contentSize_.width * scale));
    const int boxH = static_cast<int>(std::ceil(contentSize_.height * scale));
    if (!font || text_.empty() || boxW <= 0 || boxH <= 0) {
        if (texture_) texture_->release();
        texture_ = nullptr;
        return;
    }
    std::vector<uint8_t> box(static_cast<std::size_t>(boxW) * boxH * 4, 0);
    const std::vector<std::string> lines = splitLines(text_);
    const int lineHeight = TTF_FontHeight(font);
    const int textH = lineHeight * static_cast<int>(lines.size());
    int top = 0;
    if (vAlignment_ == TextVAlignment::CENTER) top = (boxH - textH) / 2;
    if (vAlignment_ == TextVAlignment::BOTTOM) top = boxH - textH;
    // Rendered white: the text colour is applied per vertex, so recolouring needs no new pixels.
    const SDL_Color white{255, 255, 255, 255};
    for (const std::string& line : lines) {
        if (SDL_Surface* surface = line.empty() ? nullptr : TTF_RenderUTF8_Blended(font, line.c_str(), white)) {
            int left = 0;
            if (hAlignment_ == TextHAlignment::CENTER) left = (boxW - surface->w) / 2;
            if (hAlignment_ == TextHAlignment::RIGHT) left = boxW - surface->w;
            blitLine(surface, box, boxW, boxH, left, top);
            SDL_FreeSurface(surface);
        }
        top += lineHeight;
    }
    if (texture_) {
        texture_->replacePremultipliedPixels(boxW, boxH, std::move(box));
        return;
    }
    texture_ = Texture2D::createWithPremultipliedPixels(boxW, boxH, std::move(box), "label:" + text_);
    if (!texture_) return;
    texture_->retain();
    texture_->setDropPixelsAfterUpload(true);
}

void Label::draw(Renderer* renderer, const Mat4& transform)
{
    if (text_.empty() || displayedOpacity_ == 0 || !renderer->wantsPixels()) return;
    // After an upload the text's pixels are gone: a new context needs them rendered again.
    if (textureDirty_ || (texture_ && texture_->backendHandle == 0 && !texture_->canProvidePixels())) renderText();
    if (!texture_) return;

    const float scale = contentScale();
    const float w = static_cast<float>(texture_->getPixelsWide()) / scale;
    const float h = static_cast<float>(texture_->getPixelsHigh()) / scale;
    const unsigned alpha = textColor_.a * displayedOpacity_ / 255;
    const Color4B color(static_cast<uint8_t>(textColor_.r * displayedColor_.r / 255 * alpha / 255),
                        static_cast<uint8_t>(textColor_.g * displayedColor_.g / 255 * alpha / 255),
                        static_cast<uint8_t>(textColor_.b * displayedColor_.b / 255 * alpha / 255),
                        static_cast<uint8_t>(alpha));
    // v = 0 is the top row of the rendered text.
    const Vec2 corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    const Vec2 uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    renderer->addQuad(texture_, program_, BlendFunc::ALPHA_PREMULTIPLIED, transform, corners, color, uv);
}

}  // namespace engine
