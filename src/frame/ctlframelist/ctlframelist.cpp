#include "frame/ctlframelist/ctlframelist.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"
#include "frame/relation/frrelation.h"

namespace {

struct List {
    FrameId frame = 0;
    CtlFrameListLayoutProc layout = nullptr;
    CtlFrameListMeasureProc measure = nullptr;
    CtlFrameListOrderProc order = nullptr;
};

// The items in created order, read from the tree: placing an item walks them, and a
// regroup places thousands.
FrameId IdOf(const FrTreeLinks* links) { return links ? links->id : 0; }
FrameId First(FrameId list) { return IdOf(FrameFromId(list)->tree.created.First()); }
FrameId Last(FrameId list) { return IdOf(FrameFromId(list)->tree.created.Last()); }
// 0 for an item that is not the list's.
FrameId Next(FrameId list, FrameId item) {
    const Frame* f = FrameFromId(item);
    return f->parent && f->parent->id == list ? IdOf(f->parent->tree.created.Next(&f->tree)) : 0;
}
FrameId Prev(FrameId list, FrameId item) {
    const Frame* f = FrameFromId(item);
    return f->parent && f->parent->id == list ? IdOf(f->parent->tree.created.Prev(&f->tree)) : 0;
}

FrameId Item(FrameId list, uint32_t childId) {
    const FrameId item = FrameGetChild(list, childId);
    ED_ASSERT(item);
    return item;
}

// The items to stack, read straight from the tree: a layout pass gathers every group's.
void Gather(FrameId list, TArray<FrameId>& items) {
    items.Resize(50, 0);
    const Frame* f = FrameFromId(list);
    const bool all = f->style & CtlListStyleKeepDisabled;
    for (const FrTreeLinks* c = f->tree.created.First(); c; c = f->tree.created.Next(c))
        if (all || !(c->frame->state & FrameStateInputOff)) items.Add(c->id);
}

void Layout(const List& l, const FrameSizedMsg& size) {
    TArray<FrameId> items;
    Gather(l.frame, items);
    if (l.layout) {
        l.layout(items, size);
        return;
    }
    float y = size.height;
    for (uint32_t i = 0; i < items.Count(); ++i) {
        const FrameId item = items.Data()[i];
        if (!FrameIsValid(item)) continue;
        float m[2];
        FrameMeasure(m, item, size.width, 0);
        y -= m[1];
        FrameSetRect(item, 0, y, size.width, m[1]);
    }
}

void Measure(const List& l, const FrameMeasureMsg& m) {
    TArray<FrameId> items;
    Gather(l.frame, items);
    if (l.measure) {
        l.measure(items, m);
        return;
    }
    float out[2] = {0, 0};
    for (uint32_t i = 0; i < items.Count(); ++i) {
        float s[2];
        FrameMeasure(s, items.Data()[i], m.width, 0);
        out[0] = std::max(out[0], s[0]);
        out[1] += s[1];
    }
    if (!FrameTestStyle(l.frame, CtlListStyleWidest)) out[0] = m.width;
    m.desired[0] = out[0];
    m.desired[1] = out[1];
}

// As FrameSetSiblingPos: 1 puts the frame right before the sibling (at the end for null),
// 0 right after it (at the start for null); both are the list's items. `marked`: the
// caller has just marked the draw cache stale (an item that came in from another parent).
void Place(Frame* f, uint32_t where, FrTreeLinks* sibling, bool marked = false) {
    if (!marked) FrCacheMarkStale();
    ED_ASSERT(f->parent && (!sibling || sibling->frame->parent == f->parent));
    if (sibling == &f->tree) return;
    // Linking takes the item out of its place first.
    f->parent->tree.created.Link(&f->tree, where == 0 ? ListLinkAfter : ListLinkBefore, sibling);
}
FrTreeLinks* LinksOf(FrameId item) { return item ? &FrameFromId(item)->tree : nullptr; }
void MoveBefore(FrameId item, FrameId sibling) { Place(FrameFromId(item), 1, LinksOf(sibling)); }
void MoveAfter(FrameId item, FrameId sibling) { Place(FrameFromId(item), 0, LinksOf(sibling)); }

// Bottom-up merge sort of the child list; equal items keep their order.
bool Sort(const List& l) {
    bool moved = false;
    const FrameId list = l.frame;
    for (uint32_t width = 1;; width *= 2) {
        uint32_t pairs = 0;
        for (FrameId p = First(list); p;) {
            ++pairs;
            FrameId q = p;
            for (uint32_t i = 0; i < width && q; ++i) q = Next(list, q);
            FrameId r = q;
            for (uint32_t i = 0; i < width && r; ++i) r = Next(list, r);
            while (p != q && q != r) {
                if (l.order(p, q)) {
                    const FrameId next = Next(list, q);
                    MoveBefore(q, p);
                    moved = true;
                    q = next;
                } else {
                    p = Next(list, p);
                }
            }
            p = r;
        }
        if (pairs <= 1 || width > (1u << 30)) break;
    }
    return moved;
}

// Moves one of the list's items to its sorted place; whether it moved. Items are walked
// on their tree links: a regroup places thousands.
bool Reposition(const List& l, Frame* p, bool marked = false) {
    const TList<FrTreeLinks>& items = p->parent->tree.created;
    FrTreeLinks* next = items.Next(&p->tree);
    if (next && l.order(p->id, next->id)) {
        FrTreeLinks* last = next;
        for (FrTreeLinks* c = items.Next(last); c && l.order(p->id, c->id); c = items.Next(c)) last = c;
        Place(p, 0, last, marked);
        return true;
    }
    FrTreeLinks* prev = items.Prev(&p->tree);
    if (prev && l.order(prev->id, p->id)) {
        FrTreeLinks* last = prev;
        for (FrTreeLinks* c = items.Prev(last); c && l.order(c->id, p->id); c = items.Prev(c)) last = c;
        Place(p, 1, last, marked);
        return true;
    }
    return false;
}

bool Insert(const List& l, Frame* p, bool marked = false) {
    const TList<FrTreeLinks>& items = p->parent->tree.created;
    const FrTreeLinks* first = items.First();
    if (first && first != &p->tree && !l.order(p->id, first->id)) {
        Place(p, 0, nullptr, marked);
        return true;
    }
    const FrTreeLinks* last = items.Last();
    if (last && last != &p->tree && !l.order(last->id, p->id)) {
        Place(p, 1, nullptr, marked);
        return true;
    }
    return Reposition(l, p, marked);
}

// Insert's place for an item still outside the list, found with the same comparisons as
// Insert makes once the item is linked at the end: the item it goes before, null for the
// end. The engine's move then links it there at once.
FrTreeLinks* PlaceOutside(const List& l, const Frame* list, FrameId item) {
    const TList<FrTreeLinks>& items = list->tree.created;
    FrTreeLinks* first = items.First();
    if (!first) return nullptr;
    if (!l.order(item, first->id)) return first;
    FrTreeLinks* last = items.Last();
    if (!l.order(last->id, item)) return nullptr;
    for (FrTreeLinks* c = items.Prev(last); c && l.order(c->id, item); c = items.Prev(c)) last = c;
    return last;
}

void Requeue(Frame* f) {
    if (!(f->state & FrameStateDestroying)) FrameQueuePosition(f, true);
}
void Requeue(FrameId list) { Requeue(FrameFromId(list)); }

void Find(FrameId list, uint32_t msgId, const CtlListFind& f) {
    const bool enabledOnly = msgId == CtlMsgListFindEnabled;
    FrameId item = 0;
    bool forward = true;
    switch (f.mode) {
        case CtlListAfter: item = Next(list, Item(list, f.childId)); break;
        case CtlListBefore:
            item = Prev(list, Item(list, f.childId));
            forward = false;
            break;
        case CtlListFirst: item = First(list); break;
        case CtlListLast:
            item = Last(list);
            forward = false;
            break;
        default: EdAssert("", ED_FILE, __LINE__); return;
    }
    if (enabledOnly)
        while (item && !FrameIsEnabled(item)) item = forward ? Next(list, item) : Prev(list, item);
    if (f.item) *f.item = item;
    if (f.foundId) *f.foundId = item ? FrameGetChildId(item) : 0;
}

void Move(FrameId list, const uint32_t* a) {
    const FrameId item = Item(list, a[0]);
    switch (a[1]) {
        case CtlListAfter: MoveAfter(item, Item(list, a[2])); break;
        case CtlListBefore: MoveBefore(item, Item(list, a[2])); break;
        case CtlListFirst: MoveAfter(item, 0); break;
        case CtlListLast: MoveBefore(item, 0); break;
        default: EdAssert("", ED_FILE, __LINE__); return;
    }
    Requeue(list);
}

template <class P>
bool Store(P& slot, void* arg) {
    const auto value = reinterpret_cast<P>(arg);
    if (value == slot) return false;
    slot = value;
    return true;
}

// An item comes into the list from wherever it was, a former list told that it left.
void MoveIn(List& l, Frame* to, FrameId item, uint32_t childId, uint32_t queue = CtlAdoptQueueBoth);

FrameId Add(const List& l, FrameId list, const FrameChildSpec& spec) {
    const FrameId item = FrameCreate(list, spec.style | CtlChildStyle, spec.childId, spec.proc, spec.param, nullptr);
    if (item && l.order && FrameIsValid(item) && Insert(l, FrameFromId(item))) Requeue(list);
    return item;
}

uint32_t ControlMsg(const FrameMsg* msg, List& l, void* arg, void* out) {
    const FrameId list = msg->frame;
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case CtlMsgListClear:
            FrameDestroyChildren(list);
            return 0;
        case CtlMsgListAdd: {
            const FrameId item = Add(l, list, *static_cast<const FrameChildSpec*>(arg));
            if (out) *static_cast<FrameId*>(out) = item;
            return item;
        }
        case CtlMsgListRemove:
            FrameDestroy(Item(list, id));
            return 0;
        case CtlMsgListAdopt: {
            const auto& a = *static_cast<const CtlListAdopt*>(arg);
            MoveIn(l, FrameFromId(list), a.item, a.childId);
            return 0;
        }
        case CtlMsgListRelease:
            Requeue(list);
            return 0;
        case CtlMsgListFind:
        case CtlMsgListFindEnabled:
            Find(list, msg->msg, *static_cast<const CtlListFind*>(arg));
            return 0;
        case CtlMsgListGetItem:
            ED_ASSERT(out);
            if (out) *static_cast<FrameId*>(out) = FrameGetChild(list, id);
            return 0;
        case CtlMsgListItemRect: {
            ED_ASSERT(out);
            const FrameId item = Item(list, id);
            float outer[4], client[4];
            FrameGetOuterRect(outer, item);
            FrameGetClientRect(client, list);
            const float inList[2] = {outer[0] - client[0], outer[1] - client[1]};
            float root[2];
            FrameMapPoint(root, list, inList, 0);
            auto* r = static_cast<float*>(out);
            r[0] = root[0];
            r[1] = root[1];
            r[2] = root[0] + (outer[2] - outer[0]);
            r[3] = root[1] + (outer[3] - outer[1]);
            return 0;
        }
        case CtlMsgListIsEmpty:
            ED_ASSERT(out);
            if (out) *static_cast<uint32_t*>(out) = First(list) ? 0 : 1;
            return 0;
        case CtlMsgListIsEnabled:
            ED_ASSERT(out);
            if (out) *static_cast<uint32_t*>(out) = FrameIsEnabled(Item(list, id));
            return 0;
        case CtlMsgListMove:
            Move(list, static_cast<const uint32_t*>(arg));
            return 0;
        case CtlMsgListSort:
            if (l.order && Sort(l)) Requeue(list);
            return 0;
        case CtlMsgListPlace: {
            const FrameId item = Item(list, id);
            if (l.order && Reposition(l, FrameFromId(item))) Requeue(list);
            return 0;
        }
        case CtlMsgListSetLayout:
            if (Store(l.layout, arg)) FrameInvalidatePosition(list);
            return 0;
        case CtlMsgListSetMeasure:
            if (Store(l.measure, arg)) FrameUpdatePosition(list);
            return 0;
        case CtlMsgListSetOrder:
            if (Store(l.order, arg) && l.order && Sort(l)) Requeue(list);
            return 0;
        case CtlMsgListEnable: {
            const auto* a = static_cast<const uint32_t*>(arg);
            const FrameId item = Item(list, a[0]);
            const uint32_t was = FrameEnable(item, a[1] ? 1 : 0);
            if (!FrameTestStyle(list, CtlListStyleKeepDisabled) && was != (a[1] ? 1u : 0u)) {
                FrameUpdatePosition(list);
                Requeue(list);
            }
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlFrameListProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach: {
            ED_ASSERT(*msg->param == nullptr);
            auto* l = new List;
            l->frame = msg->frame;
            *msg->param = l;
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<List>(msg);
            return 0;
        default:
            break;
    }
    List* l = CtlObject<List>(msg);
    if (!l) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            if (n->code > FrameNotifyMouseDown) {
                FrameNotifyRecord copy = *n;
                FrameNotifyParent(msg->frame, CtlListNotifyItem, &copy, nullptr);
            } else if (n->code == FrameNotifyCreated || n->code == FrameNotifyDestroyed) {
                // Items made or destroyed by any means change the stacking.
                Requeue(msg->frame);
            }
            return 0;
        }
        case FrameMsgSized:
            Layout(*l, *static_cast<const FrameSizedMsg*>(arg));
            return 0;
        case FrameMsgMeasure:
            Measure(*l, *static_cast<const FrameMeasureMsg*>(arg));
            return 0;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *l, arg, out);
            return FrameCallBase(msg, arg, out);
    }
}

