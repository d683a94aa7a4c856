// Copying streams between archive file systems. Each file's streams are written
// under a temporary id first and take the file's ids only once all are in place, so
// a copy cut short never leaves a file half replaced.
#include <algorithm>

#include "base/core/edassert.h"
#include "platform/archive/archivefs_internal.h"

namespace {

struct CopyItem {
    ArchiveStreamRecord record;
    bool copy;
    bool groupEnd;
};

bool BySmallest(const CopyItem& a, const CopyItem& b) {
    if (a.record.smallestId != b.record.smallestId) return a.record.smallestId < b.record.smallestId;
    return a.record.stream < b.record.stream;
}

bool ByPosition(const CopyItem& a, const CopyItem& b) {
    if (a.record.position != b.record.position) return a.record.position < b.record.position;
    return BySmallest(a, b);
}

bool HaveBySmallest(const ArchiveStreamRecord& a, const ArchiveStreamRecord& b) {
    if (a.smallestId != b.smallestId) return a.smallestId < b.smallestId;
    return a.stream < b.stream;
}

// Marks what the destination lacks. A file the destination holds only some streams
// of is copied whole: its streams are relinked together, so none may be left behind.
uint64_t Plan(ArchiveFs* destination, TArray<CopyItem>* items) {
    TArray<ArchiveStreamRecord> have;
    ArchiveListStreams(destination->archive, &have);
    std::sort(have.begin(), have.end(), HaveBySmallest);
    std::sort(items->begin(), items->end(), BySmallest);
    const ArchiveStreamRecord* h = have.begin();
    for (CopyItem& item : *items) {
        while (h != have.end() && HaveBySmallest(*h, item.record)) ++h;
        item.copy = !(h != have.end() && h->smallestId == item.record.smallestId && h->stream == item.record.stream);
    }
    // Groups share the largest id.
    for (CopyItem& item : *items) {
        if (item.copy) continue;
        for (const CopyItem& other : *items)
            if (other.copy && other.record.largestId == item.record.largestId) item.copy = true;
    }
    uint64_t total = 0;
    for (CopyItem& item : *items) {
        if (!item.copy) continue;
        total += item.record.length;
        item.groupEnd = true;
        for (const CopyItem& other : *items) {
            if (&other == &item || !other.copy || other.record.largestId != item.record.largestId) continue;
            if (ByPosition(item, other)) {
                item.groupEnd = false;
                break;
            }
        }
    }
    return total;
}

// Copies one stream's stored bytes under the temporary id; a damaged source stream is
// left out.
void CopyStream(ArchiveFs* source, ArchiveFs* destination, const ArchiveStreamRecord& record, uint32_t temp) {
    OpenStream* open = ArchiveFsOpenRead(source, record.largestId, record.stream);
    if (!open) return;
    FileBuffer* buffer;
    for (;;) {
        buffer = open->buffer;
        FileBufferHold(buffer);
        FileBufferWaitRead(buffer);
        if (open->buffer == buffer) break;
        FileBufferUnhold(buffer);
    }
    if (!buffer->invalid && !open->gone)
        ArchiveFsWriteRaw(destination, temp, record.stream, buffer->Data(), buffer->size, buffer->trailerLength);
    FileBufferUnhold(buffer);
    ArchiveFsReleaseStream(open);
}

// Gives the copied file its ids in place of whatever file they named before.
void Relink(ArchiveFs* destination, const ArchiveStreamRecord& record, uint32_t temp) {
    DataArchive* archive = destination->archive;
    uint32_t first = 0, last = 0;
    if (!ArchiveIdRange(archive, temp, &first, &last)) return;  // nothing was copied: keep the old file
    while (ArchiveIdRange(archive, record.smallestId, &first, &last)) {
        ArchiveFsDeleteId(destination, last);
        // A leftover temporary of the old file goes too, never the copy itself.
        if ((last | kArchiveTempIdBit) != temp) ArchiveFsDeleteId(destination, last | kArchiveTempIdBit);
        if (last == record.smallestId) break;
    }
    ArchiveFsLinkId(destination, record.largestId, temp);
    if (record.smallestId != record.largestId) ArchiveFsLinkId(destination, record.smallestId, temp);
    ArchiveFsDeleteId(destination, temp);
}

}  // namespace

void ExeFileCopyArchive(ArchiveFs* source, ArchiveFs* destination, TArray<ArchiveStreamRecord>* wanted,
                        ArchiveCopyProgress progress, void* context, bool* cancelled) {
    ED_ASSERT(source && destination && wanted && cancelled);
    ED_ASSERT_MSG(!wanted->Empty(), "Nothing to copy");
    ED_ASSERT_MSG(destination->writable, "Archive opened read-only");
    *cancelled = false;
    TArray<CopyItem> items;
    for (const ArchiveStreamRecord& record : *wanted) items.Add(CopyItem{record, true, false});
    TArray<uint32_t> temps;  // temporary ids made by this copy and not yet relinked
    uint64_t total;
    {
        FileLockGuard guard;
        total = Plan(destination, &items);
        std::sort(items.begin(), items.end(), ByPosition);
        ArchiveSetAutoFlush(destination->archive, false);
    }
    ExeFileSetWriteLimit(ArchiveCopyWriteLimit);
    uint64_t done = 0;
    for (const CopyItem& item : items) {
        if (!item.copy) continue;
        const ArchiveStreamRecord& record = item.record;
        const uint32_t temp = record.largestId | kArchiveTempIdBit;
        {
            FileLockGuard guard;
            FileWaitWriteLimit();
            if (std::find(temps.begin(), temps.end(), temp) == temps.end()) {
                // A temporary left by an older copy must not lend this one its streams.
                ArchiveFsDeleteId(destination, temp);
                temps.Add(temp);
            }
            CopyStream(source, destination, record, temp);
            if (item.groupEnd) {
                Relink(destination, record, temp);
                temps.DeleteUnordered(uint32_t(std::find(temps.begin(), temps.end(), temp) - temps.begin()));
            }
        }
        done += record.length;
        if (progress && !progress(context, done, total)) {
            *cancelled = true;
            break;
        }
    }
    {
        FileLockGuard guard;
        // A stopped copy takes its unfinished files away again.
        for (uint32_t temp : temps) ArchiveFsDeleteId(destination, temp);
    }
    ExeFileSetWriteLimit(0);
    FileLockGuard guard;
    ArchiveSetAutoFlush(destination->archive, true);
}
