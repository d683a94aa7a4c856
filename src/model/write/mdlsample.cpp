#include "model/write/mdlsample.h"

#include <cstring>

#include "base/containers/array.h"
#include "base/core/mem.h"
#include "image/bmp/imgbmp.h"
#include "image/dds/imgdds.h"
#include "image/mem/imgmem.h"
#include "model/write/mdlcollwrite.h"

namespace {

// Position, normal and one texture set: eight floats a vertex.
constexpr uint32_t kVertexFloats = 8;

using Corners = std::array<std::array<float, 3>, 8>;

// The corners of the box [lo, hi], x fastest, then y, then z.
Corners BoxCorners(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
    Corners out{};
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t axis = 0; axis < 3; ++axis) out[i][axis] = (i >> axis & 1) ? hi[axis] : lo[axis];
    return out;
}

// A box as four vertices a face (each face its own normal) in the geoset's format,
// the outward side of each triangle counter-clockwise seen from outside, on one bone.
MdlDescGeoset BoxGeoset(const Corners& corners, uint32_t bone) {
    MdlDescGeoset g;
    g.code = 0x15;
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
    g.palette = {bone};
    return g;
}

// A model of one plain material drawing the model's texture `textureName`.
MdlDescModel TexturedModel(const std::u16string& textureName) {
    MdlDescModel m;
    MdlDescPlainMaterial material;
    MdlDescStage stage;
    // Stored slot 0: the model's own texture, not a slot the instance recolours. Stored
    // bits 1 and 3: the texture modulated by the lit vertex colour.
    stage.flags = 0xA;
    material.stages.push_back(stage);
    m.geometry.plainMaterials.push_back(material);
    m.texNames = {textureName};
    return m;
}

// A square texture of one colour (0x00RRGGBB) as a bitmap file.
std::vector<uint8_t> SolidTexture(uint32_t colour, uint32_t side) {
    std::vector<uint32_t> pixels(side * side, 0xFF000000 | colour);
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{side, side};
    TArray<uint8_t> bytes;
    ImgBmpWriteBmp(image, nullptr, ImgFormatXrgb8888, &size, 1, &bytes);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

}  // namespace

std::array<std::array<float, 3>, 8> MdlBoxArmCorners(uint32_t box) {
    return BoxCorners({MdlBoxArmX[box], -MdlBoxArmHalf, -MdlBoxArmHalf},
                      {MdlBoxArmX[box + 1], MdlBoxArmHalf, MdlBoxArmHalf});
}