void CtlFrameListFindItem(FrameId list, uint32_t mode, uint32_t childId, FrameId* item, uint32_t* foundId) {
    CtlListFind f{mode, childId, item, foundId};
    FrameSendMsg(list, CtlMsgListFind, &f, nullptr);
}

void CtlFrameListFindEnabledItem(FrameId list, uint32_t mode, uint32_t childId, FrameId* item, uint32_t* foundId) {
    CtlListFind f{mode, childId, item, foundId};
    FrameSendMsg(list, CtlMsgListFindEnabled, &f, nullptr);
}

FrameId CtlFrameListGetItem(FrameId list, uint32_t childId) {
    FrameId item = 0;
    FrameSendMsg(list, CtlMsgListGetItem, reinterpret_cast<void*>(uintptr_t{childId}), &item);
    return item;
}

void CtlFrameListGetItemRect(FrameId list, uint32_t childId, float out[4]) {
    ED_ASSERT(out);
    if (!out) return;
    std::fill(out, out + 4, 0.0f);
    FrameSendMsg(list, CtlMsgListItemRect, reinterpret_cast<void*>(uintptr_t{childId}), out);
}

uint32_t CtlQueryMsg71(FrameId list) {
    uint32_t value = 0;
    FrameSendMsg(list, 71, nullptr, &value);
    return value;
}

