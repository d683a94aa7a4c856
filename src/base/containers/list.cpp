/*
 * Implements circular intrusive lists whose nodes carry their own links, with a head closing the
 * ring. `prev` points at a link, while `next` holds a node's address or, at the end, the head's
 * address less the link offset, plus 1. Clearing bit 0 and adding the offset therefore reaches a
 * link or the head alike, which lets most splices do without special cases for the ends.
 */
#include "base/containers/list.h"

namespace list_core {

// Puts `link` into the exact position of `from` and leaves `from` unlinked. Both neighbours are
// redirected, and either may be the list's head.
void TakePlace(ListLinkRaw* link, ListLinkRaw* from) {
    if (!IsLinked(from)) {
        SelfLink(link);
        return;
    }
    const intptr_t offset = OwnerOffset(from);
    link->prev = from->prev;
    link->next = from->next;
    link->prev->next = reinterpret_cast<uintptr_t>(link) - offset;
    reinterpret_cast<ListLinkRaw*>((link->next & ~uintptr_t{1}) + offset)->prev = link;
    SelfLink(from);
}

// With the head at 0x1000 and offset 8, `next` becomes 0xFF9; clearing bit 0 and adding 8 leads
// back to 0x1000.
void HeadInit(ListLinkRaw* head, int32_t offset) {
    head->prev = head;
    head->next = reinterpret_cast<uintptr_t>(head) - static_cast<intptr_t>(offset) + 1;
}

}  // namespace list_core

using namespace list_core;

CListBase::CListBase(int32_t offset) : offset_(offset) {
    ED_ASSERT((reinterpret_cast<uintptr_t>(&head_) & 3) == 0);
    HeadInit(&head_, offset_);
}

CListBase::CListBase(CListBase&& other) noexcept : offset_(other.offset_) {
    HeadInit(&head_, offset_);
    TakeNodes(&other);
}

CListBase& CListBase::operator=(CListBase&& other) noexcept {
    if (this != &other) {
        // The old nodes must be released while offset_ still describes where their links are.
        UnlinkAll();
        offset_ = other.offset_;
        HeadInit(&head_, offset_);
        TakeNodes(&other);
    }
    return *this;
}

// Expects this list to be empty and to use the same offset. Only the two end nodes are rewritten,
// so the cost does not depend on the length.
void CListBase::TakeNodes(CListBase* other) {
    if (other->Empty()) return;
    // The first node points back at this head, the last one carries this head's end marker.
    head_.prev = other->head_.prev;
    head_.next = other->head_.next;
    LinkOfValue(head_.next, offset_)->prev = &head_;
    head_.prev->next = reinterpret_cast<uintptr_t>(&head_) - static_cast<intptr_t>(offset_) + 1;
    HeadInit(&other->head_, offset_);
}

CListBase::~CListBase() { UnlinkAll(); }

void CListBase::SetLinkOffset(int32_t offset) {
    ED_ASSERT_MSG(Empty(), "SetLinkOffset on a non-empty list");
    ED_ASSERT((offset & 1) == 0);
    offset_ = offset;
    HeadInit(&head_, offset_);
}

void CListBase::UnlinkAll() {
    if (Empty()) return;
    uintptr_t value = head_.next;
    while (!(value & 1)) {
        ListLinkRaw* link = LinkOfValue(value, offset_);
        value = link->next;
        SelfLink(link);
    }
    HeadInit(&head_, offset_);
}

void* CListBase::PrevNode(const void* node) const {
    ED_ASSERT(node);
    const ListLinkRaw* link = LinkOf(node);
    if (!IsLinked(link) || link->prev == &head_) return nullptr;
    return NodeOf(link->prev);
}

// Moves the nodes strictly between `after` and `before`, where null stands for the source's head;
// `after` must come earlier than `before`. Moving the run between A and D out of A B C D to after
// X in X Y gives X B C Y. With a null `ref`, ListLinkAfter puts the run at the front and
// ListLinkBefore at the end.
void ListMoveRangeRaw(CListBase* dst, CListBase* src, void* after, void* before, int mode,
                      void* ref) {
    const int32_t offset = dst->offset_;
    ED_ASSERT(offset != ListOffsetUnset && offset == src->offset_);
    ED_ASSERT(dst != src);
    ED_ASSERT(mode == ListLinkAfter || mode == ListLinkBefore);
    ListLinkRaw* from = after ? src->LinkOf(after) : &src->head_;
    ListLinkRaw* to = before ? src->LinkOf(before) : &src->head_;
    ED_ASSERT(!after || IsLinked(from));
    ED_ASSERT(!before || IsLinked(to));
    ListLinkRaw* at = ref ? dst->LinkOf(ref) : &dst->head_;
    ED_ASSERT(!ref || IsLinked(at));

    const uintptr_t firstValue = from->next;
    ListLinkRaw* first = LinkOfValue(firstValue, offset);
    if (first == to) return;
    // `after` is the last node while `before` lies elsewhere: the run would wrap through the head.
    ED_ASSERT(!(firstValue & 1));
    ListLinkRaw* last = to->prev;

    // `last->next` already encodes `to` as a node or as the end marker, so it can be copied
    // unchanged.
    from->next = last->next;
    to->prev = from;

    if (mode == ListLinkAfter) {
        first->prev = at;
        // The old `at->next` is used twice before it is overwritten; in an empty destination it
        // leads back to the head, whose `prev` then becomes `last`.
        last->next = at->next;
        LinkOfValue(at->next, offset)->prev = last;
        at->next = firstValue;
    } else {
        ListLinkRaw* prev = at->prev;
        first->prev = prev;
        last->next = prev->next;
        prev->next = firstValue;
        at->prev = last;
    }
}
