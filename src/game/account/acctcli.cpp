/*
 * Keeps the account's features and promotions as the game server reports them and tells the game
 * about changes. Messages come in through OnMessage, which copies the words out of the record and
 * picks a handler by id, leaving other ids to the unlock code; a handler updates the context, then
 * calls AcctNotify. Lists and templates sit in the one context AcctCtx fetches, so it has to exist
 * before a message or query arrives. Promotions form a queue whose front entry alone runs down,
 * and AcctCliLeaveGame, also reached through the mission peer hook, empties both lists.
 */
#include "game/account/acctcli.h"

#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "game/account/acctcli_internal.h"
#include "game/account/acctemplate.h"
#include "game/host/frameops.h"
#include "game/mission/mscli.h"
#include "game/start/gamestart.h"

// Both loops over these values stop at the first one not yet passed, so they must stay in falling
// order.
const uint32_t AcctPromotionThresholdSeconds[AcctPromotionThresholds] = {2700, 1800, 600, 300, 60, 30};

namespace {

void ResetFromMission() { AcctCliLeaveGame(); }
const MsCliPeerOps kAcctMissionPeer{&ResetFromMission, nullptr, nullptr, nullptr, nullptr};

}  // namespace

void AcctCliContextRegister() {
    PropSetCreateFn(PropSlotAccount, []() -> void* {
        auto* context = new AcctCliContext();
        AcctCliInstallRoutes();
        MsCliSetPeerOps(MsCliPeerAccount, &kAcctMissionPeer);
        return context;
    });
    PropSetDestroyFn(PropSlotAccount, [](void* value) {
        // The hook goes before the context does: ResetFromMission works on the context and must
        // not run once it is deleted.
        MsCliSetPeerOps(MsCliPeerAccount, nullptr);
        delete static_cast<AcctCliContext*>(value);
    });
}

namespace {

// Where the feature with this id is, or would be inserted.
std::vector<AcctFeature>::iterator FeatureAt(AcctCliContext& c, uint32_t id) {
    // Needs the list sorted by id. With ids 3 and 7, key 5 gives the position of 7 and key 9 gives
    // end, so callers test for end and for the id itself.
    return std::lower_bound(c.features.begin(), c.features.end(), id,
                            [](const AcctFeature& f, uint32_t key) { return f.id < key; });
}

AcctFeature* FindFeature(AcctCliContext& c, uint32_t id) {
    auto it = FeatureAt(c, id);
    return it != c.features.end() && it->id == id ? &*it : nullptr;
}

AcctPromotion* FindPromotion(AcctCliContext& c, uint32_t id, size_t* at = nullptr) {
    for (size_t k = 0; k < c.promotions.size(); ++k) {
        if (c.promotions[k].id != id) continue;
        if (at) *at = k;
        return &c.promotions[k];
    }
    return nullptr;
}

uint32_t Left(uint32_t end, uint32_t now) { return end > now ? end - now : 0; }

// The first promotion runs down; a queued one keeps its whole duration.
uint32_t Remaining(const AcctPromotion& p, size_t at, uint32_t now) {
    // Whichever end comes first counts: a run end 600 seconds away and a hard end 400 away leave
    // 400.
    if (at == 0) return Left(std::min(p.runEnd, p.hardEnd), now);
    return std::min(Left(p.hardEnd, now), p.duration);
}

void OnFeature(const uint32_t* w) {
    AcctCliContext& c = AcctCtx();
    auto it = FeatureAt(c, w[0]);
    if (it != c.features.end() && it->id == w[0]) {
        it->total = w[1];
        it->used = w[2];
    } else {
        // Inserting at the position found keeps the list sorted.
        c.features.insert(it, AcctFeature{w[0], w[1], w[2]});
    }
    AcctNotify(AcctNotifyFeature, {w[0], w[1], w[2]});
}

void OnPromotionSet(const uint32_t* w) {
    AcctCliContext& c = AcctCtx();
    const uint32_t now = TimeGetSeconds2001();
    size_t at = 0;
    AcctPromotion* p = FindPromotion(c, w[0], &at);
    if (!p) {
        // A new promotion joins the back of the queue; one sent again keeps its place but starts
        // over with fresh times and warned bits.
        at = c.promotions.size();
        p = &c.promotions.emplace_back(AcctPromotion{});
    }
    *p = AcctPromotion{w[0], w[1], now + w[1], now + w[2], 0};
    // With 500 seconds left, 2700, 1800 and 600 are passed and 300 is not, so warned becomes 7.
    const uint32_t remaining = Remaining(*p, at, now);
    // Thresholds already passed are marked without a warning.
    for (uint32_t j = 0; j < AcctPromotionThresholds && remaining < AcctPromotionThresholdSeconds[j]; ++j)
        p->warned |= 1u << j;
    // A queued promotion is not announced here; that happens when it reaches the front.
    if (at == 0) AcctNotify(AcctNotifyPromotionRunning, {p->id, remaining, w[2], p->hardEnd});
}

void OnPromotionShortened(const uint32_t* w) {
    AcctCliContext& c = AcctCtx();
    const uint32_t now = TimeGetSeconds2001();
    size_t at = 0;
    AcctPromotion* p = FindPromotion(c, w[0], &at);
    if (!p) return;
    // Only an earlier end is taken; a later one leaves the times as they are.
    if (now + w[1] < p->runEnd) {
        p->duration = w[1];
        p->runEnd = now + w[1];
    }
    const uint32_t remaining = Remaining(*p, at, now);
    // Each threshold warns once. A drop from 500 to 45 seconds with warned at 7 sends two
    // warnings, for 300 and 60, both carrying 45, and stops at 30.
    for (uint32_t j = 0; j < AcctPromotionThresholds; ++j) {
        if (p->warned & (1u << j)) continue;
        if (remaining >= AcctPromotionThresholdSeconds[j]) break;
        p->warned |= 1u << j;
        AcctNotify(AcctNotifyPromotionWarning, {p->id, remaining, 0});
    }
}

void OnPromotionRemoved(const uint32_t* w) {
    AcctCliContext& c = AcctCtx();
    size_t at = 0;
    if (!FindPromotion(c, w[0], &at)) return;
    c.promotions.erase(c.promotions.begin() + static_cast<ptrdiff_t>(at));
    AcctNotify(AcctNotifyPromotionRemoved, {w[0]});
    if (c.promotions.empty()) return;
    const uint32_t now = TimeGetSeconds2001();
    AcctPromotion& first = c.promotions.front();
    // The run end set on arrival was counted from then, so a promotion moving to the front gets a
    // new one.
    first.runEnd = now + first.duration;
    AcctNotify(AcctNotifyPromotionRunning, {first.id, first.duration, Left(first.hardEnd, now), first.hardEnd});
}

uint32_t OnMessage(const void* record, void*) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    uint32_t id = 0;
    std::memcpy(&id, bytes, 4);
    uint32_t w[3] = {};
    switch (id) {
    case 16:
    case 20:
    case 21:
    case 22: std::memcpy(w, bytes + 4, 12); break;
    default: break;
    }
    switch (id) {
    case 16: OnFeature(w); break;
    case 20: OnPromotionRemoved(w); break;
    case 21: OnPromotionSet(w); break;
    case 22: OnPromotionShortened(w); break;
    case 23: {
        char16_t text[AcctNoticeUnits];
        std::memcpy(text, bytes + 4, sizeof text);
        // A text that fills the whole field is cut to 121 characters so that it ends.
        text[AcctNoticeUnits - 1] = 0;
        GameFrame().notify(AcctNotifyNotice, text);
        break;
    }
    default: AcctCliOnUnlockMessage(id, bytes); break;
    }
    return 1;
}

}  // namespace

