// One collapsible group of the skill list: a header with the title and count, and a
// selectable list of entry frames ordered by name, laid out as a grid for the icon views.
#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/text/text.h"
#include "ui/ctl/uictlgroup.h"
#include "ui/skill/gmsklist_internal.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmsklistkeys.h"

// Outside the file's own names: the list's regroup holds these objects (see
// GmSkGroupObject).
struct SlgGroup {
    FrameId frame = 0;
    FrameId entries = 0;  // child GmSkGroupChildEntries: made with the group, dies with it
    uint32_t owner = 0;
    TArray<char16_t> title;
    uint32_t count = 0;
    uint32_t expanded = 0;
    int32_t sortKey = -1;
    uint32_t viewMode = 3;
    bool headerStale = false;  // the count changed since the header last showed it
};

namespace {

constexpr float kSlgGap = 10;


FrameId SlgEntries(const SlgGroup& g) { return g.entries; }

uint32_t SlgOccurrences(const SlgGroup& g, uint32_t skill) {
    ED_ASSERT_MSG(skill && skill <= 0xFFFF, "GmCtlSkListGroup: skill id above 0xFFFF");
    uint32_t n = 0;
    // The list's items are its children under their ids: asked directly, not by message.
    while (n <= 0xFFFF && FrameGetChild(SlgEntries(g), skill + GmSkEntryIdStep * n)) ++n;
    return n;
}

void SlgRefreshHeader(SlgGroup& g) {
    if (g.headerStale) {
        g.headerStale = false;
        FrameUnregisterNotify(g.frame, FrNotifyFrameBegin);
    }
    const FrameId header = FrameGetChild(g.frame, GmSkGroupChildHeader);
    if (!header) return;
    TArray<char16_t> text;
    TextEncodeStringArgsTo(&text, 59833, TextParamSeg1, g.title.Data(), TextParamNum1, g.count);
    FrameSendMsg(header, UiGroupMsgSetName, text.Data(), nullptr);
}

// Filling a list adds many entries at once: the header's text is made again once,
// before the next frame is drawn or the group is measured or laid out.
void SlgHeaderChanged(SlgGroup& g) {
    if (g.headerStale || !FrameGetChild(g.frame, GmSkGroupChildHeader)) return;
    g.headerStale = true;
    FrameRegisterNotify(g.frame, FrNotifyFrameBegin);
}

// A group without a title has no header. Whether a header was made: the caller gives
// it its text at once, since a text first given to it later, when the list is laid
// out, would not show.
bool SlgMatchHeader(SlgGroup& g) {
    const FrameId header = FrameGetChild(g.frame, GmSkGroupChildHeader);
    if (!g.title.Data()[0]) {
        if (header) FrameDestroy(header);
        return false;
    }
    if (header) {
        SlgHeaderChanged(g);
        return false;
    }
    const FrameId made = FrameCreate(g.frame, 0x300, GmSkGroupChildHeader, &UiCtlGroupHeaderProc, nullptr, nullptr);
    if (g.expanded) FrameSendMsg(made, UiGroupMsgSetOpen, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    return true;
}

void SlgGridLayout(const TArray<FrameId>& items, const FrameSizedMsg& size) {
    if (!items.Count()) return;
    float cell[2];
    FrameMeasure(cell, items[0], size.width, size.height);
    if (cell[0] <= 0 || cell[1] <= 0) return;
    const uint32_t columns = std::max(1u, uint32_t(std::floor(size.width / cell[0])));
    const float left = std::max(0.0f, (size.width - float(columns) * cell[0]) / 2);
    // Rows from the top; the frame space's y grows upward.
    for (uint32_t i = 0; i < items.Count(); ++i) {
        const float x = left + float(i % columns) * cell[0];
        const float y = size.height - float(i / columns + 1) * cell[1];
        FrameSetRect(items[i], x, y, cell[0], cell[1]);
    }
}

void SlgGridMeasure(const TArray<FrameId>& items, const FrameMeasureMsg& m) {
    m.desired[0] = m.desired[1] = 0;
    if (!items.Count()) return;
    float cell[2];
    FrameMeasure(cell, items[0], m.width, m.height);
    if (cell[0] <= 0 || cell[1] <= 0) return;
    const uint32_t columns = std::max(1u, uint32_t(std::floor(m.width / cell[0])));
    const uint32_t rows = (items.Count() + columns - 1) / columns;
    m.desired[0] = float(columns) * cell[0];
    m.desired[1] = float(rows) * cell[1];
}

void SlgSetViewMode(SlgGroup& g, uint32_t mode) {
    if (mode == g.viewMode) return;
    g.viewMode = mode;
    const FrameId list = SlgEntries(g);
    for (const FrameId e : GmSkListItems(list)) FrameSendMsg(e, GmSkEntryMsgViewMode, reinterpret_cast<void*>(uintptr_t{mode}), nullptr);
    const bool grid = mode < 2;
    FrameSendMsg(list, CtlMsgListSetLayout, grid ? reinterpret_cast<void*>(&SlgGridLayout) : nullptr, nullptr);
    FrameSendMsg(list, CtlMsgListSetMeasure, grid ? reinterpret_cast<void*>(&SlgGridMeasure) : nullptr, nullptr);
}

void SlgSetExpanded(SlgGroup& g, uint32_t expanded) {
    expanded = expanded ? 1 : 0;
    if (expanded == g.expanded) return;
    g.expanded = expanded;
    if (const FrameId header = FrameGetChild(g.frame, GmSkGroupChildHeader))
        FrameSendMsg(header, UiGroupMsgSetOpen, reinterpret_cast<void*>(uintptr_t{expanded}), nullptr);
    FrameShow(SlgEntries(g), expanded);
    FrameInvalidatePosition(g.frame);
    FrameUpdatePosition(g.frame);
}

// An entry of the group left for another group of the list.
void SlgLetGo(SlgGroup& g) {
    ED_ASSERT_MSG(g.count != 0, "GmCtlSkListGroup: letting go from an empty group");
    --g.count;
    SlgHeaderChanged(g);
}

// The id the group gives its next entry of `item`'s skill; `alone`: the list has no
// other entry of the skill.
uint32_t SlgNextId(const SlgGroup& g, const SkListItem& item, bool alone) {
    const uint32_t n = alone ? 0 : SlgOccurrences(g, item.skill);
    ED_ASSERT_MSG(n <= 0xFFFF, "GmCtlSkListGroup: too many occurrences");
    return item.skill + GmSkEntryIdStep * n;
}

void SlgCounted(SlgGroup& g) {
    ++g.count;
    SlgHeaderChanged(g);
}

// A new entry, made with the group's owner and view.
void SlgAdd(SlgGroup& g, const SkListItem& item) {
    const uint32_t style = FrameTestStyle(g.frame, GmSkListStyleNoCard) ? GmSkListStyleNoCard : 0;
    GmSkEntryInit init{item, g.owner, g.viewMode};
    CtlFrameListAdd(SlgEntries(g), style, SlgNextId(g, item, false), &GmCtlSkListEntryProc, &init);
    SlgCounted(g);
}

void SlgRemove(SlgGroup& g, uint32_t skill) {
    const uint32_t n = SlgOccurrences(g, skill);
    ED_ASSERT_MSG(n != 0, "GmCtlSkListGroup: removing a skill that is not there");
    ED_ASSERT_MSG(g.count != 0, "GmCtlSkListGroup: removing from an empty group");
    FrameSendMsg(SlgEntries(g), CtlMsgListRemove, reinterpret_cast<void*>(uintptr_t{skill + GmSkEntryIdStep * (n - 1)}),
                 nullptr);
    --g.count;
    SlgHeaderChanged(g);
}

SkListItem SlgSelected(const SlgGroup& g) {
    uint32_t id = 0;
    if (!CtlFrameListGetSelection(SlgEntries(g), &id)) return {0, 0};
    const FrameId e = CtlFrameListGetItem(SlgEntries(g), id);
    return e ? GmSkEntryItemOf(e) : SkListItem{0, 0};
}

// The header answers no measure: its height is its tallest part's.
float SlgHeaderHeight(FrameId header, float w, float h) {
    float height = 0;
    for (const uint32_t id : {UiGroupChildExpand, UiGroupChildName})
        if (const FrameId part = FrameGetChild(header, id)) {
            float size[2] = {0, 0};
            FrameMeasure(size, part, w, h);
            height = std::max(height, size[1]);
        }
    return std::min(height, h);
}

void SlgLayout(const SlgGroup& g, float w, float h) {
    float top = h;
    if (const FrameId header = FrameGetChild(g.frame, GmSkGroupChildHeader)) {
        const float height = SlgHeaderHeight(header, w, h);
        top = h - height;
        FrameSetRect(header, 0, top, w, height);
        top -= kSlgGap;
    }
    if (g.expanded) FrameSetRect(SlgEntries(g), 0, 0, w, std::max(0.0f, top));
}

void SlgMeasure(const SlgGroup& g, const FrameMeasureMsg& m) {
    float header[2] = {0, 0}, list[2] = {0, 0};
    if (const FrameId h = FrameGetChild(g.frame, GmSkGroupChildHeader))
        header[1] = SlgHeaderHeight(h, m.width, m.height > 0 ? m.height : 1e6f);
    if (g.expanded) FrameMeasure(list, SlgEntries(g), m.width, m.height);
    m.desired[0] = std::max(header[0], list[0]);
    m.desired[1] = header[1] + (g.expanded ? kSlgGap + list[1] : 0);
}

void SlgChildNotified(SlgGroup& g, const FrameNotifyRecord& n) {
    const FrameId frame = g.frame;
    if (n.childId == GmSkGroupChildHeader) {
        if (n.code == 6) FrameNotifyParent(frame, GmSkGroupCodeToggle, nullptr, nullptr);
        // With an argument it is the header's text arriving (the decode's cookie), no ask.
        if (n.code == 7 && !n.arg) FrameNotifyParent(frame, GmSkGroupCodeSelectMe, nullptr, nullptr);
        return;
    }
    if (n.childId != GmSkGroupChildEntries) return;
    if (n.code == CtlListNotifyItem && n.arg) {
        const auto& inner = *static_cast<const FrameNotifyRecord*>(n.arg);
        if (inner.code == GmSkEntryCodeDragSize)
            FrameNotifyParent(frame, GmSkGroupCodeDragSize, inner.arg, inner.out);
        else if (inner.code == GmSkEntryCodeMayDrag)
            FrameNotifyParent(frame, GmSkGroupCodeMayDrag, inner.arg, inner.out);
        else if (inner.code == GmSkEntryCodeResort)
            FrameSendMsg(SlgEntries(g), CtlMsgListPlace, reinterpret_cast<void*>(uintptr_t{inner.childId}), nullptr);
        return;
    }
    if (n.code == CtlListNotifySelected) {
        FrameNotifyParent(frame, GmSkGroupCodeSelChanged, nullptr, nullptr);
        if (!FrameIsValid(frame)) return;
        SkListItem item = SlgSelected(g);
        if (item.skill) FrameNotifyParent(frame, GmSkGroupCodeItem, &item, nullptr);
    }
}

}  // namespace

uint32_t GmSkListCompareEntries(FrameId a, FrameId b) { return GmSkEntryCompareNames(a, b) > 0 ? 1 : 0; }

SlgGroup* GmSkGroupObject(FrameId group) {
    return static_cast<SlgGroup*>(FrameGetHandlerParam(group, &GmCtlSkListGroupProc));
}

uint32_t GmSkGroupCount(const SlgGroup& group) { return group.count; }

// The entry keeps its frames and only takes its place: every group of a list has the
// list's owner and view, so the entry has them already.
void GmSkGroupAdopt(SlgGroup& group, const SkListItem& item, FrameId entry, SlgGroup* former, bool alone, uint32_t queue) {
    ED_ASSERT_MSG(entry && item.skill, "GmCtlSkListGroup: adopting no entry");
    if (former == &group) return;  // a regroup left it where it belongs
    if (former) SlgLetGo(*former);
    CtlFrameListAdopt(SlgEntries(group), entry, SlgNextId(group, item, alone), queue);
    SlgCounted(group);
}

uint32_t GmSkListCompareGroupFrames(FrameId a, FrameId b) {
    const auto* ga = static_cast<const SlgGroup*>(FrameGetHandlerParam(a, &GmCtlSkListGroupProc));
    const auto* gb = static_cast<const SlgGroup*>(FrameGetHandlerParam(b, &GmCtlSkListGroupProc));
    const int32_t ka = ga ? ga->sortKey : 0, kb = gb ? gb->sortKey : 0;
    const char16_t* ta = ga ? ga->title.Data() : u"";
    const char16_t* tb = gb ? gb->title.Data() : u"";
    return GmSkListCompareGroups(ka, ta, kb, tb) > 0 ? 1 : 0;
}

uint32_t GmCtlSkListGroupProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgAttach) {
        const auto* init = arg ? *static_cast<const SkListGroupInit* const*>(arg) : nullptr;
        ED_ASSERT_MSG(init, "GmCtlSkListGroup: no create parameter");
        auto* g = GmSkKeep(msg, new SlgGroup);
        g->frame = msg->frame;
        g->sortKey = init->sortKey;
        GmSkCopyText(&g->title, init->title);
        SlgMatchHeader(*g);
        const FrameId list = FrameCreate(g->frame, 0x2300, GmSkGroupChildEntries, &CtlFrameListSelectableProc, nullptr, nullptr);
        g->entries = list;
        FrameSendMsg(list, CtlMsgListSetOrder, reinterpret_cast<void*>(init->compare), nullptr);
        FrameShow(list, 0);
        SlgRefreshHeader(*g);
        return 0;
    }
    auto* g = GmSkSelf<SlgGroup>(msg);
    if (msg->msg == FrameMsgDetach) {
        GmSkFree<SlgGroup>(msg);
        return 0;
    }
    if (!g) return 0;
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case GmSkGroupMsgClearSelection: FrameSendMsg(SlgEntries(*g), CtlMsgListUnselect, nullptr, nullptr); break;
        case GmSkGroupMsgSelectFirst: {
            uint32_t id = 0;
            if (CtlFrameListGetSelection(SlgEntries(*g), &id)) break;
            uint32_t first = 0;
            FrameId item = 0;
            CtlFrameListFindItem(SlgEntries(*g), CtlListFirst, 0, &item, &first);
            if (item) FrameSendMsg(SlgEntries(*g), CtlMsgListSelect, reinterpret_cast<void*>(uintptr_t{first}), nullptr);
            break;
        }
        case GmSkGroupMsgAdd: SlgAdd(*g, *static_cast<const SkListItem*>(arg)); break;
        case GmSkGroupMsgRetitle: {
            const auto& init = *static_cast<const SkListGroupInit*>(arg);
            g->sortKey = init.sortKey;
            GmSkCopyText(&g->title, init.title);
            if (SlgMatchHeader(*g)) SlgRefreshHeader(*g);
            break;
        }
        case GmSkGroupMsgRemove: SlgRemove(*g, word); break;
        case GmSkGroupMsgIsEmpty: *static_cast<uint32_t*>(out) = g->count == 0 ? 1 : 0; break;
        case GmSkGroupMsgTitle: {
            // Groups sort by their titles: the count in the header must not reorder them.
            GmSkCopyText(static_cast<TArray<char16_t>*>(out), g->title.Data());
            break;
        }
        case GmSkGroupMsgSelected: *static_cast<SkListItem*>(out) = SlgSelected(*g); break;
        case GmSkGroupMsgCount: *static_cast<uint32_t*>(out) = SlgOccurrences(*g, word); break;
        case GmSkGroupMsgItems: {
            auto* items = static_cast<TArray<SkListItem>*>(out);
            for (const FrameId e : GmSkListItems(SlgEntries(*g)))
                if (const SkListItem item = GmSkEntryItemOf(e); item.skill) items->Add(item);
            break;
        }
        case GmSkGroupMsgSortKey: *static_cast<int32_t*>(out) = g->sortKey; break;
        case GmSkGroupMsgSelectSkill:
            if (CtlFrameListGetItem(SlgEntries(*g), word)) {
                FrameSendMsg(SlgEntries(*g), CtlMsgListSelect, arg, nullptr);
                FrameNotifyParent(g->frame, GmSkGroupCodeSelChanged, nullptr, nullptr);
            }
            break;
        case GmSkGroupMsgOwner: {
            if (word == g->owner) break;  // its entries have it
            g->owner = word;
            for (const FrameId e : GmSkListItems(SlgEntries(*g)))
                FrameSendMsg(e, GmSkEntryMsgOwner, arg, nullptr);
            break;
        }
        case GmSkGroupMsgViewMode: SlgSetViewMode(*g, word); break;
        case GmSkGroupMsgExpanded: SlgSetExpanded(*g, word); break;
        case FrameMsgNotifyParent:
            if (arg) SlgChildNotified(*g, *static_cast<const FrameNotifyRecord*>(arg));
            break;
        case FrNotifyFrameBegin:
            if (g->headerStale) SlgRefreshHeader(*g);
            break;
        case FrameMsgSized: {
            if (g->headerStale) SlgRefreshHeader(*g);
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            if (s.width > 0 && s.height > 0) SlgLayout(*g, s.width, s.height);
            break;
        }
        case FrameMsgMeasure:
            if (g->headerStale) SlgRefreshHeader(*g);
            SlgMeasure(*g, *static_cast<const FrameMeasureMsg*>(arg));
            return 1;
        default: break;
    }
    return 0;
}
