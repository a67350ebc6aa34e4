#include "engine/platform/backends/web/BrowserPictures.h"

#include <emscripten/emscripten.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/Image.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr const char* kTag = "pictures";
// Rows of a band, each decoded from the file on its own (in the browser's decoding threads) and
// uploaded in a call of its own: 512 rows of a 1640-pixel-wide atlas take about 3 ms to upload in
// Chromium, the whole atlas 12 to 23.
constexpr int kBandRows = 512;
// Bands of the check's picture: it goes to the GPU the way a tall picture does.
constexpr int kCheckBandRows = 64;
// A browser that has not answered the check, or a picture's decode, by then is taken to have
// failed it: the engine decodes instead of the first frame waiting for good.
constexpr int kCheckAnswerMs = 5000;
constexpr int kDecodeAnswerMs = 10000;

// clang-format off
// Module.enginePictures: the decoded pictures by decode id, the ids still wanted, and the one way a
// picture goes to the GPU (the check takes it too). A tall picture is decoded in bands of rows, each
// a bitmap of its own uploaded in a call of its own, so that no single task copies a whole atlas.
// The check's picture is a PNG written here, uncompressed: 256 x 256 RGBA, column x has colour
// (x, 255 - x, x ^ 0x5a), row y alpha y; it is cut into bands too.
EM_JS(void, jsInstall, (int checkBandRows, int checkAnswerMs, int decodeAnswerMs), {
    const pictures = Module.enginePictures = { decoded: new Map(), wanted: new Set(), decodeAnswerMs: decodeAnswerMs };
    pictures.decode = function (bytes, premultiplied, rows, width, height) {
        const options = { premultiplyAlpha: premultiplied ? "none" : "premultiply", colorSpaceConversion: "none" };
        const blob = new Blob([bytes], { type: "image/png" });
        const tops = [];
        for (let y = 0; y < height; y += rows) tops.push(y);
        return Promise.all(tops.map(function (y) {
            if (tops.length === 1) return createImageBitmap(blob, options);
            return createImageBitmap(blob, 0, y, width, Math.min(rows, height - y), options);
        })).then(function (bands) {
            return { width: width, height: height, tops: tops, bands: bands };
        });
    };
    pictures.put = function (gl, picture, band) {
        gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
        gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
        const bitmap = picture.bands[band];
        if (picture.bands.length === 1) {
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
        } else {
            if (band === 0) {
                gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, picture.width, picture.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
            }
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, picture.tops[band], gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
        }
        bitmap.close();
        picture.bands[band] = null;
    };
    pictures.close = function (picture) {
        picture.bands.forEach(function (bitmap) { if (bitmap) bitmap.close(); });
    };
    const crcTable = new Int32Array(256);
    for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
        crcTable[n] = c;
    }
    function crc32(bytes, from, to) {
        let crc = -1;
        for (let i = from; i < to; ++i) crc = (crc >>> 8) ^ crcTable[(crc ^ bytes[i]) & 255];
        return (crc ^ -1) >>> 0;
    }
    function probePicture() {
        const side = 256;
        const row = 1 + side * 4;
        const raw = new Uint8Array(side * row);
        for (let y = 0; y < side; ++y) {
            for (let x = 0; x < side; ++x) {
                const i = y * row + 1 + x * 4;
                raw[i] = x; raw[i + 1] = 255 - x; raw[i + 2] = x ^ 0x5a; raw[i + 3] = y;
            }
        }
        const blocks = Math.ceil(raw.length / 65535);
        const zlib = new Uint8Array(2 + blocks * 5 + raw.length + 4);
        zlib[0] = 0x78; zlib[1] = 0x01;
        let at = 2;
        for (let b = 0; b < blocks; ++b) {
            const start = b * 65535;
            const length = Math.min(65535, raw.length - start);
            zlib[at++] = b === blocks - 1 ? 1 : 0;
            zlib[at++] = length & 255; zlib[at++] = length >> 8;
            zlib[at++] = ~length & 255; zlib[at++] = (~length >> 8) & 255;
            zlib.set(raw.subarray(start, start + length), at);
            at += length;
        }
        let a = 1;
        let s = 0;
        for (let i = 0; i < raw.length; ++i) { a = (a + raw[i]) % 65521; s = (s + a) % 65521; }
        zlib[at++] = s >> 8; zlib[at++] = s & 255; zlib[at++] = a >> 8; zlib[at++] = a & 255;
        const header = [0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0];
        const chunks = [["IHDR", header], ["IDAT", zlib], ["IEND", []]];
        let size = 8;
        for (let c = 0; c < chunks.length; ++c) size += 12 + chunks[c][1].length;
        const png = new Uint8Array(size);
        png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
        let p = 8;
        const view = new DataView(png.buffer);
        for (let c = 0; c < chunks.length; ++c) {
            const data = chunks[c][1];
            view.setUint32(p, data.length);
            for (let k = 0; k < 4; ++k) png[p + 4 + k] = chunks[c][0].charCodeAt(k);
            png.set(data, p + 8);
            view.setUint32(p + 8 + data.length, crc32(png, p + 4, p + 8 + data.length));
            p += 12 + data.length;
        }
        return png;
    }
    function readBack(gl, picture) {
        const texture = gl.createTexture();
        const framebuffer = gl.createFramebuffer();
        const boundTexture = gl.getParameter(gl.TEXTURE_BINDING_2D);
        const boundFramebuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        for (let band = 0; band < picture.bands.length; ++band) pictures.put(gl, picture, band);
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        const pixels = new Uint8Array(picture.width * picture.height * 4);
        gl.readPixels(0, 0, picture.width, picture.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        gl.bindFramebuffer(gl.FRAMEBUFFER, boundFramebuffer);
        gl.bindTexture(gl.TEXTURE_2D, boundTexture);
        gl.deleteFramebuffer(framebuffer);
        gl.deleteTexture(texture);
        return pixels;
    }
    function exact(pixels, premultiplied) {
        if (pixels.length !== 256 * 256 * 4) return false;
        for (let y = 0; y < 256; ++y) {
            for (let x = 0; x < 256; ++x) {
                const i = (y * 256 + x) * 4;
                const r = x;
                const g = 255 - x;
                const b = x ^ 0x5a;
                if (premultiplied) {
                    if (pixels[i] !== ((r * y + 127) / 255 | 0) || pixels[i + 1] !== ((g * y + 127) / 255 | 0) ||
                        pixels[i + 2] !== ((b * y + 127) / 255 | 0)) return false;
                } else if (pixels[i] !== r || pixels[i + 1] !== g || pixels[i + 2] !== b) {
                    return false;
                }
                if (pixels[i + 3] !== y) return false;
            }
        }
        return true;
    }
    const picture = probePicture();
    [false, true].forEach(function (straight) {
        let answered = false;
        const answer = function (verdict) {  // 1 exact, 0 the pixels differ, -1 no answer in time
            if (answered) return;
            answered = true;
            _engine_browser_pictures_checked(straight ? 1 : 0, verdict);
        };
        setTimeout(function () { answer(-1); }, checkAnswerMs);
        Promise.resolve().then(function () {
            return pictures.decode(picture, straight, checkBandRows, 256, 256);
        }).then(function (decoded) {
            if (answered) { pictures.close(decoded); return; }
            answer(exact(readBack(GLctx, decoded), !straight) ? 1 : 0);
        }, function () { answer(0); });
    });
});
EM_JS(void, jsDecode, (int id, const char* path, int premultiplied, int bandRows, int width, int height), {
    const pictures = Module.enginePictures;
    pictures.wanted.add(id);
    let bytes = null;
    try { bytes = FS.readFile(UTF8ToString(path)); } catch (error) { bytes = null; }
    const decoding = Promise.resolve().then(function () {
        if (!bytes) throw new Error("unreadable");
        return pictures.decode(bytes, premultiplied, bandRows, width, height);
    });
    const refuse = function () {
        pictures.wanted.delete(id);
        _engine_browser_picture_decoded(id, 0);
    };
    decoding.then(function (picture) {
        if (!pictures.wanted.has(id)) { pictures.close(picture); return; }
        picture.next = 0;
        pictures.decoded.set(id, picture);
        _engine_browser_picture_decoded(id, 1);
    }, function () {
        if (pictures.wanted.has(id)) refuse();
    });
    setTimeout(function () {
        if (pictures.wanted.has(id) && !pictures.decoded.has(id)) refuse();
    }, pictures.decodeAnswerMs);
});
// 0: nothing to upload; 1: a band is up, more to come; 2: the whole picture is up.
EM_JS(int, jsUpload, (int id), {
    const pictures = Module.enginePictures;
    const picture = pictures.decoded.get(id);
    if (!picture) return 0;
    pictures.put(GLctx, picture, picture.next++);
    if (picture.next < picture.bands.length) return 1;
    pictures.decoded.delete(id);
    pictures.wanted.delete(id);
    return 2;
});
EM_JS(void, jsForget, (int id), {
    const pictures = Module.enginePictures;
    const picture = pictures.decoded.get(id);
    if (picture) pictures.close(picture);
    pictures.decoded.delete(id);
    pictures.wanted.delete(id);
});
// clang-format on

