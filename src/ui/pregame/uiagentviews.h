// The agent views in the placeholder game window: started when a map loads (world flag
// 0 planted at the spawn point) and stopped when the connection closes or the window
// goes; every run of the event loop advanced (the agents with them), every frame given
// the scene's camera and drawn over the scene.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "graphics/device/grdev.h"

// Registers the window's listener for the map load and connection closed notices.
void UiAgentViewsListen(FrameId listener);
// A notice the listener heard; true when it was one of these.
bool UiAgentViewsHear(uint32_t code, const void* payload);
// The frame's advance of the agents and their views (ms of the event loop's run);
// false, leaving the agents' step to the caller, while no views run.
bool UiAgentViewsStep(uint32_t elapsedMs);
// After the scene: the views' models from the scene's camera behind (x, y).
void UiAgentViewsDraw(HGrDevice device, float x, float y, float step);
void UiAgentViewsStop();
