#include "map/zones/znatlas.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "base/diag/log.h"

void ZnAtlasValidSize(uint32_t* w, uint32_t* h) {
    // Non-powers of two would give a texel count between classes and break the tree.
    const bool ok = *h >= 8 && *h <= *w && *w <= 512 && *w <= 2 * *h && std::has_single_bit(*w) &&
                    std::has_single_bit(*h);
    if (!ok) *w = *h = 8;
}

ZnAtlasPoint ZnPackAtlas(uint32_t count, const ZnAtlasPoint* sizes, ZnAtlasPoint* places) {
    uint32_t counts[ZnAtlasClasses] = {};
    std::vector<uint32_t> keys(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t w = sizes[i].x, h = sizes[i].y;
        ZnAtlasValidSize(&w, &h);
        const uint32_t k = uint32_t(std::countr_zero(w * h)) - 6;
        ++counts[k];
        keys[i] = i | k << 16;
    }
    for (uint32_t k = 0; k + 1 < ZnAtlasClasses; ++k) counts[k + 1] += (counts[k] + 1) / 2;
    if (counts[ZnAtlasClasses - 1] > 1) {
        LogPrintfA(2, "Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < count; ++i) places[i] = {0, 0};
        return {2048, 2048};
    }
    uint32_t a = ZnAtlasClasses - 1;
    while (counts[a] == 1 && counts[a - 1] == 1 && a > 1) --a;
    std::sort(keys.begin(), keys.end(), [](uint32_t l, uint32_t r) { return l > r; });
    // The tree level by level: the first nodes of a class parent the next class down
    // two by two; the rest are leaves and take the sorted textures in order.
    std::vector<ZnAtlasPoint> level(counts[a], ZnAtlasPoint{0, 0}), below;
    uint32_t next = 0;
    for (uint32_t k = a + 1; k-- > 0;) {
        const uint32_t children = k ? counts[k - 1] : 0;
        below.assign(children, ZnAtlasPoint{0, 0});
        uint32_t taken = 0;
        for (const ZnAtlasPoint& node : level) {
            if (taken < children) {
                below[taken++] = node;
                if (taken < children) {
                    const bool odd = k & 1;
                    below[taken++] = odd ? ZnAtlasPoint{node.x + ZnAtlasClassWidth(k) / 2, node.y}
                                         : ZnAtlasPoint{node.x, node.y + ZnAtlasClassHeight(k) / 2};
                }
            } else if (next < count) {
                places[keys[next++] & 0xFFFF] = node;
            }
        }
        level.swap(below);
    }
    return {ZnAtlasClassWidth(a), ZnAtlasClassHeight(a)};
}
