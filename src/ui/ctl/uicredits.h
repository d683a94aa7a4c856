// The credits of one category: CreditsCategory is either a browsable window (style
// 0x400: a drop list of the five campaigns over a scrolling list of lines) or a roll
// laid over the screen in which the lines rise 16 units a second from below the window
// and are gone once they have moved their own height plus the window's. Message 64
// {category} shows a category. Game thread only (the roll's step is pure).
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr float UiCreditsUnitsPerMs = 0.016f;

struct UiCreditsRoll {
    uint32_t lastMs = 0;
    float offset = 0;
    float endOffset = 0;  // list height + window height
};
// Advances to now; false once the roll has ended (the list is then destroyed).
bool UiCreditsRollStep(UiCreditsRoll& roll, uint32_t nowMs);

inline constexpr uint32_t CreditsStyleBrowsable = 0x400;
inline constexpr uint32_t CreditsMsgShow = 64;  // arg: the category
enum : uint32_t { CreditsChildList = 0, CreditsChildCampaigns = 1 };
inline constexpr uint32_t CreditsCampaignCount = 5;

uint32_t CreditsCategoryProc(const FrameMsg* msg, void* arg, void* out);
// The frame list of lines (the scroll view's content in the browsable form); 0 once
// the roll has ended.
FrameId CreditsCategoryList(FrameId frame);
// The roll's clock (milliseconds); null restores TimeGetMs.
void UiCreditsSetClock(uint32_t (*nowMs)());
