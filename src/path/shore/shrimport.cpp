// The shore chunk's reader: header, chains, end sub-chunk in the 5-byte framing.
#include <cmath>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "map/data/mappath.h"
#include "path/shore/shore.h"

namespace {

// Five 4-byte fields: flags, level, opacity, frequency and point count. Together they form the
// fixed head of a chain record, and the reader checks for all of them before taking the first.
// ShrImport splits the dependency names, creates an empty component and lets SriRead fill it, with
// SriChains adding each chain as it goes. A failure at any step logs its reason and returns false
// up the calls, and ShrImport then destroys the component with the chains read so far.
constexpr uint32_t kSriChainHead = 20;

bool SriFail(const char* what) {
    LogPrintfA(2, "ShrImport: %s", what);
    return false;
}


bool SriChains(ShoreComponent* shore, MsCursor& c, const std::vector<const char16_t*>& names) {
    if (!c.Has(4)) return SriFail("short chain count");
    const uint32_t count = MsReadU32(c);
    // The count is not trusted for an allocation; a count too large ends at the first record the
    // data cannot supply.
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(kSriChainHead)) return SriFail("short chain record");
        const uint32_t flags = MsReadU32(c);
        const float level = MsReadF32(c), opacity = MsReadF32(c), frequency = MsReadF32(c);
        const uint32_t points = MsReadU32(c);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(opacity >= 0.0f && opacity <= 1.0f)) return SriFail("opacity outside 0..1");
        if (points < 2) return SriFail("chain of fewer than 2 points");
        // Covers the points, 8 bytes each, and the texture index after them. The sum is 64-bit
        // because 0x20000000 points times 8 would wrap to 0 in 32 bits; passing it also bounds the
        // allocation below.
        if (uint64_t(points) * 8 + 4 > c.Left()) return SriFail("short chain points");
        // The braces zero the members without initialisers, so the texture size starts as unread
        // and the name as null.
        auto* chain = new ShoreChain{};
        chain->frequency = frequency;
        chain->level = level;
        chain->closed = (flags & 1) != 0;
        chain->opacity = opacity;
        chain->points.SetCapacity(points, 0);
        for (uint32_t p = 0; p < points; ++p) {
            const float x = MsReadF32(c), y = MsReadF32(c);
            chain->points.Add(Vec2{x, y});
            chain->minX = p ? std::fmin(chain->minX, x) : x;
            chain->minY = p ? std::fmin(chain->minY, y) : y;
            chain->maxX = p ? std::fmax(chain->maxX, x) : x;
            chain->maxY = p ? std::fmax(chain->maxY, y) : y;
        }
        const uint32_t texture = MsReadU32(c);
        // Added before the texture checks, so that a refusal below leaves the chain with the
        // component, which frees it.
        shore->chains.Add(chain);
        if (texture >= names.size()) return SriFail("texture index past the dependency list");
        if (!MapPathCheckName(names[texture], nullptr)) return SriFail("texture name outside the archive");
        // The names point into the caller's dependency list, so the chain needs its own copy,
        // freed in ShrDestroy.
        chain->textureName = StrDup(names[texture]);
    }
    return true;
}

bool SriRead(ShoreComponent* shore, MsCursor& c, const std::vector<const char16_t*>& names) {
    if (!c.Has(8)) return SriFail("short header");
    if (MsReadU32(c) != kShoreMagic) return SriFail("wrong magic");
    if (MsReadU32(c) != kShoreVersion) return SriFail("wrong version");
    if (!SriChains(shore, c, names)) return false;
    uint32_t length = 0;
    if (!MsChunkReadTag(MapFormBloated, c, 255, &length)) return SriFail("missing end sub-chunk");
    // The end sub-chunk's content must fit but is not read.
    if (!c.Has(length)) return SriFail("end sub-chunk overruns the data");
    return true;
}

}  // namespace

ShoreComponent* ShrImport(const MapRect& rect, uint32_t size, const void* data, const char16_t* deps) {
    std::vector<const char16_t*> names;
    // An empty string ends the list and a null list gives no names, in which case any chain fails
    // on its texture index.
    for (const char16_t* p = deps; p && *p; p += std::char_traits<char16_t>::length(p) + 1) names.push_back(p);
    ShoreComponent* shore = ShrCreate(rect);
    MsCursor c = MsCursorOver(data, data ? size : 0);
    if (SriRead(shore, c, names)) return shore;
    ShrDestroy(shore);
    return nullptr;
}
