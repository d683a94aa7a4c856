#include "platform/archive/archivemft.h"

#include <cstring>

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"

namespace {

MftHead* Head(ArchiveMft* mft) { return reinterpret_cast<MftHead*>(mft->entries.At(0)); }

bool InUse(const MftEntry& entry) { return entry.flags & kMftFlagInUse; }

void CheckHead(const ArchiveMft* mft, uint32_t head) {
    ED_ASSERT_MSG(head >= kMftReservedEntries && head < mft->entries.Count() &&
                      mft->entries[head].flags == kMftFlagsHead,
                  "Not an in-use chain head");
}

// The table search tries every candidate quietly; only the named table is reported.
thread_local bool t_quiet = false;

bool Reject(const char* reason) {
    if (!t_quiet) LogPrintfA(2, "ArchiveLoadMft: %s", reason);
    return false;
}

bool ReservedWellFormed(const MftEntry& entry) {
    return entry.flags == kMftFlagsHead && entry.stream == 0 && entry.next == 0 &&
           entry.trailerLength == 0;
}

// Chains start at heads, visit only in-use followers from 16 up, never share an
// entry, never loop and hold each stream number once; every follower belongs to
// exactly one chain. Linear in the table size, so a hostile table cannot make it slow.
bool ChainsValid(const TArray<MftEntry>& entries) {
    const uint32_t count = entries.Count();
    TArray<uint8_t> reached;
    reached.SetCount(count, true);
    uint32_t followers = 0, visited = 0;
    for (uint32_t i = kMftReservedEntries; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (!InUse(entry)) continue;
        if (entry.flags != kMftFlagInUse && entry.flags != kMftFlagsHead) return Reject("bad entry flags");
        if (!(entry.flags & kMftFlagHead)) {
            ++followers;
            continue;
        }
        uint64_t streams[4] = {};
        for (uint32_t at = i;;) {
            const MftEntry& link = entries[at];
            uint64_t& word = streams[link.stream >> 6];
            const uint64_t bit = uint64_t{1} << (link.stream & 63);
            if (word & bit) return Reject("stream twice in one chain");
            word |= bit;
            if (!link.next) break;
            if (link.next < kMftReservedEntries || link.next >= count) return Reject("chain leaves the table");
            const MftEntry& next = entries[link.next];
            if (!InUse(next) || (next.flags & kMftFlagHead)) return Reject("chain reaches a free entry or a head");
            if (reached[link.next]) return Reject("chains cross or loop");
            reached[link.next] = 1;
            ++visited;
            at = link.next;
        }
    }
    if (visited != followers) return Reject("stream entry outside every chain");
    return true;
}

}  // namespace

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
    MftEntry& entry = mft->entries[index];
    entry = {};
    entry.stream = stream;
    if (head) {
        entry.flags = kMftFlagInUse;
        entry.next = mft->entries[head].next;
        mft->entries[head].next = index;
    } else {
        entry.flags = kMftFlagsHead;
    }
    return index;
}

uint64_t ArchiveSetEntryData(ArchiveMft* mft, uint32_t index, uint32_t size, uint16_t trailerLength,
                             uint32_t crc) {
    MftEntry& entry = mft->entries[index];
    ED_ASSERT_MSG(InUse(entry), "Entry not in use");
    ED_ASSERT_MSG(trailerLength <= size, "Trailer longer than the data");
    if (entry.size) ArchiveRelease(mft->space, entry.position, entry.size);
    const uint64_t position = size ? ArchiveAllocate(mft->space, size) : 0;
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
        const uint32_t next = entry.next;
        if (entry.size) ArchiveRelease(mft->space, entry.position, entry.size);
        entry = {};
        if (at == mft->entries.Count() - 1) {
            mft->entries.Truncate(at);
        } else {
            mft->freeIndices.Add(at);
        }
        at = next;
    }
}

uint32_t ArchiveFindInChain(const ArchiveMft* mft, uint32_t head, uint8_t stream) {
    CheckHead(mft, head);
    for (uint32_t at = head; at; at = mft->entries[at].next) {
        if (mft->entries[at].stream == stream) return at;
    }
    return 0;
}

