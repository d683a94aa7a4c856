/*
 * Builds colour ramps and keeps them in a hash table until they go unused. FntColorTableGet looks
 * a ramp up by its full key and on a miss builds it with the converter from FntColorSetConverter,
 * which must therefore be set before the first miss. Each get zeroes the record's idle count and
 * each unforced FntColorExpire raises it, so ramps in use survive.
 */
#include "image/font/fntcolor.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/containers/hash.h"
#include "base/core/edassert.h"

namespace {

constexpr uint32_t kIdleFrames = 6000;

struct RampKey {
    ImgFormat format;
    ArgbColor colour;
    uint8_t t[4];
    bool operator==(const RampKey& o) const {
        return format == o.format && colour == o.colour && std::memcmp(t, o.t, 4) == 0;
    }
};

struct RampRecord {
    RampKey key;
    FntRamp table;
    uint32_t idle;
    THashLink<RampRecord> link;
};

struct RampEqual {
    bool operator()(const RampRecord& r, const RampKey& key) const { return r.key == key; }
};

struct Cache {
    Cache() {
        table.HashSetup(&RampRecord::link, 8);
        table.SetMaxTableSize(1024);
    }
    ~Cache() { FreeIf([](RampRecord*) { return true; }); }
    template <class Pred>
    void FreeIf(Pred pred) {
        // The successor is read before the record goes, because deleting it destroys the link that
        // leads there.
        for (RampRecord* r = table.First(); r;) {
            RampRecord* next = table.Next(r);
            if (pred(r)) {
                table.Remove(r);
                delete r;
            }
            r = next;
        }
    }
    THash<RampRecord, RampEqual> table;
    FntPixelConverter converter = nullptr;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// A plain byte sum, so colours with the same bytes in another order collide; RampEqual then tells
// them apart.
uint32_t KeyHash(const RampKey& k) {
    return k.format + (k.colour & 0xFF) + (k.colour >> 8 & 0xFF) + (k.colour >> 16 & 0xFF) + (k.colour >> 24) +
           k.t[0] + k.t[1] + k.t[2] + k.t[3];
}

}  // namespace

void FntColorSetConverter(FntPixelConverter converter) { TheCache().converter = converter; }

void FntColorTableBuild(FntRamp* out, FntPixelConverter converter, ImgFormat target, ArgbColor colour,
                        const uint8_t t[4]) {
    ED_ASSERT(converter != nullptr);
    const int32_t t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
    const int32_t c[4] = {int32_t(colour & 0xFF), int32_t(colour >> 8 & 0xFF), int32_t(colour >> 16 & 0xFF),
                          int32_t(colour >> 24)};
    int32_t dim[3], bright[3];
    // The colour scaled by t1 / t2: with t1 100, t2 200 and a channel of 200 it is 100. A t2 of 0
    // would divide by zero, hence the test.
    for (int k = 0; k < 3; ++k) dim[k] = t2 == 0 ? 0 : std::min(t1, t2) * c[k] / t2;
    // Each channel is raised to 5/3 plus a third of the larger other one: channels 90, 30, 60 give
    // (450 + 60) / 3 = 170 for the first.
    bright[0] = std::min(255, (5 * c[0] + std::max(c[1], c[2])) / 3);
    bright[1] = std::min(255, (5 * c[1] + std::max(c[0], c[2])) / 3);
    bright[2] = std::min(255, (5 * c[2] + std::max(c[0], c[1])) / 3);
    int32_t alpha[256], rgb[256][3];
    for (int32_t v = 0; v < 256; ++v) {
        // The division is reached for t0 < v < t1, so its divisor is positive. With t0 50, t1 150
        // and full alpha, v = 100 gives 50 * 255 / 100 = 127.
        alpha[v] = v <= t0 ? 0 : v < t1 ? (v - t0) * c[3] / (t1 - t0) : c[3];
        for (int k = 0; k < 3; ++k) {
            int32_t x;
            if (v <= t1) {
                x = dim[k];
            } else if (v <= t2) {
                ED_ASSERT(t2 != t1);
                x = dim[k] + (c[k] - dim[k]) * (v - t1) / (t2 - t1);
            } else if (v < t3) {
                x = c[k] + (bright[k] - c[k]) * (v - t2) / (t3 - t2);
            } else {
                x = bright[k];
            }
            rgb[v][k] = x;
        }
        (*out)[0][v] = converter(target, uint32_t(alpha[v]) << 24 | uint32_t(rgb[v][2]) << 16 |
                                             uint32_t(rgb[v][1]) << 8 | uint32_t(rgb[v][0]));
    }
    for (int32_t r = 1; r <= 16; ++r) {
        const int32_t s = alpha[16 * (r - 1)];
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t A = alpha[v];
            // Opacity of the glyph over its shadow: s = 128 and A = 128 give 255 - 127 * 127 / 255
            // = 192. The shadow is black, so it adds no colour, and a channel of 200 becomes 128 *
            // 200 / 192 = 133.
            const int32_t H = 255 - (255 - s) * (255 - A) / 255;
            int32_t ch[3] = {rgb[v][0], rgb[v][1], rgb[v][2]};
            if (H > 0)
                for (int32_t& x : ch) x = A * x / H;
            (*out)[r][v] = converter(target, uint32_t(H) << 24 | uint32_t(ch[2]) << 16 | uint32_t(ch[1]) << 8 |
                                                 uint32_t(ch[0]));
        }
    }
    // Row 1 has a shadow of alpha 0, so H equals A and the colours come out unchanged, as in row
    // 0.
    ED_ASSERT(std::memcmp((*out)[0], (*out)[1], sizeof((*out)[0])) == 0);
}

const FntRamp* FntColorTableGet(ImgFormat target, ArgbColor colour, uint8_t t0, uint8_t t1, uint8_t t2,
                                uint8_t t3) {
    Cache& cache = TheCache();
    const RampKey key{target, colour, {t0, t1, t2, t3}};
    const uint32_t hash = KeyHash(key);
    RampRecord* record = cache.table.Find(key, hash);
    if (!record) {
        auto fresh = std::make_unique<RampRecord>();
        fresh->key = key;
        FntColorTableBuild(&fresh->table, cache.converter, target, colour, key.t);
        // From here the cache owns the record, and FreeIf deletes it.
        record = fresh.release();
        cache.table.Add(record, hash);
    }
    record->idle = 0;
    return &record->table;
}

void FntColorExpire(bool force) {
    // A forced call short-circuits the ageing; otherwise a record at 6000 becomes 6001 and is
    // freed.
    TheCache().FreeIf([force](RampRecord* r) { return force || ++r->idle > kIdleFrames; });
}

uint32_t FntColorCount() {
    uint32_t n = 0;
    for (RampRecord* r = TheCache().table.First(); r; r = TheCache().table.Next(r)) ++n;
    return n;
}
