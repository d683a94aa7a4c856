// The skill list, its card and the small controls as frames: entry ids of repeated
// skills, group order, collapsed attribute groups that open when points arrive, the
// grouping key following its preference, the detailed rows' tags and stats, the card's
// lines, tag and drag, the card giving way to the list and the stat line's value.
#include "ui/skill/gmsklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/pref_internal.h"
#include "frame/ctltext/ctltext.h"
#include "frame/text/frtext.h"
#include "frame/ctlview/ctlview.h"
#include "frame/form/frform.h"
#include "base/file/fileseam.h"
#include "platform/file/file.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/chstate/chstatetest.h"
#include "game/chstate/chtopics.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "text/strings/textdecode.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/iconsart.h"
#include "ui/skill/gmskcache.h"
#include "ui/skill/gmskcard.h"
#include "ui/skill/gmskcardctl.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmsklistctx.h"
#include "ui/skill/gmsklistkeys.h"
#include "ui/skill/gmskrules.h"

namespace {

constexpr AgentId kSlcPlayer = 52;

uint32_t SlcFind(const std::function<bool(const SkillRow&)>& want, uint32_t after = 0) {
    for (uint32_t id = after + 1; id < ConstSkillCount; ++id)
        if (want(*ConstGetSkill(id))) return id;
    return 0;
}
void* SlcWord(uintptr_t v) { return reinterpret_cast<void*>(v); }

// The owner window: answers the drag questions and records what it heard.
struct SlcOwnerLog {
    std::vector<uint32_t> codes;
    uint32_t allowDrag = 1;
    SkListItem lastSelection{0, 0};
};
SlcOwnerLog g_slcOwner;

uint32_t SlcOwnerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgNotifyParent || !arg) return 0;
    const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
    g_slcOwner.codes.push_back(n.code);
    if (n.code == GmSkListNotifyMayDrag && n.out) *static_cast<uint32_t*>(n.out) = g_slcOwner.allowDrag;
    if (n.code == GmSkListNotifySelection && n.arg) g_slcOwner.lastSelection = *static_cast<const SkListItem*>(n.arg);
    return 0;
}

class GmSkListControl : public chstatetest::ChStateTest {
protected:
    void SetUp() override {
        chstatetest::ChStateTest::SetUp();
        chstatetest::SetControlled(kSlcPlayer);
        iconsart::Install();
        PrefLoad();
        PrefSetValueInternal(GmSkPrefSortMethod, 0, false);
        PrefSetValueInternal(GmSkPrefViewMode, 0, false);
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        g_slcOwner = {};
        owner_ = FrameCreate(0, 0, 1, &SlcOwnerProc, nullptr, nullptr);
        FrameSetRect(owner_, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
        GmSkListContextReset();
        EXPECT_EQ(GmSkImageCache(), nullptr);
        iconsart::Remove();
        PrefUnload();
        chstatetest::ChStateTest::TearDown();
    }
    FrameId MakeList(uint32_t childId, uint32_t style = 0, float w = 600, float h = 600) {
        const FrameId l = FrameCreate(owner_, style, childId, &GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(l, 0, 0, w, h);
        FrProcessPositionQueue();
        return l;
    }
    static void Add(FrameId list, uint32_t skill, uint32_t flags = 0) {
        SkListItem item{skill, flags};
        FrameSendMsg(list, GmSkListMsgAdd, &item, nullptr);
        FrProcessPositionQueue();
    }
    static GmSkListView View(FrameId list) {
        GmSkListView v;
        EXPECT_TRUE(GmSkListInspect(list, &v));
        return v;
    }
    static const GmSkListGroupView* Group(const GmSkListView& v, uint32_t id) {
        for (const GmSkListGroupView& g : v.groups)
            if (g.id == id) return &g;
        return nullptr;
    }
    static std::optional<GmSkListGroupView> GroupOf(FrameId list, uint32_t id) {
        const GmSkListView v = View(list);
        if (const GmSkListGroupView* g = Group(v, id)) return *g;
        return std::nullopt;
    }
    static void Attrib(std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> record = chstatetest::Msg(words);
        EXPECT_EQ(ChCliAttribOnMessage(ChCliAttribs(), record.data()), 1u);
    }
    FrameId owner_ = 0;
};

TEST_F(GmSkListControl, RepeatedSkillsTakeStepIdsAndRemovalTakesTheLast) {
    const FrameId list = MakeList(2);
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute < 51; });
    ASSERT_NE(skill, 0u);
    uint32_t empty = 0;
    FrameSendMsg(list, GmSkListMsgIsEmpty, nullptr, &empty);
    EXPECT_EQ(empty, 1u);
    Add(list, skill);
    Add(list, skill);
    const uint32_t group = GmSkListGroupOf(GmSkListKeyAttribute, skill, 0).id;
    const std::optional<GmSkListGroupView> g = GroupOf(list, group);
    ASSERT_TRUE(g);
    std::vector<uint32_t> ids = g->entries;  // equal names: either order
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{skill, skill + 8192}));
    uint32_t count = 0;
    FrameSendMsg(list, GmSkListMsgCount, SlcWord(skill), &count);
    EXPECT_EQ(count, 2u);

    FrameSendMsg(list, GmSkListMsgRemove, SlcWord(skill), nullptr);
    EXPECT_EQ(GroupOf(list, group)->entries, std::vector<uint32_t>{skill});
    // The last occurrence takes its group with it.
    FrameSendMsg(list, GmSkListMsgRemove, SlcWord(skill), nullptr);
    EXPECT_FALSE(GroupOf(list, group));
    FrameSendMsg(list, GmSkListMsgIsEmpty, nullptr, &empty);
    EXPECT_EQ(empty, 1u);
    EXPECT_FATAL(FrameSendMsg(list, GmSkListMsgRemove, SlcWord(skill), nullptr), nullptr);
}

