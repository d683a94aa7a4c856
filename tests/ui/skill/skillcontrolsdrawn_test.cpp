// The skill list drawn on the headless GL device over the generated art: twelve skills
// of the skill table in three attribute groups shown as large icons, with the card, one
// icon charging adrenaline at one half, one counting down and one labelled with a hot
// key, read back against a picture composed from the icons' rectangles and art cells;
// then a click on a group's header that collapses it, a skill dragged onto a target
// that receives {skill, owner, 8}, the header's menus drawn from their options' cells
// with a choice made in one, and the groups' headers counting their entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "client/pref/pref_internal.h"
#include "frame/ctlview/ctlview.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/injected.h"
#include "game/chstate/chstatetest.h"
#include "text/skill/constskill.h"
#include "text/strings/textdecode.h"
#include "ui/ctl/gmclock.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uictlartlist.h"
#include "ui/ctl/uictldropmenu.h"
#include "ui/ctl/uictlgroup.h"
#include "ui/skill/gmskcardctl.h"
#include "ui/skill/gmskimage.h"
#include "ui/skill/gmsklist.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmsklistctx.h"
#include "ui/skill/gmsklistkeys.h"
#include "ui/skill/gmskoverlay.h"
#include "ui/pregame/servedstrings.h"
#include "ui/skill/gmskrules.h"

namespace {

constexpr uint32_t kSdcClear = 0xFF102030;
constexpr uint32_t kSdcOwnerId = 1, kSdcTargetId = 2, kSdcListId = 3;
constexpr uint32_t kSdcHotKey = 48;  // the 1 key
constexpr AgentId kSdcPlayer = 61;

struct SdcHeard {
    std::vector<GmSkDragData> drops;
};
SdcHeard g_sdcHeard;

// The owning window lets every drag start.
uint32_t SdcOwnerProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgNotifyParent || !arg) return 0;
    const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
    if (n.code == GmSkListNotifyMayDrag && n.out) *static_cast<uint32_t*>(n.out) = 1;
    return 0;
}

// A drop target that keeps what lands on it.
uint32_t SdcTargetProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgAttach) FrameSetMouseFlags(msg->frame, FrMouseDrop, 0);
    if (msg->msg == FrameMsgDraggedOver && arg) {
        const auto& d = *static_cast<const FrDragMsg*>(arg);
        *reinterpret_cast<uint32_t*>(d.result) = d.value == GmSkDragValue ? 1 : 0;
    }
    if (msg->msg == FrameMsgDropped && arg) {
        const auto& d = *static_cast<const FrDragMsg*>(arg);
        if (d.data) g_sdcHeard.drops.push_back(*static_cast<const GmSkDragData*>(d.data));
    }
    return 0;
}

std::vector<float> SdcOuter(FrameId f) {
    float r[4] = {0, 0, 0, 0};
    if (f) FrameGetOuterRect(r, f);
    return {r[0], r[1], r[2], r[3]};
}

uint32_t SdcPixel(const std::vector<uint32_t>& frame, float x, float y) {
    return frame[size_t(uint32_t(y)) * FrCanvas::kWidth + uint32_t(x)] & 0xFFFFFF;
}

