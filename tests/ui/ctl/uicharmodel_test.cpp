// The character preview helpers: the stance class of each item type and the animation
// id of each letter, the first candidate a model has (or sequence 0), dressing the
// weapon hands (two-handed items, the main hand deciding the stance), slots the equip
// flags keep empty, and the shared lights halved under the lighting mode.
#include "ui/ctl/uicharmodel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/item/ittest.h"
#include "model/light/mdllightmode.h"
#include "support/fatal.h"

namespace {

std::set<uint32_t> g_cmHas;
std::vector<uint32_t> g_cmAsked;

bool CmHas(void*, uint32_t id) {
    g_cmAsked.push_back(id);
    return g_cmHas.count(id) != 0;
}

uint32_t CmId(char c) { return UiCharModelAnimationId(c); }

}  // namespace

TEST(UiCharModelRulesTest, StanceClassesLettersAndAnimationIds) {
    struct Case {
        uint32_t type, stanceClass;
    };
    for (const Case& c : {Case{24, 1}, Case{1, 2}, Case{2, 2}, Case{12, 2}, Case{27, 2}, Case{15, 3}, Case{5, 4},
                          Case{28, 5}, Case{6, 6}, Case{22, 7}, Case{26, 8}, Case{32, 9}, Case{35, 10}, Case{36, 11},
                          Case{46, 0}, Case{0, 0}, Case{3, 0}})
        EXPECT_EQ(UiCharModelStanceClass(c.type), c.stanceClass) << c.type;
    EXPECT_EQ(std::string(UiCharModelStanceLetters(2)), "wstuhcr");
    EXPECT_EQ(std::string(UiCharModelStanceLetters(11)), "atrswch");

    // i = (c - 'a') - [c >= k] - [c >= v] - 4 [c = v] - [c >= z] - [c = z].
    const uint32_t base = 0x30000000u + 23u * 65302307u;
    struct Letter {
        char c;
        uint32_t i;
    };
    for (const Letter& l : {Letter{'a', 0}, Letter{'b', 1}, Letter{'c', 2}, Letter{'d', 3}, Letter{'h', 7}, Letter{'j', 9},
                            Letter{'k', 9}, Letter{'p', 14}, Letter{'r', 16}, Letter{'s', 17}, Letter{'t', 18},
                            Letter{'u', 19}, Letter{'v', 15}, Letter{'w', 20}, Letter{'y', 22}, Letter{'z', 21}})
        EXPECT_EQ(CmId(l.c), base + l.i) << l.c;
    EXPECT_EQ(CmId('\0'), 0x30000000u + 65302307u);
}

TEST(UiCharModelRulesTest, FirstCandidateTheModelHasOrNone) {
    uint32_t id = 0;
    // Class 2 tries w, s, t, u, h, c, r and then its five empty places.
    g_cmHas = {CmId('t'), CmId('r')};
    g_cmAsked.clear();
    ASSERT_TRUE(UiCharModelChooseStance(2, &CmHas, nullptr, &id));
    EXPECT_EQ(id, CmId('t'));
    EXPECT_EQ(g_cmAsked, (std::vector<uint32_t>{CmId('w'), CmId('s'), CmId('t')}));
    g_cmHas.clear();
    g_cmAsked.clear();
    EXPECT_FALSE(UiCharModelChooseStance(2, &CmHas, nullptr, &id));
    EXPECT_EQ(g_cmAsked.size(), 12u);
    EXPECT_EQ(g_cmAsked.back(), CmId('\0'));
    // The empty places count too.
    g_cmHas = {CmId('\0')};
    ASSERT_TRUE(UiCharModelChooseStance(0, &CmHas, nullptr, &id));
    EXPECT_EQ(id, CmId('\0'));
}

TEST(UiCharModelRulesTest, LightsHalvedUnderTheLightingMode) {
    EXPECT_EQ(UiCharModelLights[0].colour, 0xD1A486u);
    EXPECT_FLOAT_EQ(UiCharModelLights[0].intensity, 0.347f);
    EXPECT_EQ(UiCharModelLights[0].ambient, 0x626270u);
    EXPECT_EQ(UiCharModelLights[1].colour, 0x7DCDFFu);
    EXPECT_FLOAT_EQ(UiCharModelLights[1].direction[1], -1);
    ModelSetLightingMode(0);
    EXPECT_FLOAT_EQ(UiCharModelLightFactor(), 1.0f);
    ModelSetLightingMode(1);
    EXPECT_FLOAT_EQ(UiCharModelLightFactor(), 0.5f);
    ModelSetLightingMode(0);
    EXPECT_FATAL(UiCharModelLightsRelease(), nullptr);
    EXPECT_FATAL(UiCharModelUseLights(0, nullptr), nullptr);
}