uint32_t CtlQueryMsg72(FrameId list, uint32_t childId) {
    uint32_t value = 0;
    FrameSendMsg(list, 72, reinterpret_cast<void*>(uintptr_t{childId}), &value);
    return value;
}

void CtlFrameListMoveItem(FrameId list, uint32_t childId, uint32_t mode, uint32_t otherId) {
    uint32_t a[3] = {childId, mode, otherId};
    FrameSendMsg(list, CtlMsgListMove, a, nullptr);
}

void CtlFrameListEnableItem(FrameId list, uint32_t childId, uint32_t enable) {
    uint32_t a[2] = {childId, enable};
    FrameSendMsg(list, CtlMsgListEnable, a, nullptr);
}

uint32_t CtlFrameListGetSelection(FrameId list, uint32_t* childId) {
    ED_ASSERT(childId);
    uint32_t answer[2] = {0, 0};
    FrameSendMsg(list, CtlMsgListGetSelection, nullptr, answer);
    if (childId) *childId = answer[1];
    return answer[0];
}

namespace {

struct Selection {
    FrameId frame = 0;
    uint32_t has = 0;
    uint32_t selected = 0;
};

// The selected item when it still lives; an item destroyed by other means than the
// list's own messages leaves a stale selection behind.
FrameId LiveSelected(const Selection& s) {
    const FrameId item = FrameGetChild(s.frame, s.selected);
    return item && !FrameIsDestroying(item) ? item : 0;
}

void Clear(Selection& s) {
    if (!s.has) return;
    s.has = 0;
    const uint32_t old = s.selected;
    if (const FrameId item = LiveSelected(s)) FrameSendMsg(item, CtlMsgItemUnselected, nullptr, nullptr);
    if (FrameIsValid(s.frame))
        FrameNotifyParent(s.frame, CtlListNotifyUnselected, reinterpret_cast<void*>(uintptr_t{old}), nullptr);
}

void Select(Selection& s, uint32_t id) {
    if (s.has && s.selected == id && LiveSelected(s)) return;
    Clear(s);
    if (!FrameIsValid(s.frame)) return;
    const FrameId item = FrameGetChild(s.frame, id);
    ED_ASSERT(item && FrameIsEnabled(item));
    if (!item) return;
    s.has = 1;
    s.selected = id;
    FrameSendMsg(item, CtlMsgItemSelected, nullptr, nullptr);
    if (FrameIsValid(s.frame))
        FrameNotifyParent(s.frame, CtlListNotifySelected, reinterpret_cast<void*>(uintptr_t{id}), nullptr);
}

// The selected item goes away, is disabled or asks to be deselected.
void Leave(Selection& s) {
    if (!s.has) return;
    const FrameId item = LiveSelected(s);
    if (item && FrameTestStyle(s.frame, CtlListStyleMoveSelection)) {
        for (uint32_t rel : {FrRelCreatedNext, FrRelCreatedPrev}) {
            for (FrameId c = FrameGetRelative(s.frame, rel, item); c; c = FrameGetRelative(s.frame, rel, c)) {
                if (FrameIsEnabled(c) && !FrameIsDestroying(c)) {
                    Select(s, FrameGetChildId(c));
                    return;
                }
            }
        }
    }
    Clear(s);
}

bool IsSelected(const Selection& s, uint32_t id) { return s.has && s.selected == id; }

// An item was added: the first one is selected in a list that asks for it.
void Added(Selection& s, FrameId list) {
    if (!FrameTestStyle(list, CtlListStyleSelectFirst)) return;
    const FrameId first = FrameGetRelative(list, FrRelCreatedFirst, 0);
    if (first && !FrameGetRelative(list, FrRelCreatedNext, first)) Select(s, FrameGetChildId(first));
}

}  // namespace

