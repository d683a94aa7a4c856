// The map sound component: its reader and the two mixers, with a recording sound table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "path/mapsoundwriter.h"
#include "support/loglines.h"

namespace {

// Global names use ids 0x10101 and 0x10102, while MsnSrc starts at 0x20000, so a recorded call
// under a global name cannot be mistaken for one from a source.
const std::u16string kMsnA = MsnIdName(0x10101), kMsnB = MsnIdName(0x10102);

std::u16string MsnSrc(uint32_t i) { return MsnIdName(0x20000 + i); }

// A component from sources over the names global A, global B, then MsnSrc(0..15)
// at indices 2..17 (0xFFFF leaves a name out).
struct MsnMap {
    std::u16string deps;
    MapSoundComponent* c = nullptr;
    // Records refer to names by their index in the dependency list: 0 and 1 are the globals and 2
    // + i is MsnSrc(i), so a record holding 5 plays MsnSrc(3). The chunk bytes die with this
    // constructor, so the component may not point into them later.
    MsnMap(uint16_t ga, uint16_t gb, const std::vector<MsnSourceRecord>& sources) {
        std::vector<std::u16string> names{kMsnA, kMsnB};
        for (uint32_t i = 0; i < 16; ++i) names.push_back(MsnSrc(i));
        deps = MsnDeps(names);
        const std::vector<uint8_t> bytes = MsnChunk(ga, gb, sources);
        c = MapSoundImport(uint32_t(bytes.size()), bytes.data(), deps.c_str());
    }
    // Each test declares its MsnRecorder before the map, so the map is destroyed first and its
    // releases still reach the recording table.
    ~MsnMap() { MapSoundDestroy(c); }
    void At(float x, float y) { MapSoundUpdate(c, Vec3{x, y, 0}); }
};

// Takes the radii in ascending order and swaps the last two into the record's order: inner 10,
// middle 20, outer 30 is stored as 10, 30, 20.
MsnSourceRecord MsnAt(int32_t x, int32_t y, uint16_t a, uint16_t b, uint32_t inner, uint32_t middle, uint32_t outer) {
    return {a, b, x, y, inner, outer, middle};
}

// Keeps the calls in the order they were made, so indexing the result also checks that order.
std::vector<MsnCall> MsnOnly(const std::vector<MsnCall>& calls, char op) {
    std::vector<MsnCall> out;
    for (const MsnCall& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

// The last volume set wins. A result of -1 means no volume call was made for the name, which stays
// distinct from a volume of 0.
float MsnVolumeOf(const std::vector<MsnCall>& calls, const std::u16string& name) {
    float v = -1;
    for (const MsnCall& c : calls)
        if (c.op == 'v' && c.name == name) v = c.volume;
    return v;
}

TEST(MapSoundData, ReadsTheChunkAsWritten) {
    // The name table outlives a component, so the test checks growth from here. Four names are
    // added: global A, MsnSrc(0) and MsnSrc(1) from the first record, and MsnSrc(4) from the last;
    // the skipped records hold none.
    const uint32_t before = MapSoundNameCount();
    MsnRecorder rec;
    MsnMap m(0, 0xFFFF,
             {MsnAt(-5, 7, 2, 3, 10, 20, 30),   // kept
              MsnAt(0, 0, 4, 5, 0, 20, 30),     // inner 0: skipped
              MsnAt(0, 0, 4, 5, 10, 40, 30),    // middle beyond outer: skipped
              MsnAt(1, 2, 0xFFFF, 6, 5, 5, 5)});  // equal radii: kept
    ASSERT_TRUE(m.c);
    EXPECT_EQ(m.c->globalA, kMsnA);
    EXPECT_EQ(m.c->globalB, nullptr);
    ASSERT_EQ(m.c->sources.Count(), 2u);
    const MapSoundSource& s = m.c->sources[0];
    EXPECT_EQ(s.x, -5.0f);
    EXPECT_EQ(s.y, 7.0f);
    // Radii are kept squared, 10 becoming 100, so they compare directly with squared distances.
    EXPECT_EQ(s.inner2, 100.0f);
    EXPECT_EQ(s.middle2, 400.0f);
    EXPECT_EQ(s.outer2, 900.0f);
    EXPECT_EQ(s.nameA, MsnSrc(0));
    // The last record lands at index 1 because skipped records leave no gap. Its 0xFFFF becomes a
    // null name.
    EXPECT_EQ(m.c->sources[1].nameA, nullptr);
    EXPECT_EQ(m.c->sources[1].nameB, MsnSrc(4));
    // One interned copy per distinct name, shared case-blind.
    EXPECT_EQ(MapSoundNameCount(), before + 4);
    // Compares pointers, not text: acquiring a name already in the table returns the same copy and
    // adds a reference. That makes two, and the release below gives the extra one back.
    EXPECT_EQ(MapSoundNameAcquire(kMsnA.c_str()), m.c->globalA);
    EXPECT_EQ(MapSoundNameRefs(kMsnA.c_str()), 2u);
    MapSoundNameRelease(kMsnA.c_str());
}

TEST(MapSoundData, RefusedChunksReleaseEveryName) {
    const uint32_t before = MapSoundNameCount();
    LogLines log(2);
    // With only two names in the list, index 2 is the first one past the end, which the name index
    // cases rely on.
    const std::u16string deps = MsnDeps({kMsnA, kMsnB});
    const std::vector<uint8_t> good = MsnChunk(0, 1, {MsnAt(0, 0, 0, 1, 1, 2, 3)});
    // The label doubles as the text that must appear in the log exactly once.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The good chunk has 16 bytes before its single 24-byte record, then the end tag. Cutting 6
    // bytes in stops inside the version, and dropping the last 2 removes the end tag and one byte
    // of the record.
    std::vector<Case> cases = {
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
        {"wrong magic", good},
        {"wrong version", good},
        {"missing global names", good},
        {"name index past", MsnChunk(0, 2, {})},
        {"name index past", MsnChunk(0, 1, {MsnAt(0, 0, 0, 7, 1, 2, 3)})},
        {"short source record", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"missing end tag", MsnChunk(0, 1, {MsnAt(0, 0, 0, 1, 1, 2, 3)}, false)},
    };
    cases[1].bytes[0] ^= 1;
    cases[2].bytes[4] = 3;
    // Byte 8 is the tag that opens the global names, after the four bytes each of magic and
    // version.
    cases[3].bytes[8] = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(MapSoundImport(uint32_t(c.bytes.size()), c.bytes.data(), deps.c_str()), nullptr) << c.what;
        EXPECT_EQ(log.Count(c.what), 1) << c.what;
        // Some cases fail after names were already read, such as the short record that follows
        // both globals, so a refusal has to give back what it acquired.
        EXPECT_EQ(MapSoundNameCount(), before) << c.what;
    }
    EXPECT_EQ(MapSoundImport(0, nullptr, nullptr), nullptr);
}

TEST(MapSoundData, NamesThatAreNoArchiveFilesAreLeftOut) {
    LogLines log(2);
    // An unsuitable name costs only itself: the import succeeds with a null global A, and index 1
    // still finds the second name.
    const std::u16string deps = MsnDeps({u"sounds/wind.wav", kMsnB});
    const std::vector<uint8_t> bytes = MsnChunk(0, 1, {});
    MapSoundComponent* c = MapSoundImport(uint32_t(bytes.size()), bytes.data(), deps.c_str());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->globalA, nullptr);
    EXPECT_EQ(c->globalB, kMsnB);
    EXPECT_EQ(log.Count("not an archive file name"), 1);
    MapSoundDestroy(c);
}

TEST(MapSoundMix, ListenerOnTheOuterRadiusKeepsAWeightZeroEntry) {
    MsnRecorder rec;
    MsnMap m(0xFFFF, 0xFFFF, {MsnAt(0, 0, 2, 0xFFFF, 100, 200, 300)});
    // The weight is (outer² - d²) / (outer² - inner²), here (90000 - 90000) / 80000 = 0. The outer
    // radius is inclusive, so the entry stays and its sound is created at volume 0.
    m.At(300, 0);
    ASSERT_EQ(m.c->blended.entries.Count(), 1u);
    EXPECT_EQ(m.c->blended.entries[0].weight, 0.0f);
    const std::vector<MsnCall> calls = rec.Take();
    ASSERT_EQ(MsnOnly(calls, 'c').size(), 1u);
    EXPECT_EQ(MsnVolumeOf(calls, MsnSrc(0)), 0.0f);
    // A second update at the same place must neither drop the silent entry nor stop its sound.
    m.At(300, 0);
    EXPECT_EQ(m.c->blended.entries.Count(), 1u);
    EXPECT_TRUE(MsnOnly(rec.Take(), 's').empty());
}

TEST(MapSoundMix, WeightsAboveOneShareTheVolumeAndLeaveTheGlobalSoundOut) {
    MsnRecorder rec;
    MsnMap m(0, 0xFFFF, {MsnAt(0, 0, 2, 0xFFFF, 100, 200, 300), MsnAt(400, 0, 4, 0xFFFF, 100, 200, 300)});
    // Both sources are 200 away, giving (90000 - 40000) / 80000 = 0.625 each. The sum of 1.25
    // exceeds 1, so each volume is divided by it: 0.625 / 1.25 = 0.5.
    m.At(200, 0);  // 0.625 from each
    const std::vector<MsnCall> calls = rec.Take();
    ASSERT_EQ(MsnOnly(calls, 'c').size(), 2u);
    for (const MsnCall& c : MsnOnly(calls, 'c')) EXPECT_NE(c.name, kMsnA);
    EXPECT_FLOAT_EQ(MsnVolumeOf(calls, MsnSrc(0)), 0.5f);
    EXPECT_FLOAT_EQ(MsnVolumeOf(calls, MsnSrc(2)), 0.5f);
    // Below 1 the global sound tops the sum up: 0.25 + 0.75.
    m.At(0, 250);  // the first only: (90000 - 62500) / 80000
    // The second source is now out of range, its squared distance being 160000 + 62500 against
    // 90000. The first keeps 0.34375 and the global sound receives the remaining 0.65625.
    const std::vector<MsnCall> later = rec.Take();
    EXPECT_FLOAT_EQ(MsnVolumeOf(later, MsnSrc(0)), 27500.0f / 80000.0f);
    EXPECT_FLOAT_EQ(MsnVolumeOf(later, kMsnA), 1.0f - 27500.0f / 80000.0f);
}

TEST(MapSoundMix, BeyondTheChosenSourcesMiddleTheGlobalSoundBTakesOver) {
    MsnRecorder rec;
    MsnMap m(0xFFFF, 1, {MsnAt(0, 0, 0xFFFF, 3, 100, 200, 300)});
    // Inside the inner radius the exclusive sound plays at full volume.
    m.At(50, 0);
    std::vector<MsnCall> calls = rec.Take();
    ASSERT_EQ(MsnOnly(calls, 'c').size(), 1u);
    EXPECT_EQ(calls[0].name, MsnSrc(1));
    EXPECT_EQ(calls[0].flags, kMapSoundExclusiveFlags);
    EXPECT_EQ(MsnVolumeOf(calls, MsnSrc(1)), 1.0f);
    m.At(150, 0);  // between inner and middle: (40000 - 22500) / 30000
    EXPECT_FLOAT_EQ(MsnVolumeOf(rec.Take(), MsnSrc(1)), 17500.0f / 30000.0f);
    // At 250 the listener is past the middle radius but within the outer one, so the source's
    // sound fades out over a second while global B rises, here to 22500 / 50000 = 0.45.
    m.At(250, 0);
    calls = rec.Take();
    const std::vector<MsnCall> stops = MsnOnly(calls, 's');
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].name, MsnSrc(1));
    EXPECT_EQ(stops[0].fadeMs, 1000u);
    // The handle is released in the same update as the stop, without waiting for the fade to end.
    EXPECT_EQ(MsnOnly(calls, 'r').size(), 1u);
    EXPECT_EQ(MsnOnly(calls, 'c')[0].name, kMsnB);
    EXPECT_FLOAT_EQ(MsnVolumeOf(calls, kMsnB), (62500.0f - 40000.0f) / (90000.0f - 40000.0f));
}

