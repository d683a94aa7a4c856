// The skill lists' grouping and remembered group states: group ids, sort keys and
// titles per key, the order of groups, the preference pair tables, and which groups
// start collapsed, open when points arrive and are broadcast to every list; the header
// menus' option tables and the cells their pictures take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "game/chhero/chhero.h"
#include "game/chstate/chstatetest.h"
#include "game/chstate/chtopics.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "text/char/constattrib.h"
#include "text/text/text.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmsklistctx.h"
#include "ui/skill/gmsklistkeys.h"

namespace {

// Builds the smallest row the grouping code can take: fields not named here stay zero and the id
// is fixed at 1. Attribute 51 and track 48 stand for "none" in the cases below, so SlRow(51, 48)
// belongs to neither kind of group. Attribute and track are cut to 8 bits, so values above 255
// would wrap.
SkillRow SlRow(uint32_t attribute, uint32_t track, uint32_t flags = 0) {
    SkillRow r{};
    r.id = 1, r.attribute = uint8_t(attribute), r.barCategory = uint8_t(track), r.flags = flags;
    return r;
}

TEST(GmSkListKeys, AttributeGroupsComeFirstThenTitleTracksThenTheRest) {
    struct Case {
        uint32_t attribute, track;
        uint32_t id;
        int32_t sortKey;
    };
    // Attribute 0 is a real group, not an absent one. Track 5 gives id 57, which is 52 + 5, past
    // the attribute ids and past the 51 used by the rest.
    for (const Case& c : {Case{17, 48, 17, 0}, Case{0, 48, 0, 0}, Case{51, 5, 57, 1}, Case{51, 48, 51, 2},
                          Case{4, 40, 4, 0}}) {  // both: the attribute wins
        const GmSkListGroupInfo g = GmSkListGroupOf(GmSkListKeyAttribute, SlRow(c.attribute, c.track), 0);
        EXPECT_EQ(g.id, c.id) << c.attribute << " " << c.track;
        EXPECT_EQ(g.sortKey, c.sortKey) << c.attribute << " " << c.track;
    }
    // Sorted: attribute groups by title, then the title tracks, then the rest.
    struct Group {
        int32_t sortKey;
        std::u16string title;
    };
    std::vector<Group> groups;
    // The kinds are mixed so that the sort has work to do: attributes 17, 3 and 30 must end at
    // positions 0 to 2, tracks 20 and 5 at 3 and 4, and the row with neither at 5.
    for (const SkillRow& r : {SlRow(51, 48), SlRow(51, 20), SlRow(17, 48), SlRow(3, 48), SlRow(51, 5), SlRow(30, 48)}) {
        TArray<char16_t> title;
        GmSkListGroupTitle(GmSkListKeyAttribute, r, 0, &title);
        groups.push_back({GmSkListGroupOf(GmSkListKeyAttribute, r, 0).sortKey, std::u16string(title.Data())});
    }
    // The comparison returns a signed result, so only "< 0" gives the strict order the sort
    // requires. Groups with equal keys and titles keep their input order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return GmSkListCompareGroups(a.sortKey, a.title.c_str(), b.sortKey, b.title.c_str()) < 0;
    });
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[0].sortKey, 0);
    EXPECT_EQ(groups[2].sortKey, 0);
    // Equal titles are allowed here, since two titles may compare alike.
    EXPECT_LE(GmSkListCompareText(groups[0].title.c_str(), groups[1].title.c_str()), 0);
    EXPECT_EQ(groups[3].sortKey, 1);
    EXPECT_EQ(groups[5].sortKey, 2);
    EXPECT_EQ(groups[5].title, std::u16string(TextEncodeString(886)));
    EXPECT_EQ(groups[0].title.empty(), false);
}