// Skill ids reach the list from server data: one beyond the skill table (3410 and up)
// is logged and dropped, whatever asks with it.
TEST_F(GmSkListControl, SkillIdsBeyondTheTableAreLoggedAndDropped) {
    const FrameId list = MakeList(2);
    for (const uint32_t bad : {uint32_t(ConstSkillCount), uint32_t(ConstSkillCount) + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        LogLines log(2);
        Add(list, bad);
        uint32_t count = 7;
        FrameSendMsg(list, GmSkListMsgCount, SlcWord(bad), &count);
        EXPECT_EQ(count, 0u);
        SkListItem item{bad, 0};
        FrameSendMsg(list, GmSkListMsgSelect, &item, nullptr);
        FrameSendMsg(list, GmSkListMsgRemove, SlcWord(bad), nullptr);
        uint32_t empty = 0;
        FrameSendMsg(list, GmSkListMsgIsEmpty, nullptr, &empty);
        EXPECT_EQ(empty, 1u);
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("GmCtlSkList::") != std::string::npos; }),
                  4);
    }
}

TEST_F(GmSkListControl, AttributeGroupsFirstThenTitleTracksThenTheRest) {
    const FrameId list = MakeList(2);
    std::vector<uint32_t> skills;
    // Three attributes, a title track and a skill with neither.
    uint32_t after = 0;
    std::vector<uint32_t> attributes;
    while (attributes.size() < 3) {
        after = SlcFind([&](const SkillRow& r) {
            return r.attribute < 51 && std::find(attributes.begin(), attributes.end(), r.attribute) == attributes.end();
        }, after);
        ASSERT_NE(after, 0u);
        attributes.push_back(ConstGetSkill(after)->attribute);
        skills.push_back(after);
    }
    const uint32_t track = SlcFind([](const SkillRow& r) { return r.attribute == 51 && GmSkTitleTrack(r) < 48; });
    const uint32_t neither = SlcFind([](const SkillRow& r) { return r.attribute == 51 && GmSkTitleTrack(r) == 48; });
    ASSERT_NE(track, 0u);
    ASSERT_NE(neither, 0u);
    // Added in the reverse of the order they must show in.
    for (const uint32_t s : {neither, track, skills[2], skills[1], skills[0]}) Add(list, s);
    const GmSkListView v = View(list);
    ASSERT_EQ(v.groups.size(), 5u);
    std::vector<int32_t> sortKeys;
    for (const GmSkListGroupView& g : v.groups) sortKeys.push_back(g.id < 51 ? 0 : g.id == 51 ? 2 : 1);
    EXPECT_EQ(sortKeys, (std::vector<int32_t>{0, 0, 0, 1, 2}));
    // The attribute groups by their titles.
    for (size_t i = 0; i + 1 < 3; ++i) {
        TArray<char16_t> a, b;
        GmSkListGroupTitle(0, *ConstGetSkill(SlcFind([&](const SkillRow& r) { return r.attribute == v.groups[i].id; })), 0, &a);
        GmSkListGroupTitle(0, *ConstGetSkill(SlcFind([&](const SkillRow& r) { return r.attribute == v.groups[i + 1].id; })), 0,
                           &b);
        EXPECT_LE(GmSkListCompareText(a.Data(), b.Data()), 0) << i;
    }
    // With no owner every group is open.
    for (const GmSkListGroupView& g : v.groups) EXPECT_TRUE(g.expanded) << g.id;
}

// A group's entries stand in the order of their names: a name that arrives after the
// entry was made (string files read later, another language) moves it to its place, an
// entry made afterwards takes its place among them, and a regroup keeps the order.
TEST_F(GmSkListControl, EntriesStandInTheOrderOfTheirNamesAsTheNamesArrive) {
    std::vector<uint32_t> skills;
    const uint32_t attribute = ConstGetSkill(SlcFind([](const SkillRow& r) { return r.attribute < 51; }))->attribute;
    for (uint32_t after = 0; skills.size() < 5;) {
        after = SlcFind([&](const SkillRow& r) { return r.attribute == attribute; }, after);
        ASSERT_NE(after, 0u);
        skills.push_back(after);
    }
    const FrameId list = MakeList(2);
    const auto entry = [&](uint32_t skill) {
        const FrameId groups = CtlViewGetContent(FrameGetChild(list, GmSkListChildView));
        return FrameGetChild(FrameGetChild(FrameGetChild(groups, attribute), GmSkGroupChildEntries), skill);
    };
    const auto name = [&](uint32_t skill, const char16_t* text) {
        FrameTextDecoded decoded{0, text};
        FrameHandlerSend(entry(skill), FrameMsgTextDecoded, &decoded, nullptr);
    };
    const auto order = [&] { return GroupOf(list, attribute)->entries; };
    for (uint32_t i = 0; i < 4; ++i) Add(list, skills[i]);
    const char16_t* names[4] = {u"Delta", u"Alpha", u"Charlie", u"Bravo"};
    for (uint32_t i = 0; i < 4; ++i) name(skills[i], names[i]);
    const std::vector<uint32_t> byName = {skills[1], skills[3], skills[2], skills[0]};
    EXPECT_EQ(order(), byName);
    Add(list, skills[4]);
    name(skills[4], u"Echo");
    std::vector<uint32_t> want = byName;
    want.push_back(skills[4]);
    EXPECT_EQ(order(), want);
    name(skills[0], u"Able");  // another language
    want.erase(std::find(want.begin(), want.end(), skills[0]));
    want.insert(want.begin(), skills[0]);
    EXPECT_EQ(order(), want);
    for (const uint32_t key : {GmSkListKeyFlag, GmSkListKeyAttribute}) {
        PrefSetValueInternal(GmSkPrefSortMethod, key, false);
        PrefValueNotice notice{GmSkPrefSortMethod, key};
        FrNotify(PrefNotifyValue, &notice, nullptr);
    }
    EXPECT_EQ(order(), want);
}

