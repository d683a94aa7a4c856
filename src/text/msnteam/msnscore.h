// The score entries of one mission instance: counters and timers by slot, a timer
// optionally limited to a number of milliseconds, read on the millisecond clock
// (TimeGetMs). A list belongs to the mission client that keeps it; no lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t MsnScoreFlagTimer = 0x2;
constexpr uint32_t MsnScoreFlagRunning = 0x8;

struct MsnScoreEntry {
    uint32_t flags;      // MsnScoreFlag*
    uint32_t timeLimit;  // milliseconds; 0 for none
    std::u16string text1;
    uint32_t value;
    std::u16string text2;
    uint32_t extra[4];
    uint32_t time;  // running: the start time; stopped: the elapsed milliseconds
};

struct MsnScore {
    std::vector<std::unique_ptr<MsnScoreEntry>> entries;  // by slot; null where empty
};

void MsnScoreInit(MsnScore* score);
void MsnScoreClear(MsnScore* score);
// Replaces the slot's entry (the list grows with empty slots), copying both texts
// (null is empty); a timer starts at the current time and runs.
void MsnScoreSet(MsnScore* score, uint32_t slot, uint32_t flags, uint32_t timeLimit, const char16_t* text1,
                 uint32_t value, const char16_t* text2, const uint32_t extra[4]);
// Empties the slot; a slot beyond the list is ignored.
void MsnScoreDeleteAt(MsnScore* score, uint32_t slot);
// The entry, or null for an empty slot or one beyond the list.
const MsnScoreEntry* MsnScoreGet(const MsnScore* score, uint32_t slot);
// 0 for an empty slot or a counter; for a timer the time left of its limit (0 once
// reached), or the elapsed time when it has no limit.
uint32_t MsnScoreRemaining(const MsnScore* score, uint32_t slot);
// The elapsed time of a timer; a stopped one runs again from it. False for an empty
// slot or a counter.
bool MsnScoreResume(MsnScore* score, uint32_t slot, uint32_t* elapsed);
// A running timer stops at the given elapsed time.
void MsnScoreStop(MsnScore* score, uint32_t slot, uint32_t elapsed);
