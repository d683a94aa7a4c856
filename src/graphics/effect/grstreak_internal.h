// The streak set, for the module and its tests.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/effect/grstreak.h"
#include "graphics/geom/grdynamic.h"

// One recorded instant of the two trailing points, with their velocities; a trail keeps these in a
// ring.
struct GrStreakSample {
    Vec3 a, b;
    Vec3 velocityA, velocityB;
    float fade;
    float stamp;
};

struct GrStreakTrail {
    // The trail owns its ring. A copied trail would delete the same array twice, so the set holds
    // trails by pointer.
    ~GrStreakTrail() { delete[] ring; }
    // i counts from head, not from the start of the array: with capacity 8 and head 6, At(3) is
    // ring[1]. The ring must exist first, since capacity 0 would divide by zero.
    GrStreakSample& At(uint32_t i) { return ring[(head + i) % capacity]; }
    const GrStreakSample& At(uint32_t i) const { return ring[(head + i) % capacity]; }

    uint8_t blue = 255, green = 255, red = 255, alpha = 255;
    float accumulator = 0;
    float interval = 1;
    bool first = true;
    uint32_t flags = 0;
    Vec3 prevA{}, prevB{}, lastA{}, lastB{};
    float duration = 1;
    // Reversed infinities mean an empty box, so the first point merged by min and max sets both
    // corners.
    Vec3 boxMax{-INFINITY, -INFINITY, -INFINITY};
    Vec3 boxMin{INFINITY, INFINITY, INFINITY};
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t head = 0;
    GrStreakSample* ring = nullptr;
    float textureScale = 1;
    float total = 0;
};

class CGrStreakSet : public CGrDynamic {
public:
    explicit CGrStreakSet(uint32_t matrixNumber) : CGrDynamic(matrixNumber) {}
    ~CGrStreakSet() override;

    uint32_t Fvf() const override { return GrStreakFormat; }
    uint32_t IndexCount() const override;
    uint32_t VertexCount() const override { return 2 * sampleCount; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* viewMatrix, const GrMatrix* matrices,
                        uint32_t* transformed, uint32_t drawFlags) override;

    TArray<GrStreakTrail*> streaks{64};
    uint32_t sampleCount = 0;
};

CGrStreakSet* GrStreakFromHandle(HGrStreak set);
