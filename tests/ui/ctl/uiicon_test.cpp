// The icon caches (least recently used goes, a repeated request keeps an icon, PvP keys
// by extra value, textures closed with their entries), the item-changed broadcast, the
// decoration list made once, the skill icon files and the composition of a skill slot.
#include "ui/ctl/uiicon.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/model/frmodel.h"
#include "frame/support/rootfixture.h"
#include "support/fatal.h"
#include "text/skill/constskill.h"
#include "ui/ctl/iconsart.h"

namespace {

// Checks the icon caches with stub textures, then the steps that compose a skill slot, and last
// the real textures and image lists on frames. The stub loader logs the arguments of each call and
// its textures count themselves, so a test can tell a cache hit from a load and a closed texture
// from one still held. Those records are globals, reset by the cache fixture before each of its
// tests. The frame fixture needs its art installed before any texture is opened and removes it
// after the texture cache is flushed.
int g_icLive = 0;
std::vector<std::pair<uint32_t, uint32_t>> g_icLoads;

// The count changes in the constructor and destructor alone, so it falls when the object is really
// destroyed, not when some holder merely lets go of it.
struct IcTexture : RefObject {
    IcTexture() { ++g_icLive; }
    ~IcTexture() override { --g_icLive; }
};

// Every load creates a new texture, so two requests that return the same handle show that the
// second was served from the cache.
HGrTexture IcLoad(uint32_t a, uint32_t b) {
    g_icLoads.emplace_back(a, b);
    return HandleCreate(new IcTexture, "HIcTest", HandleKey("ict"), nullptr, nullptr);
}

// Copies the keys in the cache's own order, which is least recently requested first.
std::vector<uint32_t> IcKeys(const UiIconCache& cache) {
    TArray<uint32_t> keys;
    cache.Keys(&keys);
    return std::vector<uint32_t>(keys.Data(), keys.Data() + keys.Count());
}

class UiIconCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_icLive = 0;
        g_icLoads.clear();
    }
};

}  // namespace

TEST_F(UiIconCacheTest, TheFiftyFifthIconEvictsTheLeastRecentlyRequested) {
    {
        UiIconCache cache(UiIconItemCapacity, &IcLoad);
        // Fills the cache exactly to its capacity of 54, with item 1 as the oldest entry and
        // nothing evicted yet.
        for (uint32_t item = 1; item <= 54; ++item) cache.Get(item);
        EXPECT_EQ(cache.Count(), 54u);
        // Asking for item 1 again loads nothing and makes it the most recent.
        const HGrTexture one = cache.Get(1);
        EXPECT_EQ(cache.Get(1), one);
        EXPECT_EQ(g_icLoads.size(), 54u);
        // One icon too many. Item 1 was just refreshed, so item 2 is now the oldest and has to go.
        cache.Get(55);
        EXPECT_EQ(cache.Count(), 54u);
        EXPECT_TRUE(cache.Holds(1));
        EXPECT_FALSE(cache.Holds(2));
        EXPECT_TRUE(cache.Holds(55));
        EXPECT_EQ(g_icLive, 54);   // the evicted texture was closed
        // The order is now 3 to 54, then the repeated 1, then the new 55.
        const std::vector<uint32_t> keys = IcKeys(cache);
        EXPECT_EQ(keys.front(), 3u);
        EXPECT_EQ(keys[keys.size() - 2], 1u);
        EXPECT_EQ(keys.back(), 55u);
        // Without the repeat the first requested goes.
        cache.Get(56);
        EXPECT_FALSE(cache.Holds(3));
        // Forget reports whether there was an entry to remove, so the second call returns false.
        // It also closes the texture, taking the live count from 54 to 53.
        EXPECT_TRUE(cache.Forget(55));
        EXPECT_FALSE(cache.Forget(55));
        EXPECT_EQ(g_icLive, 53);
        cache.Clear();
        EXPECT_EQ(cache.Count(), 0u);
        EXPECT_EQ(g_icLive, 0);
    }
    // These are the shared caches, one for each family, not the local one above; the skill family
    // has the larger capacity.
    EXPECT_EQ(UiIconGetCache(UiIconFamily::Item).Capacity(), 54u);
    EXPECT_EQ(UiIconGetCache(UiIconFamily::PvpItem).Capacity(), 54u);
    EXPECT_EQ(UiIconGetCache(UiIconFamily::PvpUpgrade).Capacity(), 54u);
    EXPECT_EQ(UiIconGetCache(UiIconFamily::Skill).Capacity(), 64u);
}

