#include "ui/skill/gmsklist.h"

#include <algorithm>
#include <array>

#include "base/containers/sorted.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctlview/ctlview.h"
#include "frame/margins/frmargins.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/mission/mscli.h"
#include "text/sealeddeck/sealeddeck.h"
#include "text/text/text.h"
#include "ui/ctl/gmcharstat.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/skill/gmskcardctl.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmsklistctx.h"
#include "ui/skill/gmsklistkeys.h"

namespace {

constexpr uint32_t kSklFilterFlagPref = 53;
constexpr uint32_t kSklPoolChild = 0x7FFF;  // hidden: groups a regroup left over, for the next ones
constexpr float kSklCardHeight = 145, kSklCardMargin = 3, kSklMinListHeight = 60, kSklHeaderGap = 2,
                kSklHeadingMargin = 4;

struct SklList {
    FrameId frame;
    uint32_t owner = 0;
    uint32_t filter = 0xFFFFFFFF;
    uint32_t kind = GmSkListKindNoMemory;
    uint32_t key = GmSkListKeyNone;
    uint32_t viewMode = 3;
    FrameId groups = 0;  // the view's content, made once with the list; asked for per entry added
    FrameId pool = 0;    // made by the first regroup
    uint32_t poolNext = 0;
};

bool SklHasCard(const SklList& l) { return !FrameTestStyle(l.frame, GmSkListStyleNoCard); }
FrameId SklGroups(const SklList& l) { return l.groups; }
// The groups are the list's children under their ids: asked directly, not by message.
FrameId SklGroup(const SklList& l, uint32_t id) { return FrameGetChild(SklGroups(l), id); }

void SklShowInCard(const SklList& l, const SkListItem& item) {
    if (!SklHasCard(l)) return;
    const FrameId card = FrameGetChild(l.frame, GmSkListChildCard);
    FrameSendMsg(card, GmSkCardMsgSkill, reinterpret_cast<void*>(uintptr_t{item.skill}), nullptr);
    FrameSendMsg(card, GmSkCardMsgFlags, reinterpret_cast<void*>(uintptr_t{item.flags & 7}), nullptr);
}

TArray<SkListItem> SklCollect(const SklList& l) {
    TArray<SkListItem> items;
    for (const FrameId g : GmSkListItems(SklGroups(l))) FrameSendMsg(g, GmSkGroupMsgItems, nullptr, &items);
    return items;
}

SkListItem SklSelection(const SklList& l) {
    for (const FrameId g : GmSkListItems(SklGroups(l))) {
        SkListItem item{0, 0};
        FrameSendMsg(g, GmSkGroupMsgSelected, nullptr, &item);
        if (item.skill) return item;
    }
    return {0, 0};
}

// Every item passes the filter, so the groups stay as they are.
void SklFilterStage(const SklList& l) {
    for (const SkListItem& item : SklCollect(l)) ED_ASSERT_MSG(item.skill, "GmCtlSkList: an item without a skill");
}

// What a regroup keeps while it hands the entries out. Each new group has a slot, in
// the order the entries first ask for it: the k-th is the k-th spare (the list's old
// groups, then the pool's) while they last (see SklGroupFor), then one made new; an old
// group's slot is its index among the spares. The whole hand-out is planned before an entry moves, so that each entry list
// is queued for its position only at its last move in or out. How many entries of each
// skill the list has (up to 2) is asked for every entry, so kept here too.
struct SklRegroupWork {
    struct Slot {
        SlgGroup* object = nullptr;  // a spare's from the start, a new group's once made
        FrameId group = 0;           // once the first entry asked for it
        uint32_t lastMove = ~0u;     // the last move into or out of the group
    };
    struct Moving {
        FrameId entry;
        SkListItem item;
        GmSkListGroupInfo info;
        uint32_t from, to;  // slots
    };
    struct Id {
        uint32_t id, slot;
    };
    TArray<FrameId> spares;
    uint32_t spareAt = 0;
    TArray<Slot> slots;
    TArray<Id> ids;  // ordered by group id
    // The slot last found for each hash of a group id, plus one (0: none): a list has
    // a few dozen groups, so most entries skip the sorted search.
    std::array<Id, 256> recent{};
    uint32_t planned = 0;
    TArray<Moving> moving;
    std::array<uint8_t, ConstSkillCount> perSkill{};

