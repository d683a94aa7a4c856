/*
 * Keeps the free extents below `end` in two trees, one ordered for choosing a fit and one for
 * finding neighbours; Insert and Remove change both together so they hold the same set. Released
 * space goes from the pending list to the merging list and enters the trees only in
 * ArchiveMergeFree, so ArchiveAllocate cannot hand it out earlier. Merging keeps free extents from
 * touching each other or `end`: a run that reaches `end` lowers it instead of being stored.
 * ArchiveSpaceInit, directly or through ArchiveBuildSpace, has to run before the other calls.
 */
#include "platform/archive/archivespace.h"

#include <algorithm>

#include "base/core/edassert.h"

namespace {

// Compares instead of subtracting, because a 64-bit difference may not fit the int result.
int Order(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Position breaks ties, so extents of equal size remain distinct keys.
int CompareBySize(const void* key, const void* item, void*) {
    const auto* k = static_cast<const ArchiveExtent*>(key);
    const auto* i = static_cast<const ArchiveExtent*>(item);
    const int bySize = Order(k->size, i->size);
    return bySize ? bySize : Order(k->position, i->position);
}

int CompareByPosition(const void* key, const void* item, void*) {
    const auto* k = static_cast<const ArchiveExtent*>(key);
    const auto* i = static_cast<const ArchiveExtent*>(item);
    const int byPosition = Order(k->position, i->position);
    return byPosition ? byPosition : Order(k->size, i->size);
}

// The searches below never answer "equal": they walk one root-to-leaf path and
// keep the best item they are shown.
struct Best {
    // Points into the tree, so callers copy the extent out before changing the tree.
    const ArchiveExtent* item = nullptr;
};

// Smallest extent of at least the key's size; ties go to the lowest position.
int FindFit(const void* key, const void* item, void* context) {
    const auto* want = static_cast<const ArchiveExtent*>(key);
    const auto* candidate = static_cast<const ArchiveExtent*>(item);
    // Too small sends the walk towards larger sizes; a fit is kept and sends it towards smaller
    // ones. With free sizes 512, 1024 and 4096 and 1024 wanted, the 1024 extent wins.
    if (candidate->size < want->size) return 1;
    auto* best = static_cast<Best*>(context);
    if (!best->item || CompareBySize(candidate, best->item, nullptr) < 0) best->item = candidate;
    return -1;
}

// The extent with the greatest position at or below the key's.
int FindAtOrBelow(const void* key, const void* item, void* context) {
    const auto* want = static_cast<const ArchiveExtent*>(key);
    const auto* candidate = static_cast<const ArchiveExtent*>(item);
    if (candidate->position > want->position) return -1;
    auto* best = static_cast<Best*>(context);
    if (!best->item || candidate->position > best->item->position) best->item = candidate;
    return 1;
}

// The extent with the smallest position at or above the key's.
int FindAtOrAbove(const void* key, const void* item, void* context) {
    const auto* want = static_cast<const ArchiveExtent*>(key);
    const auto* candidate = static_cast<const ArchiveExtent*>(item);
    if (candidate->position < want->position) return 1;
    auto* best = static_cast<Best*>(context);
    if (!best->item || candidate->position < best->item->position) best->item = candidate;
    return -1;
}

void Insert(ArchiveSpace* space, const ArchiveExtent& extent) {
    BTreeInsert(&space->bySize, &extent);
    BTreeInsert(&space->byPosition, &extent);
}

// The extent must match a stored one in both position and size, since both comparators use both
// fields.
void Remove(ArchiveSpace* space, ArchiveExtent extent) {  // by value: the tree's copy goes away
    const bool inSize = BTreeRemove(&space->bySize, &extent);
    const bool inPosition = BTreeRemove(&space->byPosition, &extent);
    ED_ASSERT(inSize && inPosition);
}

bool HighestFree(ArchiveSpace* space, ArchiveExtent* out) {
    BTreeIter iter;
    const auto* last = static_cast<const ArchiveExtent*>(BTreeIterLast(&iter, &space->byPosition));
    if (!last) return false;
    *out = *last;
    return true;
}

// Returns one extent to the map, joining it with a free neighbour on either side. With free runs
// {1024, 1024} and {3072, 512}, freeing {2048, 1024} leaves the single run {1024, 2560}, provided
// `end` lies beyond it.
void MergeOne(ArchiveSpace* space, ArchiveExtent extent) {
    const uint64_t mask = space->blockSize - 1;
    ED_ASSERT_MSG(extent.size && !(extent.size & mask) && !(extent.position & mask),
                  "Freed extent not block-aligned");
    ED_ASSERT_MSG(extent.position < space->end, "Freed extent beyond owned space");
    if (extent.position + extent.size >= space->end) {
        space->end = extent.position;
        ArchiveExtent last;
        // The run below may now touch the lowered `end` and is absorbed too. One check is enough,
        // because free runs never touch each other.
        if (HighestFree(space, &last)) {
            ED_ASSERT_MSG(last.position + last.size <= space->end, "Freed extent overlaps free space");
            if (last.position + last.size == space->end) {
                space->end = last.position;
                Remove(space, last);
            }
        }
        return;
    }
    Best below;
    BTreeFind(&space->byPosition, &extent, FindAtOrBelow, &below);
    if (below.item) {
        const ArchiveExtent before = *below.item;
        ED_ASSERT_MSG(before.position + before.size <= extent.position, "Freed extent overlaps free space");
        if (before.position + before.size == extent.position) {
            Remove(space, before);
            extent = {before.position, before.size + extent.size};
        }
    }
    Best above;
    const ArchiveExtent after{extent.position + extent.size, 0};
    // The extent is not in the tree yet and a joined lower neighbour has been removed, so this
    // finds the next run above.
    BTreeFind(&space->byPosition, &extent, FindAtOrAbove, &above);
    if (above.item) {
        const ArchiveExtent next = *above.item;
        ED_ASSERT_MSG(next.position >= after.position, "Freed extent overlaps free space");
        if (next.position == after.position) {
            Remove(space, next);
            extent.size += next.size;
        }
    }
    Insert(space, extent);
}

}  // namespace

void ArchiveSpaceInit(ArchiveSpace* space, uint32_t blockSize) {
    ED_ASSERT_MSG(blockSize && !(blockSize & (blockSize - 1)), "Block size not a power of two");
    space->blockSize = blockSize;
    space->end = 0;
    BTreeInit(&space->bySize, CompareBySize, sizeof(ArchiveExtent));
    BTreeInit(&space->byPosition, CompareByPosition, sizeof(ArchiveExtent));
    space->pending.Truncate(0);
    space->merging.Truncate(0);
}

uint64_t ArchiveAllocate(ArchiveSpace* space, uint32_t size) {
    ED_ASSERT_MSG(size > 0, "Allocating 0 bytes");
    // With 512-byte blocks, a request for 700 bytes takes 1024; from a free run {2048, 3072} it
    // returns 2048 and leaves {3072, 2048}.
    const uint64_t rounded = ArchiveRoundUp(size, space->blockSize);
    Best fit;
    const ArchiveExtent want{0, rounded};
    BTreeFind(&space->bySize, &want, FindFit, &fit);
    // No free run is large enough, so the owned space grows at its end.
    if (!fit.item) {
        const uint64_t position = space->end;
        space->end += rounded;
        return position;
    }
    const ArchiveExtent found = *fit.item;
    Remove(space, found);
    if (found.size > rounded) Insert(space, {found.position + rounded, found.size - rounded});
    return found.position;
}

void ArchiveRelease(ArchiveSpace* space, uint64_t position, uint32_t size) {
    // An entry of size 0 owns no space, so its position is ignored.
    if (!size) return;
    space->pending.Add({position, ArchiveRoundUp(size, space->blockSize)});
}

void ArchivePendingToMerge(ArchiveSpace* space) {
    // Appends, so extents still waiting in the merging list are kept; releases made after this
    // call wait for the next one.
    for (const ArchiveExtent& extent : space->pending) space->merging.Add(extent);
    space->pending.Truncate(0);
}

void ArchiveMergeFree(ArchiveSpace* space) {
    for (const ArchiveExtent& extent : space->merging) MergeOne(space, extent);
    space->merging.Truncate(0);
}

// Uses the block size already set in the space and drops both waiting lists. On failure the map is
// left empty.
bool ArchiveBuildSpace(ArchiveSpace* space, const MftEntry* entries, uint32_t count,
                       uint64_t fileSize) {
    ArchiveSpaceInit(space, space->blockSize);
    TArray<ArchiveExtent> owned;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].size) owned.Add({entries[i].position, entries[i].size});
    }
    std::sort(owned.begin(), owned.end(), [](const ArchiveExtent& a, const ArchiveExtent& b) {
        return a.position < b.position;
    });
    TArray<ArchiveExtent> gaps;
    uint64_t end = 0;
    // Sorted order lets one running end expose overlaps. With 512-byte blocks, ranges {0, 40} and
    // {1024, 600} give the gap {512, 512} and a final end of 2048, even if the file stops at 1624.
    for (const ArchiveExtent& range : owned) {
        // Closing cuts the file at the end of what is owned, so the last block may
        // be partial: only the unrounded end has to lie within the file.
        if (range.position < end || range.position > fileSize || range.size > fileSize - range.position) {
            ArchiveSpaceInit(space, space->blockSize);
            return false;
        }
        if (range.position > end) gaps.Add({end, range.position - end});
        end = range.position + ArchiveRoundUp(range.size, space->blockSize);
    }
    // Has to be set before the gaps are merged, since MergeOne asserts that each extent starts
    // below it.
    space->end = end;
    for (const ArchiveExtent& gap : gaps) MergeOne(space, gap);
    return true;
}

void ArchiveSpaceList(ArchiveSpace* space, TArray<ArchiveExtent>* out) {
    BTreeIter iter;
    TArray<ArchiveExtent> reversed;
    for (auto* item = BTreeIterLast(&iter, &space->byPosition); item; item = BTreeIterPrev(&iter)) {
        reversed.Add(*static_cast<const ArchiveExtent*>(item));
    }
    // Appends to whatever the caller's array holds; testing before the decrement lets the unsigned
    // index stop at 0 and handles an empty list.
    for (uint32_t i = reversed.Count(); i-- > 0;) out->Add(reversed[i]);
}
