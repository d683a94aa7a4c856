#include "agentview/util/avflags.h"

#include <limits>

#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avutil.h"
#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"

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
    char16_t name[3] = {};
    FileIdToName(AvFlagModelIds[flag], name);
    AvGhost* ghost = AvGhostCreateFromFile(name, 0, std::numeric_limits<float>::infinity(), AvPointToWorld(at),
                                           AvGhostNoPreload);
    ED_ASSERT_MSG(ghost, "AvFlagShow: the flag's ghost was not created");
    ghost->endHook = &AvFlagEnded;
    flags[flag] = ghost;
}

void AvFlagRemove(uint32_t flag) {
    TArray<AvGhost*>& flags = AvFlags();
    if (flag >= flags.Count() || !flags[flag]) return;
    AvGhost* ghost = flags[flag];
    flags[flag] = nullptr;
    AvGhostDestroy(ghost);
}

void AvFlagsShutdown() { AvFlags().SetCapacity(0, 0); }

uint32_t AvFlagCount() { return AvFlags().Count(); }

AvGhost* AvFlagGhost(uint32_t flag) { return flag < AvFlags().Count() ? AvFlags()[flag] : nullptr; }