TEST_F(GmSkListControl, GroupsFollowTheOwnersKindAndStoredStates) {
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute == 17; });
    ASSERT_NE(skill, 0u);
    struct Case {
        uint32_t owner, kind;
        bool expanded;
    };
    // Kind 1 by attribute with an owner without points starts collapsed; no owner or
    // kind 5 shows everything.
    const Case cases[] = {{kSlcPlayer, 1, false}, {kSlcPlayer, 0, true}, {0, 1, true}, {kSlcPlayer, 5, true}};
    uint32_t id = 10;
    for (const Case& c : cases) {
        const FrameId list = MakeList(id++);
        FrameSendMsg(list, GmSkListMsgKind, SlcWord(c.kind), nullptr);
        FrameSendMsg(list, GmSkListMsgOwner, SlcWord(c.owner), nullptr);
        Add(list, skill);
        const std::optional<GmSkListGroupView> g = GroupOf(list, 17);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->expanded, c.expanded) << c.owner << " " << c.kind;
        FrameDestroy(list);
    }
}

TEST_F(GmSkListControl, PointsInAnAttributeOpenItsGroupInEveryListOfThatOwner) {
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute == 17; });
    ASSERT_NE(skill, 0u);
    FrameId lists[2];
    for (uint32_t i = 0; i < 2; ++i) {
        lists[i] = MakeList(20 + i);
        FrameSendMsg(lists[i], GmSkListMsgKind, SlcWord(1), nullptr);
        FrameSendMsg(lists[i], GmSkListMsgOwner, SlcWord(kSlcPlayer), nullptr);
        Add(lists[i], skill);
    }
    // A list of another kind keeps its own state.
    const FrameId other = MakeList(22);
    FrameSendMsg(other, GmSkListMsgKind, SlcWord(2), nullptr);
    FrameSendMsg(other, GmSkListMsgOwner, SlcWord(kSlcPlayer), nullptr);
    Add(other, skill);
    for (const FrameId l : lists) EXPECT_FALSE(GroupOf(l, 17)->expanded);

    Attrib({56, kSlcPlayer, 10, 0});
    Attrib({60, kSlcPlayer, 17, 3, 3});
    GmSkListFollowAttribute(kSlcPlayer, 17);
    for (const FrameId l : lists) EXPECT_TRUE(GroupOf(l, 17)->expanded);
    EXPECT_TRUE(GroupOf(other, 17)->expanded);
}

TEST_F(GmSkListControl, ClickingAGroupHeaderCollapsesItForTheOwner) {
    const FrameId list = MakeList(2);
    FrameSendMsg(list, GmSkListMsgKind, SlcWord(0), nullptr);
    FrameSendMsg(list, GmSkListMsgOwner, SlcWord(kSlcPlayer), nullptr);
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute == 17; });
    Add(list, skill);
    ASSERT_TRUE(GroupOf(list, 17)->expanded);
    const FrameId groups = CtlViewGetContent(FrameGetChild(list, GmSkListChildView));
    const FrameId group = CtlFrameListGetItem(groups, 17);
    uint32_t open = 0;
    FrameNotifyParent(FrameGetChild(group, GmSkGroupChildHeader), 6, &open, nullptr);
    EXPECT_FALSE(GroupOf(list, 17)->expanded);
    EXPECT_EQ(GmSkListIsExpanded(kSlcPlayer, 0, 0, 17), 0u);
}

TEST_F(GmSkListControl, AHeaderClickWithoutGroupMemoryLeavesTheGroupOpen) {
    // The window set no kind (5), or an owner with no slot: the player's click must not
    // end the program.
    struct Case {
        uint32_t kind;
        AgentId owner;
    };
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute == 17; });
    uint32_t id = 70;
    for (const Case& c : {Case{5, kSlcPlayer}, Case{0, kSlcPlayer + 7}}) {
        const FrameId list = MakeList(id++);
        FrameSendMsg(list, GmSkListMsgKind, SlcWord(c.kind), nullptr);
        FrameSendMsg(list, GmSkListMsgOwner, SlcWord(c.owner), nullptr);
        Add(list, skill);
        const FrameId group = CtlFrameListGetItem(CtlViewGetContent(FrameGetChild(list, GmSkListChildView)), 17);
        LogLines log(2);
        uint32_t open = 0;
        FrameNotifyParent(FrameGetChild(group, GmSkGroupChildHeader), 6, &open, nullptr);
        EXPECT_EQ(log.Take().size(), 1u) << c.kind;
        EXPECT_TRUE(GroupOf(list, 17)->expanded) << c.kind;
        FrameDestroy(list);
    }
}

// Listens for the sealed-deck option under its own code and for the quest markers'.
std::vector<uint32_t> g_slcHeardCodes;
GmSkSealedDeckNotice g_slcSealed{};
uint32_t SlcListenerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgAttach) {
        FrameRegisterNotify(msg->frame, GmSkNotifySealedDeckOption);
        FrameRegisterNotify(msg->frame, 0x1000014D);
    }
    if (msg->msg == GmSkNotifySealedDeckOption || msg->msg == 0x1000014D) {
        g_slcHeardCodes.push_back(msg->msg);
        if (msg->msg == GmSkNotifySealedDeckOption && arg) g_slcSealed = *static_cast<const GmSkSealedDeckNotice*>(arg);
    }
    return 0;
}

TEST_F(GmSkListControl, TheSealedDeckOptionHasACodeOfItsOwn) {
    g_slcHeardCodes.clear();
    FrameCreate(0, 0, 80, &SlcListenerProc, nullptr, nullptr);
    const FrameId list = MakeList(2);
    // The sealed-deck menu's choice as the menu reports it (code 9 with the option).
    uint32_t option = 1;
    FrameNotifyRecord chosen{0, GmSkListChildSealedMenu, 9, &option, nullptr};
    FrameHandlerSend(list, FrameMsgNotifyParent, &chosen, nullptr);
    EXPECT_EQ(g_slcHeardCodes, std::vector<uint32_t>{GmSkNotifySealedDeckOption});
    EXPECT_EQ(g_slcSealed.option, 1u);
    EXPECT_EQ(g_slcSealed.value34, PrefGetValue(34));
    EXPECT_EQ(g_slcSealed.flags73to77[4], PrefGetFlag(77));
}

