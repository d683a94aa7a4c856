// The district selector's rules: item values, region kinds and district languages, the
// list's items for a location (with the counts the server gave), and the picker's lists.
#include "ui/ctl/uidistrict.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

#include <algorithm>
#include <cstring>

#include "ui/pregame/uidistrictcounts.h"

namespace {

uint32_t g_districtNow = 1000;
uint32_t DistrictClock() { return g_districtNow; }

// The answer as the connection layer posts it: result, region, map, a word, total, counts.
void DistrictAnswer(uint32_t map, int32_t region, std::initializer_list<uint32_t> counts, uint32_t result = 0) {
    uint32_t words[16] = {result, uint32_t(region), map, 0, 0};
    uint32_t k = 5;
    for (uint32_t c : counts) words[k++] = c;
    UiDistrictCountsOnAnswer(words, sizeof words);
}

class UiDistrictRules : public ::testing::Test {
protected:
    void SetUp() override {
        UiDistrictCountsReset();
        UiDistrictCountsSetClock(&DistrictClock);
        g_districtNow = 1000;
    }
    void TearDown() override {
        UiDistrictCountsReset();
        UiDistrictCountsSetClock(nullptr);
    }
    static bool Has(const std::vector<uint32_t>& items, uint32_t value) {
        return std::find(items.begin(), items.end(), value) != items.end();
    }
};

TEST_F(UiDistrictRules, ItemValuePacksKindNumberLanguageAndRegion) {
    struct Case {
        uint32_t kind;
        int32_t region;
        uint32_t language, number, value;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0x00000000},     {3, 2, 4, 7, 0x02043007},   {2, 7, 18, 0, 0x07122000},
        {1, 6, 1, 0, 0x06011000},     {3, -2, 0, 12, 0xFE00300C}, {3, 1, 5, 0x1FFF, 0x01053FFF},  // number keeps 12 bits
        {0x1F, 0, 0, 0, 0x0000F000},  {0, 0, 0x1FF, 0, 0x00FF0000},                           // kind 4 bits, language 8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UiDistrictItemValue(c.kind, c.region, c.language, c.number), c.value) << std::hex << c.value;
        const UiDistrictItem d = UiDistrictItemDecode(c.value);
        EXPECT_EQ(d.kind, c.kind & 0xF);
        EXPECT_EQ(d.region, c.region);
        EXPECT_EQ(d.number, c.number & 0xFFF);
    }
}

TEST_F(UiDistrictRules, RegionKindsAndDistrictLanguages) {
    const std::pair<int32_t, uint32_t> kinds[] = {{0, 0}, {1, 3}, {3, 3}, {4, 3}, {2, 4}, {5, 2}, {6, 1}, {-2, 5}};
    for (auto [region, kind] : kinds) EXPECT_EQ(UiDistrictRegionKind(region), kind) << region;
    // Regions come from the server: one it does not know reads as international.
    for (int32_t region : {7, 9, 100, -1, -3}) EXPECT_EQ(UiDistrictRegionKind(region), 5u) << region;
    const std::pair<int32_t, uint32_t> languages[] = {{1, 1}, {3, 6}, {4, 8}, {5, 7}, {6, 7}, {0, 4}, {2, 4}, {-2, 4}};
    for (auto [region, language] : languages) EXPECT_EQ(UiDistrictLanguageOf(region, 4), language) << region;
    // Names: international alone, else the region's text and the district language's name.
    EXPECT_EQ(UiDistrictLocationName(-2, 0).text, 68164u);
    EXPECT_EQ(UiDistrictLocationName(0, 0).regionText, 68161u);
    EXPECT_EQ(UiDistrictLocationName(2, 0).regionText, 68163u);
    EXPECT_EQ(UiDistrictLocationName(3, 0).regionText, 68162u);
    EXPECT_EQ(UiDistrictLocationName(3, 0).languageName, UiDistrictLocationName(6, 0).languageName - 1);
}

TEST_F(UiDistrictRules, CountsComeFromTheAnswerAndAgeOut) {
    EXPECT_EQ(UiDistrictCountsState(100, 2), UiDistrictCountsUnknown);
    DistrictAnswer(100, 2, {3, 0, 2});
    EXPECT_EQ(UiDistrictCountsState(100, 2), UiDistrictCountsUsable);
    EXPECT_EQ(UiDistrictCountsGet(100, 2, 0), 3u);
    EXPECT_EQ(UiDistrictCountsGet(100, 2, 2), 2u);
    EXPECT_EQ(UiDistrictCountsGet(100, 2, 11), 0u);
    EXPECT_EQ(UiDistrictCountsState(100, 3), UiDistrictCountsUnknown);  // keyed by region too
    g_districtNow += UiDistrictCountsStaleMs;
    EXPECT_EQ(UiDistrictCountsState(100, 2), UiDistrictCountsRefresh);
    // A refused or short answer changes nothing.
    DistrictAnswer(101, 2, {4}, 7);
    EXPECT_EQ(UiDistrictCountsState(101, 2), UiDistrictCountsUnknown);
    UiDistrictCountsOnAnswer("short", 5);
}

