// Map overlays on a map with a flat terrain, on the graphics tests' recording device:
// creation sizes, rebuilding only when something moved, alpha as visibility, the
// layer check, the rectangle's corners, the pulses and the handle's life.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/time/handle.h"
#include "graphics/build/grbuild.h"
#include "graphics/support/gfxtest.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapdata_internal.h"
#include "map/mapfixture.h"
#include "map/overlay/mapoverlay.h"
#include "map/terrain/terrain.h"
#include "support/fatal.h"

namespace {

class MapOverlayTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GrDevSetDefault(Device());
        MapResetAll();
        map = MapRecordNew(0);
        map->params.rect = {0, -6144, 6144, 0};
        map->components[MapCompTerrain] = TrnCreate(map->params.rect, 0);
        MapSetCurrent(map);
        const ArgbColor white = 0xFFFFFFFF;
        texture = GrBuildSolidTexture(&white);
    }
    void TearDown() override {
        for (HMapOverlay h : handles) HandleClose(h);
        handles.clear();
        if (texture) HandleClose(texture);
        if (map && map->components[MapCompTerrain]) {
            TrnDestroy(static_cast<Terrain*>(map->components[MapCompTerrain]));
            map->components[MapCompTerrain] = nullptr;
        }
        MapResetAll();
        GfxTest::TearDown();
    }
    HMapOverlay Disc(float radius, uint32_t layers = 1, const uint32_t* flags = nullptr) {
        const Handle t[3] = {texture, texture, texture};
        HMapOverlay h = MapOverlayCreate(layers, t, radius, flags);
        handles.push_back(h);
        return h;
    }
    uint32_t Render(float step = 0.016f) {
        TArray<void*> models;
        MapOverlayRenderAll(&map->overlays, map, step, &models);
        return models.Count();
    }
    Map* map = nullptr;
    Handle texture = nullptr;
    std::vector<HMapOverlay> handles;
};

TEST_F(MapOverlayTest, CreationSizes) {
    CMapOverlay* small = MapOverlayGet(Disc(0.3f));
    EXPECT_EQ(small->radius, 1.0f);
    EXPECT_EQ(small->texScale[0], 0.5f);
    EXPECT_EQ(small->flags & MapOverlayDisc, MapOverlayDisc);
    EXPECT_EQ(small->color, 0xFFFFFFFFu);
    EXPECT_EQ(MapOverlayGet(Disc(4))->rect[0], -4.0f);

    const Handle t[1] = {texture};
    HMapOverlay r = MapOverlayCreateRect({2, 3, 2.5f, 7}, 1, t, nullptr);
    handles.push_back(r);
    CMapOverlay* o = MapOverlayGet(r);
    EXPECT_EQ(o->flags & MapOverlayDisc, 0u);
    EXPECT_EQ(o->rect[2], 3.0f);  // widened to 1 from its minimum
    EXPECT_EQ(o->rect[3], 7.0f);
    EXPECT_FLOAT_EQ(o->radius, 0.5f * std::sqrt(1.0f + 16.0f));
    EXPECT_FLOAT_EQ(o->texScale[0], 1.0f);
    EXPECT_FLOAT_EQ(o->texScale[1], -0.25f);
    MapOverlaySetRect(r, {2, 3, 2.5f, 7});
    EXPECT_EQ(o->rect[2], 2.5f);  // kept as given
    EXPECT_FLOAT_EQ(o->texScale[0], 2.0f);
    EXPECT_NE(o->flags & MapOverlayRebuild, 0u);
    EXPECT_FATAL(MapOverlayCreateRect({2, 3, 2, 7}, 1, t, nullptr), nullptr);
    MapOverlaySetRadius(r, 6);
    EXPECT_EQ(o->flags & MapOverlayDisc, MapOverlayDisc);
    EXPECT_FLOAT_EQ(o->texScale[1], 0.5f / 6);
}

