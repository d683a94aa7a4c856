/*
 * Asks the current map for altitudes, path distances, sight, props, options and frame updates,
 * with the layers below it replaced by small functions. These doubles take their answers from
 * globals and record what they were asked, so a test can check both the result and the calls that
 * led to it. The fixture clears the main record, installs the layer table and opens the default
 * map, in that order; some tests then install a table of their own. Text lists record the engine,
 * sound and path plane calls where their order matters.
 */
#include <cmath>
#include <string>
#include <vector>

#include "game/host/mapops.h"
#include "game/host/sceneops.h"
#include "map/current/mapground.h"
#include "map/current/map.h"
#include "map/game/mapgame.h"
#include "map/mapfixture.h"
#include "map/terrain/trntex.h"
#include "map/zones/znlevels.h"
#include "support/loglines.h"

namespace {

// Layer doubles: what the components were asked, and what they answer.
struct Doubles {
    std::vector<Vec2> altitudeAt;
    uint32_t routes = 0;
    std::vector<PathPosition> route;  // answered by pathFindRoute
    uint32_t cellFlags = 0;
    bool terrainHit = false;
    float terrainT = 0;
    uint32_t propFlags = 0;
    bool sight = true;
};
// The layer tables hold plain function pointers, so the doubles reach their state through this
// global. SetUp assigns a fresh one, which keeps a test from seeing the answers set by another.
Doubles g;

// Records the point as it arrives, after the map has clamped it, and gives the same height
// everywhere.
bool Altitude(void*, float x, float y, float, float* altitude, Vec3*) {
    g.altitudeAt.push_back({x, y});
    *altitude = -10.0f;
    return true;
}
uint32_t Route(void*, const PathPosition&, const PathPosition&, float, uint32_t capacity, PathPosition* out) {
    ++g.routes;
    // Never writes more positions than the caller has room for, and returns the number written.
    const uint32_t n = std::min<uint32_t>(capacity, uint32_t(g.route.size()));
    for (uint32_t i = 0; i < n; ++i) out[i] = g.route[i];
    return n;
}
bool CellFlags(void*, float, float, uint32_t* flags) {
    *flags = g.cellFlags;
    return true;
}
bool Segment(void*, const Vec3&, const Vec3&, float* t) {
    // The parameter goes in as the limit and comes out as the hit, so a hit at or beyond the limit
    // counts as none.
    if (!g.terrainHit || g.terrainT >= *t) return false;
    *t = g.terrainT;
    return true;
}
// Answers with the plane number as the prop, so any plane leads on to the class flags double.
bool GetProp(void*, uint32_t plane, uint32_t* prop, uint32_t* sub) {
    *prop = plane, *sub = 0;
    return true;
}
bool ClassFlags(void*, uint32_t, uint32_t* flags) {
    *flags = g.propFlags;
    return true;
}
bool Sight(void*, const Vec3&, const Vec3&, uint32_t, float* t, void*) {
    *t = 0.5f;
    return g.sight;
}

class MapQueryTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        g = Doubles{};
        // Entries not set below stay null, since the table starts out empty.
        MapLayerOps ops{};
        ops.terrainAltitude = &Altitude;
        ops.pathFindRoute = &Route;
        ops.terrainCellFlags = &CellFlags;
        ops.terrainSegment = &Segment;
        ops.pathGetProp = &GetProp;
        ops.propClassFlags = &ClassFlags;
        ops.sightQuery = &Sight;
        MapSetLayerOps(&ops);
        ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
    }
};

TEST_F(MapQueryTest, AltitudeOutsideTheMapIsLoggedAndAnsweredForTheClampedPoint) {
    LogLines log(2);
    float altitude = 0;
    // The point lies 5 units beyond the right edge. It is moved to 3071, one unit inside, while
    // the y of 100 is kept, and the query still succeeds.
    EXPECT_TRUE(MapQueryAltitude({3072 + 5, 100, 0, 0}, &altitude, 0, nullptr));
    EXPECT_EQ(altitude, -10.0f);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"MapQueryAltitude() invalid params point=(3077.000000,100.000000,0) "
                                                   "mapRect=(-3072.000000,-3072.000000,3072.000000,3072.000000)"});
    MapQueryAltitude({3072, -3072, 0, 0}, &altitude, 0, nullptr);
    MapQueryAltitude({-4000, -4000, 0, 0}, &altitude, 0, nullptr);
    // The first line was already taken above. Of the two later points only the second logs,
    // because a point exactly on the edge is inside and is passed on unchanged.
    EXPECT_EQ(log.Take().size(), 1u);
    ASSERT_EQ(g.altitudeAt.size(), 3u);
    EXPECT_EQ(g.altitudeAt[0].x, 3071.0f);
    EXPECT_EQ(g.altitudeAt[0].y, 100.0f);
    EXPECT_EQ(g.altitudeAt[1].x, 3072.0f);
    EXPECT_EQ(g.altitudeAt[1].y, -3072.0f);
    EXPECT_EQ(g.altitudeAt[2].x, -3071.0f);
    EXPECT_EQ(g.altitudeAt[2].y, -3071.0f);
}

