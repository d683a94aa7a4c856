/*
 * Ranks the teams of a match by how many of their agents stand near a watched agent or named
 * point, and posts the order as a notice. Messages 173 and 174 reach ChCliObserverApply, which
 * records what is watched, moves the camera and calls RankNow. RankNow rebuilds the team list from
 * the player records, adds a weight per agent, posts the result and schedules the observer again,
 * so OnTimer leads back into it. The team list must be sorted by team word whenever FindTeam runs.
 */
#include "game/chobserve/chobserve.h"

#include <algorithm>
#include <iterator>

#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/chmsg/chmsg.h"
#include "game/chmsg/chtopic.h"
#include "game/chprogress/chprogress.h"
#include "game/host/viewops.h"

namespace {

// The watched or selected agent outweighs 99 near team mates of another team.
constexpr float kWatched = 100.0f, kNear = 1.0f, kMiddle = 0.5f, kFar = 0.25f;
// Squared limits spare a square root per agent: 1250 x 1250 = 1562500 and 2000 x 2000 = 4000000.
constexpr float kNearSquared = 1562500.0f;    // 1250 units
constexpr float kMiddleSquared = 4000000.0f;  // 2000 units
constexpr uint32_t kCountingControl = ChCliControlNpc8 | ChCliControlNpc10 | ChCliControlKnown;

ChCliObserverTeam* FindTeam(TArray<ChCliObserverTeam>& teams, uint32_t team) {
    ChCliObserverTeam* it = std::lower_bound(teams.begin(), teams.end(), team,
                                             [](const ChCliObserverTeam& t, uint32_t k) { return t.team < k; });
    return it != teams.end() && it->team == team ? it : nullptr;
}

void AddTeam(TArray<ChCliObserverTeam>& teams, uint32_t team) {
    if (FindTeam(teams, team)) return;
    teams.Add({0.0f, team});
    // Sorted after each add, because the next FindTeam is a binary search.
    std::sort(teams.begin(), teams.end(),
              [](const ChCliObserverTeam& a, const ChCliObserverTeam& b) { return a.team < b.team; });
}

// The watched spot; false when nothing is watched (or the point is gone).
bool Centre(const ChCliObserver& s, float* x, float* y) {
    // A watched agent goes before a point. Once it is no longer valid the point is tried, which
    // ChCliOnObserveAgent has set to 0, so the ranking then stops without a log line.
    if (s.watchedAgent && AgIsIdValid(s.watchedAgent)) {
        AgGetPoint(s.watchedAgent, x, y);
        return true;
    }
    if (!s.watchedPoint) return false;
    ChCliNamedPointInfo point{};
    if (!ChCliGetNamedPoint(ChCliProgressTopic(), s.watchedPoint, &point)) {
        LogPrintfA(2, "ChCliObserverRank (point %u): no such named point, ranking stopped", s.watchedPoint);
        return false;
    }
    *x = point.x;
    *y = point.y;
    return true;
}

}  // namespace

void ChCliObserver::OnTimer() {
    Leave();
    RankNow();
}

void ChCliObserver::RankNow() {
    ChCliContext* c = ChCliGetContext();
    // Starting from an empty list sets every weight back to zero and drops teams that no longer
    // have a valid player agent.
    teams.Truncate(0);
    for (const ChCliPlayerRecord& p : c->players)
        if (p.agent && AgIsIdValid(p.agent))
            if (const uint32_t team = AgGetTeam(p.agent)) AddTeam(teams, team);
    float cx, cy;
    if (!Centre(*this, &cx, &cy)) {
        // With no centre nothing is posted, and the observer stays off the timer until RankNow is
        // called again.
        Leave();
        return;
    }
    const AgentId selected = GameViews().selectedAgent();
    for (ChCliBase& o : c->objects) {
        if (!((o.control & kCountingControl) || ChCliIsPlayerKey(o.baseKey)) || !AgIsIdValid(o.agent)) continue;
        ChCliObserverTeam* t = FindTeam(teams, AgGetTeam(o.agent));
        // Agents of a team without a player are left out, since only player records add teams.
        if (!t) continue;
        if (o.agent == watchedAgent || o.agent == selected) {
            t->weight += kWatched;
            continue;
        }
        float x, y;
        AgGetPoint(o.agent, &x, &y);
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Both limits are inclusive. An agent 1000 units off on each axis has d2 = 2000000, past
        // the near limit but within the middle one, and adds 0.5.
        t->weight += d2 <= kNearSquared ? kNear : d2 <= kMiddleSquared ? kMiddle : kFar;
    }
    // Teams of equal weight come out in no fixed order, as std::sort is not stable.
    std::sort(teams.begin(), teams.end(),
              [](const ChCliObserverTeam& a, const ChCliObserverTeam& b) { return a.weight > b.weight; });
    TArray<uint32_t> order(8);
    for (const ChCliObserverTeam& t : teams) order.Add(t.team);
    const ChCliObserverRankingNotice n{order.Count(), order.Count() ? order.Data() : nullptr};
    ChPost(UiNotifyObserverRanking, &n);
    std::sort(teams.begin(), teams.end(),
              [](const ChCliObserverTeam& a, const ChCliObserverTeam& b) { return a.team < b.team; });
    AgTimedScheduleView(this, AgGetViewTime() + ChCliObserverPeriodMs);
}

void ChCliObserver::Reset() {
    Leave();
    teams.SetCapacity(0, 0);
    watchedAgent = 0;
    watchedPoint = 0;
}

void ChCliOnObserveAgent(ChCliObserver& s, AgentId agent, uint32_t select) {
    s.watchedAgent = agent;
    s.watchedPoint = 0;
    GameViews().setCameraTarget(agent);
    // Ranked before the selection changes, so an agent still selected at this point gets the full
    // weight in this round.
    s.RankNow();
    if (select) GameViews().selectAgent(agent);
}

void ChCliOnObservePoint(ChCliObserver& s, uint32_t point) {
    s.watchedAgent = 0;
    s.watchedPoint = point;
    GameViews().watchPoint(point);
    s.RankNow();
    GameViews().selectAgent(0);
}

void ChCliObserverApply(ChCliObserver& s, const void* record) {
    ChRecord r(record);
    // Only the low byte of the second word counts as the select flag; message 174 doesn't use it.
    const uint32_t first = r.U32(), second = r.U32() & 0xFF;
    switch (r.Id()) {
    case 173:
        ChCliOnObserveAgent(s, first, second);
        break;
    case 174:
        ChCliOnObservePoint(s, first);
        break;
    default:
        LogPrintfA(2, "ChCliObserverApply: message %u is not an observer message, dropped", r.Id());
    }
}

void ChCliObserverReset(ChCliObserver& s) { s.Reset(); }

void ChCliObserverRankNow() { ChCliObserverTopic().RankNow(); }

void ChCliObserverInstall() {
    // Each id listed here needs its case in ChCliObserverApply, or the message is logged and
    // dropped.
    static constexpr uint32_t kIds[] = {173, 174};
    ChCliTopicInstall<ChCliObserver, ChCliTopicObserver, &ChCliObserverApply, &ChCliObserverReset>(
        kIds, uint32_t(std::size(kIds)));
}

ChCliObserver& ChCliObserverTopic() { return ChCliTopicOf<ChCliObserver, ChCliTopicObserver>(); }