TEST_F(MapOverlayTest, TheHandleAndItsTextures) {
    HMapOverlay h = Disc(10, 2);
    EXPECT_STREQ(h->typeName, "HMapOverlay");
    EXPECT_EQ(h->accessKey, 0x6F76726Cu);
    Handle t = MapOverlayGetLayerTexture(h, 1);
    EXPECT_EQ(t->object, texture->object);
    HandleClose(t);
    EXPECT_FATAL(MapOverlayGetLayerTexture(h, 2), nullptr);
    const ArgbColor red = 0xFFFF0000;
    Handle other = GrBuildSolidTexture(&red);
    EXPECT_EQ(MapOverlayAttach(h, 0, other), 0u);
    HandleClose(other);
    t = MapOverlayGetLayerTexture(h, 0);
    EXPECT_NE(t->object, texture->object);
    HandleClose(t);
}

TEST_F(MapOverlayTest, RebuildsOnlyWhenMovedAndDrawsOnlyWhenOpaqueEnough) {
    HMapOverlay h = Disc(200);
    CMapOverlay* o = MapOverlayGet(h);
    EXPECT_EQ(Render(), 0u);  // no position yet: no geometry
    MapOverlayUpdate(h, {3000, -3000, 0, 0}, 0, 1);
    MapOverlaySetAlpha(h, 0);
    EXPECT_EQ(Render(), 0u);
    EXPECT_NE(o->flags & MapOverlayRebuild, 0u);  // not rebuilt while invisible
    EXPECT_EQ(o->geoset, nullptr);
    MapOverlaySetAlpha(h, 200);
    EXPECT_EQ(o->color, 0xC8FFFFFFu);
    EXPECT_EQ(Render(), 1u);
    EXPECT_EQ(o->flags & MapOverlayRebuild, 0u);
    ASSERT_NE(o->model, nullptr);
    const Handle model = o->model;
    MapOverlayUpdate(h, {3000, -3000, 0, 7}, 0, 1);  // only the path word differs
    EXPECT_EQ(o->flags & MapOverlayRebuild, 0u);
    MapOverlayUpdate(h, {3000, -3000, 0, 0}, 0.6f, 0.8f);
    EXPECT_NE(o->flags & MapOverlayRebuild, 0u);
    // The flat ground under it is unchanged, so the model stays.
    EXPECT_EQ(Render(), 1u);
    EXPECT_EQ(o->model, model);
    MapOverlayHide(h);
    EXPECT_EQ(Render(), 0u);
    MapOverlayShow(h);
    EXPECT_EQ(Render(), 1u);
    // Moved far enough to stand on other samples: new geometry.
    MapOverlayUpdate(h, {1000, -1000, 0, 0}, 0.6f, 0.8f);
    EXPECT_EQ(Render(), 1u);
    EXPECT_NE(o->model, model);
    // Off the terrain there is nothing to draw on.
    MapOverlayUpdate(h, {-9000, 9000, 0, 0}, 0.6f, 0.8f);
    EXPECT_EQ(Render(), 0u);
}

TEST_F(MapOverlayTest, PulsingLayersMustAgree) {
    const uint32_t flags[2] = {MapOverlayPulseAlpha, MapOverlayPulseAlpha | MapOverlaySpin};
    HMapOverlay h = Disc(10, 2, flags);
    const MapOverlayVertex same[2] = {{0, 0, 0.8f}, {1, 0, 0.8f}};
    MapOverlaySetVertex(h, 2, same);
    EXPECT_EQ(MapOverlayGet(h)->layers[1].params[0], 0.8f);
    const MapOverlayVertex differ[1] = {{1, 0, 0.3f}};
    EXPECT_FATAL(MapOverlaySetVertex(h, 1, differ), nullptr);
    const MapOverlayVertex bad[1] = {{0, 7, 1}};
    EXPECT_FATAL(MapOverlaySetVertex(h, 1, bad), nullptr);
    // A scale pulse needs a depth in (0, 1].
    MapOverlayLayer layers[1] = {{nullptr, MapOverlayPulseScale, {0.5f, 0, 0.5f, 0, 0, 2, 0}}};
    EXPECT_FALSE(MapOverlayLayersValid(layers, 1));
    layers[0].params[3] = 1;
    EXPECT_TRUE(MapOverlayLayersValid(layers, 1));
    layers[0].params[5] = -1;
    EXPECT_FALSE(MapOverlayLayersValid(layers, 1));
}