TEST_F(UiIconCacheTest, SkillCacheHoldsSixtyFour) {
    UiIconCache cache(UiIconSkillCapacity, &IcLoad);
    for (uint32_t skill = 1; skill <= 64; ++skill) cache.Get(skill);
    EXPECT_EQ(cache.Count(), 64u);
    // Holds does not count as a request. Item 1 is looked at here and still is the one evicted by
    // 65; if looking refreshed it, 2 would go instead.
    EXPECT_TRUE(cache.Holds(1));
    cache.Get(65);
    EXPECT_FALSE(cache.Holds(1));
    EXPECT_EQ(cache.Count(), 64u);
    cache.Clear();
    EXPECT_EQ(g_icLive, 0);
}

TEST_F(UiIconCacheTest, PvpIconsOfOneItemWithDifferentExtrasAreTwoEntries) {
    // The key is item * 340 + extra, so item 5 gives 1701 for extra 1 and 1702 for extra 2. An
    // extra of 340 would reach the first key of the next item.
    EXPECT_EQ(UiIconPvpItemKey(5, 1), 5u * 340 + 1);
    EXPECT_NE(UiIconPvpItemKey(5, 1), UiIconPvpItemKey(5, 2));
    UiIconCache cache(UiIconItemCapacity, &IcLoad);
    // The key decides whether an entry exists, and the other two values are handed to the loader.
    // The third request repeats the first key, so two loads are logged, not three.
    cache.Get(UiIconPvpItemKey(5, 1), 5, 1);
    cache.Get(UiIconPvpItemKey(5, 2), 5, 2);
    cache.Get(UiIconPvpItemKey(5, 1), 5, 1);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(g_icLoads, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {5, 2}}));
    cache.Clear();
}

TEST(UiIconSkillTest, SkillIconFilesAndSlotComposition) {
    EXPECT_EQ(UiGetSkillIcon(11), ConstGetSkill(11)->icon);
    EXPECT_NE(UiGetSkillIcon(11), 0u);
    // The empty skill has no icon file and answers 0 instead of failing.
    EXPECT_EQ(UiGetSkillIcon(ConstSkillNone), 0u);

    using S = UiIconStep;
    struct Case {
        uint32_t skill, flags;
        std::vector<std::vector<uint32_t>> steps;   // {source, cell, srcX, srcY, layer flags}
    };
    const uint32_t elite = 11, plain = 1;
    // The elite mark depends on flag 0x4. Asserting it up front stops the cases below from
    // misleading anyone if the skill table changes.
    ASSERT_TRUE(ConstGetSkill(elite)->flags & 0x4);
    ASSERT_FALSE(ConstGetSkill(plain)->flags & 0x4);
    const Case cases[] = {
        // Locked: the locked picture, whatever the skill, with the filled frame.
        {elite, UiIconLocked, {{S::LockedPicture, 0, 0, 0, 0}, {S::Decoration, 0, 0, 0, 2}}},
        // A skill: its icon from (4, 4), the frame, and the elite mark for elite skills.
        {plain, 0, {{S::SkillIcon, 0, 4, 4, 0}, {S::Decoration, 0, 0, 0, 2}}},
        {elite, 0, {{S::SkillIcon, 0, 4, 4, 0}, {S::Decoration, 0, 0, 0, 2}, {S::Decoration, 2, 0, 0, 3}}},
        // Empty slot; marks 4 then 3; greyed last.
        {0, UiIconMark3 | UiIconMark4 | UiIconGreyed,
         {{S::Decoration, 1, 0, 0, 2}, {S::Decoration, 4, 0, 0, 3}, {S::Decoration, 3, 0, 0, 3}, {S::GreyAdjust, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // The function fills the array and returns the number of steps written; the longest case
        // here uses four of the eight places. Steps are compared in order, because a later one is
        // drawn over an earlier one.
        UiIconStep steps[8];
        const uint32_t n = UiIconSkillSteps(c.skill, c.flags, steps);
        std::vector<std::vector<uint32_t>> got;
        for (uint32_t i = 0; i < n; ++i)
            got.push_back({uint32_t(steps[i].source), steps[i].cell, steps[i].srcX, steps[i].srcY, steps[i].layerFlags});
        EXPECT_EQ(got, c.steps) << c.skill << " " << c.flags;
    }
    // The greyed adjustment lowers the third colour value to a quarter.
    EXPECT_EQ(std::vector<float>(UiIconGreyAdjust, UiIconGreyAdjust + 5), (std::vector<float>{0, 1, 0, 0.25f, 1}));
}

namespace {

std::vector<uintptr_t> g_icHeard;

// The item number is carried in the argument pointer itself, so it is recorded as an integer and
// must not be dereferenced.
uint32_t IcListenProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == UiNotifyItemIconChanged) g_icHeard.push_back(reinterpret_cast<uintptr_t>(arg));
    return 0;
}

class UiIconFrames : public FrameRootTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameRootTest::SetUp();
        g_icHeard.clear();
    }
    // Decorations and caches give up their textures before the root goes down. The texture cache
    // is flushed after that, and the art is removed last, once the textures made from it have been
    // let go.
    void TearDown() override {
        UiIconCloseDecorations();
        UiIconClearAll();
        FrameRootTest::TearDown();
        FrFlushTextureCache();
        iconsart::Remove();
    }
};

}  // namespace

