// The shore's surf and a fireworks show drawn on the headless GL device and read
// back: the surf band over a flat ground at the water level, at two phases half a
// wave apart, and the bursts lighting the night sky in their set's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/file/fileid.h"
#include "base/file/memfiles.h"
#include "base/time/handle.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "base/time/rand.h"
#include "drawn/drawn.h"
#include "graphics/build/grbuild.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/image/grimage.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/fireworks/fireworks.h"
#include "map/vis/mapvis.h"
#include "mapdrawn/mapdrawnfixture.h"
#include "path/shore/shore.h"

namespace {

constexpr uint32_t kSdW = FrCanvas::kWidth, kSdH = FrCanvas::kHeight;
constexpr uint32_t kSdGround = 0xFF303840;
constexpr uint32_t kSdNight = 0xFF000000;

std::vector<uint8_t> g_sdTexture;
char16_t g_sdName[3];

// A white, opaque 128 x 128 texture file served under one archive name, and a
// round white sprite whose alpha falls off from its centre under another.
std::vector<uint8_t> g_sdSprite;
char16_t g_sdSpriteName[3];

std::vector<uint8_t> SdTextureFile(std::vector<uint32_t> pixels) {
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{128, 128};
    TArray<uint8_t> bytes;
    GrImageSaveMemory(&bytes, u"dds", image, nullptr, ImgFormatArgb8888, &size, 1);
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> SdWhiteTexture() { return SdTextureFile(std::vector<uint32_t>(128 * 128, 0xFFFFFFFF)); }

// Sparks add up: the soft rim keeps single sparks unsaturated, so their hue shows.
std::vector<uint8_t> SdSpriteTexture() {
    std::vector<uint32_t> pixels(128 * 128);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            const float dx = (float(x) + 0.5f - 64) / 64, dy = (float(y) + 0.5f - 64) / 64;
            const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            pixels[y * 128 + x] = uint32_t(std::lround(255 * a * a)) << 24 | 0xFFFFFF;
        }
    return SdTextureFile(std::move(pixels));
}

// The hue of a colour 0x..RRGGBB: its channels above the smallest, as a unit vector.
std::array<float, 3> SdHue(uint32_t c) {
    const float r = float((c >> 16) & 0xFF), g = float((c >> 8) & 0xFF), b = float(c & 0xFF);
    const float low = std::min({r, g, b});
    std::array<float, 3> h{r - low, g - low, b - low};
    const float n = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    if (n > 0) h = {h[0] / n, h[1] / n, h[2] / n};
    return h;
}

void* SdOpen(const char16_t* name) {
    if (std::u16string(name) == g_sdName) return &g_sdTexture;
    return std::u16string(name) == g_sdSpriteName ? &g_sdSprite : nullptr;
}
bool SdArrived(void*) { return true; }
const void* SdReadAll(void* f, uint32_t* size) {
    *size = uint32_t(static_cast<std::vector<uint8_t>*>(f)->size());
    return static_cast<std::vector<uint8_t>*>(f)->data();
}
void SdFree(void*, const void*) {}
void SdClose(void*) {}
bool SdHasStream(uint32_t, uint32_t) { return false; }
constexpr GrTexFileOps kSdFiles = {&SdOpen, &SdArrived, &SdReadAll, &SdFree, &SdClose, &SdHasStream};

class LayersDrawn : public MapDrawnTest {
protected:
    void SetUp() override {
        FileIdToName(0x50505, g_sdName);
        g_sdTexture = SdWhiteTexture();
        files.Put(g_sdName, g_sdTexture);
        FileIdToName(0x50506, g_sdSpriteName);
        g_sdSprite = SdSpriteTexture();
        files.Put(g_sdSpriteName, g_sdSprite);
        GrTextureSetFileOps(&kSdFiles);
        MapDrawnTest::SetUp();
    }
    void TearDown() override {
        MapDrawnTest::TearDown();
        GrTextureSetFileOps(nullptr);
    }
    // Draws the models over the clear colour from the eye and reads the frame back:
    // 0x00RRGGBB, top row first.
    std::vector<uint32_t> Draw(const Vec3& eye, const Vec3& target, const Vec3& up, std::vector<HGrModel> list,
                               uint32_t clear) {
        return FrDrawnModels(device, eye, target, up, uint32_t(list.size()), list.data(), clear);
    }
    MemFiles files;
};

// The flat ground: one quad at z = 0 (the water level) under the island.
HGrModel SdGround() {
    struct V {
        float x, y, z;
        uint32_t c;
        float u, v;
    } v[4] = {{-4000, -4000, 0, kSdGround, 0, 0},
              {4000, -4000, 0, kSdGround, 1, 0},
              {4000, 4000, 0, kSdGround, 1, 1},
              {-4000, 4000, 0, kSdGround, 0, 1}};
    uint16_t ix[6] = {0, 1, 2, 0, 2, 3};
    Handle geoset = GrGeosetCreate(4, 0x109, v, 6, ix, 0);
    HGrMaterial m = GrBuildSolidMaterialDefault(&kSdGround);
    HGrModel model = GrModelCreate(1, &geoset, &m, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(m);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(model, 0);
    return model;
}

int SdChannelGap(uint32_t a, uint32_t b) {
    int sum = 0;
    for (uint32_t s = 0; s < 24; s += 8) sum += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
    return sum;
}

TEST_F(LayersDrawn, TheSurfBandDiffersFromTheGroundByTheStripsAlpha) {
    // A closed chain around a square island, level 0: the strips lie just above the ground.
    const std::u16string deps = std::u16string(g_sdName) + u'\0' + u'\0';
    std::vector<uint8_t> chunk;
    auto u32 = [&chunk](uint32_t v) {
        for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(v >> (8 * i)));
    };
    auto f32 = [&u32](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    };
    u32(kShoreMagic), u32(kShoreVersion), u32(1);
    u32(1), f32(0), f32(1), f32(0.5f), u32(4);  // closed, level 0, opacity 1, 2 s waves
    for (Vec2 p : {Vec2{-800, -800}, Vec2{800, -800}, Vec2{800, 800}, Vec2{-800, 800}}) f32(p.x), f32(p.y);
    u32(0);
    chunk.push_back(255), u32(0);
    const MapRect rect{-3072, -3072, 3072, 3072};
    ShoreComponent* shore = ShrImport(rect, uint32_t(chunk.size()), chunk.data(), deps.c_str());
    ASSERT_NE(shore, nullptr);
    HGrModel ground = SdGround();
    const Vec3 eye{0, 0, -3500}, target{0, 0, 0}, up{0, 1, 0};
    // Phase 0 of layer A (alpha 0.5), then one second on: phase 0.5 (alpha 0.9).
    std::vector<std::vector<uint32_t>> frames;
    for (float step : {0.0f, 1.0f}) {
        ShrUpdateView(shore, eye, step, 0);
        TArray<void*> models;
        // The island's four corners lie in four blocks: each gives its models A and B.
        ASSERT_EQ(ShrCollectModels(shore, &models), 8u);
        std::vector<HGrModel> list{ground};
        for (uint32_t i = 0; i < models.Count(); i += 2) list.push_back(static_cast<HGrModel>(models[i]));
        frames.push_back(Draw(eye, target, up, list, 0xFF000000));
    }
    const std::vector<uint32_t> bare = Draw(eye, target, up, {ground}, 0xFF000000);
    // Band pixels: where the strip changes the ground at the brighter phase.
    uint64_t gapLow = 0, gapHigh = 0;
    uint32_t band = 0, changedOutside = 0;
    for (size_t i = 0; i < bare.size(); ++i) {
        const int low = SdChannelGap(frames[0][i], bare[i]), high = SdChannelGap(frames[1][i], bare[i]);
        if (high > 30) {
            ++band;
            gapLow += uint64_t(low);
            gapHigh += uint64_t(high);
        }
        const uint32_t x = uint32_t(i % kSdW), y = uint32_t(i / kSdW);
        // Far inside the island and far outside the chain nothing is drawn.
        const bool centre = x > kSdW / 2 - 60 && x < kSdW / 2 + 60 && y > kSdH / 2 - 60 && y < kSdH / 2 + 60;
        if (centre && (low > 3 || high > 3)) ++changedOutside;
    }
    EXPECT_GT(band, 2000u);
    EXPECT_EQ(changedOutside, 0u);
    // Over the same texels and vertex alphas the change scales with the layer's alpha.
    ASSERT_GT(gapLow, 0u);
    const double ratio = double(gapHigh) / double(gapLow);
    EXPECT_NEAR(ratio, 0.9 / 0.5, 0.25);
    HandleClose(ground);
    ShrDestroy(shore);
}

TEST_F(LayersDrawn, AFireworksShowLightsTheSkyWhereItBursts) {
    // The thread's property set holds the generator the show draws from.
    PropSet* previous = ExeGetThreadProps();
    PropSet* props = PropThreadCreate(PropFlagInteractive);
    ExeSetThreadProps(props);
    RandSeed(31, 37);
    FwRandSeed(41);
    const char16_t* textures[4] = {g_sdSpriteName, g_sdSpriteName, g_sdSpriteName, g_sdSpriteName};
    FwShow* show = FwCreate(textures, nullptr, 0);
    ASSERT_NE(show, nullptr);
    const Vec3 eye{0, 0, 0}, target{0, -10000, -7000}, up{0, 0, -1};
    Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = {d.x / length, d.y / length, d.z / length};
    for (int i = 0; i < 36; ++i) FwUpdate(show, 1.0f / 30, eye, d);
    // The bursts so far, in the second set's colours only.
    std::vector<uint32_t> colours;
    for (uint32_t k : {0u, 1u})
        for (const FwParticle& p : show->layers[k])
            if (p.color != 0xFFFFFFFF && std::find(colours.begin(), colours.end(), p.color) == colours.end())
                colours.push_back(p.color);
    ASSERT_FALSE(colours.empty());
    for (uint32_t c : colours) {
        bool second = false;
        for (uint32_t i = 0; i < 6; ++i) second |= c == FwBurstColor(0, i);
        EXPECT_TRUE(second) << std::hex << c;
    }
    // Look at the bursts' centre and lay the quads out for that view.
    Vec3 centre{0, 0, 0};
    uint32_t count = 0;
    for (uint32_t k : {0u, 1u})
        for (const FwParticle& p : show->layers[k]) {
            if (p.color == 0xFFFFFFFF) continue;
            centre = {centre.x + p.position.x, centre.y + p.position.y, centre.z + p.position.z};
            ++count;
        }
    ASSERT_GT(count, 0u);
    const Vec3 aim{centre.x / float(count), centre.y / float(count), centre.z / float(count)};
    const float reach = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    FwUpdate(show, 1e-4f, eye, {aim.x / reach, aim.y / reach, aim.z / reach});
    TArray<void*> models;
    FwCollectModel(show, &models);
    ASSERT_EQ(models.Count(), 1u);
    const std::vector<uint32_t> frame = Draw(eye, aim, up, {static_cast<HGrModel>(models[0])}, kSdNight);
    // The bursts light the sky about the frame's centre, where the view aims.
    uint32_t lit = 0, central = 0;
    for (uint32_t y = 0; y < kSdH; ++y)
        for (uint32_t x = 0; x < kSdW; ++x) {
            const uint32_t p = frame[size_t{y} * kSdW + x];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 60) continue;
            ++lit;
            central += std::abs(int(x) - int(kSdW / 2)) < 200 && std::abs(int(y) - int(kSdH / 2)) < 200;
        }
    EXPECT_GT(lit, 50u);
    EXPECT_GT(central * 2, lit);
    // Two seconds in, the first bursts' white flashes have faded and their sparks have
    // spread: coloured pixels take the hue of the set in use (the nearest of both sets'
    // twelve colours belongs to the second set, flag 0); white trails only lift them.
    for (int i = 0; i < 24; ++i) FwUpdate(show, 1.0f / 30, eye, d);
    FwUpdate(show, 1e-4f, eye, {aim.x / reach, aim.y / reach, aim.z / reach});
    const std::vector<uint32_t> later = Draw(eye, aim, up, {static_cast<HGrModel>(models[0])}, kSdNight);
    uint32_t coloured = 0, ofTheSet = 0;
    for (uint32_t p : later) {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (std::max({r, g, b}) - std::min({r, g, b}) < 40 || std::max({r, g, b}) >= 250) continue;
        ++coloured;
        const std::array<float, 3> h = SdHue(p);
        float best = -2;
        uint32_t bestSet = 0;
        for (uint32_t set : {0u, 1u})
            for (uint32_t i = 0; i < 6; ++i) {
                const std::array<float, 3> c = SdHue(FwBurstColor(set, i));
                const float dot = h[0] * c[0] + h[1] * c[1] + h[2] * c[2];
                if (dot > best) best = dot, bestSet = set;
            }
        ofTheSet += bestSet == 0;
    }
    EXPECT_GT(coloured, 200u);
    EXPECT_GE(ofTheSet * 10, coloured * 9);
    FwDestroy(show);
    ExeSetThreadProps(previous);
    PropThreadDestroy(props);
}

}  // namespace
