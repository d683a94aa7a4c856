// What the item client asks of the agent views and the composite module: the views
// of items lying in the world, their assignment display, and the download manifests
// of item composites. Until the views install their table no item has a view:
// every change does nothing and no manifest names a file. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

struct GameItemViewOps {
    void (*createItemView)(AgentId agent, uint32_t item);                      // AvItemCreate
    void (*destroyItemView)(AgentId agent);                                    // AvItemDestroy
    void (*refreshItemView)(AgentId agent);                                    // AvItemRefresh
    void (*setItemTimer)(AgentId agent, uint32_t value);                       // AvItemSetTimer (0 = ended)
    // Message 347: the item's view shows the new holder when that agent exists.
    void (*showItemHolder)(AgentId itemAgent, uint32_t holder);                // AvItemSetHolder
    // Message 362: the value goes to the view of `agent` when it has one.
    void (*applyItemValue)(uint32_t value, uint32_t agent);                    // AvItemApplyValue
    void (*compositeItemChanged)(uint32_t item);                               // CpsItemChanged
    // Appends the file ids of the given download manifests.
    void (*addManifestIds)(uint32_t count, const uint32_t* manifests, TArray<uint32_t>* fileIds);  // CpsAddManifestIds
    // Appends the file ids the composite players of the current map use (an outpost's
    // first manifest fetches them with the map's own files).
    void (*addPlayerFileIds)(TArray<uint32_t>* fileIds);
};

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void GameSetItemViewOps(const GameItemViewOps* ops);
const GameItemViewOps& GameItemViews();
