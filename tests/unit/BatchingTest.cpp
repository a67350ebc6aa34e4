// The batching into draw calls: which items become one, and that the picture stays the same.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RenderPassFixture.h"
#include "engine/render/Batching.h"

using namespace engine;

namespace {

class BatchingTest : public RenderPassFixture {};

// 60 x 40 quads in a row, each `step` further right and up (overlapping at the default step, apart
// from 62 on), of the given kinds: 'p' the pattern, 'o' another texture, 'c' a colour fill, 'a' the
// pattern added, '-' a quad left out (as the cut to the screen leaves one), '|' a custom command.
constexpr float kApart = 62.0f;
DrawList listOf(const std::string& kinds, const Texture2D* pattern, const Texture2D* other, float step = 15.0f)
{
    DrawList list;
    const std::array<float, 8> uv{0, 1, 1, 1, 0, 0, 1, 0};
    float at = 10.0f;
    for (const char kind : kinds) {
        if (kind == '|') {
            DrawItem item;
            item.kind = DrawItem::Kind::Custom;
            item.customIndex = static_cast<uint32_t>(list.customs.size());
            list.customs.push_back(CustomCommand{});
            list.items.push_back(item);
            continue;
        }
        const Quad quad = boxQuad(at, at, at + 60.0f, at + 40.0f, Color4B(200, 120, 40, 200), uv);
        at += step;
        const Texture2D* texture = kind == 'o' ? other : kind == 'c' ? nullptr : pattern;
        RenderPassFixture::record(list, quad, texture,
                                  kind == 'a' ? BlendFunc::ADDITIVE : BlendFunc::ALPHA_PREMULTIPLIED);
        if (kind == '-') list.items.back().quadCount = 0;
    }
    return list;
}

TEST_F(BatchingTest, ItemsThatFollowEachOtherAndDrawAlikeBecomeOne)
{
    Texture2D* other = Texture2D::createWithPixels(2, 2, std::vector<uint8_t>(16, 255), "other");
    struct Case {
        const char* kinds;
        float step;
        std::vector<uint32_t> quadsPerItem;  // 0: a command
    };
    const Case cases[] = {
        {"pppp", 15, {4}},
        {"ppoop", 15, {2, 2, 1}},
        {"pop", 15, {1, 1, 1}},
        {"p-p", 15, {2}},
        {"p-o-p", 15, {1, 1, 1}},
        {"--", 15, {}},
        {"pcp", 15, {1, 1, 1}},
        {"ccpp", 15, {2, 2}},
        {"papp", 15, {1, 1, 2}},
        {"pp|pp", 15, {2, 0, 2}},
        {"|-|", 15, {0, 0}},
        // Apart, an item joins the batch before last past one that it does not touch.
        {"pop", kApart, {2, 1}},
        {"popo", kApart, {2, 2}},
        {"ppoop", kApart, {3, 2}},
        {"pcpa", kApart, {2, 1, 1}},
        {"p|p", kApart, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kinds) + " at a step of " + std::to_string(c.step));
        DrawList list = listOf(c.kinds, pattern_, other, c.step);
        batch(list);
        ASSERT_EQ(list.items.size(), c.quadsPerItem.size());
        uint32_t next = 0;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const DrawItem& item = list.items[i];
            if (c.quadsPerItem[i] == 0) {
                EXPECT_EQ(item.kind, DrawItem::Kind::Custom) << i;
                continue;
            }
            EXPECT_EQ(item.quadCount, c.quadsPerItem[i]) << i;
            EXPECT_EQ(item.firstQuad, next) << i << ": the quads lie together, in order";
            next += item.quadCount;
        }
        EXPECT_EQ(list.vertices.size(), static_cast<std::size_t>(next) * 4);
    }
}

TEST_F(BatchingTest, ThePictureStaysThatOfTheItemsInTheirOrder)
{
    Texture2D* other = Texture2D::createWithPixels(
        2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}, "other");
    ReferencePicture::Texels otherTexels{2, 2, other->getPixels()};
    const std::pair<const char*, float> cases[] = {
        {"ppoop", 15}, {"p-o-p", 15}, {"cpcp", 15}, {"papa", 15}, {"oooo-p", 15}, {"popo", kApart}, {"pcpc", kApart},
    };
    for (const auto& [kinds, step] : cases) {
        SCOPED_TRACE(kinds);
        DrawList list = listOf(kinds, pattern_, other, step);
        const DrawList before = list;
        batch(list);
        const auto texels = [&](const Texture2D& t) { return &t == other ? &otherTexels : &texels_; };
        ReferencePicture a(kScreenWidth, kScreenHeight, Vec2::ZERO, Vec2(1.0f, 1.0f));
        ReferencePicture b(kScreenWidth, kScreenHeight, Vec2::ZERO, Vec2(1.0f, 1.0f));
        a.draw(before, texels);
        b.draw(list, texels);
        EXPECT_EQ(a.compare(b, 0).pixels, 0);
        EXPECT_GT(a.compare(ReferencePicture(kScreenWidth, kScreenHeight, Vec2::ZERO, Vec2(1.0f, 1.0f)), 0).pixels,
                  1000)
            << "something is drawn";
    }
}

}  // namespace
