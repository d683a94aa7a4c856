// The cloud object, for the module's files and its tests.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/effect/grcloud.h"
#include "graphics/effect/grfxrand.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/xform/grmatrix.h"

struct GrCloudParticle {
    Vec3 position;
    Vec3 velocity;
    Vec3 acceleration;
    float inverseMass;
    float age;
    float lifetime;
    uint32_t orientation;  // 0..15
};

struct GrCloudEmitter {
    uint32_t shape;
    float accumulator;
    float interval;
    GrRandRange shapeRange;
    Vec3 baseVelocity;
    GrRandRange inherit;
    GrRandRange radial;
    GrRandRange spread;
    GrRandRange mass;
    Vec3 prevPosition;
    Vec3 prevVelocity;
    HGrModel source;  // our own reference, or null
    TArray<uint32_t> parts;
    GrMatrix transform;
};

struct GrCloudPlane {
    float plane[4];
    uint32_t mode;
    float loss;
};

struct GrCloudTexAnim {
    uint32_t columns, rows, firstCell, frameCount;
    float framesPerSecond;
    TArray<float> frames;  // frameCount x 4 corners x {u, v}
};

class CGrCloud : public CGrDynamic {
public:
    explicit CGrCloud(uint32_t matrixNumber) : CGrDynamic(matrixNumber) {}
    ~CGrCloud() override;

    uint32_t Fvf() const override { return GrCloudFormat; }
    uint32_t IndexCount() const override { return (flags & GrCloudQuads) ? 6 * particles.Count() : 0; }
    uint32_t VertexCount() const override { return ((flags & GrCloudQuads) ? 4 : 3) * particles.Count(); }
    // W is matrices[matrix number]; V the view's matrix.
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* viewMatrix, const GrMatrix* matrices,
                        uint32_t* transformed, uint32_t drawFlags) override;

    Vec3 force{};
    Vec3 gravity{};
    float drag = 0;
    GrRandRange lifetime;
    float defaultSize = 0;
    uint32_t flags = 0;
    HGrCloud child = nullptr;  // our own reference
    uint32_t childProbability = 0;
    bool started = false;
    TArray<GrCloudEmitter*> emitters;
    TArray<GrCloudParticle> particles{4};
    TArray<GrCloudPlane> planes;
    TArray<uint32_t> colours;
    TArray<float> sizes;
    float rate = 0;
    GrCloudTexAnim* texAnim = nullptr;
};

CGrCloud* GrCloudFromHandle(HGrCloud cloud);
// The flat quads' corners: 16 points on a circle of radius 0.5, clockwise from +x.
const Vec3* GrCloudRingTable();
// Sorts the particles back to front along k (largest k . position first).
void GrCloudSortParticles(CGrCloud* cloud, const Vec3& k);