bool SdcNear(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Preference changes reach the frames as the client's start-up routes them.
PrefHost SdcPrefHost() {
    PrefHost host{};
    host.notify = [](uint32_t code, const void* payload) { FrNotify(code, const_cast<void*>(payload), nullptr); };
    return host;
}
const PrefHost kSdcPrefHost = SdcPrefHost();

class SkillControlsDrawn : public FrameInjectedDrawnTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameInjectedDrawnTest::SetUp();
        g_sdcHeard = {};
        PrefSetHost(&kSdcPrefHost);
        PrefLoad();
        PrefSetValueInternal(GmSkPrefSortMethod, GmSkListKeyAttribute, false);
        PrefSetValueInternal(GmSkPrefViewMode, 0, false);
        ChooseSkills();
        In([this] {
            UiTestServeStrings();
            // The player's character owns the list, so its groups remember their state.
            static const ChCliPeerOps ops = chstatetest::PeerOps();
            ChCliSetPeerOps(&ops);
            chstatetest::SetControlled(kSdcPlayer);
            Build();
        });
        Frames(2);
    }
    void TearDown() override {
        In([] {
            ChCliSetPeerOps(nullptr);
            UiTestLetGoOfServedStrings();
        });
        FrameInjectedDrawnTest::TearDown();
        chstatetest::P() = {};
        GmSkListContextReset();
        PrefUnload();
        PrefSetHost(nullptr);
        iconsart::Remove();
    }
    // Four skills of each of three attributes; their icon files are served as the
    // default icon's art.
    void ChooseSkills() {
        std::vector<uint32_t> attributes;
        for (uint32_t id = 1; id < ConstSkillCount && skills.size() < 12; ++id) {
            const SkillRow& r = *ConstGetSkill(id);
            if (r.attribute >= 51 || GmSkEnergyIndex(r) == 0) continue;
            auto it = std::find(attributes.begin(), attributes.end(), r.attribute);
            if (it == attributes.end()) {
                if (attributes.size() == 3) continue;
                attributes.push_back(r.attribute);
            }
            if (std::count_if(skills.begin(), skills.end(),
                              [&](uint32_t s) { return ConstGetSkill(s)->attribute == r.attribute; }) == 4)
                continue;
            skills.push_back(id);
        }
        ASSERT_EQ(skills.size(), 12u);
        for (const uint32_t s : skills) iconsart::Aliases()[ConstGetSkill(s)->icon] = GmSkDefaultIconFile;
    }
    void Build() {
        owner = FrameCreate(0, 0, kSdcOwnerId, &SdcOwnerProc, nullptr, nullptr);
        FrameSetRect(owner, 0, 0, 1024, 768);
        target = FrameCreate(0, 0, kSdcTargetId, &SdcTargetProc, nullptr, nullptr);
        FrameSetRect(target, 800, 100, 150, 150);
        list = FrameCreate(owner, 0, kSdcListId, &GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, 40, 20, 700, 720);
        FrameSendMsg(list, GmSkListMsgKind, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
        FrameSendMsg(list, GmSkListMsgOwner, reinterpret_cast<void*>(uintptr_t{kSdcPlayer}), nullptr);
        for (const uint32_t s : skills) {
            SkListItem item{s, 0};
            FrameSendMsg(list, GmSkListMsgAdd, &item, nullptr);
        }
        FrProcessPositionQueue();
        // The overlays go on icons showing nothing else: adrenaline at one half, a
        // countdown of 3 of 10 s and the 1 key.
        std::vector<uint32_t> plain;
        for (uint32_t i = 0; i < 12; ++i)
            if (!FrameGetChild(Icon(i), GmSkChildStatus) && !FrameGetChild(Icon(i), GmSkChildSelected)) plain.push_back(i);
        ASSERT_GE(plain.size(), 3u);
        adrenaline = plain[0], countdown = plain[1], hotKey = plain[2];
        const uint32_t half[2] = {1, 2};
        FrameSendMsg(Icon(adrenaline), GmSkImageMsgAdrenaline, const_cast<uint32_t*>(half), nullptr);
        const float times[2] = {3, 10};
        FrameSendMsg(Icon(countdown), GmSkImageMsgCountdown, const_cast<float*>(times), nullptr);
        FrameSendMsg(Icon(hotKey), GmSkImageMsgHotKey, reinterpret_cast<void*>(uintptr_t{kSdcHotKey}), nullptr);
    }
    FrameId Groups() const { return CtlViewGetContent(FrameGetChild(list, GmSkListChildView)); }
    FrameId GroupOf(uint32_t skill) const { return CtlFrameListGetItem(Groups(), GmSkListGroupOf(0, skill, 0).id); }
    FrameId Entry(uint32_t i) const {
        const FrameId group = GroupOf(skills[i]);
        return CtlFrameListGetItem(FrameGetChild(group, GmSkGroupChildEntries), skills[i]);
    }
    FrameId Icon(uint32_t i) const { return FrameGetChild(Entry(i), GmSkEntryChildIcon); }

    std::vector<uint32_t> skills;
    uint32_t adrenaline = 0, countdown = 0, hotKey = 0;  // the icons with overlays
    FrameId owner = 0, target = 0, list = 0;
};

}  // namespace