TEST_F(MapOverlayTest, RectangleCornersFollowTheirOrder) {
    const float rect[4] = {-1, -2, 3, 4};
    const float sa = 0.6f, ca = 0.8f, px = 100, py = 200;
    Vec2 c[4];
    MapOverlayCorners(rect, sa, ca, px, py, c);
    const float expect[4][2] = {{px + ca * -1 - sa * -2, py + sa * -1 + ca * -2},
                                {px + ca * -1 - sa * 4, py + sa * -1 + ca * 4},
                                {px + ca * 3 - sa * 4, py + sa * 3 + ca * 4},
                                {px + ca * 3 - sa * -2, py + sa * 3 + ca * -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c[i].x, expect[i][0]) << i;
        EXPECT_FLOAT_EQ(c[i].y, expect[i][1]) << i;
    }
    // Unrotated, the corners go round from the minimum: up, across, down.
    MapOverlayCorners(rect, 0, 1, 0, 0, c);
    EXPECT_EQ(c[0].x, -1);
    EXPECT_EQ(c[1].y, 4);
    EXPECT_EQ(c[2].x, 3);
    EXPECT_EQ(c[3].y, -2);
}

TEST_F(MapOverlayTest, PulsesFollowTheirFormulas) {
    // The defaults: depth 0.5, phase 0, 0.5 cycles a second; scale depth 0.1 at 2 Hz.
    MapOverlayLayer l{nullptr, MapOverlayPulseAlpha | MapOverlayPulseScale, {0.5f, 0, 0.5f, 0.1f, 0, 2, 0.7853982f}};
    EXPECT_EQ(MapOverlayPulsedAlpha(l, 0, 255), 128);  // (1 - 2 x 0.25) x 255 = 127.5
    EXPECT_EQ(MapOverlayPulsedAlpha(l, 1.0, 255), 255);  // half a period: cos = -1
    EXPECT_EQ(MapOverlayPulsedAlpha(l, 0.5, 200), 150);
    l.params[1] = 1;  // the phase moves the pulse by a second
    EXPECT_EQ(MapOverlayPulsedAlpha(l, 0, 255), 255);
    EXPECT_FLOAT_EQ(MapOverlayPulsedScale(l, 0), 2 / (2 - 2 * 0.1f));
    EXPECT_FLOAT_EQ(MapOverlayPulsedScale(l, 0.25), 2.0f / 2.0f);
    // The list's clock runs with the steps and stops at 0 when the list is empty.
    HMapOverlay h = Disc(10);
    Render(0.25f);
    Render(0.5f);
    EXPECT_DOUBLE_EQ(map->overlays.time, 0.75);
    // Closing the handle takes the overlay off the list.
    HandleClose(h);
    handles.clear();
    EXPECT_TRUE(map->overlays.list.Empty());
    Render(0.5f);
    EXPECT_EQ(map->overlays.time, 0.0);
}

TEST_F(MapOverlayTest, AHandleOutlivesItsMap) {
    HMapOverlay h = Disc(50);
    MapOverlayUpdate(h, {3000, -3000, 0, 0}, 0, 1);
    EXPECT_EQ(Render(), 1u);
    TrnDestroy(static_cast<Terrain*>(map->components[MapCompTerrain]));
    map->components[MapCompTerrain] = nullptr;
    MapSetCurrent(nullptr);
    map = nullptr;
    // The list went with the map; the handle still reaches the overlay.
    MapOverlaySetAlpha(h, 10);
    EXPECT_EQ(MapOverlayGet(h)->color >> 24, 10u);
}

}  // namespace
