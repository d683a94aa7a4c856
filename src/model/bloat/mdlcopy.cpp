// Checked copies of source chunks and the failure report.
#include "model/bloat/mdlcopy.h"

#include "base/diag/log.h"
#include "model/bloat/mdlbloat_internal.h"
#include "model/bloat/mdlcode.h"

using mdlbloat::Get;

// Checks a source chunk's version word and counts, then appends the accepted bytes unchanged to
// the output chunk. Each copier tests the size before it reads, and appends only once the layout
// has been accepted, so a refused source leaves the output as it was.
bool MdlDecompVersionedCopy(const uint8_t* source, uint32_t size, bool keepVersion, std::vector<uint8_t>* out) {
    if (size == 0) return true;
    if (size < 4 || Get<uint32_t>(source) != 1) return false;
    out->insert(out->end(), source + (keepVersion ? 0 : 4), source + size);
    return true;
}

bool MdlDecompCollisionLines(const uint8_t* source, uint32_t size, std::vector<uint8_t>* out) {
    if (size == 0) return true;
    if (size < 8 || Get<uint32_t>(source) != 2) return false;
    // The count is widened to 64 bits so that a huge one cannot wrap past the size test. Three
    // lines give 8 + 48 = 56 bytes; source bytes beyond that are not copied.
    const uint64_t total = 8 + 16 * uint64_t(Get<uint32_t>(source + 4));
    if (total > size) return false;
    out->insert(out->end(), source, source + total);
    return true;
}

bool MdlDecompCollisionSurfaces(const uint8_t* source, uint32_t size, std::vector<uint8_t>* out) {
    if (size <= 4) return true;
    if (size < 8 || Get<uint32_t>(source) != 1) return false;
    const uint32_t groups = Get<uint32_t>(source + 4);
    if (groups == 0) return false;
    uint64_t at = 8;
    for (uint32_t g = 0; g < groups; ++g) {
        // at never exceeds size here, so the unsigned subtraction cannot wrap. A first group with
        // K = 2 moves at from 8 to 48.
        if (size - at < 8) return false;
        at += 8 + 16 * uint64_t(Get<uint32_t>(source + at + 4));
        if (at > size) return false;
    }
    out->insert(out->end(), source, source + at);
    return true;
}

void MdlDecompReportFailure(const char16_t* displayName, uint32_t chunk, std::vector<uint8_t>* output,
                            uint32_t size, const uint8_t* source, uint32_t flags) {
    LogPrintfA(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", displayName, chunk, size, flags);
    LogPrintfA(2, "checksum %x", MdlDecompChecksum(source, size));
    // Swapping with an empty vector also releases the storage, which clear() would keep.
    std::vector<uint8_t>().swap(*output);
}
