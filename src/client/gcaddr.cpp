// The remembered authentication address and its disk copy.
#include <atomic>
#include <cstring>

#include "base/log.h"
#include "base/time.h"
#include "client/gcconn.h"
#include "client/gcconn_internal.h"

namespace {

// Disk record, 28 bytes: the 24-byte address record, u32 seconds since 2001-01-01.
struct DiskRecord {
    ExeNetAddr address;
    uint32_t stamp;
};
static_assert(sizeof(DiskRecord) == 28, "remembered address record");

// The default store reads nothing and drops writes, so without an installed store the remembered
// address lasts only as long as the process.
uint32_t NoRead(void*, uint32_t) { return 0; }
void NoWrite(const void*, uint32_t) {}

const GcAddrStore g_default{&NoRead, &NoWrite, &TimeGetSeconds2001};
std::atomic<const GcAddrStore*> g_store{&g_default};

bool IsZero(const ExeNetAddr& address) {
    static const ExeNetAddr zero{};
    return ExeAddrEqual(&address, &zero);
}

}  // namespace

// Only the pointer is kept: the store must outlive every later remember or load.
void GcAuthSetAddressStore(const GcAddrStore* store) { g_store.store(store ? store : &g_default); }

void GcAuthRememberAddress(const ExeNetAddr* address) {
    const GcAddrStore* store = g_store.load();
    DiskRecord record{*address, store->seconds2001()};
    {
        std::lock_guard hold(GcConnLock());
        ExeNetAddr& remembered = GcConnRememberedLocked();
        // An address already held returns here, so only a first or changed one reaches the store.
        // The write itself comes after the lock is released.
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
    // One byte more than a record, so that a longer one can be told from an exact fit.
    uint8_t buffer[sizeof record + 1];
    const uint32_t size = store->read(buffer, sizeof buffer);
    ExeNetAddr address{};
    if (size == sizeof record) {
        std::memcpy(&record, buffer, sizeof record);
        const uint32_t now = store->seconds2001();
        // A stamp from the future means the clock was set back: its age is unknown.
        const bool fresh = record.stamp <= now && now - record.stamp < GcRememberSeconds;
        // An all-zero address passes without a log line: it only means that none is known.
        if (record.address.family != ExeAddrFamilyInet && !IsZero(record.address))
            LogPrintfA(2, "GcAuthLoadRememberedAddress: record of family %u dropped", record.address.family);
        else if (fresh)
            address = record.address;
    } else if (size != 0) {
        LogPrintfA(2, "GcAuthLoadRememberedAddress: record of %u bytes dropped", size);
    }
    std::lock_guard hold(GcConnLock());
    // The lock was free during the read, so GcAuthRememberAddress may have run meanwhile; its
    // address is newer and wins. A failed read also marks the address as loaded, with zeros, and
    // the store is not read again.
    if (!GcConnRememberedLoadedLocked()) {
        GcConnRememberedLocked() = address;
        GcConnRememberedLoadedLocked() = true;
    }
    return GcConnRememberedLocked();
}