uint32_t ArchiveNextInUse(const ArchiveMft* mft, uint32_t index, bool headsOnly) {
    const uint8_t want = headsOnly ? kMftFlagsHead : kMftFlagInUse;
    for (uint32_t at = index + 1 > kMftReservedEntries ? index + 1 : kMftReservedEntries;
         at < mft->entries.Count(); ++at) {
        if ((mft->entries[at].flags & want) == want) return at;
    }
    return 0;
}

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

ArchiveEntryData ArchiveEntryInfo(const ArchiveMft* mft, uint32_t index) {
    const MftEntry& entry = mft->entries[index];
    if (!entry.size) return {~uint64_t{0}, 0, 0, 0};
    return {entry.position, entry.size, entry.trailerLength, entry.crc};
}

bool ArchiveLoadMft(ArchiveMft* mft, const ArchiveIo& io, uint64_t position, uint32_t size,
                    uint64_t fileSize, uint32_t* generation, bool quiet) {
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
    if (position > fileSize || size > fileSize - position) return Reject("table beyond the file");
    const uint32_t count = size / kMftEntrySize;
    mft->entries.SetCount(kMftReservedEntries, false);
    if (io.readSync(io.user, mft->entries.Data(), position, kMftHeadSize) != kMftHeadSize) {
        return Reject("short read");
    }
    const MftHead head = *Head(mft);
    if (head.magic != kMftMagic || head.zero != 0 || head.count != count) return Reject("bad table head");
    const TArray<MftEntry>& e = mft->entries;
    for (uint32_t reserved : {kMftEntryHeader, kMftEntryDir, kMftEntryTable}) {
        if (!ReservedWellFormed(e[reserved])) return Reject("bad reserved entry");
    }
    if (e[kMftEntryHeader].position != 0 || e[kMftEntryHeader].size != kArchiveHeaderSize) {
        return Reject("bad header entry");
    }
    if (e[kMftEntryTable].position != position || e[kMftEntryTable].size != size) {
        return Reject("table entry names another place");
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
    const uint64_t blockMask = mft->space->blockSize - 1;
    for (uint32_t i = 1; ok && i < count; ++i) {
        const MftEntry& entry = e[i];
        if (!entry.size) {
            if (entry.trailerLength && (entry.flags & kMftFlagInUse)) ok = Reject("trailer longer than the data");
            continue;
        }
        if ((entry.position & blockMask) || entry.position > fileSize ||
            entry.size > fileSize - entry.position || entry.trailerLength > entry.size) {
            ok = Reject("entry outside the file or unaligned");
        }
    }
    ok = ok && ChainsValid(e);
    if (ok) {
        // Entries not in use name nothing; their bytes are dropped so they own no space.
        for (uint32_t i = kMftReservedEntries; i < count; ++i) {
            if (!InUse(e[i])) mft->entries[i] = {};
        }
        ok = ArchiveBuildSpace(mft->space, e.Data(), count, fileSize);
        if (!ok) Reject("owned ranges overlap");
    }
    if (!ok) {
        mft->entries.Truncate(0);
        return false;
    }
    for (uint32_t i = kMftReservedEntries; i < count; ++i) {
        if (!InUse(e[i])) mft->freeIndices.Add(i);
    }
    *generation = head.generation;
    return true;
}

void ArchiveWriteTable(ArchiveMft* mft, const ArchiveIo& io, uint64_t* position, uint32_t* size) {
    MftHead* head = Head(mft);
    // A written table never carries generation 0.
    head->generation = head->generation + 1 ? head->generation + 1 : 1;
    const uint32_t count = mft->entries.Count();
    head->count = count;
    const uint32_t bytes = count * kMftEntrySize;
    const uint32_t crc = ArchiveMftCrc(mft->entries.Data(), count);
    const uint64_t at = ArchiveSetEntryData(mft, kMftEntryTable, bytes, 0, crc);
    io.writeAsync(io.user, mft->entries.Data(), at, bytes);
    *position = at;
    *size = bytes;
}