TEST_F(MapQueryTest, PathDistanceIsSymmetricCappedAndSearchesOnlyWhenItMust) {
    const PathPosition a{0, 0, 0, 0}, b{300, 400, 0, 0}, near{0.3f, 0.4f, 0, 0};
    g.route = {{300, 0, 0, 0}};
    // The route bends at (300, 0), so the length is 300 + 400 = 700, and the same in the other
    // direction.
    EXPECT_EQ(MapPathDistance(a, b, 10000, false), 700.0f);
    EXPECT_EQ(MapPathDistance(b, a, 10000, false), 700.0f);
    // A path longer than the limit is answered as the limit plus one, here 601, so the caller can
    // tell it from a path of exactly 600.
    EXPECT_EQ(MapPathDistance(a, b, 600, false), 601.0f);
    EXPECT_EQ(g.routes, 3u);
    // Points this close are measured straight, sqrt(0.09 + 0.16) = 0.5, and the route counter
    // below stays at 3.
    EXPECT_FLOAT_EQ(MapPathDistance(a, near, 10000, false), 0.5f);
    // The last argument asks for the straight distance, which needs no search: sqrt(300² + 400²) =
    // 500.
    EXPECT_EQ(MapPathDistance(a, b, 10000, true), 500.0f);
    EXPECT_EQ(g.routes, 3u);
    g.route.clear();
    // An empty route is also answered as the limit plus one.
    EXPECT_EQ(MapPathDistance(a, b, 250, false), 251.0f);
}

TEST_F(MapQueryTest, SightRaysAndSurfaceTypes) {
    float t = 9;
    // A ray without length hits nothing, although the sight double would report a hit.
    EXPECT_FALSE(MapQuerySight({1, 2, 3}, {1, 2, 3}, 0x10, &t, nullptr));
    EXPECT_TRUE(MapQuerySight({1, 2, 3}, {4, 2, 3}, 0, &t, nullptr));
    // With the props out of the way, the terrain is the one thing left to hit. It counts only when
    // flag 0x10 is given, as the next two calls show.
    g.sight = false, g.terrainHit = true, g.terrainT = 0.25f;
    EXPECT_FALSE(MapQuerySight({1, 2, 3}, {4, 2, 3}, 0, &t, nullptr));
    EXPECT_TRUE(MapQuerySight({1, 2, 3}, {4, 2, 3}, 0x10, &t, nullptr));
    EXPECT_EQ(t, 0.25f);

    Vec3 point{7, 7, 7};
    uint32_t plane = 9;
    g.terrainHit = false;
    // A miss also clears the point and the plane, so the 7s and the 9 set above must be gone.
    EXPECT_FALSE(MapRayIntersect({0, 0, -100}, {0, 0, 1}, &point, &plane));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.z, 0.0f);
    EXPECT_EQ(plane, 0u);
    g.terrainHit = true, g.terrainT = 100;
    // The direction has length 1, so the parameter is a distance: -100 + 100 * 1 puts the hit at
    // height 0.
    EXPECT_TRUE(MapRayIntersect({0, 0, -100}, {0, 0, 1}, &point, &plane));
    EXPECT_EQ(point.z, 0.0f);
    // The double refuses hits at or beyond the limit it is handed, so this shows that the ray
    // reaches no further than 25000 units.
    g.terrainT = 25000;
    EXPECT_FALSE(MapRayIntersect({0, 0, -100}, {0, 0, 1}, &point, &plane));

    // Plane 0 goes by the terrain cell: the flags are masked with 0x3C and an empty result becomes
    // 4, so 0x43 gives 4 and 0xFF gives 0x3C. Other planes go by the prop's class flags, where
    // 0x100 comes first: 0x190 gives 28 although 0x80 and 0x10 are set too. Without it, 0x90 gives
    // 40 and 0x80 alone gives 12.
    struct Case {
        uint32_t plane, cellFlags, propFlags, want;
    } cases[] = {
        {0, 0, 0, 4},         {0, 0x14, 0, 0x14},   {0, 0x43, 0, 4},      {0, 0xFF, 0, 0x3C},
        {2, 0, 0x100, 28},    {2, 0, 0x190, 28},    {2, 0, 0x90, 40},     {2, 0, 0x80, 12},
        {2, 0, 0x1, 0},
    };
    for (const Case& c : cases) {
        g.cellFlags = c.cellFlags, g.propFlags = c.propFlags;
        EXPECT_EQ(MapGetSurfaceType({0, 0, c.plane, 0}), c.want) << c.plane << " " << c.cellFlags << " " << c.propFlags;
    }
}

