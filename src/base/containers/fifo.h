// TFifo<T>: a first-in first-out queue of plain elements in one growable ring
// buffer; growth keeps the elements in order and first tries to resize the block
// in place. Empty-queue access is fatal. No lock: the owner guards it.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/core/edassert.h"
#include "base/core/mem.h"

// The new capacity for a hint above `capacity`; sets *step to 64 once growth
// leaves the doubling range.
uint32_t FifoGrowCapacity(uint32_t hint, uint32_t capacity, uint32_t* step);

// The untyped ring; TFifo<T> adds the element type.
class CFifoBase {
public:
    CFifoBase(const CFifoBase&) = delete;
    CFifoBase& operator=(const CFifoBase&) = delete;

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    bool Empty() const { return count_ == 0; }

protected:
    explicit CFifoBase(uint32_t elementSize) : size_(elementSize) {}
    ~CFifoBase() { MemFree(start_); }

    // Capacity hint h, new count n: grows, drops the oldest or opens room behind the newest.
    void SetCountRaw(uint32_t hint, uint32_t n);
    uint8_t* OldestRaw() const {
        ED_ASSERT_MSG(count_ > 0, "Fifo is empty");
        return oldest_;
    }
    uint8_t* NewestRaw() const;
    uint8_t* AtRaw(uint32_t index) const;
    void DropOldest();

private:
    uint8_t* Wrap(uint8_t* p) const { return p >= end_ ? p - (end_ - start_) : p; }
    void Reallocate(uint32_t capacity);

    uint32_t size_;  // element size in bytes
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    uint32_t step_ = 0;  // 0 until growth first needs it
    uint8_t* start_ = nullptr;
    uint8_t* end_ = nullptr;
    uint8_t* oldest_ = nullptr;
    uint8_t* next_ = nullptr;  // the slot after the newest
};

template <class T>
class TFifo : public CFifoBase {
    static_assert(std::is_trivially_copyable_v<T>, "TFifo holds plain elements");

public:
    TFifo() : CFifoBase(sizeof(T)) {}

    void SetCount(uint32_t hint, uint32_t n) { SetCountRaw(hint, n); }
    void Push(const T& element) {
        const T copy = element;  // the element may live in the buffer that moves
        SetCountRaw(Count() + 1, Count() + 1);
        *reinterpret_cast<T*>(NewestRaw()) = copy;
    }
    T Pop() {
        const T element = *reinterpret_cast<T*>(OldestRaw());
        DropOldest();
        return element;
    }
    void Pop(T* out) {
        ED_ASSERT(out);
        *out = Pop();
    }
    T* Oldest() const { return reinterpret_cast<T*>(OldestRaw()); }
    T* Newest() const { return reinterpret_cast<T*>(NewestRaw()); }
    // The element `index` places after the oldest.
    T* At(uint32_t index) const { return reinterpret_cast<T*>(AtRaw(index)); }
};
