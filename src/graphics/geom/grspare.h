// Spare storage kept from closed geometry and model objects for the next ones made: a
// rebuilt interface closes and makes thousands of small models a frame, each some
// fifteen small heap blocks. Whatever the content, the blocks of the last closed objects
// serve the next ones. Only the interactive thread keeps or takes spares (objects made
// or closed elsewhere use the heap directly), so the lists need no lock; a list holds at
// most its limit and lives as long as the process.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/core/mem.h"

// Raw object blocks of one size (class operator new and delete).
class GrSpareBlocks {
public:
    explicit GrSpareBlocks(uint32_t limit) : limit_(limit) {}
    GrSpareBlocks(const GrSpareBlocks&) = delete;
    GrSpareBlocks& operator=(const GrSpareBlocks&) = delete;
    void* Take() { return blocks_.Empty() ? nullptr : blocks_.Pop(); }
    // False when full: the caller frees the block.
    bool Keep(void* block) {
        if (blocks_.Count() >= limit_) return false;
        blocks_.Add(block);
        return true;
    }

private:
    TArray<void*> blocks_{64};
    uint32_t limit_;
};

// Emptied arrays with their storage, as sets of one object's tables (Tables: a struct of
// TArrays with Swap(owner) exchanging every one with the owner's). Sets once made stay:
// a taken set holds the new owner's empty arrays, so taking and keeping free nothing.
template <class Tables>
class GrSpareTables {
public:
    explicit GrSpareTables(uint32_t limit) : limit_(limit) {}
    GrSpareTables(const GrSpareTables&) = delete;
    GrSpareTables& operator=(const GrSpareTables&) = delete;
    // The owner's arrays must be empty; they take a kept set's storage, if any.
    template <class Owner>
    void Take(Owner* owner) {
        if (filled_ == 0) return;
        sets_[--filled_].Swap(owner);
    }
    // The owner's arrays (emptied by the caller) leave their storage here.
    template <class Owner>
    void Keep(Owner* owner) {
        if (filled_ >= limit_) return;
        if (filled_ == sets_.Count()) sets_.AddSpace(1);
        sets_[filled_++].Swap(owner);
    }

private:
    TArray<Tables> sets_{64};
    uint32_t filled_ = 0;
    uint32_t limit_;
};