TEST(MapSoundMix, TheNearerSourceWithinItsInnerRadiusIsChosenTheLaterOnATie) {
    MsnRecorder rec;
    MsnMap m(0xFFFF, 0xFFFF, {MsnAt(0, 0, 0xFFFF, 3, 200, 300, 400), MsnAt(100, 0, 0xFFFF, 5, 200, 300, 400)});
    struct Case {
        // Every x lies within both inner radii, so distance alone decides: 30 against 70 picks
        // source 0, and 50 against 50 picks source 1. The cases share one component, so the choice
        // must also switch back.
        float x;
        int32_t key;
    } cases[] = {{30, 0}, {70, 1}, {50, 1}, {20, 0}};
    for (const Case& c : cases) {
        m.At(c.x, 0);
        ASSERT_EQ(m.c->exclusive.entries.Count(), 1u) << c.x;
        EXPECT_EQ(m.c->exclusive.entries[0].key, c.key) << c.x;
    }
}

TEST(MapSoundMix, FiveBlendedSourcesKeepTheFourTheDropWalkKeeps) {
    MsnRecorder rec;
    std::vector<MsnSourceRecord> sources;
    // Source i uses name index 2 + 2i, which is MsnSrc(2i). These three reach only 100 units and
    // go stale once the listener moves away.
    for (uint16_t i = 0; i < 3; ++i) sources.push_back(MsnAt(0, 0, uint16_t(2 + 2 * i), 0xFFFF, 1, 50, 100));
    // Equal places, falling weights: outer 1000, 900, ..., 600.
    for (uint16_t i = 3; i < 8; ++i)
        sources.push_back(MsnAt(10000, 0, uint16_t(2 + 2 * i), 0xFFFF, 1, 500, 1000 - 100 * (i - 3)));
    MsnMap m(0xFFFF, 0xFFFF, sources);
    m.At(0, 0);
    EXPECT_EQ(MsnOnly(rec.Take(), 'c').size(), 3u);
    m.At(10050, 0);
    // Sorted: the three stale entries, then sources 3..7 by weight. Each stale slot
    // takes the last entry (7, then 6, then 5); source 4 sorts to slot 4 and goes.
    const std::vector<MsnCall> calls = rec.Take();
    std::vector<std::u16string> made;
    for (const MsnCall& c : MsnOnly(calls, 'c')) made.push_back(c.name);
    // The names follow keys 7, 6, 5, 3 in slot order. Source 4 is lost although its weight is
    // second highest, because its slot decides, not its weight.
    EXPECT_EQ(made, (std::vector<std::u16string>{MsnSrc(14), MsnSrc(12), MsnSrc(10), MsnSrc(6)}));
    // Only the three stale entries had sounds to stop; source 4 was dropped before one was created
    // for it.
    EXPECT_EQ(MsnOnly(calls, 's').size(), 3u);
    std::vector<int32_t> keys;
    for (const MapSoundEntry& e : m.c->blended.entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<int32_t>{7, 6, 5, 3}));
}