uint32_t CtlFrameListSelectableProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId list = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlFrameListProc;
            return 0;
        case FrameMsgAttach: {
            ED_ASSERT(*msg->param == nullptr);
            auto* s = new Selection;
            s->frame = list;
            *msg->param = s;
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<Selection>(msg);
            return 0;
        default:
            break;
    }
    Selection* s = CtlObject<Selection>(msg);
    if (!s) return FrameCallBase(msg, arg, out);
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            if (n->code == CtlItemAskDeselect) {
                if (IsSelected(*s, n->childId)) Leave(*s);
                return 0;
            }
            if (n->code == CtlItemAskSelect) {
                Select(*s, n->childId);
                return 0;
            }
            break;
        }
        case CtlMsgListClear:
            Clear(*s);
            break;
        case CtlMsgListAdd: {
            const uint32_t item = FrameCallBase(msg, arg, out);
            Added(*s, list);
            return item;
        }
        case CtlMsgListRemove:
        case CtlMsgListRelease:
            if (IsSelected(*s, id)) Leave(*s);
            break;
        case CtlMsgListEnable: {
            const auto* a = static_cast<const uint32_t*>(arg);
            if (IsSelected(*s, a[0]) && !a[1]) Leave(*s);
            break;
        }
        case CtlMsgListUnselect:
            Clear(*s);
            return 0;
        case CtlMsgListGetSelection:
            ED_ASSERT(out);
            if (out) {
                static_cast<uint32_t*>(out)[0] = s->has;
                static_cast<uint32_t*>(out)[1] = s->selected;
            }
            return 0;
        case CtlMsgListSelect:
            Select(*s, id);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

