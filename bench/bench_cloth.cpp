// A 32 x 32 cloth hanging from its top row, 10 constraint iterations, stepped 300
// times (ten seconds at the fixed step), beside the same Verlet and constraint loop
// written plainly with exact square roots and divisions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/geom/math.h"
#include "graphics/effect/grcloth.h"
#include "graphics/xform/grmatrix.h"

namespace {

// Times the same hanging cloth twice, once through the GrCloth calls and once through a plain
// loop. Both benchmarks read one shared sheet, built on first use and constant afterwards, so they
// start from the same positions and use the same constraint list. The engine side flattens that
// list into index pairs and rest lengths, then creates, steps and closes a cloth in each pass; the
// reference copies the start positions and integrates them itself.
constexpr uint32_t kSide = 32, kIterations = 10, kSteps = 300;
constexpr float kGravity[3] = {0, 0, -980};

struct Constraint {
    uint16_t a, b;
    float rest;
};

// Particles 2 apart in the x-z plane, the top row first (pinned); structural and
// shear constraints.
struct Sheet {
    // Five floats a particle, x y z u v, which is why the reference reads particle i from 5 * i.
    std::vector<float> records;  // position + one texture set
    std::vector<uint16_t> indices;
    std::vector<Constraint> constraints;
    Sheet() {
        for (uint32_t r = 0; r < kSide; ++r)
            for (uint32_t c = 0; c < kSide; ++c)
                records.insert(records.end(), {2.0f * float(c), 0, -2.0f * float(r), float(c) / (kSide - 1),
                                               float(r) / (kSide - 1)});
        // Row by row, so the top row is particles 0 to 31 and the pinned ones form a prefix; the
        // largest index, 31 * 32 + 31 = 1023, fits uint16_t.
        auto at = [](uint32_t r, uint32_t c) { return uint16_t(r * kSide + c); };
        for (uint32_t r = 0; r + 1 < kSide; ++r)
            for (uint32_t c = 0; c + 1 < kSide; ++c)
                indices.insert(indices.end(), {at(r, c), at(r + 1, c), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1),
                                               at(r, c + 1)});
        for (uint32_t r = 0; r < kSide; ++r)
            for (uint32_t c = 0; c < kSide; ++c) {
                if (c + 1 < kSide) constraints.push_back({at(r, c), at(r, c + 1), 2.0f});
                if (r + 1 < kSide) constraints.push_back({at(r, c), at(r + 1, c), 2.0f});
                // The rest length is 2 * sqrt(2), the diagonal of a 2 x 2 cell; only the diagonal
                // shared by the cell's two triangles is held.
                if (r + 1 < kSide && c + 1 < kSide) constraints.push_back({at(r, c), at(r + 1, c + 1), 2.8284271f});
            }
    }
};

const Sheet& TheSheet() {
    static const Sheet sheet;
    return sheet;
}

void BM_ClothStep(benchmark::State& state) {
    const Sheet& s = TheSheet();
    std::vector<uint16_t> pairs;
    std::vector<float> rest;
    for (const Constraint& k : s.constraints) {
        pairs.insert(pairs.end(), {k.a, k.b});
        rest.push_back(k.rest);
    }
    GrMatrix root;
    GrMatrixIdentity(&root);
    for (auto _ : state) {
        // Created anew in each pass because stepping moves the cloth, so creation and closing are
        // timed along with the steps.
        HGrCloth cloth = GrClothCreate(1, kSide * kSide, s.records.data(), uint32_t(s.indices.size()),
                                       s.indices.data(), kSide, nullptr, 1, nullptr, 0, nullptr, 0);
        GrClothSetConstraints(cloth, 0, uint32_t(rest.size()), pairs.data(), rest.data());
        for (uint32_t i = 0; i < kSteps; ++i) GrClothStep(cloth, kIterations, GrClothStepTime, &root, 1, kGravity, 1);
        HandleClose(cloth);
    }
}
BENCHMARK(BM_ClothStep)->Unit(benchmark::kMillisecond);

// The reference: Verlet, then each constraint moved by half its error along the
// exact distance, pinned particles put back.
void BM_ClothExactReference(benchmark::State& state) {
    const Sheet& s = TheSheet();
    const uint32_t n = kSide * kSide;
    std::vector<Vec3> cur(n), prev(n), pinned(kSide);
    for (auto _ : state) {
        // Equal current and previous positions give a starting velocity of zero.
        for (uint32_t i = 0; i < n; ++i) cur[i] = prev[i] = {s.records[5 * i], s.records[5 * i + 1], s.records[5 * i + 2]};
        for (uint32_t i = 0; i < kSide; ++i) pinned[i] = cur[i];
        const float h2 = GrClothStepTime * GrClothStepTime;
        for (uint32_t step = 0; step < kSteps; ++step) {
            for (uint32_t i = 0; i < n; ++i) {
                const Vec3 p = cur[i], q = prev[i];
                prev[i] = p;
                cur[i] = {2 * p.x - q.x + kGravity[0] * h2, 2 * p.y - q.y + kGravity[1] * h2,
                          2 * p.z - q.z + kGravity[2] * h2};
            }
            for (uint32_t it = 0; it < kIterations; ++it) {
                for (const Constraint& k : s.constraints) {
                    Vec3& a = cur[k.a];
                    Vec3& b = cur[k.b];
                    const Vec3 d = Vec3Sub(b, a);
                    const float len = std::sqrt(Vec3LengthSquared(d));
                    // Coincident particles have no direction to move along; the negated test also
                    // skips a NaN length.
                    if (!(len > 0)) continue;
                    // At length 2.5 and rest 2, f is 0.1, so each end moves 0.25 and the gap
                    // becomes 2.
                    const float f = 0.5f * (len - k.rest) / len;
                    a = {a.x + d.x * f, a.y + d.y * f, a.z + d.z * f};
                    b = {b.x - d.x * f, b.y - d.y * f, b.z - d.z * f};
                }
                // The constraint loop moves pinned particles too, so they go back after every
                // iteration, and the next one pulls against a fixed row.
                for (uint32_t i = 0; i < kSide; ++i) cur[i] = pinned[i];
            }
        }
        benchmark::DoNotOptimize(cur.data());
    }
}
BENCHMARK(BM_ClothExactReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
