#include "frame/relation/frrelation.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"

namespace {

// Every frame under {parent, child id}, chained through the frames themselves, each
// chain in the order the frames came in (a lookup finds the earliest of equal keys).
// Frames move between parents by the thousand: a chain link is all a move touches
// (no list of all frames), and the table grows with the frames so chains stay short.
class ChildIndex {
public:
    template <class Pred>
    Frame* Find(uint32_t hash, Pred pred) const {
        for (Frame* f = heads_[hash & mask_]; f; f = f->childNext)
            if (f->childHash == hash && pred(*f)) return f;
        return nullptr;
    }
    void Add(Frame* frame, uint32_t hash) {
        ED_ASSERT(!frame->childPrev);
        // At most one frame per two buckets: a lookup of an id nobody holds (the usual
        // question before a frame is made or moved) then rarely walks a chain.
        if (++count_ > heads_.size() / 2) Grow();
        Frame** slot = &heads_[hash & mask_];
        while (*slot) slot = &(*slot)->childNext;
        *slot = frame;
        frame->childPrev = slot;
        frame->childNext = nullptr;
        frame->childHash = hash;
    }
    void Remove(Frame* frame) {
        if (!frame->childPrev) return;
        Unchain(frame);
        --count_;
    }
    // The end of the chain of HASH, or null when a frame there answers TAKEN.
    template <class Pred>
    Frame** FreeEnd(uint32_t hash, Pred taken) {
        Frame** end = &heads_[hash & mask_];
        for (Frame* f; (f = *end); end = &f->childNext)
            if (f->childHash == hash && taken(*f)) return nullptr;
        return end;
    }
    // Moves an indexed frame to END, found by FreeEnd for its new key: the count stays,
    // so the table need not grow, and the chain is not walked again.
    void Rekey(Frame* frame, uint32_t hash, Frame** end) {
        if (!frame->childPrev) return Add(frame, hash);
        // The frame may end that chain itself: then the link to it becomes the end.
        if (end == &frame->childNext) end = frame->childPrev;
        Unchain(frame);
        *end = frame;
        frame->childPrev = end;
        frame->childHash = hash;
    }

private:
    static void Unchain(Frame* frame) {
        *frame->childPrev = frame->childNext;
        if (frame->childNext) frame->childNext->childPrev = frame->childPrev;
        frame->childNext = nullptr;
        frame->childPrev = nullptr;
    }

    // Doubles the table; each chain keeps its order, so equal keys keep theirs.
    void Grow() {
        std::vector<Frame*> heads(heads_.size() * 2, nullptr);
        std::vector<Frame**> tails(heads.size());
        for (size_t i = 0; i < heads.size(); ++i) tails[i] = &heads[i];
        const uint32_t mask = uint32_t(heads.size() - 1);
        for (Frame* chain : heads_) {
            for (Frame* f = chain; f;) {
                Frame* next = f->childNext;
                Frame**& tail = tails[f->childHash & mask];
                *tail = f;
                f->childPrev = tail;
                f->childNext = nullptr;
                tail = &f->childNext;
                f = next;
            }
        }
        heads_.swap(heads);
        mask_ = mask;
    }

