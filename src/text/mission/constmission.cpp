/*
 * Serves the map catalogue from constant tables. The generated map rows are the single source: the
 * list of maps on each world map is computed from them during compilation, and static checks
 * compare the result with hand-given counts and hub maps. Lookups then return pointers into these
 * tables, which stay valid for the whole run and are never freed by the caller.
 */
#include "text/const/consttable.h"
#include "text/mission/constmission.h"

#include <array>

namespace {

#include "constgen/mission.inc"

// Chapter hub rows: every value given.
constexpr uint32_t kHubWorlds0[] = {3, 0};
constexpr uint32_t kHubWorlds1[] = {0, 1};
constexpr uint32_t kHubWorlds2[] = {2};
constexpr uint32_t kHubWorlds3[] = {4, 5};
constexpr uint32_t kHubWorlds45[] = {0, 2, 4};
// Each row's count must equal the length of the array it points to, since readers have no other
// way to know where the list ends. Chapters 4 and 5 share one array.
constexpr ChapterHubRow kChapterHubs[ConstChapterCount] = {
    {248, 315, 280, 2, kHubWorlds0},
    {55, 316, 148, 2, kHubWorlds1},
    {194, 317, 416, 1, kHubWorlds2},
    {449, 498, 514, 2, kHubWorlds3},
    {ConstMissionNone, ConstMissionNone, ConstMissionNone, 3, kHubWorlds45},
    {ConstMissionNone, ConstMissionNone, ConstMissionNone, 3, kHubWorlds45},
};

// The world-map lists are derived from word 1 of the map rows, so they cannot drift
// from them; the lengths are given and checked below.
constexpr uint32_t kWorldMapListLengths[ConstWorldMapCount] = {362, 15, 168, 185, 123, 24};

// All lists lie end to end in ids; world w owns the positions from start[w] up to, but not
// including, start[w + 1]. The extra last start lets world 5 follow the same rule.
struct WorldMapLists {
    std::array<MapId, ConstMissionCount> ids{};
    std::array<uint32_t, ConstWorldMapCount + 1> start{};
};

// Scans every map once per world, which leaves each list in ascending map order. With the given
// lengths the starts become 0, 362, 377, 545, 730, 853 and 877.
constexpr WorldMapLists BuildWorldMapLists() {
    WorldMapLists lists;
    uint32_t at = 0;
    for (uint32_t world = 0; world < ConstWorldMapCount; ++world) {
        lists.start[world] = at;
        for (uint32_t map = 0; map < ConstMissionCount; ++map) {
            if (kMapRows[map].worldMap == world) lists.ids[at++] = map;
        }
    }
    lists.start[ConstWorldMapCount] = at;
    return lists;
}
constexpr WorldMapLists kWorldMapLists = BuildWorldMapLists();

constexpr bool ListLengthsAsGiven() {
    for (uint32_t world = 0; world < ConstWorldMapCount; ++world) {
        if (kWorldMapLists.start[world + 1] - kWorldMapLists.start[world] != kWorldMapListLengths[world])
            return false;
    }
    // The total must reach 877 as well: a map whose world number is above 5 would land in no list.
    return kWorldMapLists.start[ConstWorldMapCount] == ConstMissionCount;
}
static_assert(ListLengthsAsGiven(), "mission.csv: world-map counts differ from 362/15/168/185/123/24");

constexpr bool HubMapsInTheirChapters() {
    // Stops at chapter 3 because the later rows hold ConstMissionNone (877), which is not a map
    // row.
    for (uint32_t chapter = 0; chapter < 4; ++chapter) {
        if (kMapRows[kChapterHubs[chapter].mapA].chapter != chapter) return false;
    }
    return true;
}
static_assert(HubMapsInTheirChapters(), "mission.csv: hub map A of chapters 0..3 must lie in that chapter");

bool IsZero(const MissionRect& r) { return !r.left && !r.top && !r.right && !r.bottom; }

}  // namespace

const MapRow* ConstGetMission(MapId map) { return &CONST_ROW(kMapRows, map); }

const ChapterHubRow* ConstGetChapterHubs(uint32_t chapter) { return &CONST_ROW(kChapterHubs, chapter); }

const MapId* ConstGetWorldMapList(uint32_t worldMap, uint32_t* count) {
    ED_ASSERT(worldMap < ConstWorldMapCount);
    const uint32_t start = kWorldMapLists.start[worldMap];
    // The count is optional. For world 5 it is 877 - 853 = 24.
    if (count) *count = kWorldMapLists.start[worldMap + 1] - start;
    return kWorldMapLists.ids.data() + start;
}

MissionRect ConstGetMissionBounds(MapId map, bool inOutpost) {
    const MapRow& row = CONST_ROW(kMapRows, map);
    const MissionRect outpost{row.outpostLeft, row.outpostTop, row.outpostRight, row.outpostBottom};
    const MissionRect instance{row.instanceLeft, row.instanceTop, row.instanceRight, row.instanceBottom};
    const MissionRect& chosen = inOutpost ? outpost : instance;
    // Only a rectangle with all four words zero counts as absent. If both are zero, the caller
    // gets a zero rectangle.
    return IsZero(chosen) ? (inOutpost ? instance : outpost) : chosen;
}
