// Model files the props' frame tests place: a tall box (40 x 40 across, 200 high,
// centred on its origin) with a walk plane, a floor square of 200 x 200 at the model's
// origin, and a looping sequence 1 of one second whose bones turn, so a model update
// advances its clock by the time step it is given.
#pragma once
#include <array>
#include <cstring>
#include <string>

#include "model/collision/mdlcollision.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlwrite.h"
#include "path/propwriter.h"

namespace prtm {

constexpr float kHalf = 20.0f, kHeight = 100.0f, kRadius = 30.0f;

inline MdlDescGeoset Box() {
    MdlDescGeoset g;
    g.code = 0x15;
    g.vertexCount = 8;
    g.vertices.resize(8 * 32);
    for (uint32_t i = 0; i < 8; ++i) {
        const float v[8] = {(i & 1) ? kHalf : -kHalf, (i & 2) ? kHalf : -kHalf, (i & 4) ? kHeight : -kHeight, 0, 0,
                            -1, 0, 0};
        std::memcpy(g.vertices.data() + 32 * i, v, sizeof v);
    }
    // Two triangles per face, both windings, so rays from any side meet them.
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3], f[2], f[1], f[0], f[3], f[2], f[0]}) g.indices.push_back(k);
    return g;
}

// The box model's name in the run's archive.
inline std::u16string BoxModel() {
    MdlDescModel desc = MdlSampleArm();
    desc.geometry.geosets = {Box()};
    desc.animation.bounds = {{0, kRadius, kHeight, -kHeight}};
    desc.geometry.collisionMeshes = {{{0, 2, 1, 0, 3, 2}, 4}};
    desc.geometry.collisionPositions = {{{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}};
    const uint32_t id = mdltest::FreshId();
    mdltest::WriteStream(id, MDL_STREAM_SOURCE, {1, 2, 3, 4});
    mdltest::WriteStream(id, MDL_STREAM_COLLISION, propw::WriteCollisionStream({}));
    mdltest::WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(desc));
    return mdltest::IdName(id);
}

// Collision meshes load as geosets while it lives.
struct CollisionLoad {
    MdlLoadOps ops;
    const MdlLoadOps* previous;
    CollisionLoad() {
        previous = MdlLoadSetOps(nullptr);
        ops = previous ? *previous : MdlLoadOps{};
        ModelCollisionFillLoadOps(&ops);
        MdlLoadSetOps(&ops);
    }
    ~CollisionLoad() { MdlLoadSetOps(previous); }
};

}  // namespace prtm