TEST_F(MapQueryTest, HighDetailRaisesTheModelCountersOnceAndSetsTheFogScale) {
    MapSetOption(MapOptHighDetail, 1);
    EXPECT_EQ(ZnDetailLevel(), 2u);  // the zone windows widen
    EXPECT_EQ(MapEngineNeutral().fullDetail, 1);
    EXPECT_EQ(MapEngineNeutral().impostorsSuspended, 1);
    EXPECT_EQ(MapGetDetailState().fogScale, 1.8f);
    EXPECT_EQ(MapGetDetailState().detailLevel, 2u);
    EXPECT_EQ(MapGetDetailState().chunkLodFactor, 10.0f);
    // Another nonzero value is not a change, so the counters must stay at 1. If they rose again,
    // the single switch to 0 below could not bring them back down.
    MapSetOption(MapOptHighDetail, 5);
    EXPECT_EQ(MapEngineNeutral().fullDetail, 1);
    EXPECT_EQ(MapEngineNeutral().impostorsSuspended, 1);
    MapSetOption(MapOptHighDetail, 0);
    EXPECT_EQ(ZnDetailLevel(), 1u);
    EXPECT_EQ(MapEngineNeutral().fullDetail, 0);
    EXPECT_EQ(MapGetDetailState().fogScale, 1.0f);
    MapSetOption(MapOptReflection, 3);
    MapSetOption(9, 1);
    EXPECT_EQ(MapGetOption(MapOptReflection), 3u);
    EXPECT_EQ(MapGetOption(MapOptTerrainDetail), 2u);  // the terrain's start-up preference
}

// Reflection and terrain detail land in the terrain preferences, which the terrain
// detail option reads back; a reset restores the start-up preferences.
TEST_F(MapQueryTest, ReflectionAndTerrainDetailAreTheTerrainPreferences) {
    for (uint32_t detail = 0; detail <= 4; ++detail) {
        MapSetOption(MapOptTerrainDetail, detail);
        EXPECT_EQ(TrnPrefsGet(2), int32_t(detail));
        EXPECT_EQ(MapGetOption(MapOptTerrainDetail), detail);
    }
    for (uint32_t reflection : {0u, 3u}) {
        MapSetOption(MapOptReflection, reflection);
        EXPECT_EQ(TrnPrefsGet(1), int32_t(reflection));
        EXPECT_EQ(MapGetOption(MapOptReflection), reflection);
    }
    // The loops above end with reflection 3 and detail 4, both different from the start-up values,
    // so the reset has something to undo.
    MapResetOptions();
    EXPECT_EQ(TrnPrefsGet(1), 1);
    EXPECT_EQ(TrnPrefsGet(2), 2);
}