TEST_F(SkillControlsDrawn, ListIconsAndOverlaysMatchTheComposedPicture) {
    const std::vector<uint32_t> frame = Draw(kSdcClear);
    FrCanvas want(kSdcClear);
    std::vector<float> icons[12], listRect, key, clock;
    bool status[12], selected[12];
    In([&] {
        listRect = SdcOuter(list);
        for (uint32_t i = 0; i < 12; ++i) {
            icons[i] = SdcOuter(Icon(i));
            status[i] = FrameGetChild(Icon(i), GmSkChildStatus) != 0;
            selected[i] = FrameGetChild(Icon(i), GmSkChildSelected) != 0;
        }
        key = SdcOuter(FrameGetChild(Icon(hotKey), GmSkChildHotKey));
        clock = SdcOuter(FrameGetChild(Icon(countdown), GmSkChildCountdown));
    });
    // The headers, texts, menus and the card may show anything; the icons are exact.
    want.Free(listRect.data());
    for (uint32_t i = 0; i < 12; ++i) {
        const float* r = icons[i].data();
        ASSERT_GT(r[2] - r[0], 80.0f) << i;  // view mode 0: 84 x 84
        // The skill's picture inside the ring of its frame cell, or the selection's
        // picture over both.
        want.Fill(r, UiCtlArtFill(selected[i] ? 265562 : GmSkDefaultIconFile, 0));
        want.FreeEdges(r, 2.5f);
        if (status[i]) {
            // Badges of the skill's kind and needs: their corners are free.
            float badge[4];
            GmSkKindBadgeRect(r, badge);
            want.Free(badge);
            GmSkWeaponBadgeRect(r, badge);
            want.Free(badge);
            GmSkConditionBadgeRect(r, badge);
            want.Free(badge);
        }
    }
    // The adrenaline's animation starts at a random frame and the clock's wedge is no
    // rectangle: both are sampled below.
    want.Free(icons[adrenaline].data());
    want.Free(clock.data());
    // The hot key's label: its cell of the label list.
    ASSERT_GT(key[2] - key[0], 0.0f);
    want.Fill(key.data(), UiCtlArtFill(143032, GmSkHotKeyCell(kSdcHotKey)));
    want.FreeEdges(key.data(), 2.5f);

    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) want.WriteBoth("skill_controls_drawn", frame);

    // Adrenaline at one half: the lower half shows a cell of the charge's art, the upper
    // half its top border row stretched.
    {
        const float* r = icons[adrenaline].data();
        const float cx = (r[0] + r[2]) / 2;
        const uint32_t low = SdcPixel(frame, cx, r[1] + (r[3] - r[1]) * 0.25f);
        const uint32_t high = SdcPixel(frame, cx, r[1] + (r[3] - r[1]) * 0.75f);
        bool lowIsFill = false, highIsBorder = false;
        for (uint32_t c = 0; c < 16; ++c) {
            lowIsFill |= SdcNear(low, UiCtlArtFill(143772, c) & 0xFFFFFF, 3);
            highIsBorder |= SdcNear(high, UiCtlArtBorder(143772, c) & 0xFFFFFF, 3);
        }
        EXPECT_TRUE(lowIsFill) << std::hex << low;
        EXPECT_TRUE(highIsBorder) << std::hex << high;
    }
    // The countdown 7 s through 10: the last 108 degrees before twelve o'clock are
    // dark, the lower right is open.
    {
        const float* r = clock.data();
        const float cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2, d = (r[2] - r[0]) * 0.25f;
        const uint32_t fill = UiCtlArtFill(GmSkDefaultIconFile, 0);
        FrCanvas dark(fill);
        const float one[4] = {0, 0, 1, 1};
        dark.Fill(one, GmClock::Colour);
        EXPECT_TRUE(SdcNear(SdcPixel(frame, cx - d, cy + d), dark.At(0, 0) & 0xFFFFFF, 3));
        EXPECT_TRUE(SdcNear(SdcPixel(frame, cx + d, cy - d), fill & 0xFFFFFF, 3));
    }
}

TEST_F(SkillControlsDrawn, ClickingAGroupHeaderCollapsesIt) {
    std::vector<float> button;
    uint32_t group = 0;
    In([&] {
        const FrameId g = GroupOf(skills[0]);
        group = FrameGetChildId(g);
        button = SdcOuter(FrameGetChild(FrameGetChild(g, GmSkGroupChildHeader), UiGroupChildExpand));
    });
    ASSERT_GT(button[2] - button[0], 0.0f);
    const float x = std::floor((button[0] + button[2]) / 2) + 0.5f, y = std::floor((button[1] + button[3]) / 2) + 0.5f;
    MoveTo(x, y);
    Press(x, y);
    Release(x, y);
    Frames(2);
    In([&] {
        GmSkListView v;
        ASSERT_TRUE(GmSkListInspect(list, &v));
        for (const GmSkListGroupView& g : v.groups) EXPECT_EQ(g.expanded, g.id != group) << g.id;
    });
}

