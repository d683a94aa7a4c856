/*
 * Keeps an archive's entry table in memory and moves it to and from the file. A file is a chain of
 * entries: a head linked through `next` to followers, with each stream number held at most once.
 * ArchiveCreateMft or a successful ArchiveLoadMft has to come first; the other functions rely on
 * the chains being settled, on `freeIndices` naming the unused entries and on `space` owning the
 * range of each entry with data. Changes stay in memory until ArchiveWriteTable queues the whole
 * table for writing. Index 0 doubles as "none", because the table head lies in that place.
 */
#include "platform/archive/archivemft.h"

#include <cstring>

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"

namespace {

// The head overlays entry 0, so the pointer is good only until the entry array is resized.
MftHead* Head(ArchiveMft* mft) { return reinterpret_cast<MftHead*>(mft->entries.At(0)); }

bool InUse(const MftEntry& entry) { return entry.flags & kMftFlagInUse; }

// Flags are compared whole, so a follower, which is in use but lacks the head bit, fails as a free
// entry does.
void CheckHead(const ArchiveMft* mft, uint32_t head) {
    ED_ASSERT_MSG(head >= kMftReservedEntries && head < mft->entries.Count() &&
                      mft->entries[head].flags == kMftFlagsHead,
                  "Not an in-use chain head");
}

// The table search tries every candidate quietly; only the named table is reported.
thread_local bool t_quiet = false;

// The result is always false, so a check can report and fail in one return statement.
bool Reject(const char* reason) {
    if (!t_quiet) LogPrintfA(2, "ArchiveLoadMft: %s", reason);
    return false;
}

bool ReservedWellFormed(const MftEntry& entry) {
    return entry.flags == kMftFlagsHead && entry.stream == 0 && entry.next == 0 &&
           entry.trailerLength == 0;
}

// The format asks of chains only that, followed from any in-use entry, they stay
// within 16..count-1 and never loop; anything else it accepts is settled here so the
// later steps find what they rely on. Flag bits the format does not define are masked;
// a chain ends before an entry that is free, a head or a stream it already holds (the
// first occurrence is the one a lookup finds); followers no chain reaches are free.
// Chains that share an entry stay refused: no reading says which file owns it. Linear
// in the table size, so a hostile table cannot make it slow.
bool SettleChains(TArray<MftEntry>& entries) {
    const uint32_t count = entries.Count();
    for (uint32_t i = kMftReservedEntries; i < count; ++i) entries[i].flags &= kMftFlagsHead;
    // Rule 6 for every in-use entry: 0 unseen, 1 on the current walk, 2 known to end.
    TArray<uint8_t> state;
    state.SetCount(count, true);
    TArray<uint32_t> walk;
    for (uint32_t i = kMftReservedEntries; i < count; ++i) {
        if (!InUse(entries[i]) || state[i]) continue;
        walk.Truncate(0);
        uint32_t at = i;
        for (;;) {
            // State 1 means this very walk has been here: with 16 -> 17 -> 16 the third step finds
            // 16 marked and refuses the table. Running into state 2 is no error yet, as the walk
            // may have started at a follower whose chain was already seen.
            if (state[at] == 1) return Reject("chains cross or loop");
            if (state[at] == 2) break;
            state[at] = 1;
            walk.Add(at);
            const uint32_t next = entries[at].next;
            if (!next) break;
            if (next < kMftReservedEntries || next >= count) return Reject("chain leaves the table");
            at = next;
        }
        for (uint32_t w : walk) state[w] = 2;
    }
    TArray<uint8_t> reached;
    reached.SetCount(count, true);
    for (uint32_t i = kMftReservedEntries; i < count; ++i) {
        if (entries[i].flags != kMftFlagsHead) continue;
        // One bit for each of the 256 stream numbers; stream 70 is bit 6 of word 1.
        uint64_t streams[4] = {};
        auto take = [&streams](uint8_t stream) {
            uint64_t& word = streams[stream >> 6];
            const uint64_t bit = uint64_t{1} << (stream & 63);
            const bool fresh = !(word & bit);
            word |= bit;
            return fresh;
        };
        take(entries[i].stream);
        // `at` moves on only when a follower is kept, so after a drop the new `next` is judged in
        // turn. With head 16 (stream 0) -> 17 (1) -> 18 (1) -> 19 (2), entry 18 is cut out, 17
        // links to 19, and the last loop frees 18. The first pass has shown that each link
        // followed here stays in the table and comes to an end.
        for (uint32_t at = i; entries[at].next;) {
            const uint32_t next = entries[at].next;
            const MftEntry& follower = entries[next];
            if (follower.flags != kMftFlagInUse) {
                entries[at].next = 0;  // a free entry or another chain's head
                break;
            }
            if (reached[next]) return Reject("chains cross or loop");
            if (!take(follower.stream)) {
                entries[at].next = follower.next;  // the later copy of a stream is dropped
                continue;
            }
            reached[next] = 1;
            at = next;
        }
    }
    for (uint32_t i = kMftReservedEntries; i < count; ++i) {
        if (entries[i].flags == kMftFlagInUse && !reached[i]) entries[i].flags = 0;
    }
    return true;
}

}  // namespace

