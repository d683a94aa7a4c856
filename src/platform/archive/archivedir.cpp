/*
 * Maps file ids to table indices through three linked views: the slots as stored on disk, a bucket
 * hash of nodes for lookup by id, and per-index lists of the ids that share a chain. Adding and
 * removing change all three together, so ArchiveWriteDir can write the slot array as it stands.
 * Loading reads and checks the raw slots, builds nodes from them, then drops what directory and
 * table disagree on. ArchiveDirRehash supplies both buckets and free nodes, and only
 * ArchiveDirClear gives node memory back.
 */
#include "platform/archive/archivedir.h"

#include <algorithm>

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"

namespace {

constexpr uint32_t kNodeGranule = 512;

// The mask equals a modulo only because the bucket count is a power of two; with 512 buckets id
// 1000 lands in 488. With no buckets the count minus one wraps, so a rehash must come first.
ArchiveDirNode** BucketOf(ArchiveDir* dir, uint32_t id) {
    return dir->buckets.At(id & (dir->buckets.Count() - 1));
}

ArchiveDirNode* FindNode(const ArchiveDir* dir, uint32_t id) {
    if (dir->buckets.Empty()) return nullptr;
    for (ArchiveDirNode* node = dir->buckets[id & (dir->buckets.Count() - 1)]; node; node = node->nextBucket) {
        if (node->id == id) return node;
    }
    return nullptr;
}

void LinkNode(ArchiveDir* dir, uint32_t id, uint32_t slot, uint32_t index) {
    // Comes before BucketOf because a rehash may replace the bucket array, which would leave that
    // pointer dangling.
    if (!dir->freeNodes) ArchiveDirRehash(dir);
    ArchiveDirNode* node = dir->freeNodes;
    dir->freeNodes = node->nextBucket;
    ArchiveDirNode** bucket = BucketOf(dir, id);
    if (index >= dir->names.Count()) dir->names.SetCount(index + 1, true);
    ArchiveDirNames& names = dir->names[index];
    *node = {nullptr, names.first, *bucket, id, slot, index};
    if (names.first) names.first->prevSame = node;
    names.first = node;
    ++names.count;
    *bucket = node;
}

// Zeroes a slot that no longer names anything and makes it reusable.
void FreeSlot(ArchiveDir* dir, uint32_t slot) {
    dir->slots[slot] = {};
    // Only the slot being freed is cut off. Freeing 3 and then 4 of five slots leaves four, with
    // slot 3 still listed as free, so freeSlots never points past the end.
    if (slot == dir->slots.Count() - 1) {
        dir->slots.Truncate(slot);
    } else {
        dir->freeSlots.Add(slot);
    }
}

// Unlinks the node and frees its slot; returns the index when it was its last name.
uint32_t UnlinkNode(ArchiveDir* dir, ArchiveDirNode* node) {
    // Walking by the address of each link treats the bucket head and later nodes alike; the node
    // must be in this chain, or the walk runs into null.
    ArchiveDirNode** link = BucketOf(dir, node->id);
    while (*link != node) link = &(*link)->nextBucket;
    *link = node->nextBucket;
    ArchiveDirNames& names = dir->names[node->index];
    if (node->prevSame) {
        node->prevSame->nextSame = node->nextSame;
    } else {
        names.first = node->nextSame;
    }
    if (node->nextSame) node->nextSame->prevSame = node->prevSame;
    FreeSlot(dir, node->slot);
    const uint32_t index = node->index;
    // nextBucket also links the free list, so it may be overwritten only once the node has left
    // its bucket chain.
    node->nextBucket = dir->freeNodes;
    dir->freeNodes = node;
    // Zero can mean that other names remain because index 0 is never given to a node.
    return --names.count == 0 ? index : 0;
}

thread_local bool t_quiet = false;

bool Reject(const char* reason) {
    if (!t_quiet) LogPrintfA(2, "ArchiveLoadDir: %s", reason);
    return false;
}

// A slot whose index is 0 or has the top bit set names nothing and is kept as it is.
bool SlotNames(const ArchiveDirSlot& slot) {
    return slot.id != 0 && static_cast<int32_t>(slot.index) > 0;
}

}  // namespace

ArchiveDir::~ArchiveDir() { ArchiveDirClear(this); }

// Nodes live inside the blocks, so buckets, names and freeNodes must be emptied with them. A zero
// nodeCapacity makes the next rehash allocate again, so the directory stays usable.
void ArchiveDirClear(ArchiveDir* dir) {
    for (ArchiveDirNode* block : dir->nodeBlocks) MemFree(block);
    dir->nodeBlocks.Truncate(0);
    dir->slots.Truncate(0);
    dir->freeSlots.Truncate(0);
    dir->buckets.Truncate(0);
    dir->names.Truncate(0);
    dir->freeNodes = nullptr;
    dir->nodeCapacity = 0;
}

