// TList<T>: the intrusive doubly linked list. Nodes embed a TLink<T>; the list
// allocates nothing, a node can sit in as many lists as it has links, and a link
// unlinks itself when destroyed. No lock: the owner of the list guards it.
// Destroying a list leaves its nodes alive and unlinked.
#pragma once
#include <cstdint>
#include <type_traits>

#include "base/core/edassert.h"
#include "base/core/memberoffset.h"

constexpr int32_t ListOffsetUnset = static_cast<int32_t>(0xDDDDDDDD);
constexpr int ListLinkAfter = 1;   // TList::Link mode: after the reference (null: at the front)
constexpr int ListLinkBefore = 2;  // before the reference (null: at the end)

// The untyped link. prev points to the previous link (a node's or the head's);
// next holds the next node's address, or at the end the list's end marker: the
// head's address minus the link offset, plus 1 (bit 0 marks the end).
struct ListLinkRaw {
    ListLinkRaw* prev;
    uintptr_t next;
};

// The type-independent work, shared by every list, hash table and link.
// The small steps are inline: frame queues and hash chains relink on every message.
namespace list_core {
inline ListLinkRaw* LinkOfValue(uintptr_t value, int32_t offset) {
    return reinterpret_cast<ListLinkRaw*>((value & ~uintptr_t{1}) + static_cast<intptr_t>(offset));
}
inline void SelfLink(ListLinkRaw* link) {
    link->prev = link;
    link->next = reinterpret_cast<uintptr_t>(link) + 1;
}
inline bool IsLinked(const ListLinkRaw* link) { return link->prev != link; }
inline intptr_t OwnerOffset(const ListLinkRaw* link) {
    return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(link) -
                                 (link->prev->next & ~uintptr_t{1}));
}
inline void Unlink(ListLinkRaw* link) {
    // The offset comes from the link itself, so no list pointer is needed; a
    // self-linked link yields offset 0 and unlinks onto itself.
    const intptr_t offset = OwnerOffset(link);
    ListLinkRaw* next = reinterpret_cast<ListLinkRaw*>((link->next & ~uintptr_t{1}) + offset);
    next->prev = link->prev;
    link->prev->next = link->next;
    SelfLink(link);
}
// Puts `link` where `from` is and leaves `from` self-linked.
void TakePlace(ListLinkRaw* link, ListLinkRaw* from);
void HeadInit(ListLinkRaw* head, int32_t offset);
inline void LinkAfter(ListLinkRaw* link, int32_t offset, ListLinkRaw* ref) {
    link->prev = ref;
    link->next = ref->next;
    LinkOfValue(ref->next, offset)->prev = link;
    ref->next = reinterpret_cast<uintptr_t>(link) - static_cast<intptr_t>(offset);
}
inline void LinkBefore(ListLinkRaw* link, int32_t offset, ListLinkRaw* ref) {
    ListLinkRaw* prev = ref->prev;
    link->prev = prev;
    link->next = prev->next;
    prev->next = reinterpret_cast<uintptr_t>(link) - static_cast<intptr_t>(offset);
    ref->prev = link;
}
}  // namespace list_core

template <class T>
class TLink : private ListLinkRaw {
public:
    TLink() { list_core::SelfLink(this); }
    // A copy of a node is in no list.
    TLink(const TLink&) { list_core::SelfLink(this); }
    TLink& operator=(const TLink&) { return *this; }
    // A moved node takes its predecessor's place in the list.
    TLink(TLink&& other) noexcept { list_core::TakePlace(this, &other); }
    TLink& operator=(TLink&& other) noexcept {
        if (this != &other) {
            list_core::Unlink(this);
            list_core::TakePlace(this, &other);
        }
        return *this;
    }
    ~TLink() { list_core::Unlink(this); }

    bool IsLinked() const { return list_core::IsLinked(this); }
    void Unlink() { list_core::Unlink(this); }
    // Link address minus its owner node's address (0 for a link in no list).
    static intptr_t Offset(const TLink* link) { return list_core::OwnerOffset(link); }
    static uintptr_t NextRaw(const TLink* link) { return link->next & ~uintptr_t{1}; }
    static uintptr_t EndMarker(uintptr_t address) {
        ED_ASSERT((address & 1) == 0);
        return address + 1;
    }

    ListLinkRaw* Raw() { return this; }
    const ListLinkRaw* Raw() const { return this; }
};

// The untyped list head; TList<T> adds the node type.
class CListBase {
public:
    explicit CListBase(int32_t offset);
    CListBase(CListBase&& other) noexcept;
    CListBase& operator=(CListBase&& other) noexcept;
    CListBase(const CListBase&) = delete;
    CListBase& operator=(const CListBase&) = delete;
    ~CListBase();