// `space` must be attached with its block size set, since the size is read back from it for the
// reset.
void ArchiveCreateMft(ArchiveMft* mft) {
    mft->entries.Truncate(0);
    mft->entries.SetCount(kMftReservedEntries, true);
    mft->freeIndices.Truncate(0);
    *Head(mft) = {kMftMagic, 0, 0, kMftReservedEntries, 0};
    for (uint32_t reserved : {kMftEntryHeader, kMftEntryTable, kMftEntryDir}) {
        mft->entries[reserved].flags = kMftFlagsHead;
    }
    ArchiveSpaceInit(mft->space, mft->space->blockSize);
}

// With head 0 the new entry starts a chain of its own; otherwise it joins the chain of `head`,
// which must not hold the stream yet. The entry has no data until ArchiveSetEntryData gives it
// some.
uint32_t ArchiveNewEntry(ArchiveMft* mft, uint32_t head, uint8_t stream) {
    if (head) {
        CheckHead(mft, head);
        ED_ASSERT_MSG(!ArchiveFindInChain(mft, head, stream), "Stream already in chain");
    }
    uint32_t index;
    if (!mft->freeIndices.Empty()) {
        index = mft->freeIndices.Pop();
    } else {
        index = mft->entries.Count();
        mft->entries.SetCount(index + 1, true);
    }
    // Taken only after the table may have grown, since growing can move the entries.
    MftEntry& entry = mft->entries[index];
    entry = {};
    entry.stream = stream;
    if (head) {
        entry.flags = kMftFlagInUse;
        // Linking right behind the head saves a walk to the chain's end, so followers stand newest
        // first: adding 17 and then 18 to head 16 gives 16 -> 18 -> 17.
        entry.next = mft->entries[head].next;
        mft->entries[head].next = index;
    } else {
        entry.flags = kMftFlagsHead;
    }
    return index;
}

// Gives the entry a range for `size` bytes in place of its old one and returns where it starts;
// writing the bytes is left to the caller. Size 0 only releases the old range and leaves position
// 0.
uint64_t ArchiveSetEntryData(ArchiveMft* mft, uint32_t index, uint32_t size, uint16_t trailerLength,
                             uint32_t crc) {
    MftEntry& entry = mft->entries[index];
    ED_ASSERT_MSG(InUse(entry), "Entry not in use");
    ED_ASSERT_MSG(trailerLength <= size, "Trailer longer than the data");
    if (entry.size) ArchiveRelease(mft->space, entry.position, entry.size);
    const uint64_t position = size ? ArchiveAllocate(mft->space, size) : 0;
    // The load accepts the header entry only at position 0, so its space must be allocated while
    // the allocator still gives out that position.
    if (index == kMftEntryHeader) {
        ED_ASSERT_MSG(crc == 0 && position == 0, "Header entry not at position 0");
    }
    MftEntry& fresh = mft->entries[index];
    fresh.position = position;
    fresh.size = size;
    fresh.trailerLength = trailerLength;
    fresh.crc = crc;
    return position;
}

