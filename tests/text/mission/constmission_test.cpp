// Maps: the given rows word for word, the none id, the chapter hubs, the world-map
// lists derived from the rows, the bounds fallback and the invariants of every row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fatal.h"
#include "text/mission/constmission.h"

namespace {

// Copies the row into 31 words of 32 bits, so a whole row can be compared in one step and a
// mismatch prints all its words. The copy length is sizeof(MapRow), so a MapRow larger than 124
// bytes would write past the vector; widen it together with the row.
std::vector<uint32_t> Words(const MapRow* row) {
    std::vector<uint32_t> words(31);
    std::memcpy(words.data(), row, sizeof(MapRow));
    return words;
}

TEST(ConstMission, GivenRowsWordForWord) {
    const struct {
        MapId map;
        std::vector<uint32_t> words;
    } cases[] = {
        {0, {0, 3, 0, 13, 0x400, 0, 1, 1, 1, 1, 0, 4, 1, 20, 1440, 877, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             2920, 2921}},
        {55, {1, 0, 0, 13, 0x8000, 85525, 1, 6, 1, 6, 0, 4, 1, 20, 1440, 877, 3960, 4804, 3712, 4704, 4096, 5088,
              3712, 4704, 4096, 5088, 0, 0, 0, 10362, 10363}},
        {416, {2, 2, 11, 14, 0x420020, 167887, 1, 1, 1, 1, 0, 4, 1, 20, 1440, 212, 0, 0, 1408, 2528, 1888, 2976,
               1408, 2528, 1888, 2976, 0, 0, 0, 32933, 32934}},
        {876, {0, 0, 26, 2, 0x4020228, 302868, 1, 8, 1, 8, 0, 4, 1, 20, 1440, 857, 7787, 2260, 0, 0, 0, 0, 2560,
               9728, 3072, 10240, 0, 0, 0, 99150, 99151}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(Words(ConstGetMission(c.map)), c.words);
    }
    // Map 0 has 877 in word 15. That is one past the last id, 876, so relatedMap can hold a value
    // that must not be passed to ConstGetMission.
    EXPECT_EQ(ConstGetMission(0)->relatedMap, ConstMissionNone);
}

TEST(ConstMission, NoneAndBeyondAreFatal) {
    // The getter must stop on the none id rather than return an empty row, so callers have to test
    // for it first.
    EXPECT_FATAL(ConstGetMission(ConstMissionNone), "");
    EXPECT_FATAL(ConstGetMission(static_cast<MapId>(-1)), "");
    // Chapters and world maps both run from 0 to 5, so 6 is the first index past either table.
    EXPECT_FATAL(ConstGetChapterHubs(6), "");
    uint32_t count = 0;
    EXPECT_FATAL(ConstGetWorldMapList(6, &count), "");
}

TEST(ConstMission, ChapterHubs) {
    const struct {
        uint32_t chapter;
        MapId a, b, c;
        std::vector<uint32_t> worlds;
    } cases[] = {
        {0, 248, 315, 280, {3, 0}},  {1, 55, 316, 148, {0, 1}}, {2, 194, 317, 416, {2}},
        {3, 449, 498, 514, {4, 5}},  {4, 877, 877, 877, {0, 2, 4}}, {5, 877, 877, 877, {0, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chapter);
        const ChapterHubRow* hub = ConstGetChapterHubs(c.chapter);
        EXPECT_EQ(hub->mapA, c.a);
        EXPECT_EQ(hub->mapB, c.b);
        EXPECT_EQ(hub->mapC, c.c);
        // Only the first worldMapCount entries are compared, and their order counts: chapter 0
        // must give 3 before 0.
        EXPECT_EQ(std::vector<uint32_t>(hub->worldMaps, hub->worldMaps + hub->worldMapCount), c.worlds);
        // Chapters 4 and 5 have 877 in all three places, and looking that up would be fatal, so
        // only chapters 0 to 3 are checked against their hub's row.
        if (c.chapter < 4) {
            EXPECT_EQ(ConstGetMission(hub->mapA)->chapter, c.chapter);
        }
    }
}

TEST(ConstMission, WorldMapListsHoldExactlyTheirMapsInOrder) {
    // The lengths add up to 877, the number of maps, which leaves no room for a map in two lists.
    // Moving a map to another world changes two of these numbers.
    const uint32_t lengths[] = {362, 15, 168, 185, 123, 24};
    std::vector<int> seen(ConstMissionCount, 0);
    for (uint32_t world = 0; world < ConstWorldMapCount; ++world) {
        SCOPED_TRACE(world);
        uint32_t count = 0;
        const MapId* maps = ConstGetWorldMapList(world, &count);
        // Stops the test on a wrong count, before the loop relies on it to walk the list.
        ASSERT_EQ(count, lengths[world]);
        for (uint32_t i = 0; i < count; ++i) {
            // Has to come before the two uses below: an id out of range would be fatal in
            // ConstGetMission and would index past the end of seen.
            ASSERT_LT(maps[i], ConstMissionCount);
            EXPECT_EQ(ConstGetMission(maps[i])->worldMap, world) << "map " << maps[i];
            // Strictly rising ids rule out a duplicate within one list as well as a wrong order.
            if (i) {
                EXPECT_LT(maps[i - 1], maps[i]);
            }
            ++seen[maps[i]];
        }
    }
    // A zero here is a map that no list holds, and a two is a map held twice.
    for (uint32_t map = 0; map < ConstMissionCount; ++map) EXPECT_EQ(seen[map], 1) << "map " << map;
}

TEST(ConstMission, EveryRowWithinTheStatedRanges) {
    for (MapId map = 0; map < ConstMissionCount; ++map) {
        SCOPED_TRACE(map);
        const MapRow& r = *ConstGetMission(map);
        EXPECT_LE(r.chapter, 5u);
        EXPECT_LE(r.worldMap, 5u);
        EXPECT_LE(r.loadingPicture, 27u);
        EXPECT_LE(r.kind, 21u);
        EXPECT_TRUE(r.partySizeA >= 1 && r.partySizeA <= 8);
        EXPECT_TRUE(r.partySizeLimit >= 1 && r.partySizeLimit <= 12);
        EXPECT_TRUE(r.reservedPlaces >= 1 && r.reservedPlaces <= 4);
        EXPECT_TRUE(r.partySizeB >= 1 && r.partySizeB <= 12);
        EXPECT_LE(r.group, 18u);
        EXPECT_LE(r.value11, 4u);
        EXPECT_TRUE(r.levelLow == 1 || r.levelLow == 20);
        EXPECT_TRUE(r.levelHigh >= 10 && r.levelHigh <= 20);
        EXPECT_TRUE(r.unlockIndex >= 502 && r.unlockIndex <= 1440);
        // The upper bound includes the none id, so rows without a related map pass too.
        EXPECT_TRUE(r.relatedMap >= 4 && r.relatedMap <= ConstMissionNone);
        EXPECT_LE(r.secondPicture, 336308u);
        EXPECT_LE(r.value27, 25u);
        EXPECT_LE(r.value28, 11u);
    }
}

TEST(ConstMission, BoundsFallBackWhenTheChosenRectangleIsEmpty) {
    // Map 876 has no outpost rectangle; map 55 has both.
    const MissionRect instance = ConstGetMissionBounds(876, false);
    // These numbers are words 22 to 25 of the row for 876 above: 2560, 9728, 3072, 10240. Words 18
    // to 21 are zero, which is why asking for the outpost below gives the same rectangle.
    EXPECT_EQ(instance.left, 2560u);
    EXPECT_EQ(instance.bottom, 10240u);
    const MissionRect fallback = ConstGetMissionBounds(876, true);
    EXPECT_EQ(fallback.left, 2560u);
    EXPECT_EQ(fallback.top, 9728u);
    const MissionRect outpost = ConstGetMissionBounds(55, true);
    EXPECT_EQ(outpost.left, 3712u);
    EXPECT_EQ(outpost.right, 4096u);
    const MissionRect none = ConstGetMissionBounds(0, true);
    // The OR is zero only if all four edges are zero. Map 0 has neither rectangle, so the fallback
    // is empty as well and the caller gets an empty result, not a fatal error.
    EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0u);
}

}  // namespace