enum class Answer { Awaited, Exact, Inexact };

class BrowserDecode;

struct State {
    Answer premultiplies = Answer::Awaited;  // a file of straight alpha, premultiplied on the way
    Answer keepsColours = Answer::Awaited;   // a file of premultiplied colours, as they are
    std::unordered_map<int, BrowserDecode*> decodes;
    int nextId = 1;
    std::function<void()> onDecoded;
};

State& state()
{
    static State* instance = new State();  // the page's for its whole life
    return *instance;
}

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

class BrowserDecode final : public Texture2D::BackgroundDecode {
public:
    BrowserDecode(std::string path, int width, int height, bool premultiplied)
        : path_(std::move(path)), width_(width), height_(height), premultiplied_(premultiplied), id_(state().nextId++)
    {
        state().decodes[id_] = this;
    }
    ~BrowserDecode() override
    {
        state().decodes.erase(id_);
        jsForget(id_);
    }

    void start() override
    {
        if (stage_ != Stage::Idle) return;
        if (answer() == Answer::Inexact) {
            stage_ = Stage::Refused;
            return;
        }
        if (!exists(path_)) return;  // still to come
        if (!opacity_.known()) Image::readOpacity(path_, width_, height_, opacity_);
        stage_ = Stage::Decoding;
        if (answer() == Answer::Exact) jsDecode(id_, path_.c_str(), premultiplied_ ? 1 : 0, kBandRows, width_, height_);
    }
    Stage stage() const override { return stage_; }
    Upload upload() override
    {
        if (stage_ != Stage::Ready) return Upload::None;
        switch (jsUpload(id_)) {
        case 1: return Upload::Part;
        case 2: stage_ = Stage::Idle; return Upload::Whole;
        default: stage_ = Stage::Idle; return Upload::None;
        }
    }
    Texture2D::Opacity opacity() const override { return opacity_; }

