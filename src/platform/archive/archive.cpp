/*
 * Runs an open archive: stream writes, reads, deletes and links change the directory and entry
 * table in memory, and a flush makes them durable. A change marks the archive dirty and, when
 * auto-flush is on and no flush is running, starts one. The flush then advances through
 * ArchiveIoDone from idle to table written to header written and back to idle. The owner must
 * therefore report each flush and marker completion, or later changes never reach the file.
 */
#include "platform/archive/archive_internal.h"

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/core/mem.h"

namespace {

void CheckWritable(const DataArchive* archive) {
    ED_ASSERT_MSG(archive->io.Writable(), "Archive open read-only");
}

// Every change made while idle starts a flush at once when auto-flush is on.
void FlushIfDue(DataArchive* archive) {
    if (archive->flushState == kArchiveFlushIdle && archive->autoFlush && archive->dirty) {
        ArchiveFlush(archive);
    }
}

void Changed(DataArchive* archive) {
    // Several changes can gather before a flush, and ArchiveMarkDirty asserts that the archive is
    // not dirty yet.
    if (!archive->dirty) ArchiveMarkDirty(archive);
}

}  // namespace

void ArchiveWriteHeaderTail(DataArchive* archive) {
    // Writes one run of header memory starting at tablePosition, so the order of the fields from
    // there on must match the file's layout.
    archive->io.writeAsync(archive->io.user, &archive->header.tablePosition, kArchiveHeaderTailOffset,
                           kArchiveHeaderTailSize);
}

void ArchiveMarkDirty(DataArchive* archive) {
    ED_ASSERT_MSG(!archive->dirty, "Archive already dirty");
    archive->dirty = true;
    if (archive->flushState != kArchiveFlushIdle) return;  // the running flush keeps the bit set
    ED_ASSERT_MSG(!(archive->header.flags & kArchiveFlagDirty), "Dirty bit already set");
    archive->header.flags |= kArchiveFlagDirty;
    ArchiveWriteHeaderTail(archive);
}

// Directory and table go to fresh space; the header names them only once they are
// durable, and space they replace is reused only after the header is durable too.
void ArchiveFlush(DataArchive* archive) {
    ED_ASSERT_MSG(archive->dirty, "Flushing a clean archive");
    ED_ASSERT_MSG(archive->flushState == kArchiveFlushIdle, "Flush already running");
    ED_ASSERT_MSG(archive->header.flags & kArchiveFlagDirty, "Flushing without the dirty bit");
    // Cleared at the start, so a change made during the flush sets it again and is seen when the
    // flush ends. The header's dirty bit stays set until then.
    archive->dirty = false;
    ArchivePendingToMerge(&archive->space);
    // The directory goes first because writing it works through the entry table, which must then
    // be written with any entries this touched.
    ArchiveWriteDir(&archive->dir, &archive->mft, archive->io);
    ArchiveWriteTable(&archive->mft, archive->io, &archive->header.tablePosition, &archive->header.tableSize);
    archive->flushState = kArchiveFlushTableWritten;
    archive->io.flushRequest(archive->io.user);
}

void ArchiveIoDone(DataArchive* archive, uint32_t kind) {
    // The state decides what a completion means. The second flush request also reports
    // kArchiveIoFlushDone, but by then the state is header written, so it is ignored and the
    // marker ends the flush.
    if (kind == kArchiveIoFlushDone && archive->flushState == kArchiveFlushTableWritten) {
        ArchiveWriteHeaderTail(archive);
        archive->flushState = kArchiveFlushHeaderWritten;
        archive->io.flushRequest(archive->io.user);
        archive->io.markerRequest(archive->io.user);
    } else if (kind == kArchiveIoMarkerDone && archive->flushState == kArchiveFlushHeaderWritten) {
        ArchiveMergeFree(&archive->space);
        archive->flushState = kArchiveFlushIdle;
        // If changes arrived meanwhile, the header's dirty bit stays set, and a new flush starts
        // when auto-flush is on. Otherwise the bit is cleared on disk, so a clean flush writes the
        // header tail twice.
        if (archive->dirty) {
            FlushIfDue(archive);
        } else {
            archive->header.flags &= ~kArchiveFlagDirty;
            ArchiveWriteHeaderTail(archive);
        }
    }
}

uint64_t ArchiveClose(DataArchive* archive) {
    // Must be read before the destructor runs.
    const uint64_t end = archive->space.end;
    archive->~DataArchive();
    MemFree(archive);
    return end;
}

uint32_t ArchiveFindStream(const DataArchive* archive, uint32_t id, uint8_t stream) {
    const uint32_t head = ArchiveDirLookup(&archive->dir, id);
    // Index 0 stands for no stream, both here and as the end of a chain.
    return head ? ArchiveFindInChain(&archive->mft, head, stream) : 0;
}

bool ArchiveStreamInfo(const DataArchive* archive, uint32_t id, uint8_t stream, ArchiveStreamDesc* out) {
    *out = {};
    const uint32_t index = ArchiveFindStream(archive, id, stream);
    if (!index) return false;
    const MftEntry& entry = archive->mft.entries[index];
    *out = {index, entry.size, entry.trailerLength};
    return true;
}

bool ArchiveIdRange(const DataArchive* archive, uint32_t id, uint32_t* smallest, uint32_t* largest) {
    return ArchiveDirIdRange(&archive->dir, id, smallest, largest);
}

