#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Ref.h"

namespace engine {

/// An RGBA8 picture with premultiplied alpha. A texture made from a file knows only its size
/// until a drawing backend needs its pixels: they are decoded then (or ahead of need on a worker
/// thread, see prefetch), uploaded, and dropped, so no CPU copy outlives the upload; a new GL
/// context decodes the file again. Textures made from pixels in memory keep them unless told.
class Texture2D : public Ref {
public:
    /// Where a picture is fully opaque: per pixel row, runs [begin, end) of opaque columns.
    struct Opacity {
        std::vector<uint32_t> rowFirst;  // runs of row y: runs[rowFirst[y]] .. runs[rowFirst[y + 1]]
        std::vector<std::pair<uint16_t, uint16_t>> runs;
        bool known() const { return !rowFirst.empty(); }
        /// Of RGBA pixels, top row first; not known() when wider than a run can say.
        static Opacity of(int width, int height, const std::vector<uint8_t>& rgba);
        bool operator==(const Opacity&) const = default;
    };
    /// Decoded, premultiplied pixels of a file texture; empty when the file cannot be read.
    struct Pixels {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
        Opacity opacity;      // filled by the texture, not the source
        bool notYet = false;  // the file is still to come: no pixels now, asked again at the next draw
    };
    /// Produces the pixels again; called on a worker thread when prefetching, so it may touch
    /// nothing but its own captures and the file system.
    using PixelSource = std::function<Pixels()>;
    /// A file picture that the platform decodes away from the main thread and puts on the GPU
    /// itself (a page has the browser decode it): its pixels never reach the CPU. Where it cannot
    /// (the platform found its decoder inexact, or it failed on the file), the texture decodes its
    /// file as any other.
    class BackgroundDecode {
    public:
        enum class Stage {
            Idle,      // nothing decoded, nothing under way (again so after an upload)
            Decoding,  // under way; the platform says when it is done
            Ready,     // decoded: upload it
            Refused,   // the platform does not decode pictures: the texture's own source does
        };
        virtual ~BackgroundDecode() = default;
        /// Starts decoding when idle (a file still to come stays idle, quietly, until it is there).
        virtual void start() = 0;
        virtual Stage stage() const = 0;
        enum class Upload {
            None,   // nothing decoded to upload
            Part,   // a band of rows is up: the next call uploads the next (a large picture)
            Whole,  // all of it is up; the decoded copy is gone
        };
        /// Fills the GL texture bound to GL_TEXTURE_2D with the decoded pixels, premultiplied: all
        /// of them, or for a large picture the next band of rows, so that no single call is long.
        virtual Upload upload() = 0;
        /// Where the picture is opaque, as its file says; not known() when it does not say.
        virtual Opacity opacity() const = 0;
    };

    /// Takes `rgba` (width * height * 4 bytes, straight alpha) and premultiplies it.
    static Texture2D* createWithPixels(int width, int height, std::vector<uint8_t> rgba, std::string key);
    /// Pixels already premultiplied (rendered text, captures).
    static Texture2D* createWithPremultipliedPixels(int width, int height, std::vector<uint8_t> rgba, std::string key);
    /// A texture of the given size whose pixels come from `source` when first needed.
    static Texture2D* createDeferred(int width, int height, PixelSource source, std::string key);
    /// As createDeferred, decoded in the background by `decode` unless it refuses.
    static Texture2D* createDecodedInBackground(int width, int height, PixelSource source,
                                                std::unique_ptr<BackgroundDecode> decode, std::string key);
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    /// Size in points: pixels divided by the director's content scale factor.
    Size getContentSize() const;
    /// The pixels held now: empty for a file texture before its decode and after its upload.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    /// The pixels, decoding them now if needed (or waiting for the prefetch under way); empty
    /// when they cannot be had (one log line from the decoder).
    const std::vector<uint8_t>& loadPixels() const;
    /// Starts decoding on the worker thread when pixels will be needed soon and none are held.
    /// Does nothing when the worker is off: the decode then happens in loadPixels.
    void prefetch() const;
    /// For a picture that shows now and then (a scenery set): a sprite made with it starts no
    /// decode; only a drawing backend uploading it ahead (keepResident) does, so its pixels are not
    /// held in memory long before they go up.
    void setDecodedOnlyWhenKept(bool only) { decodedOnlyWhenKept_ = only; }
    /// True when loadPixels would not wait: pixels held, or the prefetch done.
    bool pixelsReady() const;
    /// The platform's decode of this file texture while it has not refused; nullptr otherwise.
    BackgroundDecode* getBackgroundDecode() const;
    /// Called by a backend once the background decode is on the GPU (in place of pixelsUploaded).
    void backgroundDecodeUploaded();
    /// True when a decode can be under way while the caller goes on: a worker, or the platform's.
    bool decodesAhead() const { return isWorkerEnabled() || getBackgroundDecode() != nullptr; }
    /// Asks a drawing backend to have the texture on the GPU before it is first drawn (decoded
    /// ahead on the worker, uploaded one a frame as soon as decoded) and to keep it there while
    /// set, drawn or not: an upload in the middle of a ride costs a frame. Decodes nothing itself.
    /// Calls nest (two scenes may want it across a transition): each true needs its false.
    void keepResident(bool kept);
    bool isKeptResident() const { return residentHolds_ > 0; }
    /// The textures kept resident now, in the order they were asked for.
    static const std::vector<Texture2D*>& keptResidentTextures();
    /// Frees the GPU copy of a file texture now (a picture that leaves the screen for a while);
    /// the next draw decodes and uploads it again. Memory textures keep theirs.
    void releaseGpuCopy();
    /// Called by a backend once the pixels are on the GPU: drops them where they can be had again.
    /// The copy is current from then on.
    void pixelsUploaded();
    /// False when the pixels are gone for good (a label's text, dropped after upload, that the
    /// label must render again before a new upload).
    /// True for a file texture: its pixels can be decoded again after a GPU copy is dropped.
    bool hasPixelSource() const { return source_ != nullptr; }
    bool canProvidePixels() const { return !pixels_.empty() || (source_ != nullptr && !undecodable_); }
    /// Memory-held pixels are dropped after their upload too (labels can render them again).
    void setDropPixelsAfterUpload(bool drop) { dropAfterUpload_ = drop; }
    /// Known once a file texture was decoded (kept after the pixels go): which rows of the rect
    /// (texture pixels, y down) are opaque all across it, and which columns all the way down.
    /// Empty when not known yet.
    std::vector<bool> opaqueRows(int x, int y, int w, int h) const;
    std::vector<bool> opaqueColumns(int x, int y, int w, int h) const;
    bool isOpacityKnown() const { return opacity_.known(); }
    /// CPU bytes of pixels that every texture holds right now.
    static uint64_t heldPixelBytes();

