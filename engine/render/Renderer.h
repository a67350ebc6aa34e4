#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/render/GLProgram.h"

namespace engine {

class Texture2D;

/// One corner of a quad: position in design points, premultiplied colour, texture coordinates.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    Color4B color;
    float u = 0.0f;
    float v = 0.0f;
};

/// GL blend factors (GL enum values), premultiplied alpha by default.
struct BlendFunc {
    uint32_t src = 1;       // GL_ONE
    uint32_t dst = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;
    /// Source replaces destination: the backend turns blending off (opaque art).
    static const BlendFunc DISABLED;
};

/// What a frame draws, in painter's order. Quads with the same texture, program and blend that
/// follow each other form one batch (one draw call); a custom command breaks the batch. A quad
/// also joins an earlier batch of its kind when nothing drawn since touches its bounds: the
/// picture is the same, with fewer draw calls. Quads wholly off the screen are left out; for a
/// backend that draws pixels, so is whatever of a quad a later opaque batch covers from the
/// bottom edge of the screen, and joins look past short batches quad by quad.
struct DrawItem {
    enum class Kind { Quads, Custom, Primitives };
    Kind kind = Kind::Quads;
    const Texture2D* texture = nullptr;  // nullptr: untextured colour quads
    GLProgram* program = nullptr;
    BlendFunc blend;
    uint32_t firstQuad = 0;
    uint32_t quadCount = 0;
    uint32_t customIndex = 0;  // into the custom or the primitive commands, by kind
    // Every quad shows its texels one to one on whole screen pixels: nearest sampling gives the
    // same pixels as linear at a fraction of a software rasteriser's cost.
    bool pixelExact = false;
    bool keptExact = false;  // started by a large exact quad: takes exact quads only
    // A second picture blended over the batch's quads in the same pass, where the two cover the
    // same rectangles (a cross-fade): one screen of two samples instead of two screens, the second
    // blended. The corners over quad k of the batch are the quad at overQuad + k in the frame's vertices.
    // Rows that only one of the two has are drawn in the pass with a clear partner.
    const Texture2D* overTexture = nullptr;
    uint32_t overQuad = 0;
    // Bounds of the batch's quads on the screen in design points, for moving later quads into it.
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
};

/// Where design point (x, y) lands in whole pixels: origin + (x, y) * scale, when `known`.
struct PixelGrid {
    bool known = false;
    Vec2 origin;
    Vec2 scale;
};

struct CustomCommand {
    Mat4 modelView;  // the node's transform in design points
    std::function<void(const Mat4& modelView)> draw;
};

/// Lines, triangles and points in flat colours, in the node's space (development overlays such as
/// the physics debug drawing). Drawn in the order of their runs, blended premultiplied.
struct PrimitiveCommand {
    enum class Mode { Lines, Triangles, Points };  // pairs, triples, single points
    struct Run {
        Mode mode = Mode::Lines;
        Color4F color;  // premultiplied
        uint32_t first = 0;
        uint32_t count = 0;  // points
    };
    Mat4 modelView;  // the node's transform in design points
    std::vector<Vec2> points;
    std::vector<Run> runs;
    /// Names the command in the log line of a GL error its drawing leaves.
    const char* what = "primitives";

    /// Appends `count` points as one run, joined with the last run when mode and colour match.
    void add(Mode mode, const Color4F& color, const Vec2* from, uint32_t count);
};

class RenderBackend;

/// Collects the draw list while the scene is visited and hands it to the backend at the end of
/// the frame. Vectors keep their capacity between frames, so a steady scene allocates nothing.
class Renderer {
public:
    void setBackend(RenderBackend* backend) { backend_ = backend; }  // not owned
    RenderBackend* getBackend() const { return backend_; }

    void beginFrame(const Size& designSize);
    /// `corners` are bottom-left, bottom-right, top-left, top-right. For a backend that draws
    /// pixels, an axis-aligned quad of one colour that reaches past the screen keeps only the part
    /// on it, with its texture coordinates cut to match.
    void addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Vertex corners[4]);
    /// The same quad from a node: `corners` in node space, put through `transform`, in one
    /// premultiplied `color`; `uv` per corner (nullptr without a texture). A null `program` is the
    /// built-in one for textured or plain coloured quads.
    /// Inline: every sprite, label and particle comes through here each frame.
    void addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Mat4& transform,
                 const Vec2 corners[4], const Color4B& color, const Vec2* uv)
    {
        Vertex quad[4];
        for (int i = 0; i < 4; ++i) {
            const Vec2 p = transform.apply(corners[i]);
            quad[i] = Vertex{p.x, p.y, color, uv ? uv[i].x : 0.0f, uv ? uv[i].y : 0.0f};
        }
        addQuad(texture, program ? program : defaultProgram(texture != nullptr), blend, quad);
    }
    void addCustom(CustomCommand command);
    void addPrimitives(PrimitiveCommand command);
    void endFrame();

    /// True when the backend needs pixels (labels render their text only then).
    bool wantsPixels() const;

    const std::vector<DrawItem>& getDrawItems() const { return items_; }
    const std::vector<Vertex>& getVertices() const { return vertices_; }
    const std::vector<CustomCommand>& getCustomCommands() const { return customs_; }
    const std::vector<PrimitiveCommand>& getPrimitiveCommands() const { return primitives_; }
    const Mat4& getProjection() const { return projection_; }
    /// What the screen is cleared to before the frame is drawn: black, or, where opaque layers
    /// cover the whole screen, the colour of the lowest one's bottom rows when those are of one
    /// colour (the earth), which are then left out of the draw list.
    const Color4B& getClearColour() const { return clearColour_; }
    std::size_t getBatchCount() const { return items_.size(); }
    std::size_t getQuadCount() const { return vertices_.size() / 4; }

