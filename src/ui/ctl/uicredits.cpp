#include "ui/ctl/uicredits.h"

bool UiCreditsRollStep(UiCreditsRoll& roll, uint32_t nowMs) {
    const uint32_t elapsed = nowMs - roll.lastMs;
    roll.lastMs = nowMs;
    roll.offset += float(elapsed) * UiCreditsUnitsPerMs;
    return roll.offset <= roll.endOffset;
}