AcctCliContext::AcctCliContext() : templates(AcctTemplateStoreCreate()) {}
AcctCliContext::~AcctCliContext() { AcctTemplateStoreDestroy(templates); }

AcctCliContext& AcctCtx() {
    auto* context = static_cast<AcctCliContext*>(PropGet(PropSlotAccount));
    ED_ASSERT_MSG(context, "Account client used without its context");
    return *context;
}

// Takes at most four words, the size of the record. The record lives on the stack, so its address
// is good only during the call; an empty list sends null.
void AcctNotify(uint32_t code, std::initializer_list<uint32_t> words) {
    uint32_t record[4] = {};
    std::copy(words.begin(), words.end(), record);
    GameFrame().notify(code, words.size() ? record : nullptr);
}

uint32_t AcctCliGetFeatureAvailable(uint32_t id) {
    const AcctFeature* f = FindFeature(AcctCtx(), id);
    // The comparison keeps the unsigned subtraction from wrapping: total 3 with used 5 gives 0.
    return f && f->total > f->used ? f->total - f->used : 0;
}

uint32_t AcctCliGetFeatureTotal(uint32_t id) {
    const AcctFeature* f = FindFeature(AcctCtx(), id);
    return f ? f->total : 0;
}

uint32_t AcctCliGetActivePromotion() {
    const AcctCliContext& c = AcctCtx();
    return c.promotions.empty() ? AcctNoPromotion : c.promotions.front().id;
}

uint32_t AcctCliGetPromotionWarned(uint32_t id) {
    const AcctPromotion* p = FindPromotion(AcctCtx(), id);
    return p ? p->warned : 0;
}

void AcctCliBeginGame() {}

void AcctCliLeaveGame() {
    AcctCliContext& c = AcctCtx();
    c.features.clear();
    c.promotions.clear();
    AcctCliDropPendingUpgrades();
}

void AcctCliInstallRoutes() {
    CatRoute routes[15];
    // Ids 16 to 30 share one handler, which tells them apart by the id at the start of the record.
    for (uint32_t k = 0; k < 15; ++k) routes[k] = {16 + k, &OnMessage};
    CatGameRoutesInstall(routes, 15);
}
