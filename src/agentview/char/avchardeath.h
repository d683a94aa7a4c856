// A character's death and return to life as its view shows them: what goes when it
// dies (bars, links, the hit flash, an NPC's weapons, pick-ups), what comes back when
// it rises (an NPC's hand items, the map's marker, its stance, colour and shadow), and
// the end of the dying sequence. Game thread only.
#pragma once

#include "agentview/char/avcharview.h"

// The shown dead bit has just set: the next frame update runs the dying sequence.
void CharViewOnDeath(CharView* view);
// The shown dead bit has just cleared: the character rises.
void CharViewOnResurrect(CharView* view);
// The dying sequence has played to its end.
void CharViewDyingEnded(CharView* view);

constexpr uint32_t CharNotifyDyingEnded = 0x1000008A;
constexpr uint32_t CharNotifyRisen = 0x1000008B;
constexpr uint32_t CharMarkerModel = 14930;  // the map-type and resurrection marker
constexpr uint32_t CharStateRising = 34;
