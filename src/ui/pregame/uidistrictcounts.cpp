#include "ui/pregame/uidistrictcounts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/auth/gcauth.h"
#include "client/conn/gccmd.h"
#include "client/conn/gcevent.h"
#include "frame/api/frapi.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"

namespace {

// Answer layout, 64 bytes: result, region, map, a word, total, counts[11].
constexpr uint32_t kCountsAnswerSize = 64;
constexpr uint32_t kCountsResultOk = 0;
// How many (map, region) pairs are kept: the server names them, so it may not grow the
// table to a size it chooses.
constexpr size_t kCountsEntriesMax = 256;

struct CountsEntry {
    uint32_t counts[UiDistrictLanguages] = {};
    uint32_t arrivedMs = 0;
    bool known = false;
    bool asked = false;
    bool askedAgain = false;
};

std::map<std::pair<uint32_t, int32_t>, CountsEntry> g_counts;
uint32_t (*g_countsClock)() = &TimeGetMs;

void CountsOnPost(const EvtDispatchInfo* info, const void* payload) {
    GcEventView view{};
    if (GcEventRead(info, payload, &view) && view.code == GcEvtDistrictCounts)
        UiDistrictCountsOnAnswer(view.data, view.size);
}

bool CountsSendToServer(uint32_t map, int32_t region) {
    // The account's sign-in at the authentication server is what counts: once a character
    // plays, the session names none until a travel, yet the server still answers.
    if (!GcAuthIsLoggedIn()) return false;
    GcCmdDistrictCounts(uint32_t(region), map, 0);
    return true;
}
bool (*g_countsSend)(uint32_t, int32_t) = &CountsSendToServer;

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

bool UiDistrictCountsRequest(uint32_t map, int32_t region) {
    const auto it = g_counts.find({map, region});
    if (it != g_counts.end() && it->second.asked) return true;
    if (!g_countsSend(map, region)) {
        LogPrintfA(1, "UiDistrictCounts::Request(): nobody can be asked (not signed in); map %u stays unknown", map);
        return false;
    }
    CountsEntry& e = g_counts[{map, region}];
    e.asked = true;
    e.askedAgain = false;
    return true;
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
    if (!((region >= 0 && region <= 6) || region == -2)) {
        LogPrintfA(2, "UiDistrictCounts::OnAnswer(): answer for map %u names region %d; dropped", map, region);
        return;
    }
    if (g_counts.size() >= kCountsEntriesMax && !g_counts.count({map, region})) {
        LogPrintfA(2, "UiDistrictCounts::OnAnswer(): answer for map %u not asked for with %zu maps kept; dropped", map,
                   g_counts.size());
        return;
    }
    CountsEntry& e = g_counts[{map, region}];
    const uint32_t result = CountsWord(bytes, 0);
    if (result == GcResultCancelled || result == GcResultConnectionLost) {
        // The queue cancels a waiting count request when the game connection or a travel
        // is asked for; the counts are still wanted, so they are asked once more.
        if (e.asked && !e.askedAgain && g_countsSend(map, region)) {
            e.askedAgain = true;
            LogPrintfA(1, "UiDistrictCounts::OnAnswer(): the counts of map %u were cancelled (result %u); asked again",
                       map, result);
            return;
        }
    }
    e.asked = false;
    e.askedAgain = false;
    if (result != kCountsResultOk) {
        // The wait still ends: the controls waiting go on with what they know.
        LogPrintfA(2, "UiDistrictCounts::OnAnswer(): no counts for map %u (result %u)", map, result);
    } else {
        for (uint32_t k = 0; k < UiDistrictLanguages; ++k) {
            const uint32_t count = CountsWord(bytes, 5 + k);
            if (count > UiDistrictCountsShownMax)
                LogPrintfA(2, "UiDistrictCounts::OnAnswer(): %u districts of language %u in map %u; %u kept", count,
                           k, map, UiDistrictCountsShownMax);
            e.counts[k] = std::min(count, UiDistrictCountsShownMax);
        }
        e.known = true;
        e.arrivedMs = g_countsClock();
    }
    uint32_t record[2] = {map, uint32_t(region)};
    FrNotify(UiNotifyDistrictCounts, record, nullptr);
}

void UiDistrictCountsInstall() {
    // The context's own handler list says whether it listens already: a remembered context
    // pointer could match a new context made at a freed one's address.
    UiDistrictCountsReset();
    EvtUnregisterHandler(EvtTypePost, &CountsOnPost);
    EvtRegisterHandler(EvtTypePost, &CountsOnPost, 0);
}

void UiDistrictCountsUninstall() { EvtUnregisterHandler(EvtTypePost, &CountsOnPost); }

void UiDistrictCountsReset() { g_counts.clear(); }

void UiDistrictCountsSetClock(uint32_t (*nowMs)()) { g_countsClock = nowMs ? nowMs : &TimeGetMs; }

void UiDistrictCountsSetSender(bool (*send)(uint32_t map, int32_t region)) {
    g_countsSend = send ? send : &CountsSendToServer;
}