    /// The browser has answered; a decode that waited for it goes on, or is refused.
    void answered(bool straight)
    {
        if (stage_ != Stage::Decoding || straight != premultiplied_) return;
        if (answer() == Answer::Inexact) {
            stage_ = Stage::Refused;
            return;
        }
        jsDecode(id_, path_.c_str(), premultiplied_ ? 1 : 0, kBandRows, width_, height_);
    }
    void decoded(bool succeeded)
    {
        if (stage_ != Stage::Decoding) return;
        if (!succeeded) {
            log(LogPriority::Error, kTag, "%s: the browser cannot decode it; the engine tries", path_.c_str());
            stage_ = Stage::Refused;
            return;
        }
        stage_ = Stage::Ready;
    }

private:
    Answer answer() const { return premultiplied_ ? state().keepsColours : state().premultiplies; }

    std::string path_;
    int width_;
    int height_;
    bool premultiplied_;
    int id_;
    Stage stage_ = Stage::Idle;
    Texture2D::Opacity opacity_;
};
}  // namespace

void BrowserPictures::install(std::function<void()> onDecoded)
{
    state().onDecoded = std::move(onDecoded);
    jsInstall(kCheckBandRows, kCheckAnswerMs, kDecodeAnswerMs);
    TextureCache::getInstance()->setBackgroundDecoder(
        [](const std::string& path, int width, int height, bool premultiplied) {
            return std::make_unique<BrowserDecode>(path, width, height, premultiplied);
        });
}

}  // namespace engine

/// The check of one kind of picture: `straight` those whose colours the browser must keep as they
/// are (already premultiplied), else those it must premultiply. `verdict` 1: exact; 0: the pixels
/// differ; -1: no answer in time.
extern "C" EMSCRIPTEN_KEEPALIVE void engine_browser_pictures_checked(int straight, int verdict)
{
    using namespace engine;
    State& page = state();
    const bool exact = verdict == 1;
    (straight ? page.keepsColours : page.premultiplies) = exact ? Answer::Exact : Answer::Inexact;
    const char* kind = straight ? "premultiplied" : "straight alpha";
    if (exact) {
        log(LogPriority::Info, kTag, "the browser decodes the pictures of %s", kind);
    } else {
        log(LogPriority::Info, kTag, "the engine decodes the pictures of %s: %s", kind,
            verdict == 0 ? "the browser's pixels differ" : "the browser did not answer in time");
    }
    std::vector<BrowserDecode*> waiting;
    for (const auto& [id, decode] : page.decodes) waiting.push_back(decode);
    for (BrowserDecode* decode : waiting) decode->answered(straight != 0);
    if (page.onDecoded) page.onDecoded();
}

extern "C" EMSCRIPTEN_KEEPALIVE void engine_browser_picture_decoded(int id, int succeeded)
{
    using namespace engine;
    State& page = state();
    const auto found = page.decodes.find(id);
    if (found == page.decodes.end()) return;
    found->second->decoded(succeeded != 0);
    if (page.onDecoded) page.onDecoded();
}
