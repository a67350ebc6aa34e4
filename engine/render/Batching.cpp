#include "engine/render/Batching.h"

#include <algorithm>

namespace engine {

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