void ArchiveDirAdd(ArchiveDir* dir, uint32_t id, uint32_t index) {
    ED_ASSERT_MSG(id != 0 && !FindNode(dir, id), "Id already in directory");
    ED_ASSERT(index != 0 && static_cast<int32_t>(index) > 0);
    // With no free node left, each node holds a slot of its own, so the capacity is at most the
    // slot count and the rehash is bound to add nodes.
    if (!dir->freeNodes) ArchiveDirRehash(dir);
    uint32_t slot;
    if (!dir->freeSlots.Empty()) {
        slot = dir->freeSlots.Pop();
    } else {
        slot = dir->slots.Count();
        dir->slots.SetCount(slot + 1, true);
    }
    dir->slots[slot] = {id, index};
    LinkNode(dir, id, slot, index);
}

bool ArchiveDirRemove(ArchiveDir* dir, uint32_t id, uint32_t* lastOf) {
    *lastOf = 0;
    ArchiveDirNode* node = FindNode(dir, id);
    if (!node) return false;
    *lastOf = UnlinkNode(dir, node);
    return true;
}

uint32_t ArchiveDirLookup(const ArchiveDir* dir, uint32_t id) {
    const ArchiveDirNode* node = FindNode(dir, id);
    return node ? node->index : 0;
}

void ArchiveDirRemoveIndex(ArchiveDir* dir, uint32_t index) {
    if (index >= dir->names.Count()) return;
    while (dir->names[index].first) UnlinkNode(dir, dir->names[index].first);
}

uint32_t ArchiveDirNameCount(const ArchiveDir* dir, uint32_t index) {
    return index < dir->names.Count() ? dir->names[index].count : 0;
}

bool ArchiveDirIdRange(const ArchiveDir* dir, uint32_t id, uint32_t* smallest, uint32_t* largest) {
    *smallest = *largest = 0;
    const ArchiveDirNode* node = FindNode(dir, id);
    if (!node) return false;
    *smallest = *largest = id;
    // LinkNode puts new ids at the front, so the list is unsorted and must be walked whole: ids 7,
    // 3 and 9 give 3 and 9.
    for (const ArchiveDirNode* n = dir->names[node->index].first; n; n = n->nextSame) {
        *smallest = std::min(*smallest, n->id);
        *largest = std::max(*largest, n->id);
    }
    return true;
}

void ArchiveDirList(const ArchiveDir* dir, TArray<ArchiveDirName>* out) {
    for (uint32_t index = 0; index < dir->names.Count(); ++index) {
        const ArchiveDirNode* first = dir->names[index].first;
        if (!first) continue;
        ArchiveDirName name{first->id, first->id, index};
        for (const ArchiveDirNode* n = first->nextSame; n; n = n->nextSame) {
            name.smallestId = std::min(name.smallestId, n->id);
            name.largestId = std::max(name.largestId, n->id);
        }
        out->Add(name);
    }
}

void ArchiveDirRehash(ArchiveDir* dir) {
    const uint64_t slots = dir->slots.Count();
    // Ends at the largest power of two not above slots + 512: no slots give 512 buckets, 1000
    // slots give 1024.
    uint64_t bucketCount = 1;
    while (bucketCount * 2 <= slots + 512) bucketCount *= 2;
    TArray<ArchiveDirNode*> nodes;
    for (ArchiveDirNode* head : dir->buckets) {
        for (ArchiveDirNode* node = head; node; node = node->nextBucket) nodes.Add(node);
    }
    if (bucketCount > dir->buckets.Count()) {
        dir->buckets.Truncate(0);
        dir->buckets.SetCount(static_cast<uint32_t>(bucketCount), true);
    } else {
        for (ArchiveDirNode*& head : dir->buckets) head = nullptr;
    }
    const uint64_t wanted = std::max<uint64_t>(dir->buckets.Count(), slots) + 256;
    // 1000 slots with 1024 buckets want 1280 nodes, rounded up to 1536.
    const uint64_t capacity = (wanted + kNodeGranule - 1) / kNodeGranule * kNodeGranule;
    if (capacity > dir->nodeCapacity) {
        const uint64_t added = capacity - dir->nodeCapacity;
        // A directory of kArchiveMaxDirSize has 16,777,216 slots and needs 16,777,728 nodes, about
        // 671 MB at 40 bytes each, which stays below this limit.
        ED_ASSERT_MSG(added * sizeof(ArchiveDirNode) < 0x7FFFFFFF, "Directory too large");
        // Growth goes in a block of its own: existing nodes never move, so the pointers in names
        // and the same-index lists stay valid.
        auto* block = static_cast<ArchiveDirNode*>(MEM_ALLOC(uint32_t(added * sizeof(ArchiveDirNode)), 0));
        dir->nodeBlocks.Add(block);
        for (uint64_t i = added; i-- > 0;) {
            block[i].nextBucket = dir->freeNodes;
            dir->freeNodes = &block[i];
        }
        dir->nodeCapacity = static_cast<uint32_t>(capacity);
    }
    for (ArchiveDirNode* node : nodes) {
        ArchiveDirNode** bucket = BucketOf(dir, node->id);
        node->nextBucket = *bucket;
        *bucket = node;
    }
}

