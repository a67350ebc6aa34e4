/*
 * Keeps a picture's pixels on the CPU for as long as they are needed and tracks whether its GPU
 * copy is current. A file texture starts with a source only: prefetch may start the decode,
 * loadPixels takes its result or decodes on the spot, and pixelsUploaded drops the bytes again.
 * Opacity runs found during the decode stay behind to answer the row and column questions. Changed
 * pixels or a lost copy set the stale flag, which asks for a new upload. The byte total and the
 * list of kept textures are shared by all textures.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "engine/base/ContentScale.h"
#include "engine/base/Log.h"

namespace engine {

namespace {
uint32_t gNextTextureId = 1;
void (*gBackendDeleter)(uint32_t) = nullptr;
// Counts held pixels and pending regions. A prefetched result joins only when loadPixels takes it
// over. Relaxed order is enough, because no other data is published through this number.
std::atomic<uint64_t> gHeldPixelBytes{0};
// Plain pointers, one entry for each texture with at least one hold; the destructor takes its own
// out, so none dangles.
std::vector<Texture2D*> gKeptResident;

// A browser build without threads decodes on first use.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
bool gWorkerEnabled = false;
#else
bool gWorkerEnabled = true;
#endif

bool sizeMatches(int width, int height, const std::vector<uint8_t>& rgba, const std::string& key)
{
    // The cast comes first so that the product is computed in size_t and a large picture does not
    // overflow int.
    if (width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4) return true;
    log(LogPriority::Error, "Texture2D", "%s: %dx%d does not match %zu bytes of pixels", key.c_str(), width, height,
        rgba.size());
    return false;
}

constexpr uint8_t kOpaqueAlpha = 255;

Texture2D* registered(Texture2D* texture)
{
    texture->autorelease();
    return texture;
}
}  // namespace

// Scans each row for alpha 255. A row of four pixels with alpha 255, 255, 0, 255 gives the runs
// [0, 2) and [3, 4). A run's end can equal the width, so the width itself has to fit in 16 bits.
Texture2D::Opacity Texture2D::Opacity::of(int width, int height, const std::vector<uint8_t>& rgba)
{
    Opacity opacity;
    if (width > UINT16_MAX || rgba.size() != static_cast<std::size_t>(width) * height * 4) return opacity;
    opacity.rowFirst.reserve(static_cast<std::size_t>(height) + 1);
    for (int y = 0; y < height; ++y) {
        opacity.rowFirst.push_back(static_cast<uint32_t>(opacity.runs.size()));
        const uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        int x = 0;
        while (x < width) {
            while (x < width && row[x * 4 + 3] != kOpaqueAlpha) ++x;
            const int begin = x;
            while (x < width && row[x * 4 + 3] == kOpaqueAlpha) ++x;
            if (x > begin) opacity.runs.emplace_back(static_cast<uint16_t>(begin), static_cast<uint16_t>(x));
        }
    }
    // One closing entry, so that the last row also finds its end at rowFirst[y + 1].
    opacity.rowFirst.push_back(static_cast<uint32_t>(opacity.runs.size()));
    return opacity;
}

Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<uint8_t> rgba, std::string key)
{
    if (!sizeMatches(width, height, rgba, key)) return nullptr;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        // Adding 127 rounds to nearest: 201 at alpha 128 is 25728 / 255 = 100.9 and becomes 101,
        // where plain division would give 100. Alpha 255 leaves the colour unchanged.
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
    return createWithPremultipliedPixels(width, height, std::move(rgba), std::move(key));
}

Texture2D* Texture2D::createWithPremultipliedPixels(int width, int height, std::vector<uint8_t> rgba, std::string key)
{
    if (!sizeMatches(width, height, rgba, key)) return nullptr;
    auto* texture = new Texture2D();
    texture->width_ = width;
    texture->height_ = height;
    texture->holdPixels(std::move(rgba));
    texture->key_ = std::move(key);
    texture->id_ = gNextTextureId++;
    return registered(texture);
}

Texture2D* Texture2D::createDeferred(int width, int height, PixelSource source, std::string key)
{
    if (width <= 0 || height <= 0 || !source) {
        log(LogPriority::Error, "Texture2D", "%s: no pixels to come (%dx%d)", key.c_str(), width, height);
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->width_ = width;
    texture->height_ = height;
    texture->source_ = std::move(source);
    texture->key_ = std::move(key);
    texture->id_ = gNextTextureId++;
    return registered(texture);
}

Texture2D* Texture2D::createDecodedInBackground(int width, int height, PixelSource source,
                                                std::unique_ptr<BackgroundDecode> decode, std::string key)
{
    Texture2D* texture = createDeferred(width, height, std::move(source), std::move(key));
    if (texture) texture->background_ = std::move(decode);
    return texture;
}

Texture2D::~Texture2D()
{
    // No worker may outlive the texture that started it, so a decode under way is waited for.
    if (pending_.valid()) pending_.wait();
    if (residentHolds_ > 0) gKeptResident.erase(std::find(gKeptResident.begin(), gKeptResident.end(), this));
    // Takes this texture's bytes off the shared total; the pending regions are counted apart and
    // follow.
    holdPixels({});
    regionsUploaded();
    if (onGpu_ && gBackendDeleter) gBackendDeleter(id_);
}

Size Texture2D::getContentSize() const
{
    const float scale = getContentScaleFactor();
    return {static_cast<float>(width_) / scale, static_cast<float>(height_) / scale};
}

// Changes to the size of pixels_ go through here, or the shared total drifts from what is really
// held.
void Texture2D::holdPixels(std::vector<uint8_t> rgba) const
{
    gHeldPixelBytes.fetch_sub(pixels_.size(), std::memory_order_relaxed);
    pixels_ = std::move(rgba);
    gHeldPixelBytes.fetch_add(pixels_.size(), std::memory_order_relaxed);
}

// Returns what is held, else takes the prefetched result, waiting if it is not done, else decodes
// on the calling thread. On failure the returned vector is empty, so callers have to check it.
const std::vector<uint8_t>& Texture2D::loadPixels() const
{
    if (!pixels_.empty() || !source_ || undecodable_) return pixels_;
    Pixels decoded = pending_.valid() ? pending_.get() : decodeWithOpacity(source_);
    // The result is used once. Left in place, a notYet answer would come back on each call, and
    // prefetch would see a decode under way and start no other.
    pending_ = {};
    // Not a failure: undecodable_ stays false, so the next call asks the source again.
    if (decoded.notYet) return pixels_;
    if (decoded.width != width_ || decoded.height != height_ || !sizeMatches(width_, height_, decoded.rgba, key_)) {
        // The file will not change while the game runs: one line for it, not one a frame.
        undecodable_ = true;
        if (!decoded.rgba.empty()) {
            log(LogPriority::Error, "Texture2D", "%s: decoded %dx%d where %dx%d was expected", key_.c_str(),
                decoded.width, decoded.height, width_, height_);
        }
        return pixels_;
    }
    holdPixels(std::move(decoded.rgba));
    if (!opacity_.known()) opacity_ = std::move(decoded.opacity);
    return pixels_;
}

// May run on a worker thread. It is static and gets the source as an argument, so it touches no
// member of a texture that the main thread may be changing.
Texture2D::Pixels Texture2D::decodeWithOpacity(const PixelSource& source)
{
    Pixels pixels = source();
    if (!pixels.rgba.empty()) pixels.opacity = Opacity::of(pixels.width, pixels.height, pixels.rgba);
    return pixels;
}

// Two runs of a row have at least one pixel that is not opaque between them, so a row is opaque
// across the rect only if a single run spans it.
std::vector<bool> Texture2D::opaqueRows(int x, int y, int w, int h) const
{
    if (!opacity_.known() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return {};
    std::vector<bool> rows(static_cast<std::size_t>(h), false);
    for (int r = 0; r < h; ++r) {
        const auto first = opacity_.runs.begin() + opacity_.rowFirst[static_cast<std::size_t>(y + r)];
        const auto last = opacity_.runs.begin() + opacity_.rowFirst[static_cast<std::size_t>(y + r) + 1];
        for (auto run = first; run != last; ++run) {
            if (run->first <= x && run->second >= x + w) rows[static_cast<std::size_t>(r)] = true;
        }
    }
    return rows;
}

std::vector<bool> Texture2D::opaqueColumns(int x, int y, int w, int h) const
{
    // The same bounds check as in opaqueRows; it also keeps the rowFirst lookups below inside the
    // table.
    if (!opacity_.known() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width_ || y + h > height_) return {};
    // Counts of rows opaque at each column, by a difference array over the runs.
    std::vector<int> change(static_cast<std::size_t>(w) + 1, 0);
    for (int r = 0; r < h; ++r) {
        const auto first = opacity_.runs.begin() + opacity_.rowFirst[static_cast<std::size_t>(y + r)];
        const auto last = opacity_.runs.begin() + opacity_.rowFirst[static_cast<std::size_t>(y + r) + 1];
        for (auto run = first; run != last; ++run) {
            // The run is clipped to the rect and shifted to start at its left edge; a run wholly
            // outside ends up with begin >= end.
            const int begin = std::max<int>(run->first, x) - x;
            const int end = std::min<int>(run->second, x + w) - x;
            if (begin >= end) continue;
            ++change[static_cast<std::size_t>(begin)];
            --change[static_cast<std::size_t>(end)];
        }
    }
    std::vector<bool> columns(static_cast<std::size_t>(w), false);
    int count = 0;
    for (int c = 0; c < w; ++c) {
        count += change[static_cast<std::size_t>(c)];
        // Runs of one row do not overlap, so a row adds at most one to a column and a count of h
        // means all rows. With w = 3, h = 2 and the runs [0, 3) and [1, 3), change is 1, 1, 0, -2
        // and the counts are 1, 2, 2: columns 1 and 2 are opaque.
        columns[static_cast<std::size_t>(c)] = count == h;
    }
    return columns;
}

// A refusal reads as nullptr here, which sends prefetch and pixelsReady on to the texture's own
// source.
Texture2D::BackgroundDecode* Texture2D::getBackgroundDecode() const
{
    if (!background_ || background_->stage() == BackgroundDecode::Stage::Refused) return nullptr;
    return background_.get();
}

// Only for a texture that has a background decode. No pixels pass through loadPixels on this
// route, so the opacity is fetched here instead.
void Texture2D::backgroundDecodeUploaded()
{
    if (!opacity_.known()) opacity_ = background_->opacity();
    pixelsUploaded();
}

void Texture2D::prefetch() const
{
    if (BackgroundDecode* decode = getBackgroundDecode()) {
        // Nothing to gain when a copy is on the GPU already, or when the picture waits for a hold
        // that nobody has taken.
        if (onGpu_ || (decodedOnlyWhenKept_ && residentHolds_ == 0)) return;
        decode->start();
        return;
    }
    if (!gWorkerEnabled || !source_ || undecodable_ || !pixels_.empty() || pending_.valid() || onGpu_) return;
    if (decodedOnlyWhenKept_ && residentHolds_ == 0) return;
    // std::async copies source_, so the worker runs on its own copy and not on the texture's
    // member.
    pending_ = std::async(std::launch::async, &Texture2D::decodeWithOpacity, source_).share();
}

void Texture2D::releaseGpuCopy()
{
    // Without a source the pixels might not be had again, so such a texture keeps its copy.
    if (!onGpu_ || !source_) return;
    if (gBackendDeleter) gBackendDeleter(id_);
    forgetGpuCopy();
}

// Only the bookkeeping: the backend deleter is not called, as the copy may have gone with its
// context. releaseGpuCopy calls it first.
void Texture2D::forgetGpuCopy()
{
    onGpu_ = false;
    stale_ = true;
    ++gpuCopiesLost_;
    // Pending regions were meant for the copy that is gone; whoever wrote them writes them again.
    regionsUploaded();
}

bool Texture2D::pixelsReady() const
{
    if (!pixels_.empty()) return true;
    // With a background decode, Ready means that its upload can begin; pixels_ stays empty all the
    // same.
    if (const BackgroundDecode* decode = getBackgroundDecode())
        return decode->stage() == BackgroundDecode::Stage::Ready;
    // A zero timeout only polls, so this never blocks the frame.
    return pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Only the first hold adds to the list and only the last release removes: after true, true, false
// the texture is still kept. A release without a hold is ignored.
void Texture2D::keepResident(bool kept)
{
    if (kept) {
        if (residentHolds_++ == 0) gKeptResident.push_back(this);
        return;
    }
    if (residentHolds_ == 0) return;
    if (--residentHolds_ == 0) gKeptResident.erase(std::find(gKeptResident.begin(), gKeptResident.end(), this));
}

const std::vector<Texture2D*>& Texture2D::keptResidentTextures()
{
    return gKeptResident;
}

void Texture2D::pixelsUploaded()
{
    onGpu_ = true;
    stale_ = false;
    // Pixels stay only where the texture has no source and was not told to drop them.
    if (source_ || dropAfterUpload_) holdPixels({});
}

uint64_t Texture2D::heldPixelBytes()
{
    return gHeldPixelBytes.load(std::memory_order_relaxed);
}

void Texture2D::replacePremultipliedPixels(int width, int height, std::vector<uint8_t> rgba)
{
    // On a mismatch the old size, pixels and regions all stay as they were.
    if (!sizeMatches(width, height, rgba, key_)) return;
    width_ = width;
    height_ = height;
    holdPixels(std::move(rgba));
    regionsUploaded();  // the new pixels replace them
    stale_ = true;
}

bool Texture2D::updateRegion(Region region)
{
    if (region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0 || region.x + region.width > width_ ||
        region.y + region.height > height_ ||
        region.rgba.size() != static_cast<std::size_t>(region.width) * region.height * 4) {
        log(LogPriority::Error, "Texture2D", "%s: region %dx%d at %d,%d does not fit", key_.c_str(), region.width,
            region.height, region.x, region.y);
        return false;
    }
    // Held pixels are patched in place and the whole picture is marked for upload. Without them
    // the region is queued, and its bytes join the total until regionsUploaded takes them off.
    if (!pixels_.empty()) {
        const std::size_t rowBytes = static_cast<std::size_t>(region.width) * 4;
        for (int row = 0; row < region.height; ++row) {
            // Offsets are in bytes: in a texture 8 wide, a region at x = 2, y = 3 starts at (3 * 8
            // + 2) * 4 = 104.
            std::copy_n(region.rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes,
                        pixels_.begin() + static_cast<std::ptrdiff_t>(
                                              ((static_cast<std::size_t>(region.y) + row) * width_ + region.x) * 4));
        }
        stale_ = true;
        return true;
    }
    gHeldPixelBytes.fetch_add(region.rgba.size(), std::memory_order_relaxed);
    regions_.push_back(std::move(region));
    return true;
}

void Texture2D::regionsUploaded()
{
    // Has to come before the clear, as the sizes to subtract are read from the regions.
    for (const Region& region : regions_) gHeldPixelBytes.fetch_sub(region.rgba.size(), std::memory_order_relaxed);
    regions_.clear();
}

void Texture2D::setBackendDeleter(void (*deleter)(uint32_t textureId))
{
    gBackendDeleter = deleter;
}

// Affects later prefetch calls only; a decode already under way runs on and loadPixels still takes
// its result.
void Texture2D::setWorkerEnabled(bool enabled)
{
    gWorkerEnabled = enabled;
}

bool Texture2D::isWorkerEnabled()
{
    return gWorkerEnabled;
}

}  // namespace engine
