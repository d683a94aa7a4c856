#include "ui/pregame/uidistrictcounts.h"

#include <cstring>
#include <map>
#include <utility>

#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin.h"
#include "frame/api/frapi.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"

namespace {

// Answer layout, 64 bytes: result, region, map, a word, total, counts[11].
constexpr uint32_t kCountsAnswerSize = 64;
constexpr uint32_t kCountsResultOk = 0;

struct CountsEntry {
    uint32_t counts[UiDistrictLanguages] = {};
    uint32_t arrivedMs = 0;
    bool known = false;
    bool asked = false;
};

std::map<std::pair<uint32_t, int32_t>, CountsEntry> g_counts;
uint32_t (*g_countsClock)() = &TimeGetMs;
// The event context listened on: a new game context (a new run in the same process)
// is listened on afresh.
EvtContext* g_countsContext = nullptr;

void CountsOnPost(const EvtDispatchInfo* info, const void* payload) {
    GcEventView view{};
    if (!GcEventRead(info, payload, &view) || view.code != GcEvtDistrictCounts) return;
    UiDistrictCountsOnAnswer(view.data, view.size);
}

uint32_t CountsWord(const uint8_t* bytes, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, bytes + 4 * index, 4);
    return w;
}

}  // namespace

uint32_t UiDistrictCountsGet(uint32_t map, int32_t region, uint32_t language) {
    const auto it = g_counts.find({map, region});
    if (it == g_counts.end() || !it->second.known || language >= UiDistrictLanguages) return 0;
    return it->second.counts[language];
}

void UiDistrictCountsRequest(uint32_t map, int32_t region) {
    // Without the authentication server nobody can answer: the entry stays unknown.
    if (!GcIsLoggedIn()) {
        LogPrintfA(1, "UiDistrictCounts::Request(): not signed in; the counts of map %u wait", map);
        return;
    }
    CountsEntry& e = g_counts[{map, region}];
    if (e.asked) return;
    e.asked = true;
    GcCmdDistrictCounts(uint32_t(region), map, 0);
}

uint32_t UiDistrictCountsState(uint32_t map, int32_t region) {
    const auto it = g_counts.find({map, region});
    if (it == g_counts.end() || !it->second.known) return UiDistrictCountsUnknown;
    if (g_countsClock() - it->second.arrivedMs >= UiDistrictCountsStaleMs) return UiDistrictCountsRefresh;
    return UiDistrictCountsUsable;
}

void UiDistrictCountsOnAnswer(const void* payload, uint32_t size) {
    if (!payload || size < kCountsAnswerSize) {
        LogPrintfA(2, "UiDistrictCounts::OnAnswer(): answer of %u bytes dropped", size);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(payload);
    const int32_t region = int32_t(CountsWord(bytes, 1));
    const uint32_t map = CountsWord(bytes, 2);
    CountsEntry& e = g_counts[{map, region}];
    e.asked = false;
    if (CountsWord(bytes, 0) != kCountsResultOk) {
        LogPrintfA(2, "UiDistrictCounts::OnAnswer(): the server refused the counts of map %u (result %u)", map,
                   CountsWord(bytes, 0));
        return;
    }
    for (uint32_t k = 0; k < UiDistrictLanguages; ++k) e.counts[k] = CountsWord(bytes, 5 + k);
    e.known = true;
    e.arrivedMs = g_countsClock();
    uint32_t record[2] = {map, uint32_t(region)};
    FrNotify(UiNotifyDistrictCounts, record, nullptr);
}

void UiDistrictCountsInstall() {
    EvtContext* context = EvtGetContext();
    if (g_countsContext == context) return;
    g_countsContext = context;
    EvtRegisterHandler(EvtTypePost, &CountsOnPost, 0);
}

void UiDistrictCountsUninstall() {
    if (!g_countsContext || g_countsContext != EvtGetContext()) return;
    g_countsContext = nullptr;
    EvtUnregisterHandler(EvtTypePost, &CountsOnPost);
}

void UiDistrictCountsReset() { g_counts.clear(); }

void UiDistrictCountsSetClock(uint32_t (*nowMs)()) { g_countsClock = nowMs ? nowMs : &TimeGetMs; }