namespace {

// A list's own objects when no handler stands above its procedures, so that no one else
// could see its messages: a regroup's thousands of adoptions then skip the dispatch.
struct PlainObjects {
    List* list = nullptr;
    Selection* selection = nullptr;  // null for a list that is not selectable
};

bool PlainList(const Frame* f, PlainObjects* out) {
    if (!f || f->handlers.empty() || f->handlers.size() > 2) return false;
    const FrameHandler& base = f->handlers[0];
    if (base.proc != &CtlFrameListProc || !(base.flags & FrameHandlerAttached) || !base.param) return false;
    out->list = static_cast<List*>(base.param);
    out->selection = nullptr;
    if (f->handlers.size() == 1) return true;
    const FrameHandler& top = f->handlers[1];
    if (top.proc != &CtlFrameListSelectableProc || !(top.flags & FrameHandlerAttached) || !top.param) return false;
    out->selection = static_cast<Selection*>(top.param);
    return true;
}

bool HasProc(const Frame* f, FrameProc proc) {
    for (const FrameHandler& h : f->handlers)
        if (h.proc == proc) return true;
    return false;
}

// A frame list the item leaves lets go of it: the release message's work (the
// selectable layer's, then the list's), done directly for a list that nothing
// overrides. `queue`: whether the list is queued when its selection stays. Whether
// handlers ran.
bool ReleaseFrom(Frame* former, uint32_t id, bool queue) {
    PlainObjects from;
    if (!PlainList(former, &from)) {
        if (!HasProc(former, &CtlFrameListProc)) return false;
        FrameSendMsg(former->id, CtlMsgListRelease, reinterpret_cast<void*>(uintptr_t{id}), nullptr);
        return true;
    }
    if (from.selection && IsSelected(*from.selection, id)) {
        const FrameId list = former->id;
        Leave(*from.selection);
        Requeue(list);
        return true;
    }
    if (queue) Requeue(former);
    return false;
}

void MoveIn(List& l, Frame* to, FrameId item, uint32_t childId, uint32_t queue) {
    const FrameId list = to->id;
    Frame* moved = FrameFromId(item);
    Frame* former = moved->parent;
    // Handlers of the former list that ran may have changed anything: the item and the
    // list are looked up again.
    if (former && former != to && ReleaseFrom(former, moved->childId, queue & CtlAdoptQueueFormer)) {
        moved = FrameFromId(item);
        to = FrameFromId(list);
    }
    // When a parent's update runs during the move, its handlers see the item at the end
    // of the list, where every move links it; else it goes to its place at once. Parents
    // that already wait for the burst's end (most, in a regroup) are not asked.
    const Frame* from = moved->parent;
    if (l.order && from && from != to &&
        ((from->updateDeferred && to->updateDeferred) || !FrRectMoveUpdatesNow(moved, from, to))) {
        FrMoveFrame(moved, to, childId, PlaceOutside(l, to, item));
    } else {
        FrMoveFrame(moved, to, childId);
        if (l.order) Insert(l, moved, true);
    }
    if (queue & CtlAdoptQueueList) Requeue(to);
}

}  // namespace

// The add message's work, done directly for a list that nothing overrides: a fill adds
// an entry at a time.
FrameId CtlFrameListAdd(FrameId list, uint32_t style, uint32_t childId, FrameProc proc, void* param) {
    FrameChildSpec spec{style, childId, proc, param};
    PlainObjects to;
    if (PlainList(FrLookupId(list), &to)) {
        const FrameId item = Add(*to.list, list, spec);
        if (to.selection) Added(*to.selection, list);
        return item;
    }
    FrameId item = 0;
    FrameSendMsg(list, CtlMsgListAdd, &spec, &item);
    return item;
}

// The adopt message's work, done directly for a list that nothing overrides.
void CtlFrameListAdopt(FrameId list, FrameId item, uint32_t childId, uint32_t queue) {
    Frame* const f = FrLookupId(list);
    PlainObjects to;
    if (PlainList(f, &to)) {
        MoveIn(*to.list, f, item, childId, queue);
        return;
    }
    CtlListAdopt adopt{item, childId};
    FrameSendMsg(list, CtlMsgListAdopt, &adopt, nullptr);
}
