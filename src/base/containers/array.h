// TArray<T>: the growable array every module uses, with one shared growth rule
// (small arrays double, large ones grow by a step that doubles every 16 steps).
// Every index is checked; a bad index is fatal. TBlock<T>: one heap block sized
// by its usable size. Neither has a lock: the owner guards it. Storage lives
// until the array is destroyed, shrunk to capacity 0 or detached.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "base/core/edassert.h"
#include "base/core/mem.h"

// The new capacity for `needed` elements over `capacity`; may double *step.
uint32_t ArrayGrowCapacity(uint32_t needed, uint32_t capacity, uint32_t* step);
// Storage of `bytes` for an array block: the same block when it could be resized
// in place, a fresh block otherwise (the caller moves the elements and frees the
// old one), null for 0 bytes (the caller frees the old block).
void* ArrayRealloc(void* block, uint32_t bytes);

namespace array_detail {
// Elements copied as bytes, never constructed or destroyed.
template <class T>
inline constexpr bool kPlain = std::is_trivially_copyable_v<T> &&
                               std::is_trivially_default_constructible_v<T> &&
                               std::is_trivially_destructible_v<T>;

inline bool Overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

// Array sizes are 32-bit; anything past the allocator's limit is a programmer error.
inline uint32_t ByteSize(uint64_t count, size_t elementSize) {
    const uint64_t bytes = count * elementSize;
    ED_ASSERT_MSG(bytes < 0x7FFFFFFF, "Array too large");
    return static_cast<uint32_t>(bytes);
}
}  // namespace array_detail

template <class T>
class TArray {
public:
    static constexpr uint32_t kDefaultStep = sizeof(T) >= 256 ? 1 : 256 / sizeof(T);

