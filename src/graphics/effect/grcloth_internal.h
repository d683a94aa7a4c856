// The cloth object and its vertex writers, for the module and its tests.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/effect/grcloth.h"
#include "graphics/geom/grdynamic.h"

struct GrClothConstraint {
    uint32_t a, b;
    float rest;
};

struct GrClothCollider {
    uint32_t kind, bone;
    float centre[3], axis[3], radius;
};

struct GrClothSkin {
    float w[3];
    uint16_t i[3];
};

struct GrClothLevel {
    uint32_t count = 0;
    TArray<Vec3> cur, prev;
    TArray<GrClothConstraint> constraints{21};
    TArray<Vec3> pinnedRest{21}, pinnedTarget{21};
    TArray<uint16_t> indices{128};
};

extern uint32_t g_grClothEnabled;

class CGrCloth : public CGrDynamic {
public:
    using CGrDynamic::CGrDynamic;

    uint32_t Query() const override { return modelValue; }
    uint32_t Fvf() const override { return format; }
    uint32_t IndexCount() const override { return g_grClothEnabled ? levels[level].indices.Count() : 0; }
    uint32_t VertexCount() const override {
        return g_grClothEnabled ? levels[level].count * (doubleSided ? 2 : 1) : 0;
    }
    // matrices: the model part's draw matrices, indexed by bone.
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* viewMatrices, const GrMatrix* matrices,
                        uint32_t* transformed, uint32_t drawFlags) override;

    GrClothLevel levels[2];
    uint32_t modelValue = 0;
    bool doubleSided = false;
    bool waiting = true;
    uint32_t flags = 0;
    uint32_t format = 0;
    GrMatrix root{}, prevRoot{};
    float rootScale = 1;
    uint32_t level = 0;
    float time = 0;
    TArray<Vec3> normals{21}, prevNormals{21};
    uint32_t pinned = 0;
    uint32_t levelCount = 1;
    TArray<GrClothCollider> colliders{7};
    uint32_t vertexSize = 0;
    TArray<float> uv;
    uint32_t sets = 1;
    TArray<GrClothSkin> skins{12};
    uint32_t vertexCount = 0;
    TArray<uint32_t> bones;
    TArray<Vec3> rest;
    TArray<float> weights;
};

CGrCloth* GrClothFromHandle(HGrCloth cloth);

// Fills count vertices {position, normal, sets x (u, v)}; uv holds count x sets pairs.
using GrClothWriter = void (*)(uint8_t* out, uint32_t count, const Vec3* positions, const Vec3* normals,
                               const float* uv);
void GrClothRegisterWriter(uint32_t sets, bool back, GrClothWriter writer);
// Fatal when none is registered.
GrClothWriter GrClothFindWriter(uint32_t sets, bool back);
// Unit length by the normal rule: y0 = bits((0xBE800000 - bits(|n|^2)) >> 1),
// y = y0 (1.47 - 0.47 |n|^2 y0^2).
Vec3 GrClothNormalizeFast(const Vec3& n);
