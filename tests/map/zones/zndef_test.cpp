/*
 * Checks the table of zone definitions and the model registry: how radii choose levels and fade
 * distances, how ids are handed out, and what a model's collision shapes yield. The table tests
 * describe entries as specs; a holder flattens these into the parallel arrays a definition source
 * points at, and creation turns the source into a ZoneDef in the fixture's table. The registry
 * tests do without that fixture: each sets up and frees its own registry, and those that look up
 * models first install a recording table of model operations that supplies the shapes.
 */
#include <gtest/gtest.h>

#include <climits>

#include "map/zones/zndef.h"
#include "map/zones/znlevels.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "map/zones/znfixture.h"

namespace {
using namespace zntest;

// A definition source over a list of entries, holding its arrays.
struct ZnDefSourceHolder {
    std::vector<uint32_t> sizeClasses, counts, flags;
    std::vector<float> radii, clearances, densities, variations, weights;
    std::vector<uint8_t> kinds;
    std::u16string names;
    std::u16string defName;
    // These pointers aim into the holder's own vectors and strings, so the source is good only
    // while the holder lives, and a copied holder would still point at the first one's arrays.
    ZnDefSource source{};

    ZnDefSourceHolder(uint32_t id, const char16_t* name, const std::vector<EntrySpec>& entries) {
        for (const EntrySpec& e : entries) {
            sizeClasses.push_back(e.sizeClass);
            radii.push_back(e.radius);
            clearances.push_back(e.clearance);
            densities.push_back(e.density);
            variations.push_back(e.scaleVar);
            kinds.push_back(e.kind);
            // The count comes from the models alone, while weights and flags are appended at their
            // own lengths, so a spec must give the three lists equal length or the runs of later
            // entries shift.
            counts.push_back(static_cast<uint32_t>(e.models.size()));
            weights.insert(weights.end(), e.weights.begin(), e.weights.end());
            flags.insert(flags.end(), e.flags.begin(), e.flags.end());
            for (const auto& m : e.models) names += m + u'\0';
        }
        // A null name stays a null pointer in the source instead of becoming an empty string; the
        // zero-model log test needs that to get the id in place of a name.
        if (name) defName = name;
        source = {id,
                  name ? defName.c_str() : nullptr,
                  static_cast<uint32_t>(entries.size()),
                  sizeClasses.data(),
                  radii.data(),
                  clearances.data(),
                  densities.data(),
                  variations.data(),
                  kinds.data(),
                  counts.data(),
                  weights.data(),
                  names.c_str(),
                  flags.data()};
    }
};

class ZnDefTest : public ::testing::Test {
protected:
    void SetUp() override { ZnDefTableInit(&table, 1); }
    // Clears references a test still holds, such as the one the id test takes, before the table is
    // freed.
    void TearDown() override {
        for (ZoneDef* d : table.slots)
            if (d) d->refs = 0;
        ZnDefTableFree(&table);
    }
    // The holder ends with this call, so tests that read names or flags from the returned
    // definition also rely on it having its own copies.
    ZoneDef* Make(uint32_t id, const char16_t* name = nullptr, std::vector<EntrySpec> entries = {EntrySpec{}}) {
        ZnDefSourceHolder h(id, name, entries);
        return ZnDefCreate(&table, h.source);
    }
    ZnDefTable table;
};

TEST(ZnDefLevels, RadiusPicksTheSmallestLevelWhoseThresholdExceedsIt) {
    // The thresholds double from 9.6 to 19.2, 38.4 and 76.8. A radius equal to one is not below
    // it, so 19.2 gives level 2 while 19.1 gives 1, and level 4 takes everything from 76.8 up.
    const struct {
        float radius;
        uint32_t level;
    } cases[] = {{0.0f, 0}, {9.5f, 0}, {9.6f, 1}, {19.1f, 1}, {19.2f, 2}, {38.4f, 3}, {76.7f, 3}, {76.8f, 4}, {80.0f, 4}};
    for (const auto& c : cases) EXPECT_EQ(ZnEntryLevel(c.radius), c.level) << c.radius;
}

TEST(ZnDefLevels, FadeStartsOfLevelOneWithDetailOne) {
    // Level 1 with Q = 1 has U = 4416 (23 cells of 192), so T is 500, 1000 and 2000 for classes 0,
    // 1 and 2.
    EXPECT_EQ(ZnFadeStart(1, 0, 1), 3916.0f);
    EXPECT_EQ(ZnFadeStart(1, 1, 1), 3416.0f);
    EXPECT_EQ(ZnFadeStart(1, 2, 1), 2416.0f);
    EXPECT_EQ(ZnFadeStart(1, 7, 1), 3416.0f);  // 3 or more fades as class 1
    // max(U - T, U / 2): level 0 with Q = 1 has U = 1920, so class 2 stops at 960.
    EXPECT_EQ(ZnFadeStart(0, 2, 1), 960.0f);
}

TEST_F(ZnDefTest, IdZeroTakesTheMostRecentlyFreedIdThenANewSlot) {
    ZoneDef* a = Make(0);
    Make(0);
    Make(0);
    EXPECT_EQ(a->id, 1u);
    // The reference keeps id 1 out of the purge. Freed ids come back last in, first out, and id 4
    // is new because both are used up by then.
    ZnDefRef(a);
    ZnDefPurgeUnused(&table);  // frees 2, then 3
    EXPECT_EQ(Make(0)->id, 3u);
    EXPECT_EQ(Make(0)->id, 2u);
    EXPECT_EQ(Make(0)->id, 4u);
}

TEST_F(ZnDefTest, IdBeyondTheTableFillsTheGapWithEmptySlots) {
    Make(7);
    ASSERT_EQ(table.slots.Count(), 8u);
    for (uint32_t id = 0; id < 7; ++id) EXPECT_EQ(table.slots[id], nullptr) << id;
    EXPECT_EQ(ZnDefFind(&table, 7)->id, 7u);
    // Slots 1 to 6 are empty but were never freed, so a request for id 0 passes them over and
    // extends the table.
    EXPECT_EQ(Make(0)->id, 8u);
}

TEST_F(ZnDefTest, EntriesGetLevelFadeStartAndTheirOwnModelRuns) {
    EntrySpec big;
    big.radius = 80.0f;
    big.sizeClass = 2;
    big.models = {u"a.mdl", u"b.mdl"};
    big.weights = {0.25f, 1.0f};
    big.flags = {0x4, 0x8};
    EntrySpec small;
    small.radius = 9.6f;
    ZoneDef* d = Make(3, u"Trees", {big, small});
    ASSERT_EQ(d->entries.Count(), 2u);
    EXPECT_EQ(d->entries[0].level, 4u);
    EXPECT_EQ(d->entries[0].fadeStart, 15360.0f - 2000.0f);
    EXPECT_EQ(d->entries[1].level, 1u);
    // The models of both entries lie in one run: the first entry owns indexes 0 and 1, so the
    // second starts at 2 with its default box.mdl.
    EXPECT_EQ(d->entries[1].firstModel, 2u);
    EXPECT_EQ(std::u16string(d->ModelName(1)), u"b.mdl");
    EXPECT_EQ(d->flags[1], 0x8u);
    EXPECT_EQ(std::u16string(d->ModelName(2)), u"box.mdl");
}

TEST_F(ZnDefTest, ZeroModelsAreLoggedAtLevelOne) {
    LogLines log(1);
    EntrySpec empty;
    empty.models.clear();
    empty.weights.clear();
    empty.flags.clear();
    Make(0, u"Meadow", {empty});
    Make(5, nullptr, {});
    // The log shows the id that was asked for, hence #0, even though creation goes on to assign a
    // real one.
    Make(0, nullptr, {empty});
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Zones: Zone definition Meadow has zero models");
    EXPECT_EQ(lines[1], "Zones: Zone id #5 has zero models");
    EXPECT_EQ(lines[2], "Zones: Zone id #0 has zero models");
}

TEST_F(ZnDefTest, DuplicateIdIsAProgrammingError) {
    Make(2);
    EXPECT_FATAL(Make(2), "Zones: duplicate definition id");
}

TEST(ZnDefModels, VisibilityDistanceFromTheKindZeroShape) {
    ScopedModels models;
    // The factor k is about 6.788 and turns a shape's size into a distance: a height of 3000 / k,
    // about 442, comes back as 3000.
    const float k = 5.2083335f * 1.3032253f;
    models->collision[u"exact.mdl"] = {0, {{0, 0.0f, 3000.0f / k, 0.0f}}};
    models->collision[u"far.mdl"] = {0, {{0, 10000.0f / k, 1.0f, 0.0f}}};
    models->collision[u"mid.mdl"] = {0x40, {{0, 0.0f, 5000.0f / k, 0.0f}, {1, 12.0f, 30.0f, 0.0f}}};
    ZnModelRegistry registry;
    ZnRegistryInit(&registry);
    EXPECT_FLOAT_EQ(ZnModelFind(&registry, u"exact.mdl")->visibility, 3000.0f);
    EXPECT_EQ(ZnModelFind(&registry, u"far.mdl")->visibility, 16000.0f);
    // The distance follows the kind 0 shape, while radius and height are those of the kind 1
    // shape; the model flag 0x40 sets noOcclusion.
    const ZoneModel* mid = ZnModelFind(&registry, u"mid.mdl");
    EXPECT_NEAR(mid->visibility, 5000.0f, 0.01f);
    EXPECT_EQ(mid->radius, 12.0f);
    EXPECT_EQ(mid->height, 30.0f);
    EXPECT_EQ(mid->noOcclusion, 1u);
    const ZoneModel* none = ZnModelFind(&registry, u"missing.mdl");
    EXPECT_EQ(none->visibility, 3000.0f);
    EXPECT_EQ(none->radius, 0.0f);
    ZnRegistryFree(&registry);
}

TEST(ZnDefModels, NamesDifferingInAsciiCaseShareOneModel) {
    ScopedModels models;
    GiveRadius(&models.Get(), u"Rock.MDL", 7.0f);
    ZnModelRegistry registry;
    ZnRegistryInit(&registry);
    // The recorder's map compares case, so the first lookup must use its spelling. The other two
    // have to be answered by the registry, or collisionReads would go past 1.
    ZoneModel* a = ZnModelFind(&registry, u"Rock.MDL");
    EXPECT_EQ(ZnModelFind(&registry, u"rock.mdl"), a);
    EXPECT_EQ(ZnModelFind(&registry, u"ROCK.mdl"), a);
    EXPECT_EQ(models->collisionReads, 1);
    EXPECT_EQ(a->radius, 7.0f);
    ZnRegistryFree(&registry);
}

TEST(ZnDefModels, TextureListKeepsFirstRecordOfARepeatedNameAndMissingSizesAreEightByEight) {
    ZnModelRegistry registry;
    ZnRegistryInit(&registry);
    const char16_t* names[] = {u"grass.mdl", u"fern.mdl", u"GRASS.mdl"};
    const uint32_t sizes[3][2] = {{64, 32}, {16, 16}, {512, 512}};
    ZnTextureRegister(&registry, 3, names, sizes);
    EXPECT_EQ(ZnTextureFind(&registry, u"grass.mdl")->number, 1u);
    EXPECT_EQ(ZnTextureFind(&registry, u"grass.mdl")->width, 64u);
    EXPECT_EQ(ZnTextureFind(&registry, u"fern.mdl")->number, 2u);
    LogLines log(2);
    const char16_t* asked[] = {u"fern.mdl", u"moss.mdl"};
    uint32_t out[2][2] = {};
    ZnTextureSizes(&registry, 2, asked, out);
    EXPECT_EQ(out[0][0], 16u);
    EXPECT_EQ(out[1][0], 8u);
    EXPECT_EQ(out[1][1], 8u);
    EXPECT_EQ(log.Count("moss.mdl is not in the texture list"), 1);
    ZnRegistryFree(&registry);
}

}  // namespace