TEST_F(SkillControlsDrawn, DraggingASkillCarriesItsWords) {
    std::vector<float> icon, drop;
    In([&] {
        icon = SdcOuter(Icon(adrenaline));
        drop = SdcOuter(target);
    });
    const float x = (icon[0] + icon[2]) / 2, y = (icon[1] + icon[3]) / 2;
    const float tx = (drop[0] + drop[2]) / 2, ty = (drop[1] + drop[3]) / 2;
    MoveTo(x, y);
    Press(x, y);
    In([] { EXPECT_NE(FrIsDragging(), 0u); });
    MoveTo((x + tx) / 2, (y + ty) / 2);
    MoveTo(tx, ty);
    Release(tx, ty);
    Frames(2);
    ASSERT_EQ(g_sdcHeard.drops.size(), 1u);
    const GmSkDragData& d = g_sdcHeard.drops[0];
    EXPECT_EQ(std::vector<uint32_t>({d.skill, d.owner, d.value}), (std::vector<uint32_t>{skills[adrenaline], kSdcPlayer, 8}));
}

namespace {

// The cell of list Y (277156) a menu picture shows for an option's icon kind, closed
// and open; the kinds' cells are laid out in pairs.
constexpr uint32_t kSdcIconCell[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};

FrameId SdcMenuButton(FrameId list, uint32_t child) {
    FrameId button = 0;
    FrameSendMsg(FrameGetChild(FrameGetChild(list, child), 0), UiDropMenuMsgButton, nullptr, &button);
    return button;
}

// The open menu's entries in their order: {option value, picture frame}.
std::vector<std::pair<uint32_t, FrameId>> SdcMenuEntries(FrameId list, uint32_t child) {
    std::vector<std::pair<uint32_t, FrameId>> out;
    const FrameId entries = FrameGetChild(FrameGetChild(FrameGetChild(list, child), 0), UiDropMenuChildList);
    if (!entries) return out;
    for (FrameId e = FrameGetRelative(entries, FrRelCreatedFirst, 0); e;
         e = FrameGetRelative(entries, FrRelCreatedNext, e))
        out.emplace_back(FrameGetUserData(e), FrameGetChild(e, 0));
    return out;
}

// Only the given pictures are checked, each one art cell's colour over its rectangle.
struct SdcCell {
    std::vector<float> rect;
    uint32_t fill;
};
void SdcExpectCells(const std::vector<uint32_t>& frame, const std::vector<SdcCell>& cells, const char* name) {
    FrCanvas want(kSdcClear);
    const float all[4] = {0, 0, float(FrCanvas::kWidth), float(FrCanvas::kHeight)};
    want.Free(all);
    for (const SdcCell& c : cells) {
        want.Fill(c.rect.data(), c.fill);
        want.FreeEdges(c.rect.data(), 2.5f);
    }
    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << name << ": " << where;
    if (mismatches) want.WriteBoth(name, frame);
}

}  // namespace

