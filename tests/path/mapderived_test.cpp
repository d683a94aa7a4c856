// The map's derived data end to end: one synthetic map's source chunks (a terrain
// with a pit, collision walls with a door, a deck prop with a walk plane, two portals
// and a box hull, a zone of solid models, locations and occluders) bloated through
// the map's registry, loaded again, and asked what the path map, the sight, the
// locations and the occluders know.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/data/riff.h"
#include "base/geom/crc.h"
#include "map/data/mapdata.h"
#include "map/mapfixture.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trnrow.h"
#include "map/write/mapwrite.h"
#include "model/write/mdlcollwrite.h"
#include "map/zones/znfixture.h"
#include "map/zones/znrow.h"
#include "path/collwriter.h"
#include "path/locwriter.h"
#include "path/occluders/occluders.h"
#include "path/pathmap/pathmap.h"
#include "path/pathmap/pathwalk.h"
#include "path/propwriter.h"
#include "path/sight/sight.h"
#include "path/sightwriter.h"
#include "path/start/pathstart.h"
#include "support/loglines.h"

namespace {

using E2eBytes = std::vector<uint8_t>;

// Builds a whole map in source form, bloats and imports it, and queries the resulting components.
// E2eSource assembles the chunks as an E2eSpec asks, using models that E2eM archives once for all
// tests. The MapDerived fixture installs the terrain, zone and path rows around each test, and its
// helpers Bloat and Chunk produce the bloated file and copy a single chunk out of it. An imported
// map has to be destroyed while those rows are still installed.
const MapRect kE2eRect{0, -6144, 6144, 0};
// The deck covers x 1900 to 2100 and y -2100 to -1900, so its left portal lies at x = 1900.
constexpr float kDeckX = 2000, kDeckY = -2000, kDeckHalf = 100;

// A collision stream with outline vertices and box hulls {half, top, bottom}.
struct E2eHull {
    float half, top, bottom;  // |x|, |y| <= half; top <= z <= bottom
};
// Each hull becomes a collision group of its own. Either list may be empty: the zone model has no
// outline and the degenerate one has no hull.
E2eBytes E2eStream(const std::vector<propw::CollVertex>& vertices, const std::vector<E2eHull>& hulls) {
    std::vector<MdlDescCollisionGroup> groups;
    for (const E2eHull& h : hulls) groups.push_back(MdlDescBoxHull(h.half, h.top, h.bottom));
    return MdlWriteCollisionStream(vertices, {}, groups);
}

// Archives a model under a fresh file id, so no two models share one, and returns the name that
// the map's dependency chunks use to refer to it.
std::u16string E2eArchiveModel(const E2eBytes& stream) {
    const uint32_t id = mdltest::FreshId();
    mdltest::WriteStream(id, MDL_STREAM_SOURCE, {1, 2, 3, 4});
    mdltest::WriteStream(id, MDL_STREAM_COLLISION, stream);
    return FileIdName(id);
}

// The deck: its footprint on the ground with portals up on the left and right
// edges, walk plane 1 at z = -20 with the portals down and a seed, one box hull.
std::vector<propw::CollVertex> E2eDeckOutline() {
    const float h = kDeckHalf;
    std::vector<propw::CollVertex> v;
    for (uint8_t plane : {0, 1}) {
        // Portals lead to the other plane, from 0 to 1 and from 1 to 0. The numbers 1 and 2 pair
        // the left and right portals across the two planes.
        const uint8_t target = plane ? 0 : 1;
        const float z = plane ? -20.0f : 0.0f;
        // A portal vertex marks the edge that runs from it to the next vertex: here the left edge
        // from (-h, h) to (-h, -h), and two vertices later the right edge.
        v.push_back({plane, 0x18, 1, target, -h, h, z});
        v.push_back({plane, 0, 0, 0, -h, -h, z});
        v.push_back({plane, 0x18, 2, target, h, -h, z});
        v.push_back({plane, 0, 0, 0, h, h, z});
        // Repeats the first corner to close the outline; the 2 marks the last vertex, as it does
        // in the degenerate model.
        v.push_back({plane, 2, 0, 0, -h, h, z});
    }
    v.push_back({1, 1, 0, 0, 0, 0, -20});
    return v;
}

struct E2eModels {
    std::u16string deck, zone, degenerate;
    E2eModels() {
        // Negative z is up, so the hull stands from 0 to -30 and its top lies 10 units above the
        // walk plane at -20.
        deck = E2eArchiveModel(E2eStream(E2eDeckOutline(), {{kDeckHalf, -30, 0}}));
        zone = E2eArchiveModel(E2eStream({}, {{10, -20, 0}}));
        // Walk plane 1 whose only segment rounds to no length.
        degenerate = E2eArchiveModel(E2eStream({{1, 0, 0, 0, 5, 5, -20}, {1, 2, 0, 0, 5.2f, 4.9f, -21}}, {}));
    }
};
// Built on first use and kept until the process ends, so all tests see the same file ids and thus
// the same model names.
const E2eModels& E2eM() {
    static const E2eModels* m = new E2eModels;
    return *m;
}

// The checksum goes into sub-chunk 14, followed by one byte. In the bloated form the byte at that
// place tells whether the stored checksum is stale.
E2eBytes E2ePathSource(uint32_t storedChecksum) {
    TArray<uint8_t> o;
    MsWriteU32(&o, kPathMagic);
    MsWriteU8(&o, uint8_t(kPathVersion));
    MsWriteU32(&o, 1);
    MsChunkWriteBegin(MapFormStripped, 7, 0, nullptr, &o);
    // A single point follows, (1500, -3000), which lies in the left room of the walls in
    // E2eSource.
    MsWriteU16(&o, 1);
    MsWriteF32(&o, 1500);
    MsWriteF32(&o, -3000);
    MsChunkWriteBegin(MapFormStripped, 14, 0, nullptr, &o);
    MsWriteU32(&o, storedChecksum);
    MsWriteU8(&o, 0);
    MsChunkWriteBegin(MapFormStripped, 255, 0, nullptr, &o);
    return {o.begin(), o.end()};
}

// Flat ground over 64 x 64 cells with one 4 x 4-sample pit 200 units deep.
trntest::TerrainSpec E2eTerrain() {
    trntest::TerrainSpec t;
    for (int k = 0; k < 4; ++k) {
        trntest::ChunkSpec c;
        c.code = &trntest::CodeA();
        // Only one of the four chunks gets a height coefficient, at row 2, column 4 of rows of
        // eight, which is index 20. It is positive because z grows downwards.
        if (k == 2) c.coef[2 * 8 + 4][0] = 200;
        t.chunks.push_back(c);
    }
    // The sizes must agree with 64 x 64 cells in four chunks: 4096 indices, 1024 bytes of cell
    // bits at four cells a byte, and one mask and one block for each chunk.
    t.indices.assign(64 * 64, 0);
    t.order = {0};
    t.flags = {0x40};
    t.cellBits.assign(64 * 64 / 4, 0);
    t.masks.assign(4, trntest::EmptyMaskCode());
    t.blocks.assign(4, std::vector<uint8_t>(128, 0));
    return t;
}

zntest::DefSpec E2eZoneDef() {
    zntest::DefSpec d;
    d.entries[0].models = {E2eM().zone};
    return d;
}

// Tests fill this by position, so the order of the fields matters: {crc} sets the checksum, {0,
// true} adds the degenerate prop and {0, false, true} drops the props.
struct E2eSpec {
    uint32_t checksum = 0;
    // Adds a second prop whose one segment runs from (5, 5) to (5.2, 4.9); both ends round to (5,
    // 5).
    bool degenerateProp = false;
    bool noProps = false;
};

// The walls enclose x 1000 to 5000 and y -5000 to -1000. The door is the gap from y = -3100 to
// -2900 in the wall at x = 3000, with the deck in the left room and the zone in the right.
E2eBytes E2eSource(const E2eSpec& spec) {
    const E2eModels& m = E2eM();
    // Two rooms side by side, a door in the wall between them.
    const std::vector<TestCollLine> walls = {
        {{1000, -5000}, {3000, -5000}, {5000, -5000}, {5000, -1000}, {3000, -1000}, {1000, -1000}, {1000, -5000}},
        {{3000, -5000}, {3000, -3100}},
        {{3000, -2900}, {3000, -1000}}};
    propw::Stripped props;
    propw::SourcePlacement deck;
    // The model number is an index into propModels, so names must be pushed there in the order the
    // placements count them.
    deck.model = 0, deck.x = kDeckX, deck.y = kDeckY;
    props.placements.push_back(deck);
    // MapSightSetProp is later called with this same key, spelled out as eight bytes.
    props.keys.push_back({7, 0});
    std::vector<std::u16string> propModels{m.deck};
    if (spec.degenerateProp) {
        propw::SourcePlacement d;
        d.model = 1, d.x = 1500, d.y = -4500;
        props.placements.push_back(d);
        propModels.push_back(m.degenerate);
    }
    const std::vector<zntest::DefSpec> defs{E2eZoneDef()};
    zntest::ZoneSpec zone;
    // The random sight test folds its start points into this same square, so a change here must be
    // made there too.
    zone.v = zntest::Square(3400, -4600, 4600, -3400);
    SgtBytes occ;
    occ.U32(kOccludersMagic).U32(kOccludersVersion).U8(0).U8(1).U8(0).U8(4).U32(9);
    for (float v : {10.f, 10.f, 0.f, 20.f, 10.f, 0.f, 20.f, 20.f, 0.f, 10.f, 20.f, 0.f}) occ.F32(v);
    LocSourceWriter loc;
    loc.List(0, {{100, -100, 64, 65535}}).List(1, {{200, -200, 0, 1}});
    const uint32_t id[4] = {1, 2, 3, 4};
    std::u16string tex = u"A";
    // Ids of the form 0x100000xx hold a layer's source and 0x110000xx the names it depends on. The
    // tests find the bloated result under 0x200000xx, such as 0x20000008 for the path.
    std::vector<MapFileChunk> chunks{{0x10000000, MapWriteHeader()},
                                     {0x1000000C, MapWriteParams(kE2eRect, 0x03000020, id, nullptr)}};
    // The placements and their model names are left out together, since the names serve only the
    // placements.
    if (!spec.noProps) {
        chunks.push_back({0x10000004, propw::WriteStripped(props)});
        chunks.push_back({0x11000004, MapWriteDeps(propModels)});
    }
    chunks.insert(chunks.end(), {{0x10000003, zntest::WriteSource(defs, {}, {zone})},
                                 {0x11000003, MapWriteDeps({m.zone})},
                                 {0x1000000E, WriteCollision(walls)},
                                 {0x10000002, trntest::Stripped(E2eTerrain())},
                                 {0x11000002, MapWriteDeps({tex})},
                                 {0x10000008, E2ePathSource(spec.checksum)},
                                 {0x1000000A, loc.End()},
                                 {0x10000011, SgtSource()},
                                 {0x10000015, occ.b}});
    return MapWriteFile(3, chunks);
}

class MapDerived : public ::testing::Test {
protected:
    void SetUp() override {
        MapResetAll();
        E2eM();
        // The radius equals the half width of the zone model's hull, so the obstacle the path map
        // sees and the box that blocks sight have matching sizes.
        zntest::GiveRadius(&models.Get(), E2eM().zone, 10.0f);
        TrnInstallRow();
        ZnInstallRow();
        PathStartInstall();
    }
    void TearDown() override {
        PathStartRemove();
        MapResetAll();
    }
    // The output is copied on failure too, which lets a test check that a failed bloat leaves
    // nothing behind.
    static bool Bloat(const E2eSpec& spec, E2eBytes* out) {
        const E2eBytes source = E2eSource(spec);
        TArray<uint8_t> bytes;
        const bool ok =
            MapDataBloat(u"VLMB", uint32_t(source.size()), source.data(), 0, MapFormBloated, nullptr, &bytes);
        out->assign(bytes.begin(), bytes.end());
        return ok;
    }
    // Returns an empty vector when the chunk is absent. The bytes are copied before the chunk is
    // unlocked and the handle closed, so the result doesn't depend on either.
    static E2eBytes Chunk(const E2eBytes& file, uint32_t id) {
        const HRiff r = RiffOpen(RiffModeBorrow, uint32_t(file.size()), file.data());
        uint32_t size = 0;
        const auto* at = static_cast<const uint8_t*>(RiffLockChunk(r, id, &size));
        E2eBytes bytes = at ? E2eBytes(at, at + size) : E2eBytes{};
        if (at) RiffUnlockChunk(r, id);
        HandleClose(r);
        return bytes;
    }
    zntest::ScopedModels models;
};

TEST_F(MapDerived, TheBloatedMapLoadsAndEveryLayerAnswers) {
    E2eBytes bloated;
    ASSERT_TRUE(Bloat({}, &bloated));
    Map* map = MapDataImport(0, u"e2e.map", uint32_t(bloated.size()), bloated.data(), nullptr);
    ASSERT_TRUE(map);
    auto* path = static_cast<PathComponent*>(map->components[MapCompPath]);
    auto* sight = static_cast<StComponent*>(map->components[MapCompSight]);
    auto* zones = static_cast<Zones*>(map->components[MapCompZones]);
    ASSERT_TRUE(path && sight && zones);

    // The deck's first plane and back.
    const uint32_t plane = PathGetPlane(path, 0, 0);
    EXPECT_EQ(plane, 1u);
    // Starting at 99 shows that the call really wrote the zeros expected below.
    uint32_t prop = 99, sub = 99;
    ASSERT_TRUE(PathGetProp(path, plane, &prop, &sub));
    EXPECT_EQ(prop, 0u);
    EXPECT_EQ(sub, 0u);
    // A route from the ground onto the deck crosses its left portal into its plane.
    PathPosition route[16];
    // The route starts at x = 1400 on plane 0, 500 units left of the deck's edge, and ends at the
    // deck's centre on its own plane.
    const uint32_t n = PathFindRoute(path, {kDeckX - 600, kDeckY, 0, 0}, {kDeckX, kDeckY, plane, 0}, 1e6f, 16, route);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(route[n - 1].plane, plane);
    // Wants a waypoint that is already on the deck's plane and within 1.5 units of x = 1900.
    // Reaching the deck by any other edge would not satisfy it.
    bool crossing = false;
    for (uint32_t i = 0; i < n; ++i)
        crossing = crossing || (route[i].plane == plane && std::abs(route[i].x - (kDeckX - kDeckHalf)) < 1.5f);
    EXPECT_TRUE(crossing);

    // The zones' solid models of level 2 are obstacles; sight is blocked by them.
    TArray<ZonePlacementRecord> placed;
    ZnCollectPlacements(zones, 2, true, &placed);
    ASSERT_GT(placed.Count(), 5u);
    const ZonePlacementRecord& z = placed[placed.Count() / 2];
    EXPECT_TRUE(PathObstacleContains(path->data->obstacles, kE2eRect, z.position.x, z.position.y));
    // One unit beyond the scaled radius must be free, which also requires that no neighbouring
    // model covers that point.
    EXPECT_FALSE(PathObstacleContains(path->data->obstacles, kE2eRect, z.position.x + z.scaledRadius + 1,
                                      z.position.y));
    float f = 1;
    // The segment is 400 long with the model at its middle, and runs 5 units above the model's
    // base so that it meets the hull.
    EXPECT_TRUE(StQuerySegment(sight, {z.position.x - 200, z.position.y, z.position.z - 5},
                               {z.position.x + 200, z.position.y, z.position.z - 5}, 0x8, &f, 0));
    // The near face lies 10 * scale before the middle; at scale 1 the fraction is 0.5 - 10 / 400 =
    // 0.475.
    EXPECT_NEAR(f, 0.5f - 10.0f * z.scale / 400, 1e-3f);
    // The deck's hull blocks sight; the first-seen side is its left face.
    EXPECT_TRUE(StQuerySegment(sight, {kDeckX - 400, kDeckY, -10}, {kDeckX + 400, kDeckY, -10}, 0x8, &f, 0));
    // The face is expected 100.39 units from the centre, a little outside the nominal 100, so the
    // fraction is (400 - 100.39) / 800 = 0.3745.
    EXPECT_NEAR(f, (400 - kDeckHalf * 1.0039063f) / 800, 1e-4f);
    // At z = -40 the segment passes 10 units above the hull's top and stays clear.
    EXPECT_FALSE(StQuerySegment(sight, {kDeckX - 400, kDeckY, -40}, {kDeckX + 400, kDeckY, -40}, 0x8, &f, 0));

    // The other layers came along.
    auto* loc = static_cast<LocationsComponent*>(map->components[MapCompLocations]);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->lists[0].Count(), 1u);
    EXPECT_EQ(loc->lists[0][0].angle, 1.5707964f);
    auto* occ = static_cast<OccludersComponent*>(map->components[MapCompOccluders]);
    ASSERT_TRUE(occ);
    EXPECT_EQ(occ->occluders.Count(), 1u);
    MapDataDestroy(map);
}

