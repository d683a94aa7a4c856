#include "model/write/mdlsample.h"

#include <cstring>

#include "base/containers/array.h"
#include "image/bmp/imgbmp.h"
#include "image/mem/imgmem.h"

namespace {

// Position, normal and one texture set: eight floats a vertex.
constexpr uint32_t kVertexFloats = 8;

// Box k as four vertices a face (each face its own normal) in the geoset's format,
// the outward side of each triangle counter-clockwise seen from outside.
MdlDescGeoset BoxGeoset(uint32_t box) {
    MdlDescGeoset g;
    g.code = 0x15;
    const auto corners = MdlBoxArmCorners(box);
    std::vector<float> v;
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t b = (axis + 1) % 3, c = (axis + 2) % 3;
            const uint16_t first = uint16_t(v.size() / kVertexFloats);
            static constexpr uint32_t kQuad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& q : kQuad) {
                const uint32_t at = side << axis | q[0] << b | q[1] << c;
                float normal[3] = {0, 0, 0};
                normal[axis] = side ? 1.0f : -1.0f;
                v.insert(v.end(), corners[at].begin(), corners[at].end());
                v.insert(v.end(), normal, normal + 3);
                v.insert(v.end(), {float(q[0]), float(q[1])});
            }
            const uint16_t a = first, p = uint16_t(first + 1), q = uint16_t(first + 2), r = uint16_t(first + 3);
            if (side)
                g.indices.insert(g.indices.end(), {a, p, q, a, q, r});
            else
                g.indices.insert(g.indices.end(), {a, q, p, a, r, q});
        }
    g.vertexCount = uint32_t(v.size() / kVertexFloats);
    g.vertices.resize(v.size() * 4);
    std::memcpy(g.vertices.data(), v.data(), g.vertices.size());
    g.palette = {box};
    return g;
}

}  // namespace

std::array<std::array<float, 3>, 8> MdlBoxArmCorners(uint32_t box) {
    std::array<std::array<float, 3>, 8> out{};
    for (uint32_t i = 0; i < 8; ++i) {
        out[i][0] = MdlBoxArmX[box + (i & 1)];
        out[i][1] = (i & 2) ? MdlBoxArmHalf : -MdlBoxArmHalf;
        out[i][2] = (i & 4) ? MdlBoxArmHalf : -MdlBoxArmHalf;
    }
    return out;
}

MdlDescModel MdlSampleBoxArm(const std::u16string& textureName) {
    MdlDescModel m;
    MdlDescPlainMaterial material;
    MdlDescStage stage;
    // Stored slot 0: the model's own texture, not a slot the instance recolours. Stored
    // bits 1 and 3: the texture modulated by the lit vertex colour.
    stage.flags = 0xA;
    material.stages.push_back(stage);
    m.geometry.plainMaterials.push_back(material);
    for (uint32_t box = 0; box < 3; ++box) m.geometry.geosets.push_back(BoxGeoset(box));
    m.texNames = {textureName};
    MdlDescAnimation& a = m.animation;
    for (uint32_t bone = 0; bone < 3; ++bone) {
        MdlDescBone b;
        b.pivot[0] = MdlBoxArmX[bone];
        b.rotationAxis = 1;
        for (uint32_t k = 0; k < MdlBoxArmKeys; ++k) {
            const float angle = bone == 1 ? MdlBoxArmElbow[k] : bone == 2 ? MdlBoxArmWrist[k] : 0.0f;
            b.rotations.push_back({MdlBoxArmTimes[k], angle});
        }
        a.bones.push_back(b);
    }
    a.skeletonWord = 3;
    a.sequences = {{MdlBoxArmSequenceId, 0, int32_t(MdlBoxArmTimes[MdlBoxArmKeys - 1]), 0, 0, 0, 0, 0}};
    // Reaches to the hand and down to the bent forearm's end.
    a.bounds = {{0, 50.0f, 3.0f, -26.0f}};
    return m;
}

MdlDescSource MdlSampleBoxArmSource(const std::u16string& textureName) {
    MdlDescSource s;
    s.model = MdlSampleBoxArm(textureName);
    return s;
}

std::vector<uint8_t> MdlSampleBoxArmTexture() {
    constexpr uint32_t side = MdlBoxArmTextureSide;
    std::vector<uint32_t> pixels(side * side, 0xFF000000 | MdlBoxArmColour);
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{side, side};
    TArray<uint8_t> bytes;
    ImgBmpWriteBmp(image, nullptr, ImgFormatXrgb8888, &size, 1, &bytes);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}