TEST_F(GmSkListControl, SortPreferenceRegroupsAndKeepsTheSelection) {
    const FrameId list = MakeList(2);
    std::vector<uint32_t> skills;
    for (uint32_t after = 0; skills.size() < 6;) {
        after = SlcFind([](const SkillRow& r) { return r.attribute < 51; }, after);
        ASSERT_NE(after, 0u);
        skills.push_back(after);
    }
    for (const uint32_t s : skills) Add(list, s);
    SkListItem chosen{skills[3], 0};
    FrameSendMsg(list, GmSkListMsgSelect, &chosen, nullptr);
    SkListItem selected{0, 0};
    FrameSendMsg(list, GmSkListMsgGetSelection, nullptr, &selected);
    EXPECT_EQ(selected.skill, skills[3]);

    // The store's change as the preference store announces it.
    PrefSetValueInternal(GmSkPrefSortMethod, 3, false);
    PrefValueNotice notice{GmSkPrefSortMethod, 3};
    FrNotify(PrefNotifyValue, &notice, nullptr);
    const GmSkListView v = View(list);
    EXPECT_EQ(v.key, GmSkListKeyFlag);
    size_t entries = 0;
    for (const GmSkListGroupView& g : v.groups) {
        EXPECT_LE(g.id, 1u);
        entries += g.entries.size();
    }
    EXPECT_EQ(entries, skills.size());
    selected = {0, 0};
    FrameSendMsg(list, GmSkListMsgGetSelection, nullptr, &selected);
    EXPECT_EQ(selected.skill, skills[3]);
    // The card shows it.
    GmSkCardState card{};
    ASSERT_TRUE(GmSkCardInspect(FrameGetChild(list, GmSkListChildCard), &card));
    EXPECT_EQ(card.skill, skills[3]);
}

TEST_F(GmSkListControl, RegroupingMovesTheEntriesItMadeInsteadOfMakingThemAgain) {
    const FrameId list = MakeList(2);
    std::vector<uint32_t> skills;
    for (uint32_t after = 0; skills.size() < 5;) {
        after = SlcFind([](const SkillRow& r) { return r.attribute < 51; }, after);
        ASSERT_NE(after, 0u);
        skills.push_back(after);
    }
    for (const uint32_t s : skills) Add(list, s);
    Add(list, skills[1]);  // the same skill twice
    // Every entry frame, and every entry id (the two of a repeated skill are alike: which
    // takes which id follows their order in the group).
    const auto entries = [&] {
        std::pair<std::vector<FrameId>, std::vector<uint32_t>> out;
        const FrameId groups = CtlViewGetContent(FrameGetChild(list, GmSkListChildView));
        for (const FrameId g : GmSkListItems(groups))
            for (const FrameId e : GmSkListItems(FrameGetChild(g, GmSkGroupChildEntries))) {
                out.first.push_back(e);
                out.second.push_back(FrameGetChildId(e));
            }
        std::sort(out.first.begin(), out.first.end());
        std::sort(out.second.begin(), out.second.end());
        return out;
    };
    const auto before = entries();
    ASSERT_EQ(before.first.size(), skills.size() + 1);
    for (const uint32_t key : {GmSkListKeyFlag, GmSkListKeyAttribute}) {
        PrefSetValueInternal(GmSkPrefSortMethod, key, false);
        PrefValueNotice notice{GmSkPrefSortMethod, key};
        FrNotify(PrefNotifyValue, &notice, nullptr);
        ASSERT_EQ(View(list).key, key);
        // The same frames under the same ids: the repeated skill keeps skill and skill + 8192.
        EXPECT_EQ(entries(), before) << "key " << key;
    }
    const GmSkListView v = View(list);
    for (const GmSkListGroupView& g : v.groups) {
        if (std::count(g.entries.begin(), g.entries.end(), skills[1])) {
            EXPECT_EQ(std::count(g.entries.begin(), g.entries.end(), skills[1] + GmSkEntryIdStep), 1);
        }
    }
}

