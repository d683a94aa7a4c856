// The lightning object, for the module and its tests.
#pragma once
#include <cstdint>
#include <memory>

#include "base/containers/array.h"
#include "graphics/effect/grfxrand.h"
#include "graphics/effect/grlightning.h"
#include "graphics/geom/grdynamic.h"

// accumulator is time saved towards the next shot; GrLightningUpdate spends one interval of it per
// shot. targetMask is combined with the mask passed to the update.
struct GrLightningSource {
    Vec3 position;
    uint32_t endMode;
    GrRandRange range;
    float accumulator;
    float interval;
    uint32_t targetMask;
};

struct GrLightningTarget {
    Vec3 position;
    uint32_t endMode;
    GrRandRange range;
};

// points: segment count + 2 offsets {x, y}; the first and last stay (0, 0).
struct GrLightningBolt {
    Vec3 start;
    Vec3 end;
    float age;
    float lifetime;
    // Owned by the bolt while it lives, then handed to the object's pool.
    float* points;
    float ownOffset;
    // Indices by which a moved source or target finds its bolts.
    uint32_t source;
    uint32_t target;
};

class CGrLightning : public CGrDynamic {
public:
    explicit CGrLightning(uint32_t matrixNumber) : CGrDynamic(matrixNumber) {}
    ~CGrLightning() override;

    uint32_t Fvf() const override { return GrLightningFormat; }
    // A triangle at each tip and segments - 1 quads between them: 3 + 6 * (segments - 1) + 3.
    uint32_t IndexCount() const override { return segments * bolts.Count() * 6; }
    // Two tips and a pair per interior point: 4 segments give 10 per bolt.
    uint32_t VertexCount() const override { return (segments + 1) * bolts.Count() * 2; }
    // W is matrices[matrix number]; V the view's matrix.
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* viewMatrix, const GrMatrix* matrices,
                        uint32_t* transformed, uint32_t drawFlags) override;

    GrRandRange lifetime;
    float reshapeRate = 0;
    // Sizes every points buffer, so it must not change once a bolt has fired.
    uint32_t segments = 1;
    float scrollRate = 0;
    float repeatLength = 1;
    float halfWidth = 0;
    float jitter = 0;
    uint32_t flags = 0;

    TArray<GrLightningBolt> bolts{5};
    TArray<GrLightningSource> sources{7};
    TArray<GrLightningTarget> targets{10};
    TArray<float*> pool{64};
    TArray<uint32_t> colours{16};
    float colourRate = 0;
    float countdown = 0;
    float sharedOffset = 0;
};

CGrLightning* GrLightningFromHandle(HGrLightning lightning);