    void SetLinkOffset(int32_t offset);
    int32_t LinkOffset() const { return offset_; }
    bool Empty() const { return head_.prev == &head_; }
    void UnlinkAll();

protected:
    ListLinkRaw* LinkOf(const void* node) const {
        return reinterpret_cast<ListLinkRaw*>(reinterpret_cast<uintptr_t>(node) + offset_);
    }
    void* NodeOf(const ListLinkRaw* link) const {
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(link) - offset_);
    }
    void LinkNode(void* node, int mode, void* ref) {
        ED_ASSERT(node && node != ref);
        ED_ASSERT_MSG(offset_ != ListOffsetUnset, "List link offset not set");
        ListLinkRaw* link = LinkOf(node);
        list_core::Unlink(link);
        ListLinkRaw* at = &head_;
        if (ref) {
            at = LinkOf(ref);
            ED_ASSERT(list_core::IsLinked(at) &&
                      (at->prev->next & ~uintptr_t{1}) == reinterpret_cast<uintptr_t>(ref));
        }
        if (mode == ListLinkAfter) {
            list_core::LinkAfter(link, offset_, at);
        } else if (mode == ListLinkBefore) {
            list_core::LinkBefore(link, offset_, at);
        } else {
            EdAssert("Invalid list link mode", ED_FILE, __LINE__);
        }
    }
    void TakeNodes(CListBase* other);
    // Tested through the head's prev: an unset offset leaves no valid end marker.
    void* FirstNode() const { return Empty() ? nullptr : reinterpret_cast<void*>(head_.next); }
    void* LastNode() const { return Empty() ? nullptr : NodeOf(head_.prev); }
    void* NextNode(const void* node) const {
        ED_ASSERT(node);
        const uintptr_t next = LinkOf(node)->next;
        return (next & 1) ? nullptr : reinterpret_cast<void*>(next);
    }
    void* PrevNode(const void* node) const;
    friend void ListMoveRangeRaw(CListBase* dst, CListBase* src, void* after, void* before,
                                 int mode, void* ref);

    int32_t offset_;
    ListLinkRaw head_;
};

void ListMoveRangeRaw(CListBase* dst, CListBase* src, void* after, void* before, int mode,
                      void* ref);

template <class T>
class TList : public CListBase {
public:
    TList() : CListBase(ListOffsetUnset) {}
    explicit TList(int32_t linkOffset) : CListBase(linkOffset) {}
    explicit TList(TLink<T> T::* member) : CListBase(MemberOffset<T>(member)) {}
    TList(TList&&) noexcept = default;
    TList& operator=(TList&&) noexcept = default;

    using CListBase::SetLinkOffset;
    void SetLinkOffset(TLink<T> T::* member) { SetLinkOffset(MemberOffset<T>(member)); }

    void Link(T* node, int mode, T* ref) { LinkNode(node, mode, ref); }
    void LinkTail(T* node) { LinkNode(node, ListLinkBefore, nullptr); }
    void LinkHead(T* node) { LinkNode(node, ListLinkAfter, nullptr); }
    void Unlink(T* node) {
        ED_ASSERT(node);
        list_core::Unlink(LinkOf(node));
    }
    bool IsLinked(const T* node) const {
        ED_ASSERT(node);
        return list_core::IsLinked(LinkOf(node));
    }
    T* First() const { return static_cast<T*>(FirstNode()); }
    T* Last() const { return static_cast<T*>(LastNode()); }
    T* Next(const T* node) const { return static_cast<T*>(NextNode(node)); }
    T* Prev(const T* node) const { return static_cast<T*>(PrevNode(node)); }

    // Iteration; the current node may be unlinked or destroyed while iterating.
    class Iterator {
    public:
        Iterator(const TList* list, T* node)
            : list_(list), node_(node), next_(node ? list->Next(node) : nullptr) {}
        T& operator*() const { return *node_; }
        T* operator->() const { return node_; }
        Iterator& operator++() {
            node_ = next_;
            next_ = node_ ? list_->Next(node_) : nullptr;
            return *this;
        }
        bool operator==(const Iterator& o) const { return node_ == o.node_; }

    private:
        const TList* list_;
        T* node_;
        T* next_;
    };
    Iterator begin() const { return Iterator(this, First()); }
    Iterator end() const { return Iterator(this, nullptr); }
};

// A list whose link member is part of its type.
template <class T, TLink<T> T::* Member>
class TListDeclare : public TList<T> {
public:
    TListDeclare() : TList<T>(Member) {}
};

template <class T>
void ListUnlinkAll(TList<T>* list) {
    list->UnlinkAll();
}

// Moves the nodes strictly between `after` and `before` of `src` (null: the head)
// after (mode 1) or before (mode 2) `ref` of `dst` (null: the head), in order.
template <class T>
void ListMoveRange(TList<T>* dst, TList<T>* src, std::type_identity_t<T>* after,
                   std::type_identity_t<T>* before, int mode, std::type_identity_t<T>* ref) {
    ListMoveRangeRaw(dst, src, after, before, mode, ref);
}