TEST_F(SkillControlsDrawn, SortMenusShowTheirOptionsAndAChoiceRegroups) {
    std::vector<float> grouping, view;
    In([&] {
        grouping = SdcOuter(SdcMenuButton(list, GmSkListChildSortMenu));
        view = SdcOuter(SdcMenuButton(list, GmSkListChildViewMenu));
    });
    ASSERT_GT(grouping[2] - grouping[0], 10.0f);
    ASSERT_GT(view[2] - view[0], 10.0f);
    // Closed: grouping by attribute (icon kind 5) and large icons (icon kind 12).
    SdcExpectCells(Draw(kSdcClear),
                   {{grouping, UiCtlArtFill(277156, kSdcIconCell[5])}, {view, UiCtlArtFill(277156, kSdcIconCell[12])}},
                   "skill_sort_menu_closed");
    // Open: the grouping options in the menu's order, each with its picture (the list
    // covers the button).
    const float gx = (grouping[0] + grouping[2]) / 2, gy = (grouping[1] + grouping[3]) / 2;
    MoveTo(gx, gy);
    Press(gx, gy);
    Release(gx, gy);
    Frames(2);
    std::vector<std::pair<uint32_t, FrameId>> entries;
    std::vector<std::vector<float>> pictures;
    In([&] {
        entries = SdcMenuEntries(list, GmSkListChildSortMenu);
        for (const auto& e : entries) pictures.push_back(SdcOuter(e.second));
    });
    std::vector<uint32_t> values;
    for (const auto& e : entries) values.push_back(e.first);
    ASSERT_EQ(values, (std::vector<uint32_t>{0, 4, 6, 2, 7, 5, 3, 1}));
    const uint32_t kinds[8] = {5, 8, 10, 7, 11, 9, 2, 6};  // the icon kinds in that order
    // The pointer rests on the third entry: its picture carries the highlight.
    const float* hovered = pictures[2].data();
    const float hx = (hovered[0] + hovered[2]) / 2, hy = (hovered[1] + hovered[3]) / 2;
    MoveTo(hx, hy);
    Frames(2);
    {
        const std::vector<uint32_t> frame = Draw(kSdcClear);
        std::vector<SdcCell> cells;
        for (uint32_t i = 0; i < 8; ++i) {
            ASSERT_GT(pictures[i][2] - pictures[i][0], 10.0f) << i;
            if (i != 2) cells.push_back({pictures[i], UiCtlArtFill(277156, kSdcIconCell[kinds[i]])});
        }
        SdcExpectCells(frame, cells, "skill_sort_menu_open");
        // The highlight's 32-texel cell is minified into the picture: its middle is near
        // the cell's colour, far from the option's own.
        const uint32_t middle = SdcPixel(frame, hx, hy);
        EXPECT_TRUE(SdcNear(middle, UiCtlArtFill(152636, 0) & 0xFFFFFF, 16)) << std::hex << middle;
        EXPECT_FALSE(SdcNear(middle, UiCtlArtFill(277156, kSdcIconCell[kinds[2]]) & 0xFFFFFF, 16)) << std::hex << middle;
    }
    // Choosing the third (by type, 6) stores it and regroups; the button shows it,
    // closed again.
    Press(hx, hy);
    Release(hx, hy);
    Frames(2);
    In([&] {
        EXPECT_EQ(SdcMenuEntries(list, GmSkListChildSortMenu).size(), 0u);
        EXPECT_EQ(PrefGetValue(GmSkPrefSortMethod), 6u);
        EXPECT_EQ(PrefGetValueFileForm(GmSkPrefSortMethod), 5u);  // the settings file's number for it
        GmSkListView v;
        ASSERT_TRUE(GmSkListInspect(list, &v));
        EXPECT_EQ(v.key, GmSkListKeyType);
    });
    MoveTo(1000, 10);
    SdcExpectCells(Draw(kSdcClear), {{grouping, UiCtlArtFill(277156, kSdcIconCell[10])}}, "skill_sort_menu_chosen");
}

TEST_F(SkillControlsDrawn, GroupHeadersCountTheirEntriesByTheNextFrame) {
    auto header = [&](uint32_t skill) {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(GroupOf(skill), GmSkGroupChildHeader), 65, nullptr, &text);
        return text.Count() ? std::u16string(text.Data()) : std::u16string();
    };
    auto endsWith = [](const std::u16string& text, const std::u16string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The header's text waits for its string file: as the client's frame does, the texts
    // are ticked, or a file still loading at the decode's own look is never looked at
    // again. On a busy machine the load may take many frames: the wait is bounded by time.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool decoded = false; !decoded && std::chrono::steady_clock::now() < giveUp;) {
        In([&] {
            TextUpdate(32);
            decoded = true;
            for (const uint32_t s : skills) decoded = decoded && !header(s).empty();
        });
        if (!decoded) Frames(1);
    }
    In([&] {
        for (const uint32_t s : skills)
            EXPECT_TRUE(endsWith(header(s), u" (4)")) << s << " " << ::testing::PrintToString(header(s));
    });
    // Two removals and an addition between frames: the next frame shows the counts.
    FrameId shrunk = 0, grown = 0;
    uint32_t second = 0, other = 0;
    In([&] {
        shrunk = GroupOf(skills[0]);
        for (const uint32_t s : skills) {
            if (s != skills[0] && GroupOf(s) == shrunk && !second) second = s;
            if (GroupOf(s) != shrunk) other = s;
        }
        grown = GroupOf(other);
        for (const uint32_t s : {skills[0], second})
            FrameSendMsg(list, GmSkListMsgRemove, reinterpret_cast<void*>(uintptr_t{s}), nullptr);
        SkListItem again{other, 0};
        FrameSendMsg(list, GmSkListMsgAdd, &again, nullptr);
    });
    ASSERT_NE(second, 0u);
    Frames(1);
    In([&] {
        for (const uint32_t s : skills) {
            if (s == skills[0] || s == second) continue;
            const FrameId g = GroupOf(s);
            EXPECT_TRUE(endsWith(header(s), g == shrunk ? u" (2)" : g == grown ? u" (5)" : u" (4)"))
                << s << " " << ::testing::PrintToString(header(s));
        }
    });
}