TEST(MapSoundMix, NoNamesAndNoSourcesMakeNothing) {
    MsnRecorder rec;
    MsnMap m(0xFFFF, 0xFFFF, {});
    for (int i = 0; i < 3; ++i) m.At(float(i), 0);
    EXPECT_TRUE(rec.Take().empty());
    EXPECT_TRUE(m.c->blended.entries.Empty());
    EXPECT_TRUE(m.c->exclusive.entries.Empty());
}

TEST(MapSoundMix, FreezingStopsTheExclusiveLayerAndTheBlendedOneGoesOn) {
    MsnRecorder rec;
    // With no sources, global A alone feeds the blended layer and global B alone the exclusive
    // one.
    MsnMap m(0, 1, {});
    m.At(0, 0);
    std::vector<MsnCall> calls = MsnOnly(rec.Take(), 'c');
    ASSERT_EQ(calls.size(), 2u);
    // The blended layer is mixed first, so the second create belongs to the exclusive layer.
    const uintptr_t exclusiveSound = calls[1].sound;
    EXPECT_EQ(calls[1].flags, kMapSoundExclusiveFlags);
    // The first flag turned off stops the exclusive sound at once, before another update, with a
    // 500 ms fade where a change of source uses 1000.
    MapSoundEnable(m.c, false, true);
    calls = rec.Take();
    ASSERT_EQ(MsnOnly(calls, 's').size(), 1u);
    EXPECT_EQ(MsnOnly(calls, 's')[0].sound, exclusiveSound);
    EXPECT_EQ(MsnOnly(calls, 's')[0].fadeMs, 500u);
    EXPECT_EQ(MsnOnly(calls, 'r').size(), 1u);
    for (int i = 0; i < 3; ++i) m.At(0, 0);
    calls = rec.Take();
    EXPECT_TRUE(MsnOnly(calls, 'c').empty());
    EXPECT_TRUE(m.c->exclusive.entries.Empty());
    EXPECT_EQ(MsnOnly(calls, 'v').size(), 3u);  // the blended sound's volume every frame
    // Enabling the layer again creates nothing by itself; the next update makes a new sound for
    // global B.
    MapSoundEnable(m.c, true, true);
    m.At(0, 0);
    calls = MsnOnly(rec.Take(), 'c');
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, kMsnB);
}

