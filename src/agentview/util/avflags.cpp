#include "agentview/util/avflags.h"

#include <limits>

#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avutil.h"
#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/download/dnapi.h"

namespace {

TArray<AvGhost*>& AvFlags() {
    static TArray<AvGhost*> flags{64};
    return flags;
}

// A flag whose ghost ends leaves its slot empty; the other flags keep their numbers.
void AvFlagEnded(AvGhost* ghost) {
    TArray<AvGhost*>& flags = AvFlags();
    for (uint32_t i = 0; i < flags.Count(); ++i)
        if (flags[i] == ghost) {
            flags[i] = nullptr;
            return;
        }
    ED_ASSERT_MSG(false, "AvFlagShow: an ended flag is not in the table");
}

// A flag whose model file is still on its way: planted by AvFlagsPoll once it arrives.
struct AvFlagWait {
    FcRequestHandle request = DnNoRequest;
    PathPosition at{};
};
AvFlagWait g_avFlagWaits[AvFlagMax + 1];

void AvFlagPlant(uint32_t flag, const PathPosition& at) {
    char16_t name[3] = {};
    FileIdToName(AvFlagModelIds[flag], name);
    AvGhost* ghost = AvGhostCreateFromFile(name, 0, std::numeric_limits<float>::infinity(), AvPointToWorld(at),
                                           AvGhostNoPreload);
    if (!ghost) {
        // The file the servers sent gives no model: the flag stays away.
        LogPrintfA(2, "AvFlagShow(): The model of flag %u could not be made; not shown.", flag);
        return;
    }
    ghost->endHook = &AvFlagEnded;
    AvFlags()[flag] = ghost;
}

void AvFlagCancelWait(uint32_t flag) {
    AvFlagWait& w = g_avFlagWaits[flag];
    if (w.request != DnNoRequest && DnIsEnabled()) FcRequestCancel(w.request);
    w = AvFlagWait{};
}

}  // namespace

void AvFlagShow(uint32_t flag, const PathPosition& at) {
    if (flag > AvFlagMax) {
        LogPrintfA(2, "AvFlagShow(): Flag %u is above %u; ignored.", flag, AvFlagMax);
        return;
    }
    AvFlagRemove(flag);
    if (!AvIsSelectionEnabled()) return;
    TArray<AvGhost*>& flags = AvFlags();
    if (flags.Count() < flag + 1) flags.SetCount(flag + 1, true);
    // The model is asked of the file servers first, as a character's are: shown before
    // its file arrives it would be a model of no file.
    if (DnIsEnabled()) {
        const uint32_t id = AvFlagModelIds[flag];
        const FcRequestHandle request = DnFileCacheRequest(1, &id, 0);
        if (request != DnNoRequest && FcRequestStatus(request) != FcStatusFinished) {
            g_avFlagWaits[flag] = {request, at};
            return;
        }
    }
    AvFlagPlant(flag, at);
}

void AvFlagsPoll() {
    bool pumped = false;
    for (uint32_t flag = 0; flag <= AvFlagMax; ++flag) {
        AvFlagWait& w = g_avFlagWaits[flag];
        if (w.request == DnNoRequest) continue;
        if (!pumped) DnArchivePump();
        pumped = true;
        if (FcRequestStatus(w.request) != FcStatusFinished) continue;
        const PathPosition at = w.at;
        w = AvFlagWait{};
        AvFlagPlant(flag, at);
    }
}

bool AvFlagWaits(uint32_t flag) { return flag <= AvFlagMax && g_avFlagWaits[flag].request != DnNoRequest; }

void AvFlagRemove(uint32_t flag) {
    if (flag <= AvFlagMax) AvFlagCancelWait(flag);
    TArray<AvGhost*>& flags = AvFlags();
    if (flag >= flags.Count() || !flags[flag]) return;
    AvGhost* ghost = flags[flag];
    flags[flag] = nullptr;
    AvGhostDestroy(ghost);
}

void AvFlagsShutdown() {
    for (uint32_t flag = 0; flag <= AvFlagMax; ++flag) AvFlagCancelWait(flag);
    AvFlags().SetCapacity(0, 0);
}

uint32_t AvFlagCount() { return AvFlags().Count(); }

AvGhost* AvFlagGhost(uint32_t flag) { return flag < AvFlags().Count() ? AvFlags()[flag] : nullptr; }
