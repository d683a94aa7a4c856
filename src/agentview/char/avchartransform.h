// A character turned into another creature and back, and copies of its model for
// preview windows. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharview.h"

// Shows the creature of the appearance key in place of the character's own model.
void CharViewTransform(CharView* view, uint32_t appearanceKey);
// Back to the own model; nothing while no transformation is shown.
void CharViewRevert(CharView* view);
// A new model and composite (the caller closes both) looking like the view now does,
// posed in the preview sequence; false when no model could be made.
bool CharViewCopyModel(const CharView* view, HModel* outModel, HComposite* outComposite);

constexpr uint32_t CharStateTransforming = 15;
constexpr uint32_t CharPreviewSequence = 0x8985FC38;
