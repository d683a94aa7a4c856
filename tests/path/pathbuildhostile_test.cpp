// The path build over mutated source data: it succeeds or fails with a level-2
// line, never crashes, hangs or trips a fatal check; what it writes imports.
#include <gtest/gtest.h>

#include "path/pathcheck.h"
#include "support/loglines.h"

namespace {

GenMap Base(uint32_t seed) {
    GenOptions o;
    o.seed = seed;
    o.roomCols = 2;
    o.roomRows = 2;
    o.roomW = 1200;
    o.roomH = 1200;
    o.boxes = 3;
    o.propPlanes = 2;
    return GenerateMap(o);
}

// Either outcome is accepted, but each has a duty: a chunk must import, and a failure must leave
// at least one log line.
void BloatOnce(const GenMap& m) {
    LogLines log(2);
    std::vector<uint8_t> chunk;
    if (GenBloat(m, &chunk)) {
        PathComponent* path = GenImport(chunk);
        EXPECT_NE(path, nullptr);
        if (path) PathDestroy(path);
    } else {
        EXPECT_FALSE(log.Take().empty());
    }
}

TEST(PathBuildHostile, MutatedCollisionDataNeverBreaksTheBloat) {
    LcgGen rng;
    LcgSeed(&rng, 104);
    const GenMap base = Base(3);
    for (int i = 0; i < 300; ++i) {
        GenMap m = base;
        const int edits = LcgRange(&rng, 1, 6);
        for (int e = 0; e < edits; ++e) {
            const uint32_t at = uint32_t(LcgRange(&rng, 0, int32_t(m.collision.size()) - 1));
            m.collision[at] = uint8_t(LcgNext(&rng));
        }
        // About one round in ten also cuts the data to a random length, possibly 0. This follows
        // the byte edits, which need a non-empty buffer to pick an index from.
        if (LcgRange(&rng, 0, 9) == 0) m.collision.resize(LcgRange(&rng, 0, int32_t(m.collision.size())));
        BloatOnce(m);
    }
}

TEST(PathBuildHostile, MutatedSourcePointsNeverBreakTheBloat) {
    LcgGen rng;
    LcgSeed(&rng, 4104);
    for (int i = 0; i < 300; ++i) {
        GenMap m = Base(1 + i % 5);
        const int edits = LcgRange(&rng, 1, 5);
        // The empty check keeps the index range below from ending at -1.
        for (int e = 0; e < edits && !m.propPoints.empty(); ++e) {
            PathSourcePoint& p = m.propPoints[LcgRange(&rng, 0, int32_t(m.propPoints.size()) - 1)];
            switch (LcgRange(&rng, 0, 6)) {
            case 0: p.x = float(LcgRange(&rng, -500, 3000)); break;
            case 1: p.y = float(LcgRange(&rng, -500, 3000)) + 0.5f * float(LcgRange(&rng, 0, 1)); break;
            // Any mix of the five low bits, so chains may lose their end or gain one midway.
            case 2: p.flags = LcgNext(&rng) & 0x1F; break;
            case 3: p.plane = uint32_t(LcgRange(&rng, 0, 3)); break;
            case 4: p.portalTarget = uint16_t(LcgRange(&rng, 0, 3)); break;
            case 5: p.portalId = uint16_t(LcgRange(&rng, 0, 4)); break;
            // Powers of two from 2^-20 to 2^40, from tiny fractions to far beyond the map; 2^17
            // already exceeds 131071.
            default: p.x = std::ldexp(1.0f, LcgRange(&rng, -20, 40)); break;
            }
        }
        if (LcgRange(&rng, 0, 4) == 0) m.propLines.push_back(1.0f);
        // A single extra float leaves the x, y pairs incomplete, and its value may lie outside the
        // permitted range.
        if (LcgRange(&rng, 0, 4) == 0) m.starts.push_back(float(LcgRange(&rng, -200000, 200000)));
        BloatOnce(m);
    }
}

}  // namespace
