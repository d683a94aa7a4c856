// Mutated sight, occluder and location data: each byte flipped, each length cut
// short, and seeded random damage. Every reader refuses or accepts whole, and what
// it accepts answers queries without a fatal check or a sanitizer report.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "path/locwriter.h"
#include "path/occluders/occluders.h"
#include "path/sightwriter.h"
#include "support/loglines.h"

namespace {

using HostileBytes = std::vector<uint8_t>;

// Feeds intact and damaged buffers to the sight, occluder and location readers. HostileCases
// builds a small valid buffer for each format, plus the bloated form of the locations, and pairs
// it with the runner that reads it; the test hands every variant of that buffer to the runner. A
// runner returns quietly when the reader refuses, and otherwise uses the result and destroys it,
// so a fault shows as a crash, a sanitizer report or a failed expectation.
void HostileSight(const HostileBytes& bytes) {
    StComponent* st = SgtImport(bytes);
    if (!st) return;
    const Vec3 pts[] = {{-200, 0, -10}, {200, 0, -10}, {0, 0, 0}, {0, -200, -10}, {3000, 2000, 0}};
    // 77 is the value HostileCases gives its first instance, so intact data has something for this
    // call to address.
    StSetPropState(st, 77, 1);
    // All 25 ordered pairs are used, so a segment may start and end at one point; with two radii
    // that makes 50 queries. The answers are ignored, since damaged data has no right one.
    for (const Vec3& a : pts)
        for (const Vec3& b : pts)
            for (float r : {0.0f, 4.0f}) {
                float f = 1;
                StQuerySegment(st, a, b, 0x1C, &f, r);
            }
    StDestroy(st);
}

void HostileOccluders(const HostileBytes& bytes) {
    OccludersComponent* occ = OccludersImport(bytes.data(), uint32_t(bytes.size()));
    if (!occ) return;
    TArray<Vec3> v;
    uint32_t n = 0;
    OccludersGather(occ, {0, 0, 0}, &v, &n);
    // Each gathered occluder gives four vertices and adds one to n. The equation also holds when
    // nothing is gathered, as 0 = 4 * 0.
    EXPECT_EQ(v.Count(), 4 * n);
    OccludersDestroy(occ);
}

void HostileLocations(const HostileBytes& bytes) {
    // The same bytes go to both readers, first as bloated data and then as source, so each
    // locations case also meets the reader of the other form.
    if (LocationsComponent* loc = LocImport(bytes.data(), uint32_t(bytes.size()))) LocDestroy(loc);
    TArray<uint8_t> out;
    if (!LocBloat(uint32_t(bytes.size()), bytes.data(), &out)) return;
    LocationsComponent* loc = LocImport(out.Data(), out.Count());
    EXPECT_TRUE(loc);  // what the bloat writes always reads back
    if (loc) LocDestroy(loc);
}

// A runner must cope with refusal as well as acceptance, because it can't tell which bytes were
// damaged.
struct HostileCase {
    const char* what;
    HostileBytes good;
    std::function<void(const HostileBytes&)> run;
};

std::vector<HostileCase> HostileCases() {
    SgtBytes nodes, inst, occ;
    SgtNode(nodes, 20, 44, 0, {1});
    SgtNode(nodes, 0, 0, 0, {0, 1});
    SgtNode(nodes, 0, 0, 0, {0});
    SgtInstance(inst, 0, -100, 0, 0, 77);
    SgtInstance(inst, 0, 100, 0, 0);
    HostileBytes hulls = SgtOneHull(0x9, SgtBoxPlanes(50));
    occ.U32(kOccludersMagic).U32(kOccludersVersion).U8(0).U8(2).U8(0);
    for (uint32_t id : {1u, 2u}) {
        occ.U8(4).U32(id);
        // Twelve floats are the x, y, z of the four vertices announced by the 4; for id 2 they run
        // 0, 2, 4 up to 22.
        for (int k = 0; k < 12; ++k) occ.F32(float(k * id));
    }
    LocSourceWriter loc;
    loc.List(0, {{1, 2, 64, 65535}, {3, 4, 5, 6}}).List(1, {{7, 8, 9, 10}});
    const HostileBytes locSource = loc.End();
    TArray<uint8_t> locBloated;
    LocBloat(uint32_t(locSource.size()), locSource.data(), &locBloated);
    // Sight has to stay first, because the test imports cases[0].good with SgtImport.
    return {{"sight", SgtChunk(nodes.b, inst.b, hulls), &HostileSight},
            {"occluders", occ.b, &HostileOccluders},
            {"locations source", locSource, &HostileLocations},
            {"locations bloated", {locBloated.begin(), locBloated.end()}, &HostileLocations}};
}

TEST(LayersHostile, FlipsCutsAndRandomDamageNeverCrash) {
    LogLines quiet;
    const std::vector<HostileCase> cases = HostileCases();
    StComponent* intact = SgtImport(cases[0].good);
    ASSERT_TRUE(intact);  // the damage starts from data the reader accepts
    StDestroy(intact);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(c.good);
        for (size_t i = 0; i < c.good.size(); ++i)
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                HostileBytes bad = c.good;
                bad[i] ^= mask;
                c.run(bad);
            }
        // The cuts start at length 0, the empty buffer, and stop one byte short of the whole,
        // which has already run.
        for (size_t n = 0; n < c.good.size(); ++n) c.run({c.good.begin(), c.good.begin() + long(n)});
        // Seeding anew for each case keeps its damage the same when other cases are added or
        // reordered.
        std::mt19937 rng(111);
        for (int round = 0; round < 2000; ++round) {
            HostileBytes bad = c.good;
            const int edits = 1 + int(rng() % 4);
            // Edits may hit one byte twice or write the value it already had, so a round can leave
            // the data valid; the runners allow for that.
            for (int e = 0; e < edits; ++e) bad[rng() % bad.size()] = uint8_t(rng());
            c.run(bad);
        }
        quiet.Take();
    }
}

}  // namespace
