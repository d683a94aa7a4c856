/*
 * Sorts a received file by its leading bytes and passes it to the expander registered for that
 * type. Expanders sit in an atomic table indexed by type, next to a bit mask that keeps the
 * missing-expander message to one per type. DnBloatFile classifies the data, refuses what a client
 * must not store, and otherwise lets the expander fill the output or carry on through the context
 * slot.
 */
#include "client/bloat/dnbloat.h"

#include <atomic>
#include <cstring>

#include "base/data/riff.h"
#include "base/diag/log.h"

namespace {

std::atomic<DnBloatExpander> g_expanders[DnBloatTypeCount];
std::atomic<uint32_t> g_loggedMissing{0};  // bit per type

bool TakesExpander(uint32_t type) {
    return type == DnBloatTexture || type == DnBloatMapData || type == DnBloatModel || type == DnBloatModel5 ||
           type == DnBloatTerrainTexture;
}

}  // namespace

void DnBloatRegister(uint32_t type, DnBloatExpander expander) {
    ED_ASSERT_MSG(type < DnBloatTypeCount && TakesExpander(type), "DnBloatRegister: type takes no expander");
    g_expanders[type].store(expander);
    // Clearing the bit lets the missing-expander message appear again if the expander is later
    // removed.
    g_loggedMissing.fetch_and(~(1u << type));
}

uint32_t DnBloatGetType(uint32_t size, const void* data) {
    if (size < 4 || !data) return DnBloatNone;
    switch (RiffGetType(size, data)) {
        case 0:
            break;
        case 1:
            return DnBloatServerMap;
        case 2:
            return DnBloatModel;
        case 3:
            return DnBloatMapData;
        case 5:
            return DnBloatModel5;
        case 8:
            return DnBloatChunk8;
        default:
            return DnBloatBadChunk;
    }
    // Reached only when RiffGetType returned 0; the 4-byte minimum above keeps both comparisons
    // inside the data.
    if (std::memcmp(data, "ATEX", 4) == 0) return DnBloatTexture;
    if (std::memcmp(data, "ATTX", 4) == 0) return DnBloatTerrainTexture;
    return DnBloatNone;
}

uint32_t DnBloatKind(uint32_t size, const void* data) {
    return DnBloatGetType(size, data) == DnBloatMapData ? DnKindGameThread | DnKindDeferrable : 0;
}

void DnBloatFile(uint32_t fileId, uint32_t size, const void* data, bool* failed, TArray<uint8_t>* expanded,
                 void** context) {
    *failed = false;
    const uint32_t type = DnBloatGetType(size, data);
    if (type == DnBloatNone || type == DnBloatChunk8) return;
    if (type == DnBloatServerMap || type == DnBloatBadChunk) {
        // A server map or an unexpected chunk type has no business in the client's archive.
        LogPrintfA(2, "DnBloatFile: file %#x refused (%s)", fileId,
                   type == DnBloatServerMap ? "Server map" : "Invalid riff type");
        *failed = true;
        return;
    }
    const DnBloatExpander expander = g_expanders[type].load();
    if (!expander) {
        const uint32_t bit = 1u << type;
        // fetch_or returns the earlier mask, so among concurrent callers only the one that sets
        // the bit logs. Type 4 uses bit value 16.
        if (!(g_loggedMissing.fetch_or(bit) & bit))
            LogPrintfA(2, "DnBloatFile: no expander for type %u; files of it are stored as received", type);
        return;
    }
    expanded->Truncate(0);
    const bool ok = expander(fileId, size, data, expanded, context);
    // The result is not judged while work is pending; the checks below wait for the call that
    // leaves the context zero.
    if (context && *context) return;
    // Terrain textures always count as expanded.
    if (!ok && type != DnBloatTerrainTexture) {
        *failed = true;
        return;
    }
    // An empty result is not compared. The count is tested first so that memcmp never reads past a
    // short result: 60 bytes from a 100-byte source already mismatch.
    if (expanded->Count() &&
        (expanded->Count() < size || std::memcmp(expanded->Data(), data, size) != 0))
        LogPrintfA(2, "Bloating mismatch %#x type %u", fileId, type);
}