// A regrouped list lends its old groups, and those left over by earlier regroups, to the
// new ones: after any path of keys and views it must hold what a list filled under the
// last ones holds (groups, order, titles, headers, entries and their view, also of
// entries added afterwards), and its groups' counts must let them go when their skills
// are removed.
TEST_F(GmSkListControl, ARegroupedListMatchesOneFilledUnderItsLastKey) {
    std::vector<uint32_t> skills;
    for (uint32_t after = 0; skills.size() < 40;) {
        after = SlcFind([](const SkillRow& r) { return r.attribute < 51; }, after);
        ASSERT_NE(after, 0u);
        skills.push_back(after);
    }
    skills.push_back(skills[3]);  // a repeated skill
    std::vector<uint32_t> later;  // added after the regroups, to groups lent by them
    for (uint32_t after = skills[39]; later.size() < 10;) {
        after = SlcFind([](const SkillRow& r) { return r.attribute < 51; }, after);
        ASSERT_NE(after, 0u);
        later.push_back(after);
    }
    const auto setPref = [](uint32_t pref, uint32_t value) {
        PrefSetValueInternal(pref, value, false);
        PrefValueNotice notice{pref, value};
        FrNotify(PrefNotifyValue, &notice, nullptr);
    };
    constexpr uint32_t kView = 100;  // a step that sets the view mode (100 + mode)
    const auto step = [&](uint32_t s) {
        if (s >= kView)
            setPref(GmSkPrefViewMode, s - kView);
        else
            setPref(GmSkPrefSortMethod, s);
    };
    struct Shape {
        uint32_t id;
        std::u16string title;
        int32_t sortKey;
        bool header, expanded;
        std::vector<std::pair<uint32_t, bool>> entries;  // id, shown as a row with its name
        bool operator==(const Shape&) const = default;
    };
    const auto shape = [](FrameId list) {
        std::vector<Shape> out;
        for (const FrameId g : GmSkListItems(CtlViewGetContent(FrameGetChild(list, GmSkListChildView)))) {
            Shape s{FrameGetChildId(g), {}, 0, FrameGetChild(g, GmSkGroupChildHeader) != 0,
                    FrameIsVisible(FrameGetChild(g, GmSkGroupChildEntries)) != 0, {}};
            TArray<char16_t> title;
            FrameSendMsg(g, GmSkGroupMsgTitle, nullptr, &title);
            s.title = title.Data();
            FrameSendMsg(g, GmSkGroupMsgSortKey, nullptr, &s.sortKey);
            for (const FrameId e : GmSkListItems(FrameGetChild(g, GmSkGroupChildEntries)))
                s.entries.emplace_back(FrameGetChildId(e), FrameGetChild(e, GmSkEntryChildName) != 0);
            std::sort(s.entries.begin(), s.entries.end());  // the repeated skill's two are alike
            out.push_back(std::move(s));
        }
        return out;
    };
    const std::vector<std::vector<uint32_t>> paths = {
        {GmSkListKeyFlag},
        {GmSkListKeyCampaign, GmSkListKeyCost, GmSkListKeyAttribute},
        {GmSkListKeyProfession, GmSkListKeyType, GmSkListKeyCountdown, GmSkListKeyActivation},
        {GmSkListKeyActivation, GmSkListKeyFlag, GmSkListKeyCampaign, GmSkListKeyType, GmSkListKeyCost},
        {GmSkListKeyCampaign, kView + 2, GmSkListKeyCost},  // the groups of the pool missed the view
    };
    uint32_t child = 10;
    for (const auto& path : paths) {
        setPref(GmSkPrefViewMode, 0);
        setPref(GmSkPrefSortMethod, GmSkListKeyAttribute);
        const FrameId regrouped = MakeList(child++);
        for (const uint32_t s : skills) Add(regrouped, s);
        for (const uint32_t s : path) step(s);
        for (const uint32_t s : later) Add(regrouped, s);
        FrProcessPositionQueue();
        const FrameId fresh = MakeList(child++);
        for (const uint32_t s : skills) Add(fresh, s);
        for (const uint32_t s : later) Add(fresh, s);
        std::vector<Shape> want = shape(fresh), got = shape(regrouped);
        ASSERT_FALSE(want.empty());
        // Groups in order of their sort keys; those alike (titles that do not decode here
        // compare equal) in the order they were made, which a regroup does not share.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const Shape& a, const Shape& b) { return a.sortKey < b.sortKey; }));
        const auto byId = [](const Shape& a, const Shape& b) { return a.id < b.id; };
        std::sort(want.begin(), want.end(), byId);
        std::sort(got.begin(), got.end(), byId);
        EXPECT_TRUE(got == want) << "path ending with key " << path.back() << ": " << got.size() << " groups, "
                                 << want.size() << " wanted";
        for (const auto* removed : {&skills, &later})
            for (const uint32_t s : *removed) FrameSendMsg(regrouped, GmSkListMsgRemove, SlcWord(s), nullptr);
        uint32_t empty = 0;
        FrameSendMsg(regrouped, GmSkListMsgIsEmpty, nullptr, &empty);
        EXPECT_EQ(empty, 1u) << "path ending with key " << path.back();
        FrameDestroy(regrouped);
        FrameDestroy(fresh);
    }
}

TEST_F(GmSkListControl, DetailedRowsShowTagsOrStats) {
    PrefSetValueInternal(GmSkPrefViewMode, 2, false);
    const uint32_t skill = SlcFind([](const SkillRow& r) {
        uint32_t kinds[4];
        GmSkCardStatKinds(r, kinds);
        return r.attribute < 51 && kinds[0] != GmSkStatNone;
    });
    ASSERT_NE(skill, 0u);
    struct Case {
        uint32_t flags;
        uint32_t tagText;  // 0: no tag child
        bool stats;
    };
    const Case cases[] = {{0x1 | 0x2, 903, false}, {0x2, 0, true}, {0x1 | 0x4, 904, false}, {0x1, 0, true}};
    uint32_t id = 30;
    for (const Case& c : cases) {
        const FrameId list = MakeList(id++);
        Add(list, skill, c.flags);
        const FrameId groups = CtlViewGetContent(FrameGetChild(list, GmSkListChildView));
        const FrameId group = CtlFrameListGetItem(groups, GmSkListGroupOf(0, skill, 0).id);
        const FrameId entry = CtlFrameListGetItem(FrameGetChild(group, GmSkGroupChildEntries), skill);
        ASSERT_NE(entry, 0u);
        const FrameId tag = FrameGetChild(entry, GmSkEntryChildTag);
        EXPECT_EQ(tag != 0, c.tagText != 0) << c.flags;
        if (tag) {
            TArray<char16_t> source;
            CtlTextGetSource(tag, &source);
            EXPECT_EQ(std::u16string(source.Data()), std::u16string(TextEncodeString(c.tagText))) << c.flags;
        }
        EXPECT_EQ(FrameGetChild(entry, 2) != 0, c.stats) << c.flags;
        float size[2];
        GmSkEntrySize(2, 300, size);
        EXPECT_EQ(size[1], 26.0f);
        FrameDestroy(list);
    }
}

