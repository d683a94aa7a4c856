#include "frame/relation/frrelation.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "frame/api/frame_internal.h"

namespace {

struct RelationGlobals {
    // Every frame under {parent, child id}, earliest created first.
    std::map<std::pair<FrameId, uint32_t>, std::vector<Frame*>> byChildId;
    // The first frame created under {parent, name hash}.
    std::map<std::pair<FrameId, uint32_t>, Frame*> byName;
    std::vector<Frame*> activation;   // back first, front last
    FrameId pointerFrame = 0;
};

RelationGlobals& R() {
    static RelationGlobals globals;
    return globals;
}

void SortedInsert(std::vector<Frame*>& sorted, Frame* frame) {
    auto at = std::upper_bound(sorted.begin(), sorted.end(), frame->orderKey,
                               [](int32_t key, const Frame* f) { return key < f->orderKey; });
    sorted.insert(at, frame);
}

void Erase(std::vector<Frame*>& list, Frame* frame) {
    auto it = std::find(list.begin(), list.end(), frame);
    if (it != list.end()) list.erase(it);
}

bool IsTooltip(const Frame* f) {
    return f->parent && f->parent->id == FrRootId() && f->childId == FrTooltipChildId;
}

bool IsPointerFrame(const Frame* f) { return R().pointerFrame && f->id == R().pointerFrame; }

void Send2(Frame* f, uint32_t value) {
    FrameHandlerSend(f->id, FrameMsgActivate, reinterpret_cast<void*>(uintptr_t{value}), nullptr);
}

// Brings entry E forward as the activation rules place it; quiet when entering, since no
// handler is attached yet on the new frame and the former front is not told then.
void ActivateEntry(Frame* e, bool quiet) {
    auto& act = R().activation;
    if (!quiet && !act.empty()) {
        Send2(act.back(), 0);
        if (e && std::find(act.begin(), act.end(), e) == act.end()) return;   // died meanwhile
    }
    if (!e) return;
    auto pos = std::find(act.begin(), act.end(), e);
    if (IsTooltip(e)) {
        if (act.back() != e) {
            act.erase(pos);
            act.push_back(e);
        }
    } else if (IsPointerFrame(e)) {
        if (act.size() >= 2 && act[act.size() - 2] != e) std::swap(act[act.size() - 2], act.back());
    } else {
        for (size_t i = act.size(); i-- > 0;) {
            Frame* f = act[i];
            if (f == e || IsTooltip(f) || IsPointerFrame(f)) continue;
            size_t from = static_cast<size_t>(pos - act.begin());
            if (from > i) {
                act.erase(pos);
                act.insert(act.begin() + static_cast<std::ptrdiff_t>(i + 1), e);
            } else {
                act.insert(act.begin() + static_cast<std::ptrdiff_t>(i + 1), e);
                act.erase(act.begin() + static_cast<std::ptrdiff_t>(from));
            }
            break;
        }
    }
    if (!quiet) Send2(e, 1);
}

Frame* Parent(FrameId parent) {
    if (parent == 0) return FrameFromId(FrRootId());
    return FrameFromId(parent);
}

}  // namespace

void FrTreeLink(Frame* frame, Frame* parent, uint32_t childId, const char16_t* name) {
    frame->parent = parent;
    frame->childId = childId;
    frame->nameHash = name ? StrHashI(name, 0xFFFFFFFFu) : 0;
    if (!parent) return;
    parent->children.push_back(frame);
    SortedInsert(parent->sorted, frame);
    R().byChildId[{parent->id, childId}].push_back(frame);
    if (name) R().byName.emplace(std::pair{parent->id, frame->nameHash}, frame);
}

void FrTreeUnlink(Frame* frame) {
    ED_ASSERT(frame->children.empty() && !frame->active);
    Frame* parent = frame->parent;
    if (!parent) return;
    Erase(parent->children, frame);
    Erase(parent->sorted, frame);
    auto ids = R().byChildId.find({parent->id, frame->childId});
    if (ids != R().byChildId.end()) {
        Erase(ids->second, frame);
        if (ids->second.empty()) R().byChildId.erase(ids);
    }
    auto named = R().byName.find({parent->id, frame->nameHash});
    if (named != R().byName.end() && named->second == frame) R().byName.erase(named);
    frame->parent = nullptr;
}