// Engine and sound doubles for the per-frame calls.
std::vector<std::string> g_frame;
void DevRestore() { g_frame.push_back("restore"); }
// Whole numbers are enough here and keep the recorded text free of float formatting.
void Listener(const Vec3& at, const Vec3&) {
    g_frame.push_back("listener " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
}
void StopAll(uint32_t ms) { g_frame.push_back("stop " + std::to_string(ms)); }
void PostProc(uint32_t count, void* const*, bool water, uint32_t) {
    g_frame.push_back("postproc " + std::to_string(count) + (water ? " water" : ""));
}

// The device is restored on the first update and not again in the later ones. With the target 1000
// away the listener is set at 640, which is 360 short of it; with the target 100 away it stays at
// the eye.
TEST_F(MapQueryTest, TheViewUpdateRestoresOnceAndKeepsTheListenerNearTheTarget) {
    MapEngineOps engine{};
    engine.devRestore = &DevRestore;
    engine.postProcRender = &PostProc;
    MapSetEngineOps(&engine);
    MapSoundOps sound{};
    sound.setListener = &Listener;
    sound.stopAll = &StopAll;
    MapSetSoundOps(&sound);
    g_frame.clear();
    Vec3 direction;
    const Vec3 up{0, 0, -1};
    EXPECT_EQ(MapUpdateView({0, 0, 0}, {1000, 0, 0}, 0.016f, up, &direction), 1u);
    EXPECT_EQ(direction.x, 1.0f);
    MapUpdateView({0, 0, 0}, {100, 0, 0}, 0.016f, up, &direction);
    // Freezing and thawing come as a pair, and the frozen update between them must not restore the
    // device a second time.
    MapFreezeUpdates();
    MapUpdateView({0, 0, 0}, {1000, 0, 0}, 0.016f, up, &direction);
    MapThawUpdates();
    MapRenderFrame({0, 0, 0}, {0, 50, 0}, up);
    // The 7 is there to be overwritten: with no water in the default map the render call has to
    // store 0.
    uint32_t water = 7, color = 0;
    TArray<void*> models;
    MapRender(&models, nullptr, {0.016f, &water, &color});
    EXPECT_EQ(water, 0u);
    MapUnload();
    EXPECT_EQ(g_frame, (std::vector<std::string>{"restore", "listener 640,0", "listener 0,0", "listener 0,0",
                                                 "listener 0,0", "postproc 0", "listener 640,0", "stop 500"}));
    // Unloading must leave nothing suspended, or the next map would start with these counts still
    // raised.
    EXPECT_EQ(MapEngineNeutral().impostorsSuspended, 0);
    EXPECT_EQ(MapEngineNeutral().textureWaitSuspended, 0);
}

TEST_F(MapQueryTest, TheGameStateSeesTheCurrentMapThroughItsTables) {
    MapInstallGameOps();
    EXPECT_TRUE(GameMap().isLoaded());
    EXPECT_EQ(GameMap().bounds().maxX, 3072.0f);
    EXPECT_EQ(GameMap().altitude(0, 0, 0), -10.0f);
    MapSetId(148);
    EXPECT_EQ(GameScene().mapId(), 148u);
    MapUnload();
    EXPECT_FALSE(GameMap().isLoaded());
    // Without a map the bounds are infinite, so code that tests a position against them does not
    // have to ask first whether a map is loaded.
    EXPECT_TRUE(std::isinf(GameMap().bounds().maxX));
    EXPECT_EQ(GameScene().mapId(), 0u);
    PathPosition out[2];
    // Without a map there is no search, and the path consists of a single position.
    EXPECT_EQ(GameMap().pathFind({0, 0, 0, 0}, {5, 5, 0, 0}, 100, 2, out), 1u);
    // The tables are global, so they are taken out again before the next test runs.
    MapRemoveGameOps();
}

}  // namespace

