// The installation identifier: kept in stream 1 of archive file 2 with a count of
// how often it was made and a hash of the computer's name, so that an archive copied
// to another computer gets an identifier of its own (unless it was replaced twice).
#include <cstring>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauth_internal.h"
#include "platform/file/file.h"
#include "platform/os/ossysinfo.h"
#include "text/rules/cryptrand.h"

namespace {

constexpr uint32_t kNameUnits = 256;

uint8_t g_id[16];
bool g_known = false;

uint32_t ReadRecord(GcInstallRecord* out) {
    uint32_t error = 0;
    HFile file = FileOpenInArchive(GcAuthArchive(), GcAuthInstallFileId, GcAuthInstallStream, FileFlagRead, &error);
    if (!file) return 0;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    if (data && size == sizeof *out) std::memcpy(out, data, sizeof *out);
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    return data ? size : 0;
}

void WriteRecord(const GcInstallRecord& record) {
    uint32_t error = 0;
    HFile file = FileOpenInArchive(GcAuthArchive(), GcAuthInstallFileId, GcAuthInstallStream, FileFlagWrite, &error);
    if (!file) {
        LogPrintfA(2, "GcGetInstallationId: archive file %u stream %u not written (%u)", GcAuthInstallFileId,
                   GcAuthInstallStream, error);
        return;
    }
    FileWrite(file, &record, sizeof record);
    HandleClose(file);
}

void Compute() {
    char16_t name[kNameUnits] = {};
    OsGetComputerName(kNameUnits, name);
    const uint32_t hash = StrHashI(name, StrLen(name));
    GcInstallRecord record{};
    const uint32_t size = ReadRecord(&record);
    if (size == sizeof record && (record.nameHash == hash || record.created > 2)) {
        std::memcpy(g_id, record.id, sizeof g_id);
        return;
    }
    // A fresh random identifier stands in for the system's GUID.
    GcInstallRecord fresh{};
    CryptRandomBytes(sizeof fresh.id, fresh.id);
    fresh.created = (size == sizeof record ? record.created : 0) + 1;
    fresh.nameHash = hash;
    WriteRecord(fresh);
    std::memcpy(g_id, fresh.id, sizeof g_id);
}

}  // namespace

const uint8_t* GcGetInstallationId() {
    if (!g_known) {
        Compute();
        g_known = true;
    }
    return g_id;
}

void GcAuthIdResetForTest() {
    g_known = false;
    std::memset(g_id, 0, sizeof g_id);
}
