// Sorted TArray<T> helpers: element order by a 32-bit key taken from each element,
// lower-bound search, insertion at a position and lookup by key. The caller keeps
// keys unique; no lock (the owner guards the array).
#pragma once
#include <cstdint>
#include <utility>

#include "base/containers/array.h"

// First index whose key is not below `key` (Count() when none).
template <class T, class KeyOf>
uint32_t SortedLowerBound(const TArray<T>& array, uint32_t key, KeyOf keyOf) {
    uint32_t low = 0, high = array.Count();
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (keyOf(array[mid]) < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The element with this key, or null.
template <class T, class KeyOf>
T* SortedFind(TArray<T>& array, uint32_t key, KeyOf keyOf) {
    const uint32_t at = SortedLowerBound(array, key, keyOf);
    return at < array.Count() && keyOf(array[at]) == key ? array.At(at) : nullptr;
}
template <class T, class KeyOf>
const T* SortedFind(const TArray<T>& array, uint32_t key, KeyOf keyOf) {
    const uint32_t at = SortedLowerBound(array, key, keyOf);
    return at < array.Count() && keyOf(array[at]) == key ? array.AtConst(at) : nullptr;
}

// Inserts at `index` (0..Count()), shifting the tail up; returns the new element.
template <class T>
T* ArrayInsertAt(TArray<T>* array, uint32_t index, T value) {
    ED_ASSERT(index <= array->Count());
    array->AddSpace(1);
    array->MoveElements(index + 1, index, array->Count() - 1 - index);
    T* slot = array->At(index);
    *slot = std::move(value);
    return slot;
}