TEST_F(UiDistrictRules, ListHoldsEveryDistrictAndOneThatClosed) {
    const UiDistrictLocation current{100, 2, 0, 5};
    UiDistrictEnv env;
    env.territory = 2;
    env.textLanguage = 3;
    // Counts unknown: one numbered district, plus the current one above it.
    std::vector<uint32_t> items = UiDistrictListItems(current, current, env);
    EXPECT_EQ(items[0], UiDistrictItemValue(0, 2, 0, 0));
    EXPECT_TRUE(Has(items, UiDistrictItemValue(3, 2, 0, 1)));
    EXPECT_FALSE(Has(items, UiDistrictItemValue(3, 2, 0, 2)));
    EXPECT_TRUE(Has(items, UiDistrictItemValue(3, 2, 0, 5)));
    DistrictAnswer(100, 2, {3});
    items = UiDistrictListItems(current, current, env);
    for (uint32_t n = 1; n <= 3; ++n) EXPECT_TRUE(Has(items, UiDistrictItemValue(3, 2, 0, n))) << n;
    EXPECT_TRUE(Has(items, UiDistrictItemValue(3, 2, 0, 5)));  // above the count, still listed
    EXPECT_FALSE(Has(items, UiDistrictItemValue(3, 2, 0, 4)));
    // The interface's language of the region, international and the picker item follow.
    EXPECT_TRUE(Has(items, UiDistrictItemValue(0, 2, 3, 0)));
    EXPECT_FALSE(Has(items, UiDistrictItemValue(0, 2, 4, 0)));
    EXPECT_TRUE(Has(items, UiDistrictItemValue(0, -2, 0, 0)));
    EXPECT_EQ(items.back(), UiDistrictItemValue(2, 7, 18, 0));
    // A pending choice elsewhere is listed.
    const UiDistrictLocation pending{100, 0, 0, 2};
    EXPECT_TRUE(Has(UiDistrictListItems(current, pending, env), UiDistrictItemValue(3, 0, 0, 2)));
}

TEST_F(UiDistrictRules, TerritoryWithOneRegionAndLanguageGetsNoPicker) {
    UiDistrictEnv env;
    env.territory = 5;
    const UiDistrictLocation here{100, 5, 0, 1};
    const std::vector<uint32_t> items = UiDistrictListItems(here, here, env);
    EXPECT_FALSE(Has(items, UiDistrictItemValue(2, 7, 18, 0)));
    EXPECT_FALSE(Has(items, UiDistrictItemValue(0, -2, 0, 0)));
}

TEST_F(UiDistrictRules, PickerListsFollowTheTerritory) {
    // Territory 2 enters regions 0..4 and international: kinds in the list's order.
    EXPECT_EQ(UiDistrictPickerRegionKinds(2), (std::vector<uint32_t>{0, 4, 3, 5}));
    EXPECT_EQ(UiDistrictPickerRegionKinds(5), (std::vector<uint32_t>{2}));
    // International offers one language, so its language list cannot be used.
    EXPECT_EQ(UiDistrictPickerLanguages(2, UiDistrictKindInternational).size(), 1u);
    EXPECT_EQ(UiDistrictPickerLanguages(2, 4), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    DistrictAnswer(100, 2, {2});
    EXPECT_EQ(UiDistrictPickerNumbers({100, 2, 0, 6}), (std::vector<uint32_t>{0, 1, 2, 6}));
    EXPECT_EQ(UiDistrictAvailability({100, 2, 0, 2}), 2u);
    EXPECT_EQ(UiDistrictAvailability({100, 2, 3, 2}), 0u);  // no district of that language
}

// Whatever counts and regions the server names, the lists stay bounded and are built
// without a fatal check; known regions list every district up to what a list shows.
TEST_F(UiDistrictRules, ServerCountsAndRegionsGiveBoundedLists) {
    const uint32_t counts[] = {0, 100, 4095, 100000, 0xFFFFFFFFu};
    const int32_t regions[] = {-2, 0, 1, 2, 3, 4, 5, 6, 7, 100, -1};
    UiDistrictEnv env;
    env.territory = 2;
    for (uint32_t count : counts) {
        for (int32_t region : regions) {
            SCOPED_TRACE(testing::Message() << "count " << count << ", region " << region);
            UiDistrictCountsReset();
            DistrictAnswer(100, region, {count});
            const bool known = (region >= 0 && region <= 6) || region == -2;
            EXPECT_EQ(UiDistrictCountsState(100, region), known ? UiDistrictCountsUsable : UiDistrictCountsUnknown);
            const uint32_t shown = count == 0 ? 1 : std::min(count, UiDistrictCountMax);
            EXPECT_EQ(UiDistrictCountsGet(100, region, 0), known ? std::min(count, UiDistrictCountMax) : 0u);
            const UiDistrictLocation at =
                UiDistrictLocationChecked({100, region, 0, count}, "UiDistrictRules");
            EXPECT_EQ(at.region, known ? region : -2);
            EXPECT_EQ(at.number, count > UiDistrictNumberMax ? 0u : count);
            const std::vector<uint32_t> items = UiDistrictListItems(at, at, env);
            const auto numbered = std::count_if(items.begin(), items.end(), [](uint32_t v) {
                return UiDistrictItemDecode(v).kind == UiDistrictItemNumber;
            });
            // The districts the count gives, and the player's own when beyond them.
            const uint32_t own = at.number > (known ? shown : 1) ? 1 : 0;
            EXPECT_EQ(uint32_t(numbered), (known ? shown : 1) + own);
            EXPECT_LE(items.size(), size_t(UiDistrictCountMax) + 16);
            for (uint32_t v : items) UiDistrictLocationName(UiDistrictItemDecode(v).region, 0);
            EXPECT_LE(UiDistrictPickerNumbers(at).size(), size_t(UiDistrictCountMax) + 2);
        }
    }
}

// The server names the maps it answers for: answers it was never asked for fill the
// cache only up to a bound.
TEST_F(UiDistrictRules, UnaskedAnswersDoNotGrowTheCacheWithoutEnd) {
    for (uint32_t map = 0; map < 5000; ++map) DistrictAnswer(map, 0, {1});
    uint32_t kept = 0;
    for (uint32_t map = 0; map < 5000; ++map) kept += UiDistrictCountsState(map, 0) == UiDistrictCountsUsable;
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 256u);
}

}  // namespace
