// Names and counts of the account's unlockable features as the game view and vendor
// pages group them: kinds 0..4 (5 = none), each over one or two account features.
// Reads the account client; game thread only.
#pragma once
#include <cstdint>

inline constexpr uint32_t UiAccountFeatureKinds = 5;
inline constexpr uint32_t UiAccountFeatureNone = 5;

// Kind 0..4 (others are fatal) -> text id of its name.
uint32_t UiAccountFeatureGetName(uint32_t kind);
// Kind 0..4 (others are fatal) -> the sum of what is still available of its features.
uint32_t UiAccountFeatureGetRemaining(uint32_t kind);
// Feature -> its kind, UiAccountFeatureNone for features of no kind.
uint32_t UiAccountFeatureKindOf(uint32_t feature);