    const std::string& getKey() const { return key_; }
    /// A unique, never reused number (batching compares it).
    uint32_t getId() const { return id_; }

    /// Whether a drawing backend holds a copy on the GPU (its own bookkeeping says which).
    bool hasGpuCopy() const { return onGpu_; }
    /// True when the pixels changed after the upload (labels re-rendering their text), or there
    /// is no copy: the next draw uploads them.
    bool isGpuCopyStale() const { return stale_; }
    void replacePremultipliedPixels(int width, int height, std::vector<uint8_t> rgba);
    /// New premultiplied pixels for a part of the texture (glyphs joining the glyph atlas).
    struct Region {
        int x = 0;
        int y = 0;  // rows down from the top
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };
    /// Written into the held pixels while the texture is not on the GPU yet; once it is, kept
    /// for the backend to copy into the GPU copy (and then dropped). False when out of bounds.
    bool updateRegion(Region region);
    const std::vector<Region>& getPendingRegions() const { return regions_; }
    /// Called by a backend once the pending regions are on the GPU.
    void regionsUploaded();
    /// Called by a backend whose GPU copy is gone (evicted, released, or its context lost): the
    /// next draw uploads the pixels again, and what regions added to the copy is lost with it.
    void forgetGpuCopy();
    /// How many GPU copies were lost so far: a page of glyphs in the texture starts again after one.
    uint32_t getGpuCopiesLost() const { return gpuCopiesLost_; }

    /// Installed by a drawing backend so that destroyed textures free their GPU copy: called
    /// with the texture's id.
    static void setBackendDeleter(void (*deleter)(uint32_t textureId));
    /// Whether prefetch may use a worker thread (on by default where the build has threads).
    static void setWorkerEnabled(bool enabled);
    static bool isWorkerEnabled();

private:
    Texture2D() = default;
    void holdPixels(std::vector<uint8_t> rgba) const;
    static Pixels decodeWithOpacity(const PixelSource& source);

    int width_ = 0;
    int height_ = 0;
    // Mutable: decoding on demand is a cache of what the source gives, not a change of the texture.
    mutable std::vector<uint8_t> pixels_;
    std::vector<Region> regions_;
    mutable std::shared_future<Pixels> pending_;
    mutable Opacity opacity_;
    mutable bool undecodable_ = false;  // its source failed once: said so, never decoded again
    PixelSource source_;
    std::unique_ptr<BackgroundDecode> background_;
    bool dropAfterUpload_ = false;
    int residentHolds_ = 0;
    bool decodedOnlyWhenKept_ = false;
    uint32_t gpuCopiesLost_ = 0;
    bool onGpu_ = false;
    bool stale_ = true;
    std::string key_;
    uint32_t id_ = 0;
};

}  // namespace engine
