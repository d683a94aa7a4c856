/*
 * Keeps mission counters and timers in a list indexed by slot. A timer is not ticked: its entry
 * stores either a start time or a frozen elapsed time, the running flag says which, and readers
 * compute the rest from the clock. Resume and Stop convert between the two forms, so time and flag
 * must change together.
 */
#include "text/msnteam/msnscore.h"

#include "base/core/edassert.h"
#include "base/time/time.h"

namespace {

// Gives null for a missing slot, an empty one and a counter alike, so the timer calls need a
// single test.
MsnScoreEntry* TimerAt(const MsnScore* score, uint32_t slot) {
    ED_ASSERT(score != nullptr);
    if (slot >= score->entries.size()) return nullptr;
    MsnScoreEntry* e = score->entries[slot].get();
    return e && (e->flags & MsnScoreFlagTimer) ? e : nullptr;
}

// Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFF00 read at 0x100 gives
// 512 ms.
uint32_t Elapsed(const MsnScoreEntry& e) {
    return (e.flags & MsnScoreFlagRunning) ? TimeGetMs() - e.time : e.time;
}

}  // namespace

void MsnScoreInit(MsnScore* score) { MsnScoreClear(score); }

void MsnScoreClear(MsnScore* score) {
    ED_ASSERT(score != nullptr);
    score->entries.clear();
}

void MsnScoreSet(MsnScore* score, uint32_t slot, uint32_t flags, uint32_t timeLimit, const char16_t* text1,
                 uint32_t value, const char16_t* text2, const uint32_t extra[4]) {
    ED_ASSERT(score != nullptr);
    if (slot >= score->entries.size()) score->entries.resize(size_t{slot} + 1);
    auto e = std::make_unique<MsnScoreEntry>();
    e->flags = flags;
    e->timeLimit = timeLimit;
    e->text1 = text1 ? text1 : u"";
    e->value = value;
    e->text2 = text2 ? text2 : u"";
    for (uint32_t i = 0; i < 4; ++i) e->extra[i] = extra ? extra[i] : 0;
    e->time = 0;
    if (flags & MsnScoreFlagTimer) {
        e->time = TimeGetMs();
        e->flags |= MsnScoreFlagRunning;
    }
    // The old entry is freed only here, after both texts are copied, so the arguments may point
    // into the entry being replaced.
    score->entries[slot] = std::move(e);
}

void MsnScoreDeleteAt(MsnScore* score, uint32_t slot) {
    ED_ASSERT(score != nullptr);
    // The list keeps its length, so other slots keep their numbers.
    if (slot < score->entries.size()) score->entries[slot].reset();
}

const MsnScoreEntry* MsnScoreGet(const MsnScore* score, uint32_t slot) {
    ED_ASSERT(score != nullptr);
    return slot < score->entries.size() ? score->entries[slot].get() : nullptr;
}

uint32_t MsnScoreRemaining(const MsnScore* score, uint32_t slot) {
    const MsnScoreEntry* e = TimerAt(score, slot);
    if (!e) return 0;
    const uint32_t elapsed = Elapsed(*e);
    if (!e->timeLimit) return elapsed;
    // The comparison keeps the subtraction from wrapping once the limit has passed. With a limit
    // of 60000, 45000 elapsed leaves 15000.
    return elapsed >= e->timeLimit ? 0 : e->timeLimit - elapsed;
}

bool MsnScoreResume(MsnScore* score, uint32_t slot, uint32_t* elapsed) {
    ED_ASSERT(elapsed != nullptr);
    MsnScoreEntry* e = TimerAt(score, slot);
    if (!e) return false;
    *elapsed = Elapsed(*e);
    if (!(e->flags & MsnScoreFlagRunning)) {
        // Moves the start back by the time already counted: a timer stopped at 5000 and resumed at
        // clock 20000 gets start 15000 and reads 5000 again.
        e->time = TimeGetMs() - *elapsed;
        e->flags |= MsnScoreFlagRunning;
    }
    return true;
}

void MsnScoreStop(MsnScore* score, uint32_t slot, uint32_t elapsed) {
    MsnScoreEntry* e = TimerAt(score, slot);
    if (!e || !(e->flags & MsnScoreFlagRunning)) return;
    // The caller's value is stored, not the clock's, and a timer that is already stopped keeps the
    // value it has.
    e->time = elapsed;
    e->flags &= ~MsnScoreFlagRunning;
}
