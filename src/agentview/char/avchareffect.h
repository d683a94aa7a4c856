// What a character effect does when it runs: texts, markers, bar and state changes of
// the shown copy, damage and hit results with their impacts and flinches, auras and
// effect models. Running an effect deletes it. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharaction.h"

// Executes the effect on its view and deletes it.
void CharEffectRun(CharView* view, IAgentView::EffectChar* effect);
// Runs the view's effects from the head up to and including the effect; a dying change
// or knock-down among them keeps the last damage among them from flinching.
void CharViewRunEffectsUpTo(CharView* view, IAgentView::EffectChar* effect);
// The shown state flags changing to flags (effects 17 and 18).
void CharViewApplyShownState(CharView* view, uint32_t flags);
// The floating text colour of effect 5's kind.
uint32_t CharKindTextColour(uint32_t kind);
void CharViewStartHitFlash(CharView* view);
