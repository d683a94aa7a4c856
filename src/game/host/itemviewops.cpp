/*
 * Keeps the table through which item code reaches the views, starting with functions that do
 * nothing so callers need no null checks. Installing a table copies its function pointers one by
 * one, with the neutral function in place of each null member. Callers fetch the current table
 * through GameItemViews.
 */
#include "game/host/itemviewops.h"
#include "game/host/hostops_internal.h"

namespace {

void NeutralCreateItemView(AgentId, uint32_t) {}
void NeutralDestroyItemView(AgentId) {}
void NeutralRefreshItemView(AgentId) {}
void NeutralSetItemTimer(AgentId, uint32_t) {}
void NeutralShowItemHolder(AgentId, uint32_t) {}
void NeutralApplyItemValue(uint32_t, uint32_t) {}
void NeutralCompositeItemChanged(uint32_t) {}
// Leaves the array as it was, so the caller's list gains no ids.
void NeutralAddManifestIds(uint32_t, const uint32_t*, TArray<uint32_t>*) {}
void NeutralAddPlayerFileIds(TArray<uint32_t>*) {}

// The order must follow the struct's members. Several share a signature, such as destroyItemView
// and refreshItemView, so a swap would still compile.
constexpr GameItemViewOps kNeutral = {
    &NeutralCreateItemView,     &NeutralDestroyItemView, &NeutralRefreshItemView,
    &NeutralSetItemTimer,       &NeutralShowItemHolder,  &NeutralApplyItemValue,
    &NeutralCompositeItemChanged, &NeutralAddManifestIds, &NeutralAddPlayerFileIds,
};
GameItemViewOps g_ops = kNeutral;

}  // namespace

void GameSetItemViewOps(const GameItemViewOps* ops) {
    // Resetting first means null restores every neutral function and nothing from an earlier table
    // survives.
    g_ops = kNeutral;
    if (!ops) return;
    HostTakeOp(&g_ops.createItemView, ops->createItemView, kNeutral.createItemView);
    HostTakeOp(&g_ops.destroyItemView, ops->destroyItemView, kNeutral.destroyItemView);
    HostTakeOp(&g_ops.refreshItemView, ops->refreshItemView, kNeutral.refreshItemView);
    HostTakeOp(&g_ops.setItemTimer, ops->setItemTimer, kNeutral.setItemTimer);
    HostTakeOp(&g_ops.showItemHolder, ops->showItemHolder, kNeutral.showItemHolder);
    HostTakeOp(&g_ops.applyItemValue, ops->applyItemValue, kNeutral.applyItemValue);
    HostTakeOp(&g_ops.compositeItemChanged, ops->compositeItemChanged, kNeutral.compositeItemChanged);
    HostTakeOp(&g_ops.addManifestIds, ops->addManifestIds, kNeutral.addManifestIds);
    HostTakeOp(&g_ops.addPlayerFileIds, ops->addPlayerFileIds, kNeutral.addPlayerFileIds);
}

const GameItemViewOps& GameItemViews() { return g_ops; }
