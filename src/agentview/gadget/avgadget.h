// Gadget views: world objects of the gadget client (devices, siege weapons, chests;
// agent kinds 2 and 3). A view shows the gadget's model, plays its activation,
// deactivation and launch animations, fires projectiles at a point, can be tinted and
// disabled, and hands items it produces over to their views on its activation event.
// Game thread only.
#pragma once
#include <cstdint>

#include "agentview/trigger/avtrigger.h"
#include "agentview/view/avview.h"
#include "base/containers/list.h"
#include "game/agent/agtypes.h"
#include "game/host/mapops.h"

constexpr uint32_t AvGadgetActivated = 0x8000;
constexpr uint32_t AvGadgetDisabled = 0x20000;
constexpr uint32_t AvGadgetIdleSequence = 0x36F05E31;
constexpr uint32_t AvGadgetActivateSequence = 0x35E6AE29;
constexpr uint32_t AvGadgetLaunchSequence = 0x6EBF21C4;
constexpr uint32_t AvGadgetLaunchLink = 34894;
constexpr uint32_t AvGadgetEventKey = 1;
constexpr uint32_t AvTriggerActivation = 0, AvTriggerArrival = 14, AvTriggerLaunch = 15;
constexpr uint32_t AvGadgetActionShoot = 11, AvGadgetActionHit = 12;

// A queued gadget action, attached to the trigger it waits for.
struct AvGadgetAction : AvTriggerRecord {
    TLink<AvGadgetAction> gadgetLink;
    uint32_t completionKey = 0;
    float flightTime = 0.0f;
    uint32_t effect = 0;
    PathPosition target{};
};

class AvGadgetView : public AgentView {
public:
    void GetRingStyle(bool selected, AvRingStyle* out) override;
    void GetNamePlate(AvNamePlate* plate, AvNameDetail* detail) override;
    ~AvGadgetView() override;
    void Flush() override;
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override;
    uint32_t Match(uint32_t mask, uint32_t* out) override;
    void OnTrigger(AvTrigger* trigger) override;

    TList<AvGadgetAction> actions{&AvGadgetAction::gadgetLink};
    uint32_t definition = 0;
    uint32_t defFlags = 0;
};

// What gadgets ask of the character views (their actions and world actions). Until
// those install the table a character's produce action is over at once, and world
// actions and arrivals reach no one.
struct AvGadgetCharOps {
    void (*produce)(AgentView* character, AgentId item);
    void (*worldAction)(AgentId gadget, uint32_t a, uint32_t b);
    void (*reached)(AgentId gadget, uint32_t completionKey);
};
void AvSetGadgetCharOps(const AvGadgetCharOps* ops);

void AvGadgetShutdown();
void AvCreateGadgetView(AgentId agent, uint32_t definition);
void AvRemoveGadgetView(AgentId agent);
void AvGadgetActivate(AgentId agent, uint32_t flags);
void AvGadgetDeactivate(AgentId agent, uint32_t flags);
void AvGadgetLaunch(AgentId agent);
void AvGadgetShoot(AgentId agent, const PathPosition& target, float flightTime, uint32_t effect,
                   uint32_t completionKey);
void AvGadgetHit(AgentId agent, uint32_t a, uint32_t b);
void AvGadgetSetTint(AgentId agent, uint32_t teamColour);
// The emblem of a mission side (its key as the server names it): painted onto the
// model's blit-2 texture with the side's colour, or the colour alone.
void AvGadgetSetEmblem(AgentId agent, uint32_t sideKey);
void AvGadgetSetDisabled(AgentId agent, bool on);
uint32_t AvGetGadgetDefWord(AgentId agent);
void AvNoteItemProduced(AgentId item, AgentId producer);
AvGadgetView* AvGetGadgetViewOf(AgentId agent);
uint32_t AvGadgetHandOverCount();

// Fills the gadget members of the game's view table: creation, removal, activation,
// launch, side emblem (message 277), disabling and tint. Calls for an agent without a
// gadget view are logged and dropped.
struct GameViewOps;
void AvFillGadgetViewOps(GameViewOps* ops);