TEST(GmSkListKeys, OtherKeys) {
    SkillRow r = SlRow(51, 48);
    // One row carries a value for several keys at once, so each check below shows that its key
    // reads its own field and ignores the others.
    r.chapter = 3, r.flags = 0x4, r.cost = 100, r.costIndex = 0, r.value27 = 0x7FFFFFFF, r.time1 = 0.75f, r.type = 16;
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyCampaign, r, 0).id, 3u);
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyCost, r, 0).id, 0x10000u + 4);  // ceil(0.04 x 100)
    r.costIndex = 5;
    // The cost of 100 is still set. The high half of the id tells which cost was used (1 or 2) and
    // the low half its amount, so equal amounts of different costs never share a group.
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyCost, r, 0).id, 0x20000u + 5);  // energy wins
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyFlag, r, 0).id, 0u);
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyCountdown, r, 0).id, 0x7FFFFFFFu);
    // Seconds become whole milliseconds: 0.75 gives 750.
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyActivation, r, 0).id, 750u);
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyType, r, 0).id, (4u << 28) + (10u << 8) + 11);  // type 16 counts as 10
    r.type = 22, r.profession = 7;
    // For type 22 the low byte holds the profession, here 7, where the type 16 row above had 11.
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyType, r, 0).id, (4u << 28) + (22u << 8) + 7);
    r.type = 6, r.flags = 0x800000;
    // The profession is still 7, yet the low byte is 11 again: this type does not split by
    // profession. Flag 0x800000 adds bit 16, which keeps these rows apart from others of type 6.
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyType, r, 0).id, (4u << 28) + (1u << 16) + (6u << 8) + 11);
    // Profession: none sorts first, without an owner 4.
    r.profession = 0;
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyProfession, r, 0).sortKey, 0);
    r.profession = 2;
    EXPECT_EQ(GmSkListGroupOf(GmSkListKeyProfession, r, 0).sortKey, 4);
    // Keys run from 0 to 7, so 8 is the first one refused.
    EXPECT_FATAL(GmSkListGroupOf(8, r, 0), nullptr);
}

TEST(GmSkListKeys, PreferencePairTables) {
    const GmSkPrefPair* t = nullptr;
    // The count is returned and the table is handed out through the pointer. The test must stop if
    // the count is wrong, because the next lines index the table.
    ASSERT_EQ(GmSkListPrefValueMap(GmSkPrefSortMethod, &t), 8u);
    EXPECT_EQ(t[3].stored, 3u);
    EXPECT_EQ(t[3].file, 7u);
    // Translates from the file's numbering to the stored one. The two numberings overlap without
    // agreeing: file value 7 is stored 3, while file value 3 is stored 4, so passing a value
    // through untranslated would pick another sort method.
    EXPECT_EQ(GmSkListPrefClientValue(GmSkPrefSortMethod, 7), 3u);
    EXPECT_EQ(GmSkListPrefClientValue(GmSkPrefSortMethod, 3), 4u);
    EXPECT_EQ(GmSkListPrefValueMap(GmSkPrefViewMode, &t), 3u);
    EXPECT_EQ(GmSkListPrefValueMap(GmSkPrefFilterRarity, &t), 3u);
    // A preference without a table yields a count of 0 and also clears the pointer, which still
    // held the previous table.
    EXPECT_EQ(GmSkListPrefValueMap(19, &t), 0u);
    EXPECT_EQ(t, nullptr);
}