void ArchiveFreeChain(ArchiveMft* mft, uint32_t head) {
    CheckHead(mft, head);
    for (uint32_t at = head; at;) {
        MftEntry& entry = mft->entries[at];
        // Read before the entry is cleared, or the rest of the chain would be lost.
        const uint32_t next = entry.next;
        if (entry.size) ArchiveRelease(mft->space, entry.position, entry.size);
        entry = {};
        // Only the entry just freed is cut off, and it was in use, so no index in `freeIndices`
        // ends up beyond the table. Freeing 20 -> 21 in a table of 22 lists 20 and shortens the
        // table to 21.
        if (at == mft->entries.Count() - 1) {
            mft->entries.Truncate(at);
        } else {
            mft->freeIndices.Add(at);
        }
        at = next;
    }
}

// The head's own stream is searched too. 0 means not found, which no chain entry can be mistaken
// for.
uint32_t ArchiveFindInChain(const ArchiveMft* mft, uint32_t head, uint8_t stream) {
    CheckHead(mft, head);
    for (uint32_t at = head; at; at = mft->entries[at].next) {
        if (mft->entries[at].stream == stream) return at;
    }
    return 0;
}

// The search starts after `index`: pass 0 to begin at the first unreserved entry, then the last
// result, until 0 comes back.
uint32_t ArchiveNextInUse(const ArchiveMft* mft, uint32_t index, bool headsOnly) {
    const uint8_t want = headsOnly ? kMftFlagsHead : kMftFlagInUse;
    for (uint32_t at = index + 1 > kMftReservedEntries ? index + 1 : kMftReservedEntries;
         at < mft->entries.Count(); ++at) {
        if ((mft->entries[at].flags & want) == want) return at;
    }
    return 0;
}

// Links run only forwards, so each step back scans the table for the entry that points here. The
// cost is chain length times table size, and a free entry ends in the assertion.
uint32_t ArchiveFindHead(const ArchiveMft* mft, uint32_t index) {
    while (!(mft->entries[index].flags & kMftFlagHead)) {
        uint32_t previous = 0;
        for (uint32_t at = ArchiveNextInUse(mft, 0, false); at; at = ArchiveNextInUse(mft, at, false)) {
            if (mft->entries[at].next == index) {
                previous = at;
                break;
            }
        }
        ED_ASSERT_MSG(previous, "Stream entry outside every chain");
        index = previous;
    }
    return index;
}

bool ArchiveIsHead(const ArchiveMft* mft, uint32_t index) {
    return index >= kMftReservedEntries && index < mft->entries.Count() &&
           mft->entries[index].flags == kMftFlagsHead;
}

// An entry without data reports a position of all ones, which tells it apart from data at position
// 0. `index` must lie within the table.
ArchiveEntryData ArchiveEntryInfo(const ArchiveMft* mft, uint32_t index) {
    const MftEntry& entry = mft->entries[index];
    if (!entry.size) return {~uint64_t{0}, 0, 0, 0};
    return {entry.position, entry.size, entry.trailerLength, entry.crc};
}