    std::vector<Frame*> heads_ = std::vector<Frame*>(256, nullptr);
    uint32_t mask_ = 255;
    uint32_t count_ = 0;
};

struct RelationGlobals {
    RelationGlobals() {
        byName.HashSetup(&Frame::byName, 256);
        byName.SetMaxTableSize(8192);
    }
    ChildIndex byChildId;
    // The first frame created under {parent, name hash}.
    THash<Frame> byName;
    std::vector<Frame*> activation;   // back first, front last
    FrameId pointerFrame = 0;
};

// Outside a function: every child lookup and move reaches it, and a first-use guard in
// front kept the lookups from being leaf calls. No frame is made before main.
RelationGlobals gRelation;
[[gnu::always_inline]] inline RelationGlobals& R() { return gRelation; }

// After every sibling whose key is less than or equal to the frame's own.
void SortedInsert(FrTreeLinks* parent, FrTreeLinks* links) {
    FrTreeLinks* at = parent->sorted.Last();
    // Most frames keep the key of those before them: they go to the tail, and only the
    // last sibling is read.
    if (!at || at->orderKey <= links->orderKey) {
        parent->sorted.LinkTail(links);
        return;
    }
    while (at && at->orderKey > links->orderKey) at = parent->sorted.Prev(at);
    parent->sorted.Link(links, ListLinkAfter, at);
}

// Every child lookup hashes its key: a few multiplies instead of the byte-wise table
// hash, mixed so that the low bits the buckets take depend on both words.
uint32_t KeyHash(const Frame* parent, uint32_t word) {
    uint32_t h = parent->id * 0x9E3779B1u ^ word;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

Frame* FindById(const Frame* parent, uint32_t childId, uint32_t hash) {
    return R().byChildId.Find(hash, [parent, childId](const Frame& f) {
        return f.parent == parent && f.childId == childId;
    });
}

Frame* FindById(const Frame* parent, uint32_t childId) { return FindById(parent, childId, KeyHash(parent, childId)); }

Frame* FindByName(const Frame* parent, uint32_t nameHash) {
    return R().byName.FindIf(KeyHash(parent, nameHash), [parent, nameHash](const Frame& f) {
        return f.parent == parent && f.nameHash == nameHash;
    });
}

void IndexName(Frame* frame, const Frame* parent) {
    R().byName.Add(frame, KeyHash(parent, frame->nameHash));
    frame->nameIndexed = true;
}

// Tested on the record's first line: most frames have no name, and their name link,
// never in the index, stays out of the cache.
[[gnu::always_inline]] inline void UnindexName(Frame* frame) {
    if (!frame->nameIndexed) return;
    R().byName.Remove(frame);
    frame->nameIndexed = false;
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
    parent->tree.created.LinkTail(&frame->tree);
    SortedInsert(&parent->tree, &frame->tree);
    R().byChildId.Add(frame, KeyHash(parent, childId));
    if (name && !FindByName(parent, frame->nameHash)) IndexName(frame, parent);
}

void FrTreeUnlink(Frame* frame) {
    ED_ASSERT(frame->tree.created.Empty() && !frame->active);
    Frame* parent = frame->parent;
    if (!parent) return;
    frame->tree.createdLink.Unlink();
    frame->tree.sortedLink.Unlink();
    R().byChildId.Remove(frame);
    UnindexName(frame);
    frame->parent = nullptr;
}

void FrTreeMove(Frame* frame, Frame* parent, uint32_t childId, FrTreeLinks* before) {
    ED_ASSERT(frame->parent && parent);
    // The key is hashed once and its chain walked once: for the check here and for the index.
    const uint32_t hash = KeyHash(parent, childId);
    Frame** const end = R().byChildId.FreeEnd(
        hash, [parent, childId](const Frame& f) { return f.parent == parent && f.childId == childId; });
    ED_ASSERT_MSG(end, "FrameMoveTo(): the child id is taken");
    // Linking in the new parent's lists takes the links out of the old ones; the sorted
    // one goes first when the parent stays, as its place is found among the siblings.
    if (frame->parent == parent) frame->tree.sortedLink.Unlink();
    UnindexName(frame);
    frame->parent = parent;
    frame->childId = childId;
    parent->tree.created.Link(&frame->tree, ListLinkBefore, before);
    SortedInsert(&parent->tree, &frame->tree);
    R().byChildId.Rekey(frame, hash, end);
    if (frame->nameHash && !FindByName(parent, frame->nameHash)) IndexName(frame, parent);
}

void FrActivationEnter(Frame* frame) {
    FrCacheMarkStale();
    frame->active = true;
    R().activation.push_back(frame);
    ActivateEntry(frame, true);
}

void FrActivationLeave(Frame* frame) {
    FrCacheMarkStale();
    auto& act = R().activation;
    auto pos = std::find(act.begin(), act.end(), frame);
    ED_ASSERT(pos != act.end());
    if (act.back() == frame && act.size() >= 2) ActivateEntry(act[act.size() - 2], false);
    act.erase(std::find(act.begin(), act.end(), frame));
    frame->active = false;
}

FrameId FrameGetChild(FrameId parent, uint32_t childId) {
    Frame* f = FindById(Parent(parent), childId);
    return f ? f->id : 0;
}

uint32_t FrameGetChildId(FrameId frame) { return FrameFromId(frame)->childId; }

namespace {

bool SortedRelation(uint32_t relation) {
    return relation == FrRelSortedFirst || relation == FrRelSortedNext || relation == FrRelSortedPrev ||
           relation == FrRelSortedLast;
}

bool SiblingRelation(uint32_t relation) {
    return relation == FrRelSortedNext || relation == FrRelSortedPrev || relation == FrRelCreatedNext ||
           relation == FrRelCreatedPrev;
}

// The links related to `parent` by the code; `child` must sit in the walked list for the
// sibling codes (null otherwise).
FrTreeLinks* Related(const FrTreeLinks* parent, uint32_t relation, const FrTreeLinks* child) {
    ED_ASSERT(relation <= FrRelSortedLast);
    ED_ASSERT(!SiblingRelation(relation) || child != nullptr);
    const TList<FrTreeLinks>& list = SortedRelation(relation) ? parent->sorted : parent->created;
    switch (relation) {
    case FrRelSortedFirst:
    case FrRelCreatedFirst: return list.First();
    case FrRelSortedLast:
    case FrRelCreatedLast: return list.Last();
    default: break;
    }
    const TLink<FrTreeLinks>& link = SortedRelation(relation) ? child->sortedLink : child->createdLink;
    // A frame's own lists hold its children; a detached record holds what was moved into it.
    const bool inList = parent->frame ? child->frame && child->frame->parent == parent->frame : link.IsLinked();
    if (!inList) return nullptr;
    const bool next = relation == FrRelSortedNext || relation == FrRelCreatedNext;
    return next ? list.Next(child) : list.Prev(child);
}

}  // namespace

FrameId FrameGetRelative(FrameId frame, uint32_t relation, FrameId child) {
    Frame* f = FrameFromId(frame);
    ED_ASSERT(relation <= FrRelSortedLast);
    ED_ASSERT(!SiblingRelation(relation) || child != 0);
    const FrTreeLinks* c = child ? &FrameFromId(child)->tree : nullptr;
    const FrTreeLinks* r = Related(&f->tree, relation, SiblingRelation(relation) ? c : nullptr);
    return r ? r->id : 0;
}

void FrameCollectChildren(FrameId frame, TArray<FrameId>* out) {
    const TList<FrTreeLinks>& children = FrameFromId(frame)->tree.created;
    // Gathered in runs and appended a run at a time, in one walk of the links: a regroup
    // collects every entry of the list.
    FrameId run[64];
    uint32_t n = 0;
    for (const FrTreeLinks* c = children.First(); c; c = children.Next(c)) {
        run[n++] = c->id;
        if (n == std::size(run)) {
            std::copy(run, run + n, out->AddSpace(n));
            n = 0;
        }
    }
    if (n) std::copy(run, run + n, out->AddSpace(n));
}

FrameId FrameRelationMove(FrTreeLinks* links, uint32_t relation, FrameId frame) {
    ED_ASSERT(links != nullptr && frame != 0);
    FrTreeLinks* f = &FrameFromId(frame)->tree;
    FrTreeLinks* r = Related(links, relation, SiblingRelation(relation) ? f : nullptr);
    if (!r) return 0;
    if (r != f) {
        const bool after = relation == FrRelSortedFirst || relation == FrRelCreatedFirst ||
                           relation == FrRelSortedNext || relation == FrRelCreatedNext;
        TList<FrTreeLinks>& list = SortedRelation(relation) ? links->sorted : links->created;
        (SortedRelation(relation) ? f->sortedLink : f->createdLink).Unlink();
        list.Link(f, after ? ListLinkAfter : ListLinkBefore, r);
    }
    return r->id;
}

uint32_t FrameIsDescendant(FrameId frame, FrameId other) {
    if (frame == 0 || other == 0) return 0;
    Frame* f = FrameFromId(frame);
    for (Frame* o = FrameFromId(other); o; o = o->parent)
        if (o == f) return 1;
    return 0;
}

void FrameSetSiblingPos(FrameId frame, uint32_t where, FrameId sibling) {
    FrCacheMarkStale();
    Frame* f = FrameFromId(frame);
    ED_ASSERT(f->parent != nullptr);
    Frame* s = sibling ? FrameFromId(sibling) : nullptr;
    ED_ASSERT(!s || s->parent == f->parent);
    if (where > 1 || s == f) return;
    f->tree.createdLink.Unlink();
    f->parent->tree.created.Link(&f->tree, where == 0 ? ListLinkAfter : ListLinkBefore, s ? &s->tree : nullptr);
}

void FrameSetChildOrder(FrameId frame, int32_t key) {
    FrCacheMarkStale();
    Frame* f = FrameFromId(frame);
    if (f->tree.orderKey == key) return;
    f->tree.orderKey = key;
    if (!f->parent) return;
    f->tree.sortedLink.Unlink();
    SortedInsert(&f->parent->tree, &f->tree);
}

void FrameActivate(FrameId frame) {
    FrCacheMarkStale();
    Frame* f = FrameFromId(frame);
    while (f && !f->active) f = f->parent;
    ActivateEntry(f, false);
}

FrameId FrameFindChildByName(FrameId parent, uint32_t nameHash) {
    Frame* f = FindByName(Parent(parent), nameHash);
    return f ? f->id : 0;
}

void FrActivationCollect(std::vector<FrameId>* out) {
    for (Frame* f : R().activation) out->push_back(f->id);
}

void FrActivationSetPointerFrame(FrameId frame) { R().pointerFrame = frame; }