    TArray() = default;
    explicit TArray(uint32_t growStep) : step_(growStep ? growStep : kDefaultStep) {}
    TArray(const TArray& other) : step_(other.step_) {
        if (!other.count_) return;
        Realloc(other.count_);
        CopyIn(data_, other.data_, other.count_);
        count_ = other.count_;
    }
    TArray(TArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          capacity_(std::exchange(other.capacity_, 0)),
          count_(std::exchange(other.count_, 0)),
          step_(other.step_) {}
    TArray& operator=(const TArray& other) {
        if (this != &other) {
            TArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    TArray& operator=(TArray&& other) noexcept {
        if (this != &other) {
            TArray taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    ~TArray() {
        DestroyRange(0, count_);
        MemFree(data_);
    }

    void Swap(TArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(count_, other.count_);
        std::swap(step_, other.step_);
    }

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t GrowStep() const { return step_; }
    void SetGrowStep(uint32_t step) { step_ = step ? step : kDefaultStep; }
    bool Empty() const { return count_ == 0; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    T* At(uint32_t index) {
        ED_ASSERT(index < count_);
        return data_ + index;
    }
    const T* AtConst(uint32_t index) const {
        ED_ASSERT(index < count_);
        return data_ + index;
    }
    T& operator[](uint32_t index) { return *At(index); }
    const T& operator[](uint32_t index) const { return *AtConst(index); }
    T* Last() {
        ED_ASSERT(count_ > 0);
        return data_ + count_ - 1;
    }
    const T* Last() const {
        ED_ASSERT(count_ > 0);
        return data_ + count_ - 1;
    }

    // Exact capacity; the count follows (lowered before, raised after the move).
    uint32_t SetCapacity(uint32_t capacity, uint32_t count) {
        ED_ASSERT(count <= capacity);
        if (count < count_) ShrinkTo(count);
        if (capacity != capacity_) Realloc(capacity);
        if (count > count_) RaiseTo(count, false);
        return count_;
    }
    // As SetCapacity, but the capacity only grows, by the growth rule.
    uint32_t Resize(uint32_t minCapacity, uint32_t count) {
        if (capacity_ < minCapacity) Realloc(ArrayGrowCapacity(minCapacity, capacity_, &step_));
        ED_ASSERT(count <= capacity_);
        if (count < count_) ShrinkTo(count);
        if (count > count_) RaiseTo(count, false);
        return count_;
    }
    // Only grows; a smaller n changes nothing.
    void SetCount(uint32_t n, bool zeroFill) {
        if (n <= count_) return;
        Grow(n);
        RaiseTo(n, zeroFill);
    }
    uint32_t Add(const T& element) {
        if (count_ == capacity_ && Inside(&element)) {
            // Growing would free the storage the element lives in.
            T copy(element);
            return Add(std::move(copy));
        }
        Grow(NextCount(1));
        new (data_ + count_) T(element);
        return ++count_;
    }
    uint32_t Add(T&& element) {
        if (count_ == capacity_ && Inside(&element)) {
            T moved(std::move(element));
            return Add(std::move(moved));
        }
        Grow(NextCount(1));
        new (data_ + count_) T(std::move(element));
        return ++count_;
    }
    // Room for n more elements at the end (constructed, or raw for plain ones).
    T* AddSpace(uint32_t n) {
        const uint32_t first = count_;
        const uint32_t wanted = NextCount(n);
        Grow(wanted);
        RaiseTo(wanted, false);
        ED_ASSERT(count_ >= wanted);
        return data_ + first;
    }
    T Pop() {
        ED_ASSERT(count_ > 0);
        T* last = data_ + --count_;
        T value(std::move(*last));
        last->~T();
        return value;
    }
    void Truncate(uint32_t n) {
        ED_ASSERT(n <= count_);
        ShrinkTo(n);
    }
    void DeleteOrdered(uint32_t index) {
        ED_ASSERT(index < count_);
        if constexpr (std::is_trivially_copyable_v<T>) {
            MemMove(data_ + index, data_ + index + 1, (count_ - index - 1) * sizeof(T));
        } else {
            for (uint32_t i = index; i + 1 < count_; ++i) data_[i] = std::move(data_[i + 1]);
        }
        ShrinkTo(count_ - 1);
    }
    void DeleteUnordered(uint32_t index) {
        ED_ASSERT(index < count_);
        if (index != count_ - 1) data_[index] = std::move(data_[count_ - 1]);
        ShrinkTo(count_ - 1);
    }
    // Moves n elements inside the count; the runs may overlap.
    void MoveElements(uint32_t dst, uint32_t src, uint32_t n) {
        ED_ASSERT(uint64_t{dst} + n <= count_ && uint64_t{src} + n <= count_);
        if (!n || dst == src) return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            MemMove(data_ + dst, data_ + src, size_t{n} * sizeof(T));
        } else if (dst < src) {
            for (uint32_t i = 0; i < n; ++i) data_[dst + i] = std::move(data_[src + i]);
        } else {
            for (uint32_t i = n; i-- > 0;) data_[dst + i] = std::move(data_[src + i]);
        }
    }
    // Byte copy between buffers of plain elements.
    static void CopyElements(T* dst, const T* src, uint32_t n) {
        static_assert(std::is_trivially_copyable_v<T>, "CopyConstruct copies elements with a constructor");
        ED_ASSERT(!array_detail::Overlaps(dst, size_t{n} * sizeof(T), src, size_t{n} * sizeof(T)));
        MemCopy(dst, src, size_t{n} * sizeof(T));
    }
    // Copy-constructs n elements into raw storage, one by one.
    static void CopyConstruct(T* dst, const T* src, uint32_t n) {
        ED_ASSERT(!array_detail::Overlaps(dst, size_t{n} * sizeof(T), src, size_t{n} * sizeof(T)));
        for (uint32_t i = 0; i < n; ++i) new (dst + i) T(src[i]);
    }
    // Adopts a heap block holding `count` constructed elements.
    void Attach(T* block, uint32_t count) {
        const uint32_t capacity = block ? MemSize(block) / sizeof(T) : 0;
        ED_ASSERT(capacity >= count);
        DestroyRange(0, count_);
        MemFree(data_);
        data_ = block;
        capacity_ = capacity;
        count_ = count;
    }
    // Hands the storage to the caller (who destroys and frees it); the array is empty.
    T* Detach() {
        capacity_ = count_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    bool Inside(const T* p) const {
        return array_detail::Overlaps(p, 1, data_, size_t{count_} * sizeof(T));
    }
    uint32_t NextCount(uint32_t n) const {
        ED_ASSERT(uint64_t{count_} + n <= UINT32_MAX);
        return count_ + n;
    }
    void Grow(uint32_t needed) {
        if (needed > capacity_) Realloc(ArrayGrowCapacity(needed, capacity_, &step_));
    }
    void Realloc(uint32_t capacity) {
        const uint32_t bytes = array_detail::ByteSize(capacity, sizeof(T));
        T* block = static_cast<T*>(ArrayRealloc(data_, bytes));
        if (block != data_) {
            if (block && data_) {
                ED_ASSERT(!array_detail::Overlaps(block, bytes, data_, size_t{capacity_} * sizeof(T)));
                Relocate(block, data_, count_);
            }
            MemFree(data_);
            data_ = block;
        }
        capacity_ = capacity;
    }
    static void Relocate(T* dst, T* src, uint32_t n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            MemCopy(dst, src, size_t{n} * sizeof(T));
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                new (dst + i) T(std::move_if_noexcept(src[i]));
                src[i].~T();
            }
        }
    }
    static void CopyIn(T* dst, const T* src, uint32_t n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            MemCopy(dst, src, size_t{n} * sizeof(T));
        } else {
            for (uint32_t i = 0; i < n; ++i) new (dst + i) T(src[i]);
        }
    }
    void DestroyRange(uint32_t from, uint32_t to) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint32_t i = from; i < to; ++i) data_[i].~T();
        }
    }
    void ShrinkTo(uint32_t n) {
        DestroyRange(n, count_);
        count_ = n;
    }
    // Elements from the count up to n come into being; plain ones stay raw unless zeroed.
    void RaiseTo(uint32_t n, bool zeroFill) {
        if (zeroFill) MemZero(data_ + count_, size_t{n - count_} * sizeof(T));
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            for (uint32_t i = count_; i < n; ++i) new (data_ + i) T();
        }
        count_ = n;
    }

    T* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    uint32_t step_ = kDefaultStep;
};

// One heap block whose size is the block's own usable size.
template <class T>
class TBlock {
public:
    TBlock() = default;
    TBlock(const TBlock& other) { *this = other; }
    TBlock(TBlock&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    ~TBlock() { MemFree(block_); }
    TBlock& operator=(const TBlock& other) {
        if (this == &other) return *this;
        const uint32_t bytes = other.Size();
        if (!bytes) {
            Free();
            return *this;
        }
        SetSize(bytes);
        MemCopy(block_, other.block_, bytes);
        return *this;
    }
    TBlock& operator=(TBlock&& other) noexcept {
        if (this != &other) {
            MemFree(block_);
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }

    T* Data() { return block_; }
    const T* Data() const { return block_; }
    uint32_t Size() const { return block_ ? MemSize(block_) : 0; }
    // Resizes to at least `bytes`, keeping the leading bytes.
    void SetSize(uint32_t bytes) {
        block_ = static_cast<T*>(::MemRealloc(block_, bytes, 0, "TBlock", __LINE__));
    }
    void Free() {
        MemFree(block_);
        block_ = nullptr;
    }

private:
    T* block_ = nullptr;
};