TEST_F(GmSkListControl, TheCardGivesWayWhenTheListWouldKeepTooLittle) {
    const FrameId probe = MakeList(2);
    const FrameId menu = FrameGetChild(probe, GmSkListChildSortMenu);
    float header[4];
    FrameGetOuterRect(header, menu);
    const float headerHeight = header[3] - header[1];
    FrameDestroy(probe);
    // The list keeps at least 60 below the 145-high card, its 3 margin and the 2 gap.
    const float needed = headerHeight + 2 + 145 + 3 + 60;
    struct Case {
        float height;
        bool card;
    };
    uint32_t id = 40;
    for (const Case& c : {Case{needed + 20, true}, Case{needed + 0.5f, true}, Case{needed - 1, false}, Case{100, false}}) {
        const FrameId list = MakeList(id++, 0, 400, c.height);
        EXPECT_EQ(FrameIsVisible(FrameGetChild(list, GmSkListChildCard)) != 0, c.card) << c.height;
        float view[4];
        FrameGetOuterRect(view, FrameGetChild(list, GmSkListChildView));
        if (c.card) {
            EXPECT_GE(view[3] - view[1], 60.0f) << c.height;
        }
        FrameDestroy(list);
    }
    // Without a card there is none to show.
    const FrameId bare = MakeList(50, GmSkListStyleNoCard);
    EXPECT_EQ(FrameGetChild(bare, GmSkListChildCard), 0u);
}

TEST_F(GmSkListControl, SelectionReachesTheOwnerAndTheCard) {
    const FrameId list = MakeList(2);
    const uint32_t a = SlcFind([](const SkillRow& r) { return r.attribute < 51; });
    const uint32_t b = SlcFind([&](const SkillRow& r) { return r.attribute < 51 && r.attribute != ConstGetSkill(a)->attribute; });
    Add(list, a, 0x2);
    Add(list, b, 0x9);
    SkListItem chosen{b, 0x9};
    FrameSendMsg(list, GmSkListMsgSelect, &chosen, nullptr);
    GmSkCardState card{};
    ASSERT_TRUE(GmSkCardInspect(FrameGetChild(list, GmSkListChildCard), &card));
    EXPECT_EQ(card.skill, b);
    EXPECT_EQ(card.flags, 0x1u);  // the card keeps the three bits it knows
    // The owner hears the selection made by the entry list.
    EXPECT_EQ(g_slcOwner.lastSelection.skill, b);
    EXPECT_EQ(g_slcOwner.lastSelection.flags, 0x9u);
    // Only one group holds a selection.
    chosen = {a, 0x2};
    FrameSendMsg(list, GmSkListMsgSelect, &chosen, nullptr);
    SkListItem selected{0, 0};
    FrameSendMsg(list, GmSkListMsgGetSelection, nullptr, &selected);
    EXPECT_EQ(selected.skill, a);
}

// A header tells its group when its text is decoded (code 7 with the decode's cookie);
// only a code 7 without an argument asks for the group. Group counts change and their
// headers show them again at the next frame: the selection, the card and the owner
// stay as they were, and a bare code 7 still selects the group.
TEST_F(GmSkListControl, AHeadersTextArrivingLeavesTheSelectionAlone) {
    const FrameId list = MakeList(2);
    const uint32_t a = SlcFind([](const SkillRow& r) { return r.attribute < 51; });
    const uint32_t a2 = SlcFind([&](const SkillRow& r) { return r.attribute == ConstGetSkill(a)->attribute; }, a);
    const uint32_t b = SlcFind([&](const SkillRow& r) { return r.attribute < 51 && r.attribute != ConstGetSkill(a)->attribute; });
    ASSERT_NE(a2, 0u);
    for (const uint32_t s : {a, b}) Add(list, s);
    SkListItem chosen{b, 0};
    FrameSendMsg(list, GmSkListMsgSelect, &chosen, nullptr);
    g_slcOwner.codes.clear();
    const auto selected = [&] {
        SkListItem item{0, 0};
        FrameSendMsg(list, GmSkListMsgGetSelection, nullptr, &item);
        return item.skill;
    };
    const auto cardSkill = [&] {
        GmSkCardState card{};
        EXPECT_TRUE(GmSkCardInspect(FrameGetChild(list, GmSkListChildCard), &card));
        return card.skill;
    };
    for (const uint32_t s : {a2, a}) {
        Add(list, s);
        FrNotifyDispatch(FrNotifyFrameBegin, nullptr, nullptr);
        FrProcessPositionQueue();
        TextUpdate(0);
        EXPECT_EQ(selected(), b) << "after adding " << s;
        EXPECT_EQ(cardSkill(), b) << "after adding " << s;
    }
    EXPECT_EQ(std::count(g_slcOwner.codes.begin(), g_slcOwner.codes.end(), GmSkListNotifySelection), 0);
    // The header's own text decoded, told again with its cookie, changes nothing either.
    const FrameId groups = CtlViewGetContent(FrameGetChild(list, GmSkListChildView));
    const FrameId groupA = CtlFrameListGetItem(groups, ConstGetSkill(a)->attribute);
    ASSERT_NE(FrameGetChild(groupA, GmSkGroupChildHeader), 0u);
    FrameNotifyParent(FrameGetChild(groupA, GmSkGroupChildHeader), 7, SlcWord(5), nullptr);
    EXPECT_EQ(selected(), b);
    FrameNotifyParent(FrameGetChild(groupA, GmSkGroupChildHeader), 7, nullptr, nullptr);
    const uint32_t now = selected();
    EXPECT_TRUE(now == a || now == a2) << now;
}

