// Observer mode: the agent or named point the server says to watch becomes the
// views' camera target, and every 5 seconds of the agent clock the teams of the
// match are ranked by how many of their members are near it (0x1000010B), so the
// observer windows can list them in order of interest. Messages 173 and 174. Lives
// in the character client's context until its next reset. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtimer.h"
#include "game/agent/agtypes.h"

constexpr uint32_t ChCliObserverPeriodMs = 5000;

struct ChCliObserverTeam {
    float weight;
    uint32_t team;
};
static_assert(sizeof(ChCliObserverTeam) == 8);

// 0x1000010B: the teams, most interesting first.
struct ChCliObserverRankingNotice {
    uint32_t count;
    const uint32_t* teams;
};

class ChCliObserver : public AgTimed {
public:
    void OnTimer() override;
    // Ranks now and, while something is watched, again every period.
    void RankNow();
    void Reset();

    AgentId watchedAgent = 0;
    uint32_t watchedPoint = 0;
    TArray<ChCliObserverTeam> teams{8};  // by team word between rankings
};

void ChCliOnObserveAgent(ChCliObserver& s, AgentId agent, uint32_t select);  // 173
void ChCliOnObservePoint(ChCliObserver& s, uint32_t point);                  // 174
void ChCliObserverApply(ChCliObserver& s, const void* record);
void ChCliObserverReset(ChCliObserver& s);
// The observer game-selection window's ranking on demand.
void ChCliObserverRankNow();

void ChCliObserverInstall();
ChCliObserver& ChCliObserverTopic();
