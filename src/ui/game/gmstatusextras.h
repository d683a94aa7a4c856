// The local run's district and guild window: a small window at the screen's top-right
// with the district selector of the current map (the counts come from the
// authentication server) and the tabard of the character's guild. It appears once a map
// has loaded; a district chosen is logged. Game thread only; it lives with the frames.
#pragma once
#include "frame/api/frapi.h"
#include "ui/ctl/uidistrict.h"

inline constexpr uint32_t GmStatusExtrasDistrictId = 1, GmStatusExtrasTabardId = 2;

// Listens for the district counts on the game's event context and makes the window.
FrameId GmStatusExtrasStart();
// The window the last start made (0 once it is gone).
FrameId GmStatusExtrasStarted();
// The window alone.
FrameId GmStatusExtrasCreate();
// Shows the window for a location (the map load does this with the client state's).
void GmStatusExtrasSetLocation(FrameId window, const UiDistrictLocation& at);
