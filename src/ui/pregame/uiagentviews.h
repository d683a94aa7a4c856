// The agent views in the placeholder game window: started once a loading map is the
// current map (world flag 0 planted at the spawn point) and stopped when the connection closes or the window
// goes; every run of the event loop advanced (the agents with them), every frame given
// the scene's camera and drawn over the scene.
// Game thread only.
#pragma once
#include <cstdint>

#include "agentview/view/avview.h"
#include "frame/api/frapi.h"
#include "game/agent/agtypes.h"
#include "graphics/device/grdev.h"

// Registers the window's listener for the map load and connection closed notices.
void UiAgentViewsListen(FrameId listener);
// A notice the listener heard; true when it was one of these.
bool UiAgentViewsHear(uint32_t code, const void* payload);
// The frame's advance of the agents and their views (ms of the event loop's run);
// false, leaving the agents' step to the caller, while no views run.
bool UiAgentViewsStep(uint32_t elapsedMs);
// The terrain view's camera behind (x, y): the projection and view stacks and the
// views' eye.
void UiAgentViewsCamera(float x, float y);
// After the scene: the views' models from the scene's camera behind (x, y).
void UiAgentViewsDraw(HGrDevice device, float x, float y, float step);
// True while the views show the player's own character (the focus agent's character
// view): the scene's marker box then stays away from its place.
bool UiAgentViewsShowTheCharacter();
// What a click and Tab may target: characters, gadgets and items.
inline constexpr uint32_t UiAgentViewsTargetKinds = AvKindCharacter | AvKindGadget | AvKindItem;
// Tab passes over the player's own character (the views' focus); a click may still pick it.
inline constexpr uint32_t UiAgentViewsCycleMask = UiAgentViewsTargetKinds | AvMatchNotFocus;
// A click at a screen point (-1..1 each way, y up) selects the agent under it (0: none,
// the selection stays); Tab selects the next agent of the cycle (0: none).
AgentId UiAgentViewsClick(float x, float y);
AgentId UiAgentViewsCycle();
void UiAgentViewsStop();