MdlDescModel MdlSampleBoxArm(const std::u16string& textureName) {
    MdlDescModel m = TexturedModel(textureName);
    for (uint32_t box = 0; box < 3; ++box) m.geometry.geosets.push_back(BoxGeoset(MdlBoxArmCorners(box), box));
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

std::vector<uint8_t> MdlSampleBoxArmTexture() { return SolidTexture(MdlBoxArmColour, MdlBoxArmTextureSide); }

MdlDescModel MdlSampleFlag(const std::u16string& textureName) {
    MdlDescModel m = TexturedModel(textureName);
    constexpr float pole = MdlFlagPoleHalf, banner = MdlFlagBannerHalf;
    m.geometry.geosets.push_back(BoxGeoset(BoxCorners({-pole, -pole, 0}, {pole, pole, MdlFlagPoleTop}), 0));
    m.geometry.geosets.push_back(
        BoxGeoset(BoxCorners({pole, -banner, MdlFlagBannerLow}, {MdlFlagBannerX, banner, MdlFlagPoleTop}), 1));
    MdlDescAnimation& a = m.animation;
    a.bones.resize(2);
    for (uint32_t k = 0; k < MdlFlagKeys; ++k) {
        a.bones[0].rotations.push_back({MdlFlagTimes[k], 0.0f});
        a.bones[1].rotations.push_back({MdlFlagTimes[k], MdlFlagSway[k]});
    }
    a.skeletonWord = 2;
    a.sequences = {{MdlFlagSequenceId, 0, int32_t(MdlFlagTimes[MdlFlagKeys - 1]), 0, 0, 0, 0, 0}};
    // The banner swings out to its full length on either side of the pole.
    a.bounds = {{0, MdlFlagBannerX, MdlFlagPoleTop, 0}};
    return m;
}

MdlDescSource MdlSampleFlagSource(const std::u16string& textureName) {
    MdlDescSource s;
    s.model = MdlSampleFlag(textureName);
    return s;
}

std::vector<uint8_t> MdlSampleFlagTexture() { return SolidTexture(MdlFlagColour, MdlFlagTextureSide); }

MdlDescModel MdlSampleSword(const std::u16string& textureName) {
    MdlDescModel m = TexturedModel(textureName);
    constexpr float grip = MdlSwordGripHalf, guard = MdlSwordGuardHalf, blade = MdlSwordBladeHalf;
    m.geometry.geosets.push_back(BoxGeoset(BoxCorners({-grip, -grip, 0}, {grip, grip, MdlSwordGuardLow}), 0));
    m.geometry.geosets.push_back(BoxGeoset(
        BoxCorners({-guard, -grip, MdlSwordGuardLow}, {guard, grip, MdlSwordBladeLow}), 0));
    m.geometry.geosets.push_back(BoxGeoset(
        BoxCorners({-blade, -grip / 2, MdlSwordBladeLow}, {blade, grip / 2, MdlSwordTop}), 0));
    MdlDescAnimation& a = m.animation;
    a.bones.resize(1);
    a.bones[0].rotations.push_back({0, 0.0f});
    a.skeletonWord = 1;
    a.sequences = {{MdlSwordSequenceId, 0, 1000, 0, 0, 0, 0, 0}};
    a.bounds = {{0, guard, MdlSwordTop, 0}};
    return m;
}

std::vector<uint8_t> MdlSampleSwordTexture() { return SolidTexture(MdlSwordColour, MdlSwordTextureSide); }

namespace {

// One bone that stays and one still sequence of a second; bounds of the given radius
// from the ground up to `top`.
void StillAnimation(MdlDescModel* m, float radius, float top) {
    MdlDescAnimation& a = m->animation;
    a.bones.resize(1);
    a.bones[0].rotations.push_back({0, 0.0f});
    a.skeletonWord = 1;
    a.sequences = {{1, 0, 1000, 0, 0, 0, 0, 0}};
    a.bounds = {{0, radius, top, 0}};
}

// The walk plane's outline: plane 0 is the ground around the deck and plane 1 its top
// (the path's altitudes grow downward), each a closed run of the footprint's corners
// whose -x and +x edges are portals into the other plane; a seed inside plane 1.
std::vector<MdlDescCollisionRecord> DeckOutline() {
    const float h = MdlDeckHalf;
    std::vector<MdlDescOutlineVertex> v;
    for (uint8_t plane : {0, 1}) {
        const uint8_t target = plane ? 0 : 1;
        const float z = plane ? -MdlDeckTop : 0.0f;
        v.push_back({plane, 0x18, 1, target, -h, h, z});
        v.push_back({plane, 0, 0, 0, -h, -h, z});
        v.push_back({plane, 0x18, 2, target, h, -h, z});
        v.push_back({plane, 0, 0, 0, h, h, z});
        v.push_back({plane, 2, 0, 0, -h, h, z});
    }
    v.push_back({1, 1, 0, 0, 0, 0, -MdlDeckTop});
    std::vector<MdlDescCollisionRecord> out;
    for (const MdlDescOutlineVertex& x : v) out.push_back(MdlOutlineRecord(x));
    return out;
}

}  // namespace

MdlDescSource MdlSampleDeckSource(const std::u16string& textureName) {
    MdlDescSource s;
    MdlDescModel& m = s.model;
    m = TexturedModel(textureName);
    const float h = MdlDeckHalf;
    // A placed model's z grows downward as the map's does: its heights are negative.
    constexpr float top = -MdlDeckTop, t0 = MdlDeckHalf - 2 * MdlDeckTowerHalf;
    m.geometry.geosets.push_back(BoxGeoset(BoxCorners({-h, -h, top}, {h, h, 0}), 0));
    m.geometry.geosets.push_back(BoxGeoset(BoxCorners({t0, t0, -MdlDeckTowerTop}, {h, h, top}), 0));
    m.geometry.collisionMeshes = {{{0, 2, 1, 0, 3, 2}, 4}};
    m.geometry.collisionPositions = {{{-h, -h, top}, {h, -h, top}, {h, h, top}, {-h, h, top}}};
    StillAnimation(&m, h * 1.4143f, MdlDeckTowerTop);
    s.lines = DeckOutline();
    s.surfaces = {MdlDescBoxHull(h, -MdlDeckTop, 0)};
    return s;
}

std::vector<uint8_t> MdlSampleDeckTexture() { return SolidTexture(MdlDeckColour, MdlDeckTextureSide); }

MdlDescSource MdlSampleTuftSource(const std::u16string& textureName) {
    // What ground cover merges into clusters: one geoset, one material drawn from both
    // sides (stored flag 0x1) whose one stage blends the texture by its alpha (stored op 4).
    MdlDescSource s;
    s.model = TexturedModel(textureName);
    s.model.geometry.plainMaterials[0].flags = 0x1;
    s.model.geometry.plainMaterials[0].stages[0].texOp = 4;
    s.model.geometry.plainMaterials[0].stages[0].flags = 0;
    MdlDescGeoset g;
    g.code = 0x15;
    std::vector<float> v;
    constexpr float h = MdlTuftHalf;
    for (uint32_t blade = 0; blade < 2; ++blade) {
        const uint16_t first = uint16_t(v.size() / kVertexFloats);
        for (uint32_t corner = 0; corner < 4; ++corner) {
            const float along = (corner & 1) ? h : -h, z = (corner & 2) ? -MdlTuftTop : 0.0f;
            const float x = blade ? 0.0f : along, y = blade ? along : 0.0f;
            v.insert(v.end(), {x, y, z, blade ? 1.0f : 0.0f, blade ? 0.0f : 1.0f, 0, float(corner & 1),
                               (corner & 2) ? 0.0f : 1.0f});
        }
        const uint16_t a = first, b = uint16_t(first + 1), c = uint16_t(first + 2), d = uint16_t(first + 3);
        g.indices.insert(g.indices.end(), {a, b, d, a, d, c});
    }
    g.vertexCount = uint32_t(v.size() / kVertexFloats);
    g.vertices.resize(v.size() * 4);
    std::memcpy(g.vertices.data(), v.data(), g.vertices.size());
    g.palette = {0};
    s.model.geometry.geosets.push_back(g);
    StillAnimation(&s.model, h * 1.4143f, MdlTuftTop);
    return s;
}

std::vector<uint8_t> MdlSampleTuftTexture() {
    // Ground cover is copied block for block into a DXT3 atlas: a DXT3 file of opaque
    // blocks of the one colour (both end colours it, every index 0).
    constexpr uint32_t c = MdlTuftColour;
    const uint16_t rgb565 = uint16_t((c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F));
    uint8_t block[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    block[8] = block[10] = uint8_t(rgb565), block[9] = block[11] = uint8_t(rgb565 >> 8);
    const ImgSize size{MdlTuftTextureSide, MdlTuftTextureSide};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt3, &size, 1, nullptr);
    for (uint32_t b = 0; b < MdlTuftTextureSide * MdlTuftTextureSide / 16; ++b)
        std::memcpy(static_cast<uint8_t*>(image[0]) + 16 * b, block, 16);
    TArray<uint8_t> bytes;
    ImgDdsWrite(image, nullptr, ImgFormatDxt3, &size, 1, &bytes);
    MemFree(image);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}