TEST(GmSkSortMenuCells, ItemKindsTakeTheirListsCells) {
    struct Case {
        uint32_t itemKind, iconKind;
        bool enabled;
        bool drawn;
        uint32_t list, cell;  // 0 X, 1 Y, 2 Z
    };
    // Item kinds 1 and 2 share cell 0 when disabled, and kind 3 looks the same either way. Kinds 4
    // and 5 choose by icon kind: icon 3 is cell 9 enabled and cell 6 disabled. Kinds 0 and 6 have
    // no picture, so their list and cell are only fillers.
    const Case cases[] = {
        {1, 0, true, true, 0, 2},    {2, 0, true, true, 0, 1},    {1, 7, false, true, 0, 0},
        {2, 7, false, true, 0, 0},   {3, 9, true, true, 2, 0},    {3, 9, false, true, 2, 0},
        {4, 0, true, true, 1, 17},   {5, 0, true, true, 1, 16},   {5, 3, true, true, 1, 9},
        {4, 12, true, true, 1, 5},   {5, 14, true, true, 1, 0},   {5, 15, true, true, 1, 34},
        {4, 16, true, true, 1, 33},  {5, 11, true, true, 1, 30},  {5, 3, false, true, 1, 6},
        {4, 4, false, true, 1, 6},   {5, 0, false, true, 1, 11},  {4, 2, false, true, 1, 11},
        // The grouping and view menus keep their pictures while disabled.
        {5, 5, false, true, 1, 18},  {4, 12, false, true, 1, 5},  {0, 5, true, false, 0, 0},
        {6, 5, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that reports a picture without setting its outputs fails
        // the comparison.
        uint32_t list = 99, cell = 99;
        const bool drawn = GmSkSortItemCell(c.itemKind, c.iconKind, c.enabled, &list, &cell);
        EXPECT_EQ(drawn, c.drawn) << c.itemKind << " " << c.iconKind << " " << c.enabled;
        if (!drawn || !c.drawn) continue;
        EXPECT_EQ(list, c.list) << c.itemKind << " " << c.iconKind << " " << c.enabled;
        EXPECT_EQ(cell, c.cell) << c.itemKind << " " << c.iconKind << " " << c.enabled;
    }
    uint32_t list = 0, cell = 0;
    EXPECT_FATAL(GmSkSortItemCell(5, 17, true, &list, &cell), nullptr);
}

TEST(GmSkSortMenuCells, OptionsComeInEachModesMenuOrder) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> values;
    };
    // The order is the menu's, not numeric: mode 5 shows 1 before 0. Code that needs a value must
    // read it from the option rather than use its position.
    const Case cases[] = {{1, {0, 1, 2}}, {2, {0, 1}}, {3, {0, 4, 6, 2, 7, 5, 3, 1}}, {4, {0, 1, 2}}, {5, {1, 0}}};
    for (const Case& c : cases) {
        uint32_t count = 0;
        const GmSkSortOption* options = GmSkSortOptions(c.mode, &count);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) values.push_back(options[i].value);
        EXPECT_EQ(values, c.values) << c.mode;
    }
    EXPECT_EQ(GmSkSortOptionOf(3, 3).textA, 59867u);
    EXPECT_EQ(GmSkSortOptionOf(2, 1).iconKind, 3u);
    EXPECT_FATAL(GmSkSortOptionOf(2, 2), nullptr);
}

// ---- group states ----
std::vector<GmSkListGroupState> g_slNotices;

// Registers when its frame attaches, then records each group notice. The record is copied, so
// tests can read it after the broadcast has returned.
uint32_t SlListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgAttach) FrameRegisterNotify(msg->frame, GmSkListNotifyGroupState);
    if (msg->msg == GmSkListNotifyGroupState && arg) g_slNotices.push_back(*static_cast<GmSkListGroupState*>(arg));
    return 0;
}

// The next number, 41, has no slot in the toggle test and gets one in the hero test only once hero
// records name it.
constexpr AgentId kSlPlayer = 40;

// Gives each test a controlled player, a frame root and one listening frame. The root must exist
// before the listener is created. On the way down the frames go first, then the remembered group
// states are dropped, since they would otherwise carry over into the next test.
class GmSkListStates : public chstatetest::ChStateTest {
protected:
    void SetUp() override {
        chstatetest::ChStateTest::SetUp();
        chstatetest::SetControlled(kSlPlayer);
        chstatetest::P().professions[kSlPlayer] = {1, 0, 0};
        FrRootCreate();
        g_slNotices.clear();
        FrameCreate(0, 0, 1, &SlListenerProc, nullptr, nullptr);
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        GmSkListContextReset();
        chstatetest::ChStateTest::TearDown();
    }
    // Feeds a record straight to the attribute handler, the first word being the message number. A
    // result of 1 means the handler took it.
    static void Attrib(std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> record = chstatetest::Msg(words);
        EXPECT_EQ(ChCliAttribOnMessage(ChCliAttribs(), record.data()), 1u);
    }
};