void FrActivationEnter(Frame* frame) {
    frame->active = true;
    R().activation.push_back(frame);
    ActivateEntry(frame, true);
}

void FrActivationLeave(Frame* frame) {
    auto& act = R().activation;
    auto pos = std::find(act.begin(), act.end(), frame);
    ED_ASSERT(pos != act.end());
    if (act.back() == frame && act.size() >= 2) ActivateEntry(act[act.size() - 2], false);
    act.erase(std::find(act.begin(), act.end(), frame));
    frame->active = false;
}

FrameId FrameGetChild(FrameId parent, uint32_t childId) {
    Frame* p = Parent(parent);
    auto it = R().byChildId.find({p->id, childId});
    return it == R().byChildId.end() ? 0 : it->second.front()->id;
}

uint32_t FrameGetChildId(FrameId frame) { return FrameFromId(frame)->childId; }

FrameId FrameGetRelative(FrameId frame, uint32_t relation, FrameId child) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(relation <= FrRelSortedLast);
    const bool sibling = relation == FrRelSortedNext || relation == FrRelSortedPrev ||
                         relation == FrRelCreatedNext || relation == FrRelCreatedPrev;
    ED_ASSERT(!sibling || child != 0);
    const bool sortedList = relation == FrRelSortedFirst || relation == FrRelSortedNext ||
                            relation == FrRelSortedPrev || relation == FrRelSortedLast;
    const std::vector<Frame*>& list = sortedList ? f->sorted : f->children;
    if (list.empty()) return 0;
    if (!sibling) {
        bool first = relation == FrRelSortedFirst || relation == FrRelCreatedFirst;
        return (first ? list.front() : list.back())->id;
    }
    Frame* c = FrameFromId(child);
    auto it = std::find(list.begin(), list.end(), c);
    if (it == list.end()) return 0;
    if (relation == FrRelSortedNext || relation == FrRelCreatedNext)
        return ++it == list.end() ? 0 : (*it)->id;
    return it == list.begin() ? 0 : (*--it)->id;
}

uint32_t FrameIsDescendant(FrameId frame, FrameId other) {
    if (frame == 0 || other == 0) return 0;
    Frame* f = FrameFromId(frame);
    for (Frame* o = FrameFromId(other); o; o = o->parent)
        if (o == f) return 1;
    return 0;
}

void FrameSetSiblingPos(FrameId frame, uint32_t where, FrameId sibling) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(f->parent != nullptr);
    Frame* s = sibling ? FrameFromId(sibling) : nullptr;
    ED_ASSERT(!s || s->parent == f->parent);
    if (where > 1 || s == f) return;
    auto& list = f->parent->children;
    Erase(list, f);
    if (!s) {
        list.insert(where == 0 ? list.begin() : list.end(), f);
        return;
    }
    auto at = std::find(list.begin(), list.end(), s);
    list.insert(where == 0 ? at + 1 : at, f);
}

void FrameSetChildOrder(FrameId frame, int32_t key) {
    Frame* f = FrameFromId(frame);
    if (f->orderKey == key) return;
    f->orderKey = key;
    if (!f->parent) return;
    Erase(f->parent->sorted, f);
    SortedInsert(f->parent->sorted, f);
}

void FrameActivate(FrameId frame) {
    Frame* f = FrameFromId(frame);
    while (f && !f->active) f = f->parent;
    ActivateEntry(f, false);
}

FrameId FrameFindChildByName(FrameId parent, uint32_t nameHash) {
    Frame* p = Parent(parent);
    auto it = R().byName.find({p->id, nameHash});
    return it == R().byName.end() ? 0 : it->second->id;
}

void FrActivationCollect(std::vector<FrameId>* out) {
    for (Frame* f : R().activation) out->push_back(f->id);
}

void FrActivationSetPointerFrame(FrameId frame) { R().pointerFrame = frame; }
