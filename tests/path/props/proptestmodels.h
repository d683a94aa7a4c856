// Model files the props' frame tests place: a tall box (40 x 40 across, 200 high,
// centred on its origin) with a walk plane, a floor square of 200 x 200 at the model's
// origin, and a looping sequence 1 of one second whose bones turn, so a model update
// advances its clock by the time step it is given; and a props component made from
// placements of one model, with its view update and render pass.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/collision/mdlcollision.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlwrite.h"
#include "path/propwriter.h"
#include "path/props/props_internal.h"
#include "support/loglines.h"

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
    return FileIdName(id);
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

// Placements of one model, bloated and imported over a square map of 24576 units.
struct PropMap {
    CollisionLoad load;
    std::u16string deps;
    PropsComponent* props = nullptr;
    TArray<HGrModel> list;
    explicit PropMap(const std::vector<propw::SourcePlacement>& placements, const std::u16string& model = BoxModel()) {
        deps = propw::Deps({model});
        propw::Stripped s;
        s.placements = placements;
        const propw::Bytes source = propw::WriteStripped(s);
        TArray<uint8_t> out;
        LogLines quiet(2);
        EXPECT_TRUE(PrBloat(source.data(), uint32_t(source.size()), deps.c_str(), nullptr, &out));
        props = PrImport({-12288, -12288, 12288, 12288}, out.Data(), out.Count(), deps.c_str(), 0);
        EXPECT_NE(props, nullptr);
    }
    ~PropMap() {
        if (props) PrDestroy(props);
        ModelFlushCaches();
    }
    PropMap(const PropMap&) = delete;
    PropMap& operator=(const PropMap&) = delete;
    IProps::Prop* operator[](uint32_t i) const { return props->props[i]; }
    void View(const Vec3& eye, const Vec3& target, float far = 30000) { PrUpdateView(props, eye, target, far); }
    void Render(uint32_t stamp, float dt) {
        list.Truncate(0);
        PrRender(props, 0, dt, stamp, &list, nullptr);
    }
};

}  // namespace prtm