TEST_F(UiIconFrames, ItemChangedBroadcastsAndDecorationsAreMadeOnce) {
    const FrameId listener = FrameCreate(0, 0, 1, &IcListenProc, nullptr, nullptr);
    FrameRegisterNotify(listener, UiNotifyItemIconChanged);
    UiIconItemChanged(77);
    EXPECT_EQ(g_icHeard, (std::vector<uintptr_t>{77}));

    EXPECT_EQ(UiIconDecorations(), nullptr);
    UiIconInitDecorations();
    ASSERT_NE(UiIconDecorations(), nullptr);
    float cell[2];
    FrImageListGetCellSize(cell, UiIconDecorations());
    EXPECT_EQ(cell[0], 56);
    EXPECT_EQ(cell[1], 56);
    // A second call while the list exists is fatal instead of replacing it; closing the list first
    // makes another call valid.
    EXPECT_FATAL(UiIconInitDecorations(), nullptr);
    UiIconCloseDecorations();
    UiIconInitDecorations();   // again after closing

    // Item 0 is a caller's error in all three lookups, not a request for an empty icon.
    EXPECT_FATAL(UiIconGetItemTexture(0), nullptr);
    EXPECT_FATAL(UiIconGetPvpItemTexture(0, 1), nullptr);
    EXPECT_FATAL(UiIconGetPvpUpgradeTexture(0), nullptr);
}

TEST_F(UiIconFrames, SkillIconsComeFromTheSkillCacheAndCompose) {
    // Slots are composed with decoration cells, so the list has to exist before UiIconDrawSkill is
    // called.
    UiIconInitDecorations();
    // Skill icons open by file: serve the default icon's art for this skill's file.
    iconsart::Aliases()[UiGetSkillIcon(11)] = 12394;
    const HGrTexture t = UiIconGetSkillTexture(11);
    ASSERT_NE(t, nullptr);
    // This gives back the caller's reference. The cache keeps its own, which is why it still holds
    // skill 11 afterwards.
    HandleClose(t);
    EXPECT_TRUE(UiIconGetCache(UiIconFamily::Skill).Holds(11));
    const HFrameImageList list = UiIconCreate(1, 0);
    ASSERT_NE(list, nullptr);
    const uint32_t cell = FrImageListAllocCell(list);
    // Nothing is compared here: the plain, locked and greyed-with-mark slots are drawn into the
    // same cell, and the check is that each composes without a fatal error.
    for (uint32_t flags : {0u, uint32_t(UiIconLocked), uint32_t(UiIconGreyed | UiIconMark3)})
        UiIconDrawSkill(list, cell, 11, flags);
    // Skill 0 is valid and draws the empty slot, unlike item 0 in the texture lookups.
    UiIconDrawSkill(list, cell, 0, 0);
    HandleClose(list);
}