TEST(MapSoundMix, ARefusedSoundIsRetriedOnlyAfterItsEntryWasDropped) {
    MsnRecorder rec;
    // The recorder's constructor clears this static list, so the refusal has to be added after it.
    MsnRecorder::refused.push_back(MsnSrc(0));
    MsnMap m(0xFFFF, 0xFFFF, {MsnAt(0, 0, 2, 0xFFFF, 100, 200, 300)});
    // The refused entry stays in the list without a sound, and the second update finds it there
    // and does not ask again.
    m.At(0, 0);
    m.At(10, 0);
    EXPECT_EQ(MsnOnly(rec.Take(), 'c').size(), 1u);
    m.At(1000, 0);  // out of range: dropped
    EXPECT_TRUE(m.c->blended.entries.Empty());
    m.At(0, 0);
    EXPECT_EQ(MsnOnly(rec.Take(), 'c').size(), 1u);
}

TEST(MapSoundMix, EqualRadiiAtThatDistanceGiveSilenceNotNaN) {
    MsnRecorder rec;
    MsnMap m(0xFFFF, 0xFFFF, {MsnAt(0, 0, 2, 3, 100, 100, 100)});
    // Outer² - inner² is 0 here, as is outer² - d², so the plain weight would be 0 / 0. The
    // blended layer must give 0, and the exclusive one counts the listener as within the inner
    // radius and gives 1.
    m.At(100, 0);
    const std::vector<MsnCall> calls = rec.Take();
    EXPECT_EQ(MsnVolumeOf(calls, MsnSrc(0)), 0.0f);
    EXPECT_EQ(MsnVolumeOf(calls, MsnSrc(1)), 1.0f);
    for (const MsnCall& c : MsnOnly(calls, 'v')) EXPECT_FALSE(std::isnan(c.volume));
}

TEST(MapSoundMix, DestroyReleasesSoundsWithoutAFade) {
    MsnRecorder rec;
    {
        // The inner scope destroys the component while the recorder is still installed. Taking the
        // calls first leaves only those made by the destruction.
        MsnMap m(0, 1, {});
        m.At(0, 0);
        rec.Take();
    }
    const std::vector<MsnCall> calls = rec.Take();
    EXPECT_TRUE(MsnOnly(calls, 's').empty());
    EXPECT_EQ(MsnOnly(calls, 'r').size(), 2u);
}

}  // namespace
