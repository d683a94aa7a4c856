// TPriQ<T>: a binary heap of item pointers ordered by the queue's own relation.
// Items embed a TPriQNode<T> that records their queue and heap row, so an item is
// in at most one queue per node and leaves it from anywhere in one sift; a
// destroyed item leaves its queue, a destroyed queue releases its items. No lock:
// the owner guards the queue.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/core/memberoffset.h"

template <class T>
class TPriQ;

template <class T>
class TPriQNode {
public:
    TPriQNode() = default;
    // A copy of an item is in no queue.
    TPriQNode(const TPriQNode&) {}
    TPriQNode& operator=(const TPriQNode&) { return *this; }
    // A moved item keeps its place in the queue.
    TPriQNode(TPriQNode&& other) noexcept { TakePlace(&other); }
    TPriQNode& operator=(TPriQNode&& other) noexcept {
        if (this != &other) {
            if (owner_) owner_->RemoveAt(row_);
            TakePlace(&other);
        }
        return *this;
    }
    ~TPriQNode() {
        if (owner_) owner_->RemoveAt(row_);
    }

    TPriQ<T>* Owner() const { return owner_; }
    uint32_t Row() const { return row_; }

private:
    friend class TPriQ<T>;
    void TakePlace(TPriQNode* other) {
        owner_ = other->owner_;
        row_ = other->row_;
        if (owner_) owner_->Relocate(this);
        other->owner_ = nullptr;
        other->row_ = 0;
    }

    TPriQ<T>* owner_ = nullptr;
    uint32_t row_ = 0;
};

// Wrap-safe order of 32-bit millisecond times: a is earlier when a - b is negative.
inline bool PriQTimeBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

template <class T>
class TPriQ {
public:
    static constexpr int32_t kOffsetUnset = static_cast<int32_t>(0xDDDDDDDD);
    // True when a comes strictly before b.
    using Before = bool (*)(const T* a, const T* b);

    explicit TPriQ(Before before) : before_(before) { ED_ASSERT(before); }
    TPriQ(Before before, TPriQNode<T> T::* member) : TPriQ(before) { SetLinkOffset(member); }
    TPriQ(const TPriQ&) = delete;
    TPriQ& operator=(const TPriQ&) = delete;
    ~TPriQ() {
        // Items outlive the queue; their nodes must not point at it.
        for (T* item : heap_) {
            TPriQNode<T>* node = NodeOf(item);
            node->owner_ = nullptr;
            node->row_ = 0;
        }
    }

    void SetLinkOffset(int32_t offset) {
        ED_ASSERT_MSG(offset_ == kOffsetUnset, "Queue node offset already set");
        ED_ASSERT(offset != kOffsetUnset);
        offset_ = offset;
    }
    void SetLinkOffset(TPriQNode<T> T::* member) { SetLinkOffset(MemberOffset<T>(member)); }

    TPriQNode<T>* NodeOf(const T* item) const {
        ED_ASSERT_MSG(offset_ != kOffsetUnset, "Queue node offset not set");
        return reinterpret_cast<TPriQNode<T>*>(reinterpret_cast<uintptr_t>(item) + offset_);
    }

    uint32_t Count() const { return heap_.Count(); }
    T* Top() const { return heap_.Count() ? *heap_.AtConst(0) : nullptr; }
    T* At(uint32_t row) const { return *heap_.AtConst(row); }

    void Push(T* item) {
        ED_ASSERT(item);
        ED_ASSERT_MSG(!NodeOf(item)->owner_, "Item already queued");
        heap_.Add(item);
        uint32_t row = heap_.Count() - 1;
        while (row > 0) {
            const uint32_t parent = (row - 1) / 2;
            // Equal keys stay put, so the earlier push stays nearer the top.
            if (!before_(item, heap_[parent])) break;
            heap_[row] = heap_[parent];
            SetRow(row);
            row = parent;
        }
        heap_[row] = item;
        SetRow(row);
    }
    // The first item, taken out; null when empty.
    T* Pop() {
        T* top = Top();
        if (top) RemoveAt(0);
        return top;
    }
    void Remove(T* item) {
        TPriQNode<T>* node = NodeOf(item);
        ED_ASSERT_MSG(node->owner_ == this, "Item not in this queue");
        RemoveAt(node->row_);
    }
    void RemoveAt(uint32_t row) {
        TPriQNode<T>* removed = NodeOf(heap_[row]);
        removed->owner_ = nullptr;
        removed->row_ = 0;
        T* last = heap_.Pop();
        const uint32_t count = heap_.Count();
        if (row == count) return;
        bool raised = false;
        while (row > 0) {
            const uint32_t parent = (row - 1) / 2;
            if (!before_(last, heap_[parent])) break;
            heap_[row] = heap_[parent];
            SetRow(row);
            row = parent;
            raised = true;
        }
        while (!raised) {
            uint32_t child = 2 * row + 1;
            if (child >= count) break;
            if (child + 1 < count && before_(heap_[child + 1], heap_[child])) ++child;
            if (before_(last, heap_[child])) break;
            heap_[row] = heap_[child];
            SetRow(row);
            row = child;
        }
        heap_[row] = last;
        SetRow(row);
    }
    void SetRow(uint32_t row) {
        TPriQNode<T>* node = NodeOf(heap_[row]);
        node->owner_ = this;
        node->row_ = row;
    }

private:
    friend class TPriQNode<T>;
    void Relocate(TPriQNode<T>* node) {
        heap_[node->row_] = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(node) - offset_);
    }

    Before before_;
    int32_t offset_ = kOffsetUnset;
    TArray<T*> heap_{64};
};