TEST_F(GmSkListControl, EntriesFollowTheirDecodedNames) {
    const FrameId list = MakeList(2);
    // Four skills of one attribute; the landed table names them all alike, so each gets
    // its name as the text module hands a decoded text over (cookie 0).
    std::vector<uint32_t> skills;
    for (uint32_t after = 0; skills.size() < 4;) {
        after = SlcFind([](const SkillRow& r) { return r.attribute == 17; }, after);
        ASSERT_NE(after, 0u);
        skills.push_back(after);
    }
    for (const uint32_t s : skills) Add(list, s);
    const FrameId group = CtlFrameListGetItem(CtlViewGetContent(FrameGetChild(list, GmSkListChildView)), 17);
    const FrameId entries = FrameGetChild(group, GmSkGroupChildEntries);
    auto name = [&](uint32_t skill, const char16_t* text) {
        FrameTextDecoded decoded{0, text};
        FrameHandlerSend(CtlFrameListGetItem(entries, skill), FrameMsgTextDecoded, &decoded, nullptr);
    };
    // Code units compare as unsigned numbers: capitals, then small letters, then the
    // accented one.
    name(skills[0], u"delta");
    name(skills[1], u"\u00c9cho");
    name(skills[2], u"Bravo");
    name(skills[3], u"alpha");
    std::vector<uint32_t> want{skills[2], skills[3], skills[0], skills[1]};
    EXPECT_EQ(GroupOf(list, 17)->entries, want);
    // A name decoded again (a language change) moves its entry.
    name(skills[1], u"Alfa");
    want = {skills[1], skills[2], skills[3], skills[0]};
    EXPECT_EQ(GroupOf(list, 17)->entries, want);
    // The same skill twice: the second entry sorts by its own name.
    Add(list, skills[0]);
    FrameTextDecoded decoded{0, u"Zulu"};
    FrameHandlerSend(CtlFrameListGetItem(entries, skills[0] + 8192), FrameMsgTextDecoded, &decoded, nullptr);
    want = {skills[1], skills[2], skills[0] + 8192, skills[3], skills[0]};
    EXPECT_EQ(GroupOf(list, 17)->entries, want);
}

// Entries order by their names' first code units kept beside them, reading the names
// only past those: the answer must be the whole texts' comparison.
TEST_F(GmSkListControl, EntryNamesCompareAsWholeTexts) {
    const FrameId list = MakeList(2);
    const uint32_t a = SlcFind([](const SkillRow& r) { return r.attribute == 17; });
    const uint32_t b = SlcFind([](const SkillRow& r) { return r.attribute == 17; }, a);
    ASSERT_NE(b, 0u);
    Add(list, a);
    Add(list, b);
    const FrameId group = CtlFrameListGetItem(CtlViewGetContent(FrameGetChild(list, GmSkListChildView)), 17);
    const FrameId entries = FrameGetChild(group, GmSkGroupChildEntries);
    const FrameId ea = CtlFrameListGetItem(entries, a), eb = CtlFrameListGetItem(entries, b);
    const auto name = [](FrameId entry, const char16_t* text) {
        FrameTextDecoded decoded{0, text};
        FrameHandlerSend(entry, FrameMsgTextDecoded, &decoded, nullptr);
    };
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    const std::vector<std::pair<const char16_t*, const char16_t*>> pairs = {
        {u"", u""},         {u"", u"a"},          {u"abc", u"abd"},       {u"abc", u"abcd"},
        {u"abcd", u"abcd"}, {u"abcd", u"abcde"},  {u"abcdx", u"abcdy"},   {u"abcdef", u"abcdef"},
        {u"\uFFFFa", u"a"}, {u"a\u8000", u"a\u7FFF"}, {u"abcd\uFFFF", u"abcde"}, {u"Zulu", u"alpha"},
    };
    for (const auto& [x, y] : pairs) {
        for (const bool swapped : {false, true}) {
            name(ea, swapped ? y : x);
            name(eb, swapped ? x : y);
            ASSERT_EQ(std::u16string(GmSkEntryNameOf(ea)), swapped ? y : x);
            const int want = sign(GmSkListCompareText(GmSkEntryNameOf(ea), GmSkEntryNameOf(eb)));
            EXPECT_EQ(sign(GmSkEntryCompareNames(ea, eb)), want);
            EXPECT_EQ(GmSkListCompareEntries(ea, eb), want > 0 ? 1u : 0u);
        }
    }
}

class GmSkCardControl : public GmSkListControl {};

TEST_F(GmSkCardControl, LinesAndTagFollowTheSkillAndFlags) {
    const FrameId card = FrameCreate(owner_, 0, 60, &GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, 0, 0, 400, 145);
    const uint32_t bare = SlcFind([](const SkillRow& r) {
        return GmSkActivation(r) == 0 && GmSkCountdownSeconds(r) == 0x7FFFFFFF;
    });
    const uint32_t full = SlcFind([](const SkillRow& r) {
        uint32_t k[4];
        GmSkCardStatKinds(r, k);
        return k[1] != GmSkStatNone && k[2] != GmSkStatNone;
    });
    ASSERT_NE(full, 0u);
    for (const uint32_t skill : {bare, full, 0u}) {
        if (skill == 0 && bare == 0) continue;
        FrameSendMsg(card, GmSkCardMsgSkill, SlcWord(skill), nullptr);
        uint32_t kinds[4] = {GmSkStatNone, GmSkStatNone, GmSkStatNone, GmSkStatNone};
        if (skill) GmSkCardStatKinds(*ConstGetSkill(skill), kinds);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(FrameGetChild(card, GmSkCardChildCost + i) != 0, kinds[i] != GmSkStatNone) << skill << " " << i;
        if (skill == bare) {
            EXPECT_EQ(FrameGetChild(card, GmSkCardChildActivation), 0u);
            EXPECT_EQ(FrameGetChild(card, GmSkCardChildCountdown), 0u);
        }
    }
    struct FlagCase {
        uint32_t flags, tag;
    };
    for (const FlagCase& c : {FlagCase{0x2 | 0x4, 903}, FlagCase{0x4, 904}, FlagCase{0x1, 0}, FlagCase{0, 0}}) {
        FrameSendMsg(card, GmSkCardMsgFlags, SlcWord(c.flags), nullptr);
        GmSkCardState s{};
        ASSERT_TRUE(GmSkCardInspect(card, &s));
        EXPECT_EQ(s.tagText, c.tag) << c.flags;
        EXPECT_EQ(s.tagForm, c.tag != 0) << c.flags;
        EXPECT_EQ(FrameIsVisible(FrameGetChild(card, GmSkCardChildTag)) != 0, c.tag != 0) << c.flags;
    }
}

