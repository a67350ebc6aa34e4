#include "engine/render/Batching.h"

#include <algorithm>

namespace engine {

namespace {

/// Whether any of the `count` quads from `first` overlaps a quad of `batch`.
bool overlapsBatch(const DrawList& list, uint32_t first, uint32_t count, const DrawItem& batch)
{
    for (uint32_t i = 0; i < count; ++i) {
        const Box box = Box::around(list.quad(first + i));
        for (uint32_t j = 0; j < batch.quadCount; ++j) {
            if (box.overlaps(Box::around(list.quad(batch.firstQuad + j)))) return true;
        }
    }
    return false;
}

}  // namespace

void batch(DrawList& list)
{
    std::size_t keptItems = 0;
    uint32_t keptQuads = 0;
    for (const DrawItem& item : list.items) {
        if (item.kind == DrawItem::Kind::Quads) {
            if (item.quadCount == 0) continue;
            // Items are recorded in order: packing only ever moves quads down.
            if (item.firstQuad != keptQuads) {
                std::copy_n(list.quad(item.firstQuad), static_cast<std::size_t>(item.quadCount) * 4,
                            list.quad(keptQuads));
            }
            if (keptItems > 0 && list.items[keptItems - 1].drawsLike(item)) {
                list.items[keptItems - 1].quadCount += item.quadCount;
                keptQuads += item.quadCount;
                continue;
            }
            // One batch back, past one that it touches nowhere (the ride's pause button past the
            // score's glyphs): drawn before that batch, its pixels come out the same.
            if (keptItems > 1) {
                DrawItem& between = list.items[keptItems - 1];
                DrawItem& before = list.items[keptItems - 2];
                if (between.kind == DrawItem::Kind::Quads && before.drawsLike(item) &&
                    !overlapsBatch(list, keptQuads, item.quadCount, between)) {
                    std::rotate(list.quad(between.firstQuad), list.quad(keptQuads),
                                list.quad(keptQuads + item.quadCount));
                    before.quadCount += item.quadCount;
                    between.firstQuad += item.quadCount;
                    keptQuads += item.quadCount;
                    continue;
                }
            }
        }
        DrawItem& kept = list.items[keptItems++];
        kept = item;
        if (item.kind == DrawItem::Kind::Quads) {
            kept.firstQuad = keptQuads;
            keptQuads += item.quadCount;
        }
    }
    list.items.resize(keptItems);
    list.vertices.resize(static_cast<std::size_t>(keptQuads) * 4);
}

}  // namespace engine
