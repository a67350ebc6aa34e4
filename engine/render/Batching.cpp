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

/// Joins `item`, whose quads lie packed at `at` after the kept batches, to the batch before last
/// when that one draws alike and the last one's quads touch none of the item's (the ride's pause
/// button past the score's glyphs): drawn earlier, its pixels come out the same. The item's quads
/// move in front of the last batch's.
bool joinBeforeLast(DrawList& list, std::size_t keptItems, uint32_t at, const DrawItem& item)
{
    if (keptItems < 2) return false;
    DrawItem& before = list.items[keptItems - 2];
    DrawItem& last = list.items[keptItems - 1];
    if (last.kind != DrawItem::Kind::Quads || !before.drawsLike(item) ||
        overlapsBatch(list, at, item.quadCount, last)) {
        return false;
    }
    std::rotate(list.quad(last.firstQuad), list.quad(at), list.quad(at + item.quadCount));
    before.quadCount += item.quadCount;
    last.firstQuad += item.quadCount;
    return true;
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
            const bool joinsLast = keptItems > 0 && list.items[keptItems - 1].drawsLike(item);
            if (joinsLast) list.items[keptItems - 1].quadCount += item.quadCount;
            if (joinsLast || joinBeforeLast(list, keptItems, keptQuads, item)) {
                keptQuads += item.quadCount;
                continue;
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