    uint32_t SlotOf(uint32_t id) {
        Id& memo = recent[(id * 0x9E3779B1u) >> 24];
        if (memo.slot && memo.id == id) return memo.slot - 1;
        static constexpr auto kIdOf = [](const Id& i) { return i.id; };
        const uint32_t at = SortedLowerBound(ids, id, kIdOf);
        uint32_t slot = 0;
        if (at < ids.Count() && ids[at].id == id) {
            slot = ids[at].slot;
        } else {
            if (planned == slots.Count()) slots.Add({});
            slot = planned++;
            ArrayInsertAt(&ids, at, {id, slot});
        }
        memo = {id, slot + 1};
        return slot;
    }
    // Which entry lists the move queues: each only at its last move.
    uint32_t QueueAt(uint32_t move, const Moving& m) const {
        const Slot* s = slots.Data();
        return (s[m.from].lastMove == move ? CtlAdoptQueueFormer : 0u) | (s[m.to].lastMove == move ? CtlAdoptQueueList : 0u);
    }
};

// The group of `info`, made when the list does not have it yet (or, in a regroup, an
// old group of `work` standing for it). `wasEmpty`: the list had no group before.
FrameId SklGroupFor(const SklList& l, const SkListItem& item, const GmSkListGroupInfo& info, SklRegroupWork* work,
                    bool* wasEmpty) {
    const FrameId groups = SklGroups(l);
    uint32_t empty = 0;
    FrameSendMsg(groups, CtlMsgListIsEmpty, nullptr, &empty);
    *wasEmpty = empty != 0;
    TArray<char16_t> title;
    GmSkListGroupTitle(l.key, *ConstGetSkill(item.skill), l.owner, &title);
    SkListGroupInit init{info.sortKey, title.Data(), &GmSkListCompareEntries};
    FrameId group = 0;
    if (work && work->spareAt < work->spares.Count()) {
        group = work->spares[work->spareAt++];
        FrameSendMsg(group, GmSkGroupMsgRetitle, &init, nullptr);
        CtlFrameListAdopt(groups, group, info.id);
    } else {
        const uint32_t style = SklHasCard(l) ? 0 : GmSkListStyleNoCard;
        group = CtlFrameListAdd(groups, style, info.id, &GmCtlSkListGroupProc, &init);
    }
    // One left over from an earlier regroup may have missed an owner or view since;
    // a group told what it has already does nothing.
    FrameSendMsg(group, GmSkGroupMsgOwner, reinterpret_cast<void*>(uintptr_t{l.owner}), nullptr);
    FrameSendMsg(group, GmSkGroupMsgViewMode, reinterpret_cast<void*>(uintptr_t{l.viewMode}), nullptr);
    const uint32_t expanded = GmSkListIsExpanded(l.owner, l.kind, l.key, info.id);
    FrameSendMsg(group, GmSkGroupMsgExpanded, reinterpret_cast<void*>(uintptr_t{expanded}), nullptr);
    return group;
}

void SklSelectFirstGroup(const SklList& l, uint32_t id) {
    FrameSendMsg(SklGroups(l), CtlMsgListSelect, reinterpret_cast<void*>(uintptr_t{id}), nullptr);
}

// Skill ids the windows pass on come from the server: one outside the skill table is
// logged and dropped (its removal too: it never made it in).
bool SklSkillKnown(uint32_t skill, const char* operation) {
    if (skill && skill < ConstSkillCount) return true;
    LogPrintfA(2, "GmCtlSkList::%s(): skill %u out of range; dropped", operation, skill);
    return false;
}

// A new item: its entry is made in its group.
void SklAdd(const SklList& l, const SkListItem& item) {
    ED_ASSERT_MSG(item.skill, "GmCtlSkList: skill 0");
    const GmSkListGroupInfo info = GmSkListGroupOf(l.key, item.skill, l.owner);
    FrameId group = SklGroup(l, info.id);
    bool wasEmpty = false;
    if (!group) group = SklGroupFor(l, item, info, nullptr, &wasEmpty);
    FrameSendMsg(group, GmSkGroupMsgAdd, const_cast<SkListItem*>(&item), nullptr);
    if (wasEmpty) SklSelectFirstGroup(l, info.id);
}

// A regroup's entries handed out a group at a time (groups in the order of their
// slots, as the plan takes them) and, within a group, in the group's own order: each
// entry then joins at the end of its list, where a walk for its place would make a
// regroup grow with the square of a group's size. Each list is queued at its last move.
void SklOrderHandOut(SklRegroupWork& work) {
    using Moving = SklRegroupWork::Moving;
    Moving* const m = work.moving.Data();
    std::stable_sort(m, m + work.moving.Count(), [](const Moving& a, const Moving& b) {
        if (a.to != b.to) return a.to < b.to;
        return GmSkListCompareEntries(b.entry, a.entry) != 0;
    });
    SklRegroupWork::Slot* const slots = work.slots.Data();
    for (uint32_t i = 0; i < work.slots.Count(); ++i) slots[i].lastMove = ~0u;
    for (uint32_t i = 0; i < work.moving.Count(); ++i)
        if (m[i].to != m[i].from) slots[m[i].from].lastMove = slots[m[i].to].lastMove = i;
}

// A regroup's entry, handed to the group of its slot (made when the first entry asks).
void SklHandOut(const SklList& l, uint32_t move, SklRegroupWork& work) {
    const SklRegroupWork::Moving& m = work.moving.Data()[move];
    ED_ASSERT_MSG(m.item.skill, "GmCtlSkList: skill 0");
    SklRegroupWork::Slot& to = work.slots.Data()[m.to];
    bool wasEmpty = false;
    if (!to.group) {
        to.group = SklGroupFor(l, m.item, m.info, &work, &wasEmpty);
        ED_ASSERT_MSG(m.to >= work.spares.Count() || to.group == work.spares[m.to], "GmCtlSkList: a regroup off its plan");
        if (!to.object) to.object = GmSkGroupObject(to.group);
        ED_ASSERT_MSG(to.object, "GmCtlSkList: a group frame without its group");
    }
    GmSkGroupAdopt(*to.object, m.item, m.entry, work.slots.Data()[m.from].object, work.perSkill[m.item.skill] == 1,
                   work.QueueAt(move, m));
    if (wasEmpty) SklSelectFirstGroup(l, m.info.id);
}

void SklRemove(const SklList& l, uint32_t skill) {
    const GmSkListGroupInfo info = GmSkListGroupOf(l.key, skill, l.owner);
    const FrameId group = SklGroup(l, info.id);
    ED_ASSERT_MSG(group, "GmCtlSkList: removing a skill that is not in the list");
    FrameSendMsg(group, GmSkGroupMsgRemove, reinterpret_cast<void*>(uintptr_t{skill}), nullptr);
    uint32_t empty = 0;
    FrameSendMsg(group, GmSkGroupMsgIsEmpty, nullptr, &empty);
    if (empty) FrameSendMsg(SklGroups(l), CtlMsgListRemove, reinterpret_cast<void*>(uintptr_t{info.id}), nullptr);
}

void SklSelect(const SklList& l, const SkListItem& item) {
    if (!item.skill || l.key == GmSkListKeyNone) return;
    const FrameId group = SklGroup(l, GmSkListGroupOf(l.key, item.skill, l.owner).id);
    if (!group) return;
    for (const FrameId g : GmSkListItems(SklGroups(l)))
        if (g != group) FrameSendMsg(g, GmSkGroupMsgClearSelection, nullptr, nullptr);
    FrameSendMsg(group, GmSkGroupMsgSelectSkill, reinterpret_cast<void*>(uintptr_t{item.skill}), nullptr);
    SklShowInCard(l, item);
}

uint32_t SklPoolProc(const FrameMsg*, void*, void*) { return 0; }

// The entries keep their frames (making a thousand again is what a regroup would
// otherwise cost) and the old groups stand for the new ones, made only when they run
// out: the old groups wait in a hidden pool, so that the new ones find their ids free
// and the list empty, and each entry goes straight to its new group (staying where it
// is when its group stands for its new one). The groups left over, empty, stay in the
// pool for the next regroup. Parents follow the changes once, at the end.
void SklRegroup(SklList& l) {
    const FrPositionBurst burst;
    const SkListItem selected = SklSelection(l);
    const FrameId groups = SklGroups(l);
    if (!l.pool) {
        l.pool = FrameCreate(l.frame, 0, kSklPoolChild, &SklPoolProc, nullptr, nullptr);
        FrameShow(l.pool, 0);
    }
    const TArray<FrameId> leftOver = GmSkListItems(l.pool);
    SklRegroupWork work;
    work.spares = GmSkListItems(groups);
    // No group hands its selection on to a neighbour as its entries leave.
    for (const FrameId g : work.spares) FrameSendMsg(g, GmSkGroupMsgClearSelection, nullptr, nullptr);
    FrameSendMsg(groups, CtlMsgListUnselect, nullptr, nullptr);
    // The old groups' slots, then the left over ones'.
    work.slots.Resize(work.spares.Count() + leftOver.Count(), 0);
    uint32_t entries = 0;
    for (const FrameId g : work.spares) {
        SlgGroup* const group = GmSkGroupObject(g);
        if (group) entries += GmSkGroupCount(*group);
        work.slots.Add({group, 0, ~0u});
    }
    for (const FrameId g : leftOver) work.slots.Add({GmSkGroupObject(g), 0, ~0u});
    // Sized for the entries the groups count: no growing a thousand at a time.
    work.moving.Resize(entries, 0);
    TArray<FrameId> members;  // one group's entries at a time, in one array for all of them
    for (uint32_t from = 0; from < work.spares.Count(); ++from) {
        const FrameId g = work.spares[from];
        members.Truncate(0);
        FrameCollectChildren(FrameGetChild(g, GmSkGroupChildEntries), &members);
        for (const FrameId e : members) {
            const SkListItem item = GmSkEntryItemOf(e);
            if (!item.skill) continue;
            const GmSkListGroupInfo info = GmSkListGroupOf(l.key, item.skill, l.owner);
            const uint32_t to = work.SlotOf(info.id);
            if (to != from) {
                SklRegroupWork::Slot* const slots = work.slots.Data();
                slots[from].lastMove = slots[to].lastMove = work.moving.Count();
            }
            work.moving.Add({e, item, info, from, to});
            uint8_t& seen = work.perSkill[item.skill];
            seen = uint8_t(std::min(seen + 1, 2));
        }
        FrameMoveTo(g, l.pool, ++l.poolNext);
    }
    // The old groups first: entries may stay in them.
    for (const FrameId g : leftOver) work.spares.Add(g);
    FrameInvalidatePosition(groups);
    SklOrderHandOut(work);
    for (uint32_t i = 0; i < work.moving.Count(); ++i) SklHandOut(l, i, work);
    SklSelect(l, selected);
}

void SklReapplyStates(const SklList& l) {
    for (const FrameId g : GmSkListItems(SklGroups(l))) {
        const uint32_t expanded = GmSkListIsExpanded(l.owner, l.kind, l.key, FrameGetChildId(g));
        FrameSendMsg(g, GmSkGroupMsgExpanded, reinterpret_cast<void*>(uintptr_t{expanded}), nullptr);
    }
}

void SklSetKey(SklList& l, uint32_t key) {
    ED_ASSERT_MSG(key < GmSkListKeyCount, "GmCtlSkList: grouping key above 7");
    if (key == l.key) return;
    const bool had = l.key != GmSkListKeyNone;
    l.key = key;
    FrameSendMsg(FrameGetChild(l.frame, GmSkListChildSortMenu), GmSkSortMsgMode1 + 2, reinterpret_cast<void*>(uintptr_t{key}),
                 nullptr);
    if (had) SklRegroup(l);
}

void SklSetViewMode(SklList& l, uint32_t mode) {
    ED_ASSERT_MSG(mode < 3, "GmCtlSkList: view mode above 2");
    if (mode == l.viewMode) return;
    l.viewMode = mode;
    FrameSendMsg(FrameGetChild(l.frame, GmSkListChildViewMenu), GmSkSortMsgMode4, reinterpret_cast<void*>(uintptr_t{mode}),
                 nullptr);
    const FrPositionBurst burst;
    for (const FrameId g : GmSkListItems(SklGroups(l)))
        FrameSendMsg(g, GmSkGroupMsgViewMode, reinterpret_cast<void*>(uintptr_t{mode}), nullptr);
}

// A stored preference is a file the player can edit: a value out of range is logged
// and the first choice used.
uint32_t SklPrefChoice(uint32_t pref, uint32_t count) {
    const uint32_t value = PrefGetValue(pref);
    if (value < count) return value;
    LogPrintfA(2, "GmCtlSkList: preference %u holds %u, above the %u choices.", pref, value, count);
    return 0;
}

void SklCreate(SklList& l) {
    const FrameId view = FrameCreate(l.frame, 0x8000, GmSkListChildView, &UiCtlScrollView, nullptr, nullptr);
    FrameChildSpec content{0x2000, 0, &CtlFrameListSelectableProc, nullptr};
    FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    l.groups = CtlViewGetContent(view);
    FrameSendMsg(view, CtlMsgViewSetStep, reinterpret_cast<void*>(intptr_t{64}), nullptr);
    FrameSendMsg(SklGroups(l), CtlMsgListSetOrder, reinterpret_cast<void*>(&GmSkListCompareGroupFrames), nullptr);
    FrameAddHandler(view, &UiCtlPanelBack, 0);
    if (ConstIsSealedDeckMap(MsCliGetMapId())) {
        const FrameId sealed = FrameCreate(l.frame, 0x100, GmSkListChildSealedMenu, &GmSkSortMenuProc, nullptr, nullptr);
        FrameSendMsg(sealed, GmSkSortMsgMode5, nullptr, nullptr);
    }
    FrameCreate(l.frame, 0x100, GmSkListChildSortMenu, &GmSkSortMenuProc, nullptr, nullptr);
    FrameCreate(l.frame, 0x100, GmSkListChildViewMenu, &GmSkSortMenuProc, nullptr, nullptr);
    if (SklHasCard(l)) FrameCreate(l.frame, 0, GmSkListChildCard, &GmCtlSkCardProc, nullptr, nullptr);
    FrameCreate(l.frame, 0x20100, GmSkListChildHeading, &UiCtlTextPaddedProc, nullptr, nullptr);
    for (const uint32_t code : {UiNotifyAttribute, UiNotifyProfessions, UiNotifyPrefFlag, UiNotifyPrefValue,
                                GmSkListNotifyGroupState})
        FrameRegisterNotify(l.frame, code);
    SklSetKey(l, SklPrefChoice(GmSkPrefSortMethod, GmSkListKeyCount));
    SklSetViewMode(l, SklPrefChoice(GmSkPrefViewMode, 3));
}

void SklLayout(const SklList& l, float w, float h) {
    // The header's menus along the top, the heading beside them.
    float rect[4] = {0, 0, w, h};
    float header = 0;
    for (const uint32_t id : {GmSkListChildViewMenu, GmSkListChildSortMenu, GmSkListChildSealedMenu})
        if (const FrameId menu = FrameGetChild(l.frame, id)) {
            MarginsSize size{};
            MarginsPlace(menu, 0x98, rect, &size);
            header = std::max(header, size.height);
        }
    if (const FrameId heading = FrameGetChild(l.frame, GmSkListChildHeading)) {
        MarginsApply(MarginsLeft, rect, kSklHeadingMargin);
        MarginsPlace(heading, 0x14, rect, nullptr);
    }
    float below = h - header - kSklHeaderGap;
    if (SklHasCard(l)) {
        const FrameId card = FrameGetChild(l.frame, GmSkListChildCard);
        const bool room = below - kSklCardHeight - kSklCardMargin >= kSklMinListHeight;
        FrameShow(card, room ? 1 : 0);
        if (room) {
            below -= kSklCardHeight;
            FrameSetRect(card, 0, below, w, kSklCardHeight);
            below -= kSklCardMargin;
        }
    }
    FrameSetRect(FrameGetChild(l.frame, GmSkListChildView), 0, 0, w, std::max(0.0f, below));
}

void SklSealedDeckOption(uint32_t option) {
    GmSkSealedDeckNotice notice{PrefGetValue(34), PrefGetValue(35), {}, option};
    for (uint32_t i = 0; i < 5; ++i) notice.flags73to77[i] = PrefGetFlag(73 + i);
    FrNotify(GmSkNotifySealedDeckOption, &notice, nullptr);
}

void SklGroupNotified(SklList& l, const FrameNotifyRecord& g) {
    switch (g.code) {
        case GmSkGroupCodeDragSize: FrameNotifyParent(l.frame, GmSkListNotifyDragSize, g.arg, g.out); break;
        case GmSkGroupCodeMayDrag: FrameNotifyParent(l.frame, GmSkListNotifyMayDrag, g.arg, g.out); break;
        case GmSkGroupCodeToggle:
            // The player may click a header of a list whose window set no kind or no
            // owner with a slot: the group stays open instead of ending the program.
            if (l.kind == GmSkListKindNoMemory || GmSkListSlotOf(l.owner) == GmSkListNoSlot) {
                LogPrintfA(2, "GmCtlSkList: toggle in a list without group memory (kind %u).", l.kind);
                FrameSendMsg(g.frame, GmSkGroupMsgExpanded, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
                FrameSendMsg(g.frame, GmSkGroupMsgExpanded, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
                break;
            }
            GmSkListToggle(l.owner, l.kind, l.key, g.childId);
            break;
        case GmSkGroupCodeSelectMe:
            FrameSendMsg(SklGroups(l), CtlMsgListSelect, reinterpret_cast<void*>(uintptr_t{g.childId}), nullptr);
            break;
        case GmSkGroupCodeItem: {
            const auto* item = static_cast<const SkListItem*>(g.arg);
            ED_ASSERT_MSG(item && item->skill, "GmCtlSkList: a selection without a skill");
            // One selection in the whole list: the other groups let theirs go.
            for (const FrameId other : GmSkListItems(SklGroups(l)))
                if (other != g.frame) FrameSendMsg(other, GmSkGroupMsgClearSelection, nullptr, nullptr);
            SklShowInCard(l, *item);
            SkListItem copy = *item;
            FrameNotifyParent(l.frame, GmSkListNotifySelection, &copy, nullptr);
            break;
        }
        default: break;
    }
}

void SklChildNotified(SklList& l, const FrameNotifyRecord& n) {
    switch (n.childId) {
        case GmSkListChildView:
            if (n.code == CtlListNotifyItem && n.arg) SklGroupNotified(l, *static_cast<const FrameNotifyRecord*>(n.arg));
            break;
        case GmSkListChildSortMenu:
            if (n.code == 8 && n.arg) PrefSetValue(GmSkPrefSortMethod, *static_cast<const uint32_t*>(n.arg));
            break;
        case GmSkListChildViewMenu:
            if (n.code == 9 && n.arg) PrefSetValue(GmSkPrefViewMode, *static_cast<const uint32_t*>(n.arg));
            break;
        case GmSkListChildSealedMenu:
            if (n.code == 9 && n.arg) SklSealedDeckOption(*static_cast<const uint32_t*>(n.arg));
            break;
        case GmSkListChildCard:
            if (n.code == GmSkNotifyDragSize || n.code == GmSkNotifyMayDrag) FrameNotifyParent(l.frame, n.code, n.arg, n.out);
            break;
        default: break;
    }
}

void SklNotice(SklList& l, uint32_t code, void* arg) {
    switch (code) {
        case UiNotifyAttribute:
            if (arg && static_cast<const GmAttribNotice*>(arg)->agent == l.owner && l.owner && PrefGetFlag(kSklFilterFlagPref))
                SklFilterStage(l);
            break;
        case UiNotifyProfessions:
            if (arg && *static_cast<const uint32_t*>(arg) == l.owner && l.owner && l.key == GmSkListKeyProfession)
                SklRegroup(l);
            break;
        case UiNotifyPrefFlag:
            if (arg && static_cast<const PrefFlagNotice*>(arg)->index == kSklFilterFlagPref && (l.filter & 1)) SklFilterStage(l);
            break;
        case UiNotifyPrefValue: {
            const auto& n = *static_cast<const PrefValueNotice*>(arg);
            if (n.index == GmSkPrefFilterRarity && (l.filter & 2)) SklFilterStage(l);
            if (n.index == GmSkPrefSortMethod) SklSetKey(l, SklPrefChoice(GmSkPrefSortMethod, GmSkListKeyCount));
            if (n.index == GmSkPrefViewMode) SklSetViewMode(l, SklPrefChoice(GmSkPrefViewMode, 3));
            break;
        }
        case GmSkListNotifyGroupState: {
            const auto& s = *static_cast<const GmSkListGroupState*>(arg);
            if (s.agent != l.owner || s.kind != l.kind || s.key != l.key) break;
            if (const FrameId g = SklGroup(l, s.group))
                FrameSendMsg(g, GmSkGroupMsgExpanded, reinterpret_cast<void*>(uintptr_t{s.expanded}), nullptr);
            break;
        }
        default: break;
    }
}

}  // namespace

bool GmSkListInspect(FrameId list, GmSkListView* out) {
    if (!list || !FrameHasHandler(list, &GmCtlSkListProc)) return false;
    FrameSendMsg(list, FrameMsgFirstUser + 0x7000, nullptr, out);
    return true;
}

uint32_t GmCtlSkListProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgAttach) {
        auto* l = GmSkKeep(msg, new SklList{msg->frame});
        SklCreate(*l);
        return 0;
    }
    auto* l = GmSkSelf<SklList>(msg);
    if (msg->msg == FrameMsgDetach) {
        GmSkFree<SklList>(msg);
        return 0;
    }
    if (!l) return 0;
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case GmSkListMsgClear: FrameSendMsg(SklGroups(*l), CtlMsgListClear, nullptr, nullptr); break;
        case GmSkListMsgAdd:
            // Skills come many at once (a character's whole list in one update): the
            // parents follow them once, at the next position pass.
            if (!SklSkillKnown(static_cast<const SkListItem*>(arg)->skill, "Add")) break;
            FrPositionBurstHoldToPass();
            SklAdd(*l, *static_cast<const SkListItem*>(arg));
            break;
        case GmSkListMsgRemove:
            if (SklSkillKnown(word, "Remove")) SklRemove(*l, word);
            break;
        case GmSkListMsgIsEmpty:
            ED_ASSERT_MSG(out, "GmCtlSkList: emptiness asked without a result");
            FrameSendMsg(SklGroups(*l), CtlMsgListIsEmpty, nullptr, out);
            break;
        case GmSkListMsgGetSelection: *static_cast<SkListItem*>(out) = SklSelection(*l); break;
        case GmSkListMsgCount: {
            ED_ASSERT_MSG(out && l->key != GmSkListKeyNone, "GmCtlSkList: count asked without a result or a key");
            *static_cast<uint32_t*>(out) = 0;
            if (!SklSkillKnown(word, "Count")) break;
            if (const FrameId g = SklGroup(*l, GmSkListGroupOf(l->key, word, l->owner).id))
                FrameSendMsg(g, GmSkGroupMsgCount, arg, out);
            break;
        }
        case GmSkListMsgSelect:
            if (static_cast<const SkListItem*>(arg)->skill &&
                !SklSkillKnown(static_cast<const SkListItem*>(arg)->skill, "Select"))
                break;
            SklSelect(*l, *static_cast<const SkListItem*>(arg));
            break;
        case GmSkListMsgOwner:
            if (word == l->owner) break;
            l->owner = word;
            SklFilterStage(*l);
            if (SklHasCard(*l)) FrameSendMsg(FrameGetChild(l->frame, GmSkListChildCard), GmSkCardMsgOwner, arg, nullptr);
            for (const FrameId g : GmSkListItems(SklGroups(*l))) FrameSendMsg(g, GmSkGroupMsgOwner, arg, nullptr);
            if (l->key == GmSkListKeyProfession) SklRegroup(*l);
            SklReapplyStates(*l);
            break;
        case GmSkListMsgFilter:
            if (word == l->filter) break;
            l->filter = word;
            SklFilterStage(*l);
            break;
        case GmSkListMsgKind:
            ED_ASSERT_MSG(word <= GmSkListKindNoMemory, "GmCtlSkList: list kind above 5");
            if (word == l->kind) break;
            l->kind = word;
            SklReapplyStates(*l);
            break;
        case GmSkListMsgHeading: CtlTextSetText(FrameGetChild(l->frame, GmSkListChildHeading), static_cast<const char16_t*>(arg)); break;
        case FrameMsgNotifyParent:
            if (arg) SklChildNotified(*l, *static_cast<const FrameNotifyRecord*>(arg));
            break;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            if (s.width > 0 && s.height > 0) SklLayout(*l, s.width, s.height);
            break;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            m.desired[0] = m.width, m.desired[1] = m.height;
            return 1;
        }
        case UiNotifyAttribute:
        case UiNotifyProfessions:
        case UiNotifyPrefFlag:
        case UiNotifyPrefValue:
        case GmSkListNotifyGroupState: SklNotice(*l, msg->msg, arg); break;
        case FrameMsgFirstUser + 0x7000: {
            auto* view = static_cast<GmSkListView*>(out);
            view->key = l->key, view->viewMode = l->viewMode;
            view->groups.clear();
            for (const FrameId g : GmSkListItems(SklGroups(*l))) {
                GmSkListGroupView gv{FrameGetChildId(g), FrameIsVisible(FrameGetChild(g, GmSkGroupChildEntries)) != 0, {}};
                for (const FrameId e : GmSkListItems(FrameGetChild(g, GmSkGroupChildEntries)))
                    gv.entries.push_back(FrameGetChildId(e));
                view->groups.push_back(std::move(gv));
            }
            break;
        }
        default: break;
    }
    return 0;
}