namespace {

// Props doubles: three props whose bounds all hit; exact hits at parameters 0.6, 0.3, 0.8.
const float kExact[3] = {0.6f, 0.3f, 0.8f};
uint32_t PropCount(void*) { return 3; }
// Every prop passes this coarse test while the limit is above zero, which leaves the choice to the
// exact test.
bool HitBounds(void*, uint32_t, const Vec3&, const Vec3&, float* t) { return *t > 0; }
// Lowers the limit on a hit, so each later prop has to be nearer than the best one so far.
bool HitExact(void*, uint32_t prop, const Vec3&, const Vec3&, float* t) {
    if (kExact[prop] >= *t) return false;
    *t = kExact[prop];
    return true;
}
// A key that begins with 7 belongs to prop 2; -1 means that no prop has the key.
int32_t FindKey(void*, const uint8_t key[8]) { return key[0] == 7 ? 2 : -1; }
// Part 0 of a prop lies on plane prop + 10; other parts have no plane, which is answered as 0.
uint32_t PlaneOf(void*, uint32_t prop, uint32_t sub) { return sub == 0 ? prop + 10 : 0; }
std::vector<std::string> g_planes;
void SetPlane(void*, uint32_t plane, bool enable) {
    g_planes.push_back(std::to_string(plane) + (enable ? " on" : " off"));
}
Vec3 Normal(void*, float, float, float) { return {0.6f, 0, -0.8f}; }

TEST_F(MapQueryTest, PropsAreFoundByNearestHitAndByKey) {
    MapLayerOps ops{};
    ops.propCount = &PropCount;
    ops.propHitBounds = &HitBounds;
    ops.propHitExact = &HitExact;
    ops.propFindByKey = &FindKey;
    ops.pathPlaneOfProp = &PlaneOf;
    ops.pathSetPlaneEnabled = &SetPlane;
    ops.terrainNormal = &Normal;
    MapSetLayerOps(&ops);
    float t = 1.0f;
    uint32_t prop = 9;
    // Prop 0 lowers the limit from 1 to 0.6 and prop 1 lowers it to 0.3, after which prop 2 at 0.8
    // is too far, so prop 1 is the answer.
    EXPECT_TRUE(MapIntersectProps({0, 0, 0}, {1, 0, 0}, &t, &prop));
    EXPECT_EQ(prop, 1u);
    EXPECT_EQ(t, 0.3f);
    // The limit is nearer than any of the exact hits, so nothing is found and the prop number is
    // cleared.
    t = 0.1f;
    EXPECT_FALSE(MapIntersectProps({0, 0, 0}, {1, 0, 0}, &t, &prop));
    EXPECT_EQ(prop, 0u);

    const uint8_t found[8] = {7}, missing[8] = {8};
    g_planes.clear();
    MapSetPropPathing(found, 0, false);
    MapSetPropPathing(found, 0, true);
    MapSetPropPathing(found, 1, false);
    MapSetPropPathing(missing, 0, false);
    // Key 7 leads to prop 2 and so to plane 12. The call for part 1 finds plane 0 and the call
    // with the unknown key finds no prop, so neither of them switches a plane.
    EXPECT_EQ(g_planes, (std::vector<std::string>{"12 off", "12 on"}));

    EXPECT_EQ(MapGetTerrainNormal({0, 0, 0, 0}, 1).x, 0.6f);
    // On a plane other than 0 the terrain is not asked, and the normal points straight up, which
    // is negative z.
    EXPECT_EQ(MapGetTerrainNormal({0, 0, 3, 0}, 1).z, -1.0f);
    EXPECT_EQ(MapGetTerrainNormal({0, 0, 3, 0}, 1).x, 0.0f);
}

}  // namespace

namespace {
// Besides keeping the last arguments, the object lends its address as a debug model and as a light
// texture, so the test can recognise it.
struct MqDebugDouble {
    bool shows = false;
    uint32_t colour = 0, column = 0, row = 0;
};
MqDebugDouble g_mqDebug;
bool MqShowDebug(void*, bool on, uint32_t colour) {
    g_mqDebug.shows = on, g_mqDebug.colour = colour;
    // Reports the new state back to the caller.
    return on;
}
void MqRenderDebug(void*, TArray<void*>* models) {
    if (g_mqDebug.shows) models->Add(&g_mqDebug);
}
void* MqLight(void*, uint32_t column, uint32_t row) {
    g_mqDebug.column = column, g_mqDebug.row = row;
    return &g_mqDebug;
}
}  // namespace

TEST_F(MapQueryTest, PathDebugTogglesAndLightTexturesComeFromTheTerrain) {
    g_mqDebug = MqDebugDouble{};
    MapLayerOps ops{};
    ops.pathShowDebug = &MqShowDebug;
    ops.pathRenderDebug = &MqRenderDebug;
    ops.terrainLightTexture = &MqLight;
    MapSetLayerOps(&ops);
    MapTogglePathDebug(0xFF00FF00);
    EXPECT_TRUE(g_mqDebug.shows);
    EXPECT_EQ(g_mqDebug.colour, 0xFF00FF00u);
    // The colour plays no part in the switching: the second call turns the display off although
    // its colour differs, and the third turns it on again.
    MapTogglePathDebug(0xFF0000FF);
    EXPECT_FALSE(g_mqDebug.shows);
    MapTogglePathDebug(0xFF0000FF);
    EXPECT_TRUE(g_mqDebug.shows);
    EXPECT_EQ(MapGetTerrainLightTexture(40, 7), &g_mqDebug);
    EXPECT_EQ(g_mqDebug.column, 40u);
    EXPECT_EQ(g_mqDebug.row, 7u);
    // The neutral table has no light textures.
    MapSetLayerOps(nullptr);
    EXPECT_EQ(MapGetTerrainLightTexture(40, 7), nullptr);
}