// Checks run from cheap to costly: bounds, then the reserved entries, then the whole table.
// `generation` is set only on success, and a null `readBudget` means no limit. After a failure the
// table must be created or loaded again before use.
bool ArchiveLoadMft(ArchiveMft* mft, const ArchiveIo& io, uint64_t position, uint32_t size,
                    uint64_t fileSize, uint32_t* generation, bool quiet, uint64_t* readBudget) {
    struct Quiet {
        bool before = t_quiet;
        ~Quiet() { t_quiet = before; }
    } restore;
    t_quiet = quiet;
    mft->entries.Truncate(0);
    mft->freeIndices.Truncate(0);
    ArchiveSpaceInit(mft->space, mft->space->blockSize);
    if (size % kMftEntrySize || size < kMftHeadSize) return Reject("bad table size");
    if (size > kArchiveMaxMetaSize) return Reject("table too large");
    // Subtracting after the first test keeps the sum from wrapping: a position near 2^64 plus the
    // size could otherwise come out small and pass.
    if (position > fileSize || size > fileSize - position) return Reject("table beyond the file");
    const uint32_t count = size / kMftEntrySize;
    mft->entries.SetCount(kMftReservedEntries, false);
    if (io.readSync(io.user, mft->entries.Data(), position, kMftHeadSize) != kMftHeadSize) {
        return Reject("short read");
    }
    // Copied, because growing the table below can move the entries.
    const MftHead head = *Head(mft);
    if (head.magic != kMftMagic || head.zero != 0 || head.count != count) return Reject("bad table head");
    const TArray<MftEntry>& e = mft->entries;
    for (uint32_t reserved : {kMftEntryHeader, kMftEntryDir, kMftEntryTable}) {
        if (!ReservedWellFormed(e[reserved])) return Reject("bad reserved entry");
    }
    if (e[kMftEntryHeader].position != 0 || e[kMftEntryHeader].size != kArchiveHeaderSize) {
        return Reject("bad header entry");
    }
    // The table must name the very place it was read from, so a copy lying elsewhere in the file
    // is refused.
    if (e[kMftEntryTable].position != position || e[kMftEntryTable].size != size) {
        return Reject("table entry names another place");
    }
    if (readBudget) {
        // Charged before the large read. Once overspent the budget drops to zero, so later loads
        // sharing it are refused here too.
        if (size > *readBudget) {
            *readBudget = 0;
            return Reject("read budget spent");
        }
        *readBudget -= size;
    }
    if (count > kMftReservedEntries) {
        mft->entries.SetCount(count, false);
        const uint32_t rest = size - kMftHeadSize;
        if (io.readSync(io.user, mft->entries.At(kMftReservedEntries), position + kMftHeadSize, rest) != rest) {
            mft->entries.Truncate(0);
            return Reject("short read");
        }
    }
    bool ok = ArchiveMftCrc(e.Data(), count) == e[kMftEntryTable].crc;
    if (!ok) Reject("table CRC mismatch");
    // This works as a mask for a power of two: with blocks of 512, position 1024 passes and 1030
    // leaves 6 and is refused.
    const uint64_t blockMask = mft->space->blockSize - 1;
    for (uint32_t i = 1; ok && i < count; ++i) {
        const MftEntry& entry = e[i];
        if (!entry.size) continue;  // a trailer length beside no data names nothing
        if ((entry.position & blockMask) || entry.position > fileSize ||
            entry.size > fileSize - entry.position || entry.trailerLength > entry.size) {
            ok = Reject("entry outside the file or unaligned");
        }
    }
    // Settling rewrites links and flags, so it must follow the CRC test, and it must precede
    // ArchiveBuildSpace so that dropped entries claim no range.
    ok = ok && SettleChains(mft->entries);
    if (ok) {
        // Entries not in use name nothing; their bytes are dropped so they own no space.
        for (uint32_t i = kMftReservedEntries; i < count; ++i) {
            if (!InUse(e[i])) mft->entries[i] = {};
            else if (!e[i].size) mft->entries[i].trailerLength = 0;
        }
        ok = ArchiveBuildSpace(mft->space, e.Data(), count, fileSize);
        if (!ok) Reject("owned ranges overlap");
    }
    if (!ok) {
        mft->entries.Truncate(0);
        return false;
    }
    // Reserved entries are left out, so ArchiveNewEntry cannot hand one out.
    for (uint32_t i = kMftReservedEntries; i < count; ++i) {
        if (!InUse(e[i])) mft->freeIndices.Add(i);
    }
    *generation = head.generation;
    return true;
}

// Needs a writable archive, as `writeAsync` is null otherwise. The position and size returned are
// what ArchiveLoadMft needs to find this table again.
void ArchiveWriteTable(ArchiveMft* mft, const ArchiveIo& io, uint64_t* position, uint32_t* size) {
    MftHead* head = Head(mft);
    // A written table never carries generation 0.
    head->generation = head->generation + 1 ? head->generation + 1 : 1;
    const uint32_t count = mft->entries.Count();
    head->count = count;
    const uint32_t bytes = count * kMftEntrySize;
    // Taken before the table's own entry receives its new position, size and CRC, so ArchiveMftCrc
    // must give the same value afterwards, when a load computes it again.
    const uint32_t crc = ArchiveMftCrc(mft->entries.Data(), count);
    const uint64_t at = ArchiveSetEntryData(mft, kMftEntryTable, bytes, 0, crc);
    // Queued last, since the bytes include the table's own entry, which a load compares with the
    // place it read from.
    io.writeAsync(io.user, mft->entries.Data(), at, bytes);
    *position = at;
    *size = bytes;
}