namespace {

class UiCharModelSlots : public ittest::ItemTest {
protected:
    static std::vector<std::vector<uint32_t>> Sets(const UiCharModelPlan& p) {
        std::vector<std::vector<uint32_t>> out;
        for (uint32_t i = 0; i < p.setCount; ++i) out.push_back({p.sets[i].slot, p.sets[i].item, p.sets[i].dye});
        return out;
    }
    static std::vector<uint32_t> Stances(const UiCharModelPlan& p) {
        return std::vector<uint32_t>(p.stanceItems, p.stanceItems + p.stanceCount);
    }
};

}  // namespace

TEST_F(UiCharModelSlots, WeaponHandsTwoHandedItemsAndSlotsKeptEmpty) {
    NewItem(11, 27);                                   // a sword
    NewItem(12, 24);                                   // a shield
    NewItem(13, 35, UiCharModelTwoHanded);             // a two-handed item
    NewItem(14, 4);                                    // something for slot 4
    const uint32_t dyes[9] = {100, 101, 102, 103, 104, 105, 106, 107, 108};

    // A sword and a shield: setting slot 1 chooses for the shield, then the sword decides.
    uint32_t items[9] = {11, 12, 0, 0, 14, 0, 0, 0, 0};
    UiCharModelPlan p = UiCharModelPlanSlot(items, dyes, 1, 0);
    EXPECT_EQ(Sets(p), (std::vector<std::vector<uint32_t>>{{1, 12, 101}, {0, 11, 100}}));
    EXPECT_EQ(Stances(p), (std::vector<uint32_t>{12, 11}));
    EXPECT_EQ(UiCharModelStanceClass(ItCliGetItemInfo(Stances(p).back())->type), 2u);
    p = UiCharModelPlanSlot(items, nullptr, 0, 0);
    EXPECT_EQ(Sets(p), (std::vector<std::vector<uint32_t>>{{1, 12, 0}, {0, 11, 0}}));
    EXPECT_EQ(Stances(p), (std::vector<uint32_t>{11}));

    // A two-handed item empties slot 1 whatever the list holds there.
    items[0] = 13;
    for (uint32_t slot : {0u, 1u}) {
        p = UiCharModelPlanSlot(items, dyes, slot, 0);
        EXPECT_EQ(Sets(p), (std::vector<std::vector<uint32_t>>{{1, 0, 0}, {0, 13, 100}})) << slot;
        EXPECT_EQ(Stances(p), (std::vector<uint32_t>{13})) << slot;
    }

    // Items the item client does not know count as none; an empty main hand leaves the
    // off hand's stance.
    const uint32_t unknown[9] = {0, 999, 0, 0, 998, 0, 0, 0, 0};
    p = UiCharModelPlanSlot(unknown, nullptr, 1, 0);
    EXPECT_EQ(Sets(p), (std::vector<std::vector<uint32_t>>{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(Stances(p), (std::vector<uint32_t>{0}));
    p = UiCharModelPlanSlot(unknown, nullptr, 4, 0);
    EXPECT_EQ(Sets(p), (std::vector<std::vector<uint32_t>>{{4, 0, 0}}));

    // Equip flags keep slots 4, 7 and 8 empty however often they are set.
    items[4] = items[7] = items[8] = 14;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Sets(UiCharModelPlanSlot(items, dyes, 4, UiCharModelKeepSlot4Empty)),
                  (std::vector<std::vector<uint32_t>>{{4, 0, 0}}));
        EXPECT_EQ(Sets(UiCharModelPlanSlot(items, dyes, 7, UiCharModelKeepSlot7Empty)),
                  (std::vector<std::vector<uint32_t>>{{7, 0, 0}}));
        EXPECT_EQ(Sets(UiCharModelPlanSlot(items, dyes, 8, UiCharModelKeepSlot8Empty)),
                  (std::vector<std::vector<uint32_t>>{{8, 0, 0}}));
    }
    // Other flags leave the slot its item and dye.
    EXPECT_EQ(Sets(UiCharModelPlanSlot(items, dyes, 4, UiCharModelKeepSlot7Empty)),
              (std::vector<std::vector<uint32_t>>{{4, 14, 104}}));
    EXPECT_FATAL(UiCharModelPlanSlot(items, dyes, 9, 0), nullptr);
}
