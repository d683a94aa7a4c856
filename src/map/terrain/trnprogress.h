// The terrain's steps report load progress in ranges pushed as shares of the
// current range, each clamped into its parent so that weights adding up past 1
// never report into the next component's share.
#pragma once
#include "map/progress/msprogress.h"

void TrnProgressPush(MsProgress* p, float weight);
// After a successful step: the range ends and the callback hears of it.
inline void TrnProgressDone(MsProgress* p) { MsProgressPop(p); }
// After a failed step: the range goes without moving the progress.
inline void TrnProgressDrop(MsProgress* p) { p->ranges.Pop(); }