TEST_F(MapDerived, TheMapsSightQueryReachesTheSightComponent) {
    E2eBytes bloated;
    ASSERT_TRUE(Bloat({}, &bloated));
    Map* map = MapDataImport(0, u"e2e.map", uint32_t(bloated.size()), bloated.data(), nullptr);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    float t = 1;
    EXPECT_TRUE(MapQuerySight({kDeckX - 400, kDeckY, -10}, {kDeckX + 400, kDeckY, -10}, 0x8, &t, nullptr));
    EXPECT_NEAR(t, (400 - kDeckHalf * 1.0039063f) / 800, 1e-4f);
    // Five units above the deck's top: blocked only with a radius that reaches it.
    const Vec3 over{kDeckX - 400, kDeckY, -35}, beyond{kDeckX + 400, kDeckY, -35};
    EXPECT_FALSE(MapQuerySight(over, beyond, 0x8, &t, nullptr));
    // The gap to the deck's top is 5 units, so a radius of 2 misses just as no radius does, while
    // 10 bridges it.
    float radius = 2;
    EXPECT_FALSE(MapQuerySight(over, beyond, 0x8, &t, &radius));
    radius = 10;
    EXPECT_TRUE(MapQuerySight(over, beyond, 0x8, &t, &radius));
    // The prop key reaches the deck's instance (its hull has no state bits: still blocked).
    const uint8_t key[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    MapSightSetProp(key, 2);
    EXPECT_TRUE(MapQuerySight({kDeckX - 400, kDeckY, -10}, {kDeckX + 400, kDeckY, -10}, 0x8, &t, nullptr));
    MapSetCurrent(nullptr);  // destroyed through the rows still installed
}

TEST_F(MapDerived, SightOnTheMapMatchesTestingEveryInstance) {
    E2eBytes bloated;
    ASSERT_TRUE(Bloat({}, &bloated));
    const E2eBytes chunk = Chunk(bloated, 0x20000011);
    ASSERT_FALSE(chunk.empty());
    StComponent* tree = SgtImport(chunk);
    // Both components come from the same chunk, and the flattened one serves as the reference. A
    // disagreement means the tree skipped an instance it should have tested, or changed the
    // result.
    StComponent* flat = SgtImport(SgtFlatten(chunk));
    ASSERT_TRUE(tree && flat);
    EXPECT_GT(StInstanceCount(tree), 5u);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> x(900, 5100), y(-5100, -900), z(-40, 10);
    uint32_t blocked = 0;
    for (int i = 0; i < 10000; ++i) {
        // Half the segments start near a zone model or the deck, so many are blocked.
        Vec3 a{x(rng), y(rng), z(rng)};
        // Folds the point into the zone's square: an x of 2500 leaves 100 after fmod and becomes
        // 3500. Negating y first keeps that remainder positive.
        if (i % 2) a = {3400 + std::fmod(a.x, 1200.0f), -4600 + std::fmod(-a.y, 1200.0f), a.z};
        // Each end lies at most 262.5 units from its start along x and y, since the draws stray up
        // to 2100 from the middle and are divided by 8. Braces evaluate left to right, which fixes
        // the order of the draws.
        const Vec3 b{a.x + (x(rng) - 3000) / 8, a.y + (y(rng) + 3000) / 8, z(rng)};
        // Both start from the same value, so the comparison below also covers misses, where the
        // two queries must leave equal fractions.
        float ft = 2, ff = 2;
        const bool ht = StQuerySegment(tree, a, b, 0x8, &ft, 0);
        ASSERT_EQ(ht, StQuerySegment(flat, a, b, 0x8, &ff, 0)) << i;
        ASSERT_NEAR(ft, ff, 1e-5f) << i;
        blocked += ht;
    }
    // Guards against an empty success: if almost nothing were blocked, the two would agree without
    // proving much.
    EXPECT_GT(blocked, 100u);
    StDestroy(tree);
    StDestroy(flat);
}

TEST_F(MapDerived, TheStaleByteComparesTheStoredChecksum) {
    E2eBytes first;
    ASSERT_TRUE(Bloat({}, &first));
    const E2eBytes path = Chunk(first, 0x20000008);
    // Walk the Bloated sub-chunks after the 12-byte header.
    uint32_t crc = 0;
    // Neither 0 nor 1, so the check fails if the walk never meets sub-chunk 14.
    uint8_t stale = 9;
    // A sub-chunk is a tag byte, a four-byte length and the payload, so a length of 20 moves the
    // walk on by 25.
    for (size_t at = 12; at < path.size();) {
        uint32_t len;
        std::memcpy(&len, path.data() + at + 1, 4);
        const uint8_t tag = path[at];
        // The checksum is the XOR of separate CRCs, each started from 0, over the payloads of
        // sub-chunks 8 and 13.
        if (tag == 8 || tag == 13) crc ^= CrcCalc(0, path.data() + at + 5, len);
        // Offset 9 skips the five bytes of tag and length and the four bytes of the stored
        // checksum.
        if (tag == 14) stale = path[at + 9];
        at += 5 + len;
    }
    EXPECT_EQ(stale, crc != 0 ? 1 : 0);
    E2eBytes second;
    // Storing the checksum just computed has to clear the stale byte; the third bloat flips one
    // bit of it, which can never match.
    ASSERT_TRUE(Bloat({crc}, &second));
    const E2eBytes again = Chunk(second, 0x20000008);
    ASSERT_EQ(again.size(), path.size());
    EXPECT_EQ(again[again.size() - 5 - 1], 0);  // the stale byte before the end sub-chunk
    E2eBytes third;
    ASSERT_TRUE(Bloat({crc ^ 1}, &third));
    // The same place as above, 5 + 1 bytes from the end. The first file's size can be used because
    // a different checksum doesn't change the length.
    EXPECT_EQ(Chunk(third, 0x20000008)[path.size() - 6], 1);
}

// Each call builds its source afresh, so equal output shows that neither building nor bloating
// depends on anything that varies between runs in one process. The models come from E2eM,
// otherwise new file ids would change the names.
TEST_F(MapDerived, TwoBloatsOfOneSourceAreByteIdentical) {
    E2eBytes a, b;
    ASSERT_TRUE(Bloat({}, &a));
    ASSERT_TRUE(Bloat({}, &b));
    EXPECT_EQ(a, b);
}

TEST_F(MapDerived, ASightChunkWithoutPropsFailsTheBloat) {
    LogLines logs(2);
    E2eBytes out;
    // Drops both prop chunks but keeps the sight source. The bloat must fail as a whole, and the
    // exact log line shows that sight was what missed the props.
    EXPECT_FALSE(Bloat({0, false, true}, &out));
    const std::vector<std::string> lines = logs.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "StBloat: the map's bloat holds no props component"), lines.end());
}

TEST_F(MapDerived, APropWithOnlyDegenerateSegmentsFailsTheBloat) {
    LogLines logs(2);
    E2eBytes out;
    // The deck is still present and valid, so one bad prop is enough to fail the whole map and
    // leave the output empty.
    EXPECT_FALSE(Bloat({0, true}, &out));
    EXPECT_TRUE(out.empty());
    bool named = false;
    // Searches for part of the message, so the rest of its wording may change.
    for (const std::string& line : logs.Take()) named = named || line.find("pathable props") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