uint32_t ArchiveWriteStream(DataArchive* archive, uint32_t id, uint8_t stream, const void* data,
                            uint32_t size, uint16_t trailerLength) {
    CheckWritable(archive);
    ED_ASSERT_MSG(id != 0, "File id 0");
    ED_ASSERT_MSG(trailerLength <= size, "Trailer longer than the data");
    ED_ASSERT(data || !size);
    Changed(archive);
    uint32_t index;
    const uint32_t head = ArchiveDirLookup(&archive->dir, id);
    if (!head) {
        index = ArchiveNewEntry(&archive->mft, 0, stream);
        ArchiveDirAdd(&archive->dir, id, index);
    } else {
        // Ids linked to the same file share one chain, so writing through one of them changes the
        // stream for all. A new stream joins the chain and the directory entry stays as it is.
        index = ArchiveFindInChain(&archive->mft, head, stream);
        if (!index) index = ArchiveNewEntry(&archive->mft, head, stream);
    }
    const uint32_t crc = size ? CrcCalc(0, data, size) : 0;
    const uint64_t position = ArchiveSetEntryData(&archive->mft, index, size, trailerLength, crc);
    if (size) {
        // The archive's own metadata uses writeAsync; stream data takes the writeData hook when
        // the owner supplies one.
        const auto write = archive->io.writeData ? archive->io.writeData : archive->io.writeAsync;
        write(archive->io.user, data, position, size);
    }
    // Comes after the data write is issued, so that the flush request follows it.
    FlushIfDue(archive);
    return index;
}

uint32_t ArchiveReadStream(DataArchive* archive, uint32_t index, void* buffer) {
    ED_ASSERT_MSG(index >= kMftReservedEntries && index < archive->mft.entries.Count(), "Bad entry index");
    const MftEntry& entry = archive->mft.entries[index];
    ED_ASSERT_MSG(entry.size != 0 && (entry.flags & kMftFlagInUse), "Reading an empty entry");
    // The read may still be running on return, so the buffer needs room for entry.size bytes and
    // must stay alive until it completes. The caller can then compare the returned checksum.
    archive->io.readAsync(archive->io.user, buffer, entry.position, entry.size);
    return entry.crc;
}

bool ArchiveDeleteId(DataArchive* archive, uint32_t id) {
    CheckWritable(archive);
    uint32_t lastOf;
    if (!ArchiveDirRemove(&archive->dir, id, &lastOf)) return false;
    // lastOf is nonzero only when the removed id was the chain's last name; while another id still
    // names the file, its streams stay.
    if (lastOf) ArchiveFreeChain(&archive->mft, lastOf);
    Changed(archive);
    FlushIfDue(archive);
    return true;
}

bool ArchiveLinkId(DataArchive* archive, uint32_t newId, uint32_t existingId) {
    CheckWritable(archive);
    ED_ASSERT_MSG(newId != 0, "File id 0");
    // Checked before anything is removed, so a missing source leaves newId's old file untouched.
    if (!ArchiveDirLookup(&archive->dir, existingId)) return false;
    if (newId == existingId) return true;
    uint32_t lastOf;
    ArchiveDirRemove(&archive->dir, newId, &lastOf);
    if (lastOf) ArchiveFreeChain(&archive->mft, lastOf);
    // Looked up again because the removal above has changed the directory.
    ArchiveDirAdd(&archive->dir, newId, ArchiveDirLookup(&archive->dir, existingId));
    Changed(archive);
    FlushIfDue(archive);
    return true;
}

void ArchiveListStreams(const DataArchive* archive, TArray<ArchiveStreamRecord>* out) {
    TArray<ArchiveDirName> names;
    ArchiveDirList(&archive->dir, &names);
    for (const ArchiveDirName& name : names) {
        // Gives one record per stream, not per id: a file with two streams and ids 5 and 900 gives
        // two records, both carrying 5 and 900. Records are appended to what out already holds.
        for (uint32_t at = name.index; at; at = archive->mft.entries[at].next) {
            const ArchiveEntryData info = ArchiveEntryInfo(&archive->mft, at);
            out->Add({info.position, info.size + info.trailerLength, archive->mft.entries[at].stream, 0, 0,
                      name.smallestId, name.largestId});
        }
    }
}

void ArchiveSetAutoFlush(DataArchive* archive, bool on) {
    archive->autoFlush = on;
    // Outstanding changes are flushed whichever way the switch goes. With auto-flush off, later
    // changes gather until it is set again, so a bulk copy needs few flushes.
    if (archive->dirty && archive->flushState == kArchiveFlushIdle) ArchiveFlush(archive);
}

void ArchiveRequestRepair(DataArchive* archive) {
    archive->header.flags |= kArchiveFlagRepair;
    // During a flush the flag is set just in memory and goes out with the next header tail write.
    if (archive->flushState == kArchiveFlushIdle && archive->io.Writable()) ArchiveWriteHeaderTail(archive);
}

uint32_t ArchiveFlushState(const DataArchive* archive) { return archive->flushState; }
bool ArchiveIsDirty(const DataArchive* archive) { return archive->dirty; }
uint32_t ArchiveBlockSize(const DataArchive* archive) { return archive->space.blockSize; }