private:
    /// Index of the earlier batch a quad of this kind with these bounds can join, or -1.
    int findJoinableBatch(const Texture2D* texture, const GLProgram* program, const BlendFunc& blend, bool exact,
                          bool apart, const float bounds[4]) const;
    /// Whether the quad maps screen pixel centres onto texel centres (see DrawItem::pixelExact).
    bool isPixelExact(const Texture2D& texture, const Vertex corners[4]) const;

    /// Draws the blended quads that lie exactly over the quads of the batch before them (a cross-fade
    /// of two pictures, or of two bands of tiles) in one pass with them.
    void fuseOverlays();

    /// Height up to which the opaque batch covers the screen, given that what lies below `line`
    /// is covered already (0: nothing is); `line` when it covers nothing more.
    float coveredAbove(const DrawItem& item, float line) const;
    /// Leaves out what a later opaque batch covers: quads under it go, quads reaching into it
    /// are cut at its top (the sky and hills behind the earth, everything behind a closed curtain).
    /// True when anything was.
    bool dropCovered();
    /// Leaves out what of a quad lies under `line`: all of it when it is all there, else, for an
    /// axis-aligned one, its rows below (a turned one stays whole). True when any of it lay there.
    static bool cutBelow(Vertex* quad, float line);
    /// Leaves out the rows under `top` of the opaque batch at `lowest`, which covers them across
    /// the screen, and clears to their colour instead, when they are of one colour and nothing
    /// else is drawn there. Only for a frame whose every pixel some opaque batch covers: no other
    /// pixel shows the clear colour. True when it did.
    bool clearUnder(std::size_t lowest, float top);
    /// Moves batches into an earlier one of their kind where what kept them apart was covered.
    void joinUncovered();
    /// Untextured colour batches next to a batch whose texture has a white patch draw from that
    /// patch, so that joinUncovered can put them in its batch (the earth with the road). True
    /// when any did.
    bool paintUntexturedWithWhite();

    /// The built-in program for textured or plain coloured quads, looked up once: the lookup by
    /// name would build a string every draw.
    static GLProgram* defaultProgram(bool textured)
    {
        static GLProgram* const kTextured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
        static GLProgram* const kColoured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
        return textured ? kTextured : kColoured;
    }

    RenderBackend* backend_ = nullptr;
    Mat4 projection_;
    Size screen_;           // design points: quads wholly outside are dropped
    bool drawing_ = false;  // the backend draws pixels: worth the finer joins and covering
    PixelGrid grid_;
    Color4B clearColour_{0, 0, 0, 255};
    std::vector<DrawItem> items_;
    std::vector<DrawItem> fusedItems_;      // kept between frames for its capacity
    std::vector<std::size_t> joinTargets_;  // scratch of joinUncovered, likewise
    std::vector<Vertex> joinedVertices_;
    std::vector<Vertex> vertices_;
    std::vector<CustomCommand> customs_;
    std::vector<PrimitiveCommand> primitives_;
    struct Span {
        float minX, maxX, top;
    };
    mutable std::vector<Span> spans_;  // scratch of coveredAbove
    // Marks a quad left out (x of its corners): no quad on the screen has it.
    static constexpr float kDropped = -1.0e30f;
};

/// Executes a finished draw list. The null backend only counts; the GLES2 backend draws.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void execute(const Renderer& frame) = 0;
    virtual bool wantsPixels() const = 0;
    /// Writes the last drawn frame as PNG. The null backend answers false.
    virtual bool captureFrame(const std::string& path) = 0;
    virtual int getDrawCallsLastFrame() const = 0;
    virtual int getVerticesLastFrame() const = 0;
    /// Where design point (x, y) lands in whole pixels: origin + (x, y) * scale. False when the
    /// backend draws no pixels or does not say.
    virtual bool getPixelGrid(Vec2& origin, Vec2& scale) const
    {
        (void)origin;
        (void)scale;
        return false;
    }
    /// Whether a cross-fade's two pictures are drawn in one pass of two samples (fewer pixels
    /// written) rather than as two passes of one.
    virtual bool drawsPairsInOnePass() const { return true; }
    /// Whether the renderer may rework the draw list into fewer pixels and draw calls for the same
    /// picture. A backend that only looks at the list as recorded (a reference drawing) says no.
    virtual bool wantsPasses() const { return wantsPixels(); }
};

}  // namespace engine
