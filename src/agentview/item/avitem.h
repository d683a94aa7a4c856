// Item views: items lying in the world (agent kind 4). A view shows the item's model
// with a glow, plays the spawn effect and the drop and pickup sounds, respects the
// item's owner (a reserved item shows whose it is and only that owner may pick it
// up), hides while an agent picks it up, and waits for a producer's animation before
// it appears. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/view/avview.h"
#include "base/containers/array.h"
#include "game/agent/agtypes.h"

using ItemId = uint32_t;

constexpr uint32_t AvItemVisible = 0x8000;
constexpr uint32_t AvItemPicking = 0x10000;
constexpr uint32_t AvItemGlowFile = 23098;
constexpr uint32_t AvItemSpawnFile = 84584;
constexpr uint32_t AvItemSpawnLink = 36543;
constexpr uint32_t AvItemSequence = 0x303E5306;
constexpr uint32_t AvItemDropDefault = 91607, AvItemPickupDefault = 91614;
constexpr uint32_t AvItemPickableMask = 0x1000000;
constexpr uint32_t AvNotifyItemPickedUp = 0x100000F3;
constexpr uint32_t AvTriggerSpawnEnd = 20;
constexpr uint32_t AvItemOwnerString = 2502;
// Shows a plain name from the server as the literal it is.
constexpr uint32_t AvItemOwnerLiteral = 2729;

class AvItemView : public AgentView {
public:
    void GetRingStyle(bool selected, AvRingStyle* out) override;
    void GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) override;
    ~AvItemView() override;
    void Update(float dt) override;
    bool HitTest(const Vec3& origin, const Vec3& direction, float* distance) override;
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override;
    uint32_t Match(uint32_t mask, uint32_t* out) override;
    void OnTrigger(AvTrigger* trigger) override;

    AgentId owner = 0;
    ItemId item = 0;
    HModel spawn = nullptr;
    HModel glow = nullptr;
};

// What items ask of the composite builder: the model of an item made of composite
// parts (info flag 4). Until it installs the table such an item uses its model file.
struct AvItemCompositeOps {
    HModel (*createItemModel)(uint32_t item, const Vec3* position);  // CpsCreateItemModel
};
void AvSetItemCompositeOps(const AvItemCompositeOps* ops);

struct AvItemSoundRow {
    uint32_t type, drop, pickup;
};
constexpr uint32_t AvItemSoundRowCount = 15;
const AvItemSoundRow* AvItemSoundRows();
// The {drop, pickup} files of an item type (the defaults for types not listed).
void AvItemSounds(uint32_t type, uint32_t* drop, uint32_t* pickup);

void AvItemInit();
void AvItemShutdown();
// Installs the item client's view members, keeping whatever else the table holds.
void AvInstallItemViewOps();

void AvCreateItemView(AgentId agent, ItemId item);
void AvRemoveItemView(AgentId agent);
void AvItemPickedUp(AgentId agent, AgentId picker);
void AvItemPickupDone(AgentId picker);
void AvItemSetOwner(AgentId agent, AgentId owner);
// Every visible item re-evaluates its name-plate suppression (the focus changed).
void AvItemRefreshPlates();
ItemId AvGetItemId(AgentId agent);
void AvItemRebuild(AgentId agent);
AvItemView* AvGetItemViewOf(AgentId agent);

// Appearance, with or without the spawn effect.
void AvItemAppear(AvItemView* view, bool effect);
// The waiting keys: items whose views wait for a producer before appearing.
void AvItemAddWaiting(AgentId item);
bool AvItemIsWaiting(AgentId item);
void AvItemRemoveWaiting(AgentId item);
uint32_t AvItemPendingPickups();
