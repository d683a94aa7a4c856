// The data file the authentication server keeps current (archive file 10): the CRC-32
// sent at each hello and the file pushed in chunks by message 23.
#include <cstring>
#include <vector>

#include "base/compress/cmp.h"
#include "base/diag/log.h"
#include "base/geom/crc.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauth_internal.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin.h"
#include "platform/file/file.h"

namespace {

// What may collect: the header and data no larger than the file, which the
// compressor never exceeds (it stores data raw when compressing does not pay).
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kPushedMax = kHeaderBytes + GcAuthPushedFileMax;

HArchive g_archive = nullptr;  // null: the default archive
HFile g_file = nullptr;        // opened at registration, read at the first hello
uint32_t g_crc = 0;
// Tells a settled CRC of 0 (file missing or unreadable) from one not yet looked up.
bool g_crcKnown = false;

// Sets the known flag before trying, so a missing or unreadable file yields 0 and is not tried
// again on each request. The buffer is freed before the handle is closed because freeing it takes
// the handle.
void ReadCrc() {
    g_crcKnown = true;
    g_crc = 0;
    if (!g_file) return;
    uint32_t size = 0;
    const void* data = FileReadAll(g_file, &size);
    if (data) {
        g_crc = CrcCalc(0, data, size);
        FileFreeBuffer(g_file, data);
    }
    HandleClose(g_file);
    g_file = nullptr;
}

bool Store(const void* data, uint32_t size) {
    // An empty push removes the file from the archive instead of writing one of zero length.
    if (size == 0) {
        FileArchiveDeleteId(g_archive, GcAuthDataFileId);
        return true;
    }
    uint32_t error = 0;
    HFile file = FileOpenInArchive(g_archive, GcAuthDataFileId, 0, FileFlagWrite, &error);
    if (!file) {
        LogPrintfA(2, "GcAuthOnChunk: archive file %u not written (%u)", GcAuthDataFileId, error);
        return false;
    }
    FileWrite(file, data, size);
    HandleClose(file);
    return true;
}

// The collected bytes {u32 size, u32 CRC-32, compressed data} become file 10.
void Finish(const std::vector<uint8_t>& bytes) {
    uint32_t size = 0, crc = 0;
    std::memcpy(&size, bytes.data(), 4);
    std::memcpy(&crc, bytes.data() + 4, 4);
    // Cannot wrap below zero, because GcAuthOnChunk calls here only with at least 8 bytes. With
    // 108 bytes collected, 100 are compressed data.
    const uint32_t packed = uint32_t(bytes.size()) - kHeaderBytes;
    // Tested before the vector is allocated, since the size comes straight from the message.
    if (size > GcAuthPushedFileMax) {
        LogPrintfA(2, "GcAuthOnChunk: pushed file of %u bytes ignored", size);
        return;
    }
    // This also refuses data behind a stated size of 0, which the decompression step below would
    // skip.
    if (packed > size) {
        LogPrintfA(2, "GcAuthOnChunk: pushed file of %u bytes carries %u bytes of data", size, packed);
        return;
    }
    std::vector<uint8_t> file(size);
    if (size && !CmpDecompress(file.data(), size, bytes.data() + kHeaderBytes, packed, nullptr, 0)) {
        LogPrintfA(2, "GcAuthOnChunk: pushed file's data corrupt");
        return;
    }
    if (CrcCalc(0, file.data(), size) != crc) {
        LogPrintfA(2, "GcAuthOnChunk: pushed file's CRC does not match");
        return;
    }
    // The CRC changes only after Store succeeds; if the archive file cannot be opened for writing,
    // the old value stays.
    if (!Store(file.data(), size)) return;
    g_crc = crc;
    g_crcKnown = true;
}

}  // namespace

void GcAuthSetArchive(HArchive archive) { g_archive = archive; }
HArchive GcAuthArchive() { return g_archive; }

void GcAuthFileOpen() {
    if (g_file || g_crcKnown) return;
    uint32_t error = 0;
    g_file = FileOpenInArchive(g_archive, GcAuthDataFileId, 0, FileFlagRead, &error);
}

void GcAuthFileClose() {
    if (g_file) HandleClose(g_file);
    g_file = nullptr;
}

uint32_t GcAuthFileCrc() {
    if (!g_crcKnown) ReadCrc();
    return g_crc;
}

// A chunk with a size adds its bytes to object->pushed; one of size 0 ends the file and passes the
// collection to Finish.
uint32_t GcAuthOnChunk(const void* record, void* parameter) {
    auto* object = static_cast<GcAuthConn*>(parameter);
    const auto* chunk = static_cast<const GcAuthInChunk*>(record);
    uint32_t size = 0;
    std::memcpy(&size, &chunk->size, 4);
    if (size) {
        // Once the limit is passed, the flag stays set until the end marker, so later chunks of
        // the same file are not taken for the start of a new one.
        if (object->pushedOverflow || object->pushed.size() + size > kPushedMax) {
            if (!object->pushedOverflow)
                LogPrintfA(2, "GcAuthOnChunk: pushed file beyond %u bytes dropped", kPushedMax);
            object->pushedOverflow = true;
            object->pushed.clear();
            return 1;
        }
        object->pushed.insert(object->pushed.end(), chunk->bytes, chunk->bytes + size);
        return 1;
    }
    if (!object->pushedOverflow && object->pushed.size() >= kHeaderBytes) Finish(object->pushed);
    object->pushed.clear();
    object->pushed.shrink_to_fit();
    object->pushedOverflow = false;
    // Both calls run at each end marker, also when the file was refused, too large or not written.
    GcLoginOnFileStored();
    GcPostEvent(GcEvtFileStored, 0, nullptr, 0);
    return 1;
}

void GcAuthFileResetForTest() {
    GcAuthFileClose();
    g_crc = 0;
    g_crcKnown = false;
}