TEST_F(GmSkListStates, AttributeGroupsOpenWhenPointsArrive) {
    // Kind 1 by attribute: attributes start collapsed, other groups expanded.
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 1, 0, 17), 0u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 1, 0, 51), 1u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 1, 3, 17), 1u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 0, 0, 17), 1u);
    // No owner, or kind 5: always expanded.
    EXPECT_EQ(GmSkListIsExpanded(0, 1, 0, 17), 1u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 5, 0, 17), 1u);

    Attrib({56, kSlPlayer, 10, 0});
    Attrib({60, kSlPlayer, 17, 0, 0});
    GmSkListFollowAttributes(kSlPlayer);
    EXPECT_TRUE(g_slNotices.empty());  // no points: stays collapsed, nothing said
    Attrib({60, kSlPlayer, 17, 2, 2});
    // Compares the attribute's points with the remembered state and broadcasts only on a change:
    // going from 0 to 2 points turns group 17 from 0 to 1 with a single notice.
    GmSkListFollowAttribute(kSlPlayer, 17);
    ASSERT_EQ(g_slNotices.size(), 1u);
    const GmSkListGroupState n = g_slNotices[0];
    EXPECT_EQ(std::vector<uint32_t>({n.agent, n.kind, n.key, n.group, n.expanded}),
              (std::vector<uint32_t>{kSlPlayer, 1, 0, 17, 1}));
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 1, 0, 17), 1u);
    GmSkListFollowAttribute(kSlPlayer, 17);  // nothing changed
    EXPECT_EQ(g_slNotices.size(), 1u);
    // Losing the points closes it again.
    Attrib({60, kSlPlayer, 17, 0, 0});
    GmSkListFollowAttribute(kSlPlayer, 17);
    ASSERT_EQ(g_slNotices.size(), 2u);
    EXPECT_EQ(g_slNotices[1].expanded, 0u);
}

TEST_F(GmSkListStates, TogglesAreStoredPerOwnerKindAndKeyAndBroadcast) {
    // An untouched group counts as expanded here, so the first toggle stores 0 and the second
    // returns it to 1, each with one notice.
    GmSkListToggle(kSlPlayer, 2, 4, 7);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 2, 4, 7), 0u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 2, 3, 7), 1u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 3, 4, 7), 1u);
    GmSkListToggle(kSlPlayer, 2, 4, 7);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 2, 4, 7), 1u);
    EXPECT_EQ(g_slNotices.size(), 2u);
    // Setting the same flag says nothing.
    GmSkListSetExpanded(kSlPlayer, 2, 4, 7, 1);
    EXPECT_EQ(g_slNotices.size(), 2u);
    // Agents without a slot, kind 5 toggles and keys out of range are the caller's fault.
    EXPECT_EQ(GmSkListSlotOf(kSlPlayer), 0u);
    // Asking for a slot is harmless for an unknown agent, but toggling for one is fatal, so
    // callers must check the slot first.
    EXPECT_EQ(GmSkListSlotOf(kSlPlayer + 1), GmSkListNoSlot);
    EXPECT_FATAL(GmSkListToggle(kSlPlayer + 1, 2, 4, 7), nullptr);
    EXPECT_FATAL(GmSkListToggle(kSlPlayer, 5, 4, 7), nullptr);
    EXPECT_FATAL(GmSkListToggle(kSlPlayer, 2, 8, 7), nullptr);
    // A reset forgets everything.
    GmSkListToggle(kSlPlayer, 2, 4, 7);
    // The group was collapsed just before; otherwise the check below would pass on the default of
    // 1 alone.
    GmSkListContextReset();
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 2, 4, 7), 1u);
}

TEST_F(GmSkListStates, HeroesHaveSlotsByRecordNumber) {
    auto hero = [](std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> record = chstatetest::Msg(words);
        EXPECT_EQ(ChCliHeroOnMessage(ChCliHeroes(), record.data()), 1u);
    };
    hero({115, 3, 10, 0, 0, 0, 0, 0, 0});
    hero({114, 3, 41, 77, 1});
    // Hero record 3 gets slot 4, one above its number, because slot 0 belongs to the player.
    EXPECT_EQ(GmSkListSlotOf(41), 4u);
    // The hero's groups are its own.
    GmSkListToggle(41, 2, 4, 7);
    EXPECT_EQ(GmSkListIsExpanded(41, 2, 4, 7), 0u);
    EXPECT_EQ(GmSkListIsExpanded(kSlPlayer, 2, 4, 7), 1u);
    EXPECT_EQ(GmSkListSlotOf(0), GmSkListNoSlot);
}

}  // namespace
