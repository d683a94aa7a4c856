// The item-view table: its neutral behaviour and a partly filled table.
#include <gtest/gtest.h>

#include "game/host/itemviewops.h"

namespace {

uint32_t g_created = 0;

TEST(GameItemViewOps, NoViewAndNoManifestFilesUntilInstalled) {
    GameSetItemViewOps(nullptr);
    TArray<uint32_t> ids;
    const uint32_t manifest = 5;
    GameItemViews().addManifestIds(1, &manifest, &ids);
    EXPECT_EQ(ids.Count(), 0u);
    GameItemViews().createItemView(3, 4);
    GameItemViewOps ops{};
    ops.createItemView = [](AgentId, uint32_t item) { g_created = item; };
    GameSetItemViewOps(&ops);
    GameItemViews().createItemView(3, 4);
    GameItemViews().setItemTimer(3, 1);  // left null: neutral
    EXPECT_EQ(g_created, 4u);
    GameSetItemViewOps(nullptr);
}

}  // namespace