bool ArchiveLoadDir(ArchiveDir* dir, ArchiveMft* mft, const ArchiveIo& io, bool quiet) {
    struct Quiet {
        bool before = t_quiet;
        ~Quiet() { t_quiet = before; }
    } restore;
    t_quiet = quiet;
    // Cleared before the checks, so a refused load leaves the directory empty rather than with its
    // old contents.
    ArchiveDirClear(dir);
    const MftEntry& entry = mft->entries[kMftEntryDir];
    if (entry.size % sizeof(ArchiveDirSlot)) return Reject("bad directory size");
    if (entry.size > kArchiveMaxDirSize) return Reject("directory too large");
    const uint32_t count = entry.size / sizeof(ArchiveDirSlot);
    dir->slots.SetCount(count, false);
    if (count && io.readSync(io.user, dir->slots.Data(), entry.position, entry.size) != entry.size) {
        ArchiveDirClear(dir);
        return Reject("short read");
    }
    if (CrcCalc(0, dir->slots.Data(), entry.size) != entry.crc) {
        ArchiveDirClear(dir);
        return Reject("directory CRC mismatch");
    }
    TArray<uint32_t> ids;
    for (const ArchiveDirSlot& slot : dir->slots) {
        if (SlotNames(slot)) ids.Add(slot.id);
    }
    // Sorting puts equal ids side by side. Two nodes with one id would let a lookup find only one
    // of them.
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
        ArchiveDirClear(dir);
        return Reject("id named twice");
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A slot with an id but no usable index is not listed here, so ArchiveDirAdd never
        // overwrites it.
        if (dir->slots[i].id == 0) dir->freeSlots.Add(i);
    }
    // Sized from the slot count, this gives the loop below its buckets and enough nodes for every
    // slot.
    ArchiveDirRehash(dir);
    const uint32_t entries = mft->entries.Count();
    dir->names.SetCount(entries, true);
    TArray<ArchiveDirSlot> beyond;  // indices past the table: never given a node
    for (uint32_t i = 0; i < count; ++i) {
        const ArchiveDirSlot slot = dir->slots[i];
        if (!SlotNames(slot)) continue;
        // LinkNode would stretch names to fit the index, and a damaged value can be near two
        // billion.
        if (slot.index < entries) {
            LinkNode(dir, slot.id, i, slot.index);
        } else {
            beyond.Add({i, slot.index});
        }
    }
    for (uint32_t index = 1; index < entries; ++index) {
        const bool named = dir->names[index].count != 0;
        const bool head = ArchiveIsHead(mft, index);
        if (head && !named) {
            LogPrintfA(2, "Entry %u exists in mft but not directory", index);
            ArchiveFreeChain(mft, index);
        } else if (named && !head) {
            LogPrintfA(2, "Entry %u exists in directory but not mft", index);
            ArchiveDirRemoveIndex(dir, index);
        }
    }
    // Here id holds a slot number and index a table index. Grouping by index lets each missing
    // entry be logged once.
    std::sort(beyond.begin(), beyond.end(), [](const ArchiveDirSlot& a, const ArchiveDirSlot& b) {
        return a.index < b.index || (a.index == b.index && a.id > b.id);
    });
    for (uint32_t i = 0; i < beyond.Count(); ++i) {
        if (i == 0 || beyond[i].index != beyond[i - 1].index) {
            LogPrintfA(2, "Entry %u exists in directory but not mft", beyond[i].index);
        }
        FreeSlot(dir, beyond[i].id);  // highest slot first, so the array can shrink
    }
    return true;
}

void ArchiveWriteDir(ArchiveDir* dir, ArchiveMft* mft, const ArchiveIo& io) {
    const uint32_t bytes = dir->slots.Count() * sizeof(ArchiveDirSlot);
    const uint32_t crc = CrcCalc(0, dir->slots.Data(), bytes);
    // The table entry gets the size and CRC that ArchiveLoadDir checks; the returned position is
    // where the slots go.
    const uint64_t at = ArchiveSetEntryData(mft, kMftEntryDir, bytes, 0, crc);
    if (bytes) io.writeAsync(io.user, dir->slots.Data(), at, bytes);
}