// A text that arrives while a line is made runs the arrivals' handlers, which may ask
// the card for another skill (a list's selection following its header's new count):
// the half-made line is left alone and the card ends with the last skill asked for.
FrameId g_slcReenterCard = 0;
uint32_t g_slcReenterSkill = 0;
const char16_t* (*g_slcSeconds)(float) = nullptr;
const char16_t* SlcReenteringSeconds(float seconds) {
    if (const uint32_t skill = std::exchange(g_slcReenterSkill, 0u))
        FrameSendMsg(g_slcReenterCard, GmSkCardMsgSkill, SlcWord(skill), nullptr);
    return g_slcSeconds(seconds);
}

TEST_F(GmSkCardControl, ASkillAskedForWhileALineIsMadeFollowsIt) {
    const FrameId card = FrameCreate(owner_, 0, 60, &GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, 0, 0, 400, 145);
    auto kindsOf = [](uint32_t skill) {
        std::vector<uint32_t> k(4, GmSkStatNone);
        if (skill) GmSkCardStatKinds(*ConstGetSkill(skill), k.data());
        return k;
    };
    // The activation line's value is the one that asks.
    const uint32_t timed = SlcFind([&](const SkillRow& r) { return kindsOf(r.id)[1] != GmSkStatNone; });
    ASSERT_NE(timed, 0u);
    const uint32_t other = SlcFind([&](const SkillRow& r) { return kindsOf(r.id) != kindsOf(timed); });
    ASSERT_NE(other, 0u);
    GmSkGameOps ops = GmSkGame();
    g_slcSeconds = ops.formatSeconds;
    ops.formatSeconds = &SlcReenteringSeconds;
    GmSkSetGameOps(&ops);
    for (const uint32_t asked : {other, timed}) {
        g_slcReenterCard = card, g_slcReenterSkill = asked;
        FrameSendMsg(card, GmSkCardMsgSkill, SlcWord(timed), nullptr);
        EXPECT_EQ(g_slcReenterSkill, 0u) << "the line's value was not asked for";
        GmSkCardState state{};
        ASSERT_TRUE(GmSkCardInspect(card, &state));
        EXPECT_EQ(state.skill, asked);
        const std::vector<uint32_t> kinds = kindsOf(asked);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(FrameGetChild(card, GmSkCardChildCost + i) != 0, kinds[i] != GmSkStatNone) << asked << " " << i;
        FrameSendMsg(card, GmSkCardMsgSkill, SlcWord(0), nullptr);
    }
    GmSkSetGameOps(nullptr);
}

TEST_F(GmSkCardControl, TheTagLineTakesTheDescriptionsTopRows) {
    // The form file read from the sources through the file layer, as start-up reads it.
    const std::string path = VL_UI_FORM_SOURCE;
    FileInstallSeam();
    FrFormLoad(std::u16string(path.begin(), path.end()).c_str());
    FileSeamInstall(nullptr);
    const FrameId card = FrameCreate(owner_, 0, 60, &GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, 0, 0, 400, 145);
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute < 51; });
    FrameSendMsg(card, GmSkCardMsgSkill, SlcWord(skill), nullptr);
    struct Case {
        uint32_t flags;
        float descHeight;  // the forms' description heights at their design size
        bool tag;
    };
    for (const Case& c : {Case{0x2, 73, true}, Case{0, 89, false}, Case{0x4, 73, true}}) {
        FrameSendMsg(card, GmSkCardMsgFlags, SlcWord(c.flags), nullptr);
        FrProcessPositionQueue();
        float desc[4];
        FrameGetOuterRect(desc, FrameGetChild(card, GmSkCardChildDesc));
        EXPECT_NEAR(desc[3] - desc[1], c.descHeight, 0.5f) << c.flags;
        EXPECT_EQ(FrameIsVisible(FrameGetChild(card, GmSkCardChildTag)) != 0, c.tag) << c.flags;
    }
    FrFormClear();
}

TEST_F(GmSkCardControl, DraggingTheSkillAsksTheOwnerFirst) {
    const FrameId card = FrameCreate(owner_, 0, 60, &GmCtlSkCardProc, nullptr, nullptr);
    FrameSetRect(card, 0, 0, 400, 145);
    FrProcessPositionQueue();
    const uint32_t skill = SlcFind([](const SkillRow& r) { return r.attribute < 51; });
    FrameSendMsg(card, GmSkCardMsgSkill, SlcWord(skill), nullptr);
    struct Case {
        uint32_t allow, button;
        std::vector<uint32_t> asked;
        bool drags;
    };
    const Case cases[] = {{0, 0, {GmSkNotifyMayDrag}, false},
                          {1, 1, {}, false},  // only the first button drags
                          {1, 0, {GmSkNotifyMayDrag, GmSkNotifyDragSize}, true}};
    for (const Case& c : cases) {
        g_slcOwner.codes.clear();
        g_slcOwner.allowDrag = c.allow;
        FrMouseMsg m{c.button, 0, 10, 10, 1, 0, 0};
        FrameHandlerSend(card, FrameMsgButtonDown, &m, nullptr);
        EXPECT_EQ(g_slcOwner.codes, c.asked) << c.allow << " " << c.button;
        EXPECT_EQ(FrIsDragging() != 0, c.drags) << c.allow << " " << c.button;
        FrCancelDrag();
    }
}

TEST_F(GmSkCardControl, AdrenalineStatLineShowsItsUnits) {
    const uint32_t skill = SlcFind([](const SkillRow& r) { return GmSkAdrenaline(r) == 100; });
    ASSERT_NE(skill, 0u);
    {
        GmSkStatParam param{skill, 1};
        const FrameId stat = FrameCreate(owner_, 0, 61, &GmCtlSkStatProc, &param, nullptr);
        TArray<char16_t> source, expected;
        CtlTextGetSource(FrameGetChild(stat, 1), &source);
        TextEncodeStringArgsTo(&expected, 4, TextParamNum1, 4u);
        EXPECT_EQ(std::u16string(source.Data()), std::u16string(expected.Data()));
    }
}

}  // namespace
