/*
 * Fills three function-pointer tables with the composite entry points, so code that holds a table
 * can call them without including the composite headers; the appearance entry goes through an
 * adapter because its caller passes an untyped handle.
 */
#include "agentview/composite/cpshost.h"

#include <cstring>

#include "agentview/composite/cpsapi.h"
#include "client/main/mainhost.h"
#include "game/host/itemviewops.h"
#include "game/host/viewops.h"

namespace {

void CpsHostAppearance(const void* handle, CpsAppearance* out) {
    // Equal sizes let the memcpy fill out exactly.
    static_assert(sizeof(CpsAppearance) == sizeof(CompositeAppearance));
    CompositeAppearance a;
    CpsGetAppearance(static_cast<HCompositePlayer>(const_cast<void*>(handle)), &a);
    std::memcpy(out, &a, sizeof a);
}

}  // namespace

void CpsFillMainHostOps(MainHostOps* ops) {
    ops->cpsStartup = &CpsStartup;
    ops->cpsShutdown = &CpsShutdown;
}

void CpsFillViewOps(GameViewOps* ops) {
    ops->compositeStartup = &CpsStartup;
    ops->compositeShutdown = &CpsShutdown;
    ops->compositeAppearance = &CpsHostAppearance;
}

void CpsFillItemViewOps(GameItemViewOps* ops) {
    ops->compositeItemChanged = &CpsRefreshItem;
    ops->addManifestIds = &CpsAddManifestIds;
}
