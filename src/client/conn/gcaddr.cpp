// The remembered authentication address and its disk copy.
#include <atomic>
#include <cstring>

#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcconn_internal.h"
#include "platform/file/file.h"

namespace {

// Disk record, 28 bytes: the 24-byte address record, u32 seconds since 2001-01-01.
struct DiskRecord {
    ExeNetAddr address;
    // Taken from the store's clock when the record is built; the loader measures the record's age
    // from it.
    uint32_t stamp;
};
// The loader accepts a stream only at exactly this length, so a change of size would make it drop
// records already on disk.
static_assert(sizeof(DiskRecord) == 28, "remembered address record");

constexpr uint32_t kFileId = 2;
constexpr uint32_t kStream = 2;

std::atomic<HArchive> g_archive{nullptr};  // null: the default archive

// Returns the bytes copied; 0 stands alike for a missing file, a failed read and an empty stream.
uint32_t ArchiveRead(void* out, uint32_t capacity) {
    uint32_t error = 0;
    HFile file = FileOpenInArchive(g_archive.load(), kFileId, kStream, FileFlagRead, &error);
    if (!file) return 0;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    uint32_t copied = 0;
    if (data) {
        // A longer stream reads as `capacity` bytes, which the caller refuses.
        copied = size < capacity ? size : capacity;
        std::memcpy(out, data, copied);
        FileFreeBuffer(file, data);
    }
    HandleClose(file);
    return copied;
}

void ArchiveWrite(const void* data, uint32_t size) {
    uint32_t error = 0;
    HFile file = FileOpenInArchive(g_archive.load(), kFileId, kStream, FileFlagWrite, &error);
    if (!file) {
        LogPrintfA(2, "GcAuthRememberAddress: archive file %u stream %u not written (%u)", kFileId, kStream, error);
        return;
    }
    FileWrite(file, data, size);
    HandleClose(file);
}

// The store is swapped as one pointer and not copied, so a replacement must stay alive while it is
// set.
const GcAddrStore g_default{&ArchiveRead, &ArchiveWrite, &TimeGetSeconds2001};
std::atomic<const GcAddrStore*> g_store{&g_default};

bool IsZero(const ExeNetAddr& address) {
    static const ExeNetAddr zero{};
    return ExeAddrEqual(&address, &zero);
}

}  // namespace

void GcAuthSetAddressStore(const GcAddrStore* store) { g_store.store(store ? store : &g_default); }

void GcAuthSetAddressArchive(HArchive archive) { g_archive.store(archive); }

// Updates the memory copy under the connection lock and writes the disk after letting go, so this
// file access does not hold up the socket callbacks, which take the same lock. An unchanged
// address is not written again, so its stamp is not renewed.
void GcAuthRememberAddress(const ExeNetAddr* address) {
    const GcAddrStore* store = g_store.load();
    DiskRecord record{*address, store->seconds2001()};
    {
        std::lock_guard hold(GcConnLock());
        ExeNetAddr& remembered = GcConnRememberedLocked();
        // Before the first load the memory copy says nothing about the disk, so equality counts
        // only once the loaded flag is set.
        if (GcConnRememberedLoadedLocked() && ExeAddrEqual(&remembered, address)) return;
        remembered = *address;
        GcConnRememberedLoadedLocked() = true;
    }
    store->write(&record, sizeof record);
}

ExeNetAddr GcAuthLoadRememberedAddress() {
    {
        std::lock_guard hold(GcConnLock());
        if (GcConnRememberedLoadedLocked()) return GcConnRememberedLocked();
    }
    const GcAddrStore* store = g_store.load();
    DiskRecord record{};
    // One byte more than the record: a stream of 29 bytes or more reads as 29 and is refused,
    // where a 28-byte buffer would make it look whole.
    uint8_t buffer[sizeof record + 1];
    const uint32_t size = store->read(buffer, sizeof buffer);
    ExeNetAddr address{};
    if (size == sizeof record) {
        std::memcpy(&record, buffer, sizeof record);
        const uint32_t now = store->seconds2001();
        // A stamp from the future means the clock was set back: its age is unknown.
        const bool fresh = record.stamp <= now && now - record.stamp < GcRememberSeconds;
        if (record.address.family != ExeAddrFamilyInet && !IsZero(record.address))
            LogPrintfA(2, "GcAuthLoadRememberedAddress: record of family %u dropped", record.address.family);
        else if (fresh)
            address = record.address;
    } else if (size != 0) {
        LogPrintfA(2, "GcAuthLoadRememberedAddress: record of %u bytes dropped", size);
    }
    // The lock was free during the read, so an address remembered meanwhile wins over the one from
    // disk. An empty result is marked loaded too, which spares later calls the disk.
    std::lock_guard hold(GcConnLock());
    if (!GcConnRememberedLoadedLocked()) {
        GcConnRememberedLocked() = address;
        GcConnRememberedLoadedLocked() = true;
    }
    return GcConnRememberedLocked();
}
