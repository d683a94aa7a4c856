/*
 * Keeps the client's picture of one trade and turns player actions into requests to the server. A
 * request is turned down while another is pending; otherwise it sends a record and Begin stores
 * its code and arguments. The own offer changes only when the server's result arrives through
 * TrdCliOnMessage and OnResult: Accepted applies the stored arguments, Refused drops them. The
 * submitted and accepted flags are the exception, being set at sending and taken back on refusal.
 * The partner's offer is filled purely from messages. The context must have been created before
 * any of these calls, as TradeCtx asserts on it.
 */
#include "game/trade/trdcli.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"
#include "game/mission/mscli.h"
#include "game/host/frameops.h"
#include "game/start/gamestart.h"

namespace {

struct Offer {
    uint32_t gold = 0;
    std::vector<TrdOfferEntry> entries;

    void Clear() {
        gold = 0;
        entries.clear();
    }
};

// pendingA and pendingB keep the arguments of the waiting request: item and quantity for offering
// or removing, gold in pendingA for submitting.
struct TrdCliContext {
    uint32_t flags = 0;
    uint32_t pending = TrdRequestNone;
    uint32_t pendingA = 0;
    uint32_t pendingB = 0;
    Offer myOffer;
    Offer partnerOffer;
    // Optional, so an empty name differs from no name. Closing or resetting a session leaves it
    // alone.
    std::optional<std::u16string> partnerName;
};

TrdCliContext& TradeCtx() {
    auto* context = static_cast<TrdCliContext*>(PropGet(PropSlotTrade));
    ED_ASSERT_MSG(context, "Trade client used without its context");
    return *context;
}

// Leaving a game closes the session.
const MsCliPeerOps kMissionPeer{&TrdCliReset, nullptr, nullptr, nullptr, nullptr};

}  // namespace

void TrdCliContextRegister() {
    PropSetCreateFn(PropSlotTrade, []() -> void* {
        auto* context = new TrdCliContext();
        // Hooked up when a context is created, not at registration, because TrdCliReset needs a
        // context to work on.
        MsCliSetPeerOps(MsCliPeerTrade, &kMissionPeer);
        return context;
    });
    PropSetDestroyFn(PropSlotTrade, [](void* value) { delete static_cast<TrdCliContext*>(value); });
}

namespace {

void TradeNotify(uint32_t code) { GameFrame().notify(code, nullptr); }
void TradeNotify(uint32_t code, uint32_t word) {
    const uint32_t record[1] = {word};
    GameFrame().notify(code, record);
}

// Packed records: the id, then every field in 4 bytes.
void Send(uint32_t id, std::initializer_list<uint32_t> fields = {}) {
    // Room for the id and at most two fields; a longer list would overrun the array. The length
    // sent covers only the words used: 12 bytes for an offered item, 4 for a cancel.
    uint32_t record[3] = {id, 0, 0};
    uint32_t words = 1;
    for (uint32_t field : fields) record[words++] = field;
    if (MsgConn* conn = GcGetGameConn()) MsgSendPacked(conn, 4 * words, record);
}

// Returns 1 so that a request can end by returning it. Arguments left out are stored as 0.
uint32_t Begin(TrdCliContext& c, TrdRequest code, uint32_t a = 0, uint32_t b = 0) {
    c.pending = code;
    c.pendingA = a;
    c.pendingB = b;
    return 1;
}

// Only notifies, once per entry; emptying the offer is left to the caller.
void ReturnOwnItems(const TrdCliContext& c) {
    for (const TrdOfferEntry& entry : c.myOffer.entries) TradeNotify(TrdNotifyItemReturned, entry.item);
}

// The items are reported before the offer is cleared, since the list is read for it, and before
// the closing code, so listeners get them back first.
void CloseSession(TrdCliContext& c, uint32_t code) {
    ReturnOwnItems(c);
    TradeNotify(code);
    c.flags = 0;
    c.pending = TrdRequestNone;
    c.myOffer.Clear();
    c.partnerOffer.Clear();
}

// Applies the waiting request from its stored arguments. After TrdCliOfferItem(7, 3), for example,
// the entry {7, 3} joins the own offer here and not at sending. Cancel and accept have nothing
// left to apply and fall to the default.
void Accepted(TrdCliContext& c) {
    switch (c.pending) {
    case TrdRequestOfferItem:
        c.myOffer.entries.push_back({c.pendingA, c.pendingB});
        TradeNotify(TrdNotifyItemOffered, c.pendingA);
        c.pendingA = c.pendingB = 0;
        break;
    case TrdRequestReopen:
        // Reopening takes back both the submission and the acceptance, whereas withdrawing clears
        // just the submission.
        c.flags &= ~(TrdFlagSubmitted | TrdFlagAccepted);
        c.pendingA = 0;
        break;
    case TrdRequestRemoveItem: {
        auto& entries = c.myOffer.entries;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Both item and quantity must match, and only the first match goes, so a second entry
            // of the same item stays.
            if (it->item == c.pendingA && it->quantity == c.pendingB) {
                // Copied out because erase invalidates the iterator.
                const uint32_t item = it->item;
                entries.erase(it);
                TradeNotify(TrdNotifyItemReturned, item);
                // Leaves the loop, not the switch, so the stored arguments are still cleared
                // below.
                break;
            }
        }
        c.pendingA = c.pendingB = 0;
        break;
    }
    case TrdRequestWithdraw:
        c.flags &= ~TrdFlagSubmitted;
        c.pendingA = 0;
        break;
    case TrdRequestSubmit:
        c.myOffer.gold = c.pendingA;
        c.pendingA = 0;
        break;
    default: break;
    }
    // Cleared before the notification, so a listener that reacts with a new request is not turned
    // down.
    c.pending = TrdRequestNone;
    TradeNotify(TrdNotifyAnswered);
}

// Undoes what was set at sending: the accepted or the submitted flag. Reopen and withdraw had
// changed no flags yet, so they need no case here.
void Refused(TrdCliContext& c) {
    switch (c.pending) {
    case TrdRequestAccept: c.flags &= ~TrdFlagAccepted; break;
    case TrdRequestOfferItem:
    case TrdRequestRemoveItem: c.pendingA = c.pendingB = 0; break;
    case TrdRequestSubmit:
        c.flags &= ~TrdFlagSubmitted;
        c.pendingA = 0;
        break;
    default: break;
    }
    c.pending = TrdRequestNone;
    TradeNotify(TrdNotifyRefused);
}

// Results are ignored when no session is open. Result 3 just notifies and leaves the request
// pending.
void OnResult(TrdCliContext& c, uint32_t result) {
    if (!(c.flags & TrdFlagOpen)) return;
    switch (result) {
    case 0: Accepted(c); break;
    case 1: Refused(c); break;
    case 2: CloseSession(c, TrdNotifyClosed); break;
    case 3: TradeNotify(TrdNotifyResult3); break;
    default: break;
    }
}

// Shared by message 0, where the partner asked (byPartner 1), and message 5, where we did (0).
void Opened(TrdCliContext& c, uint32_t byPartner, uint32_t partner) {
    c.flags |= TrdFlagOpen;
    const uint32_t record[2] = {byPartner, partner};
    GameFrame().notify(TrdNotifyOpened, record);
}

}  // namespace

uint32_t TrdCliCancel() {
    TrdCliContext& c = TradeCtx();
    // Tested before the open flag, so a waiting request gives 0 even without a session.
    if (c.pending) return 0;
    if (!(c.flags & TrdFlagOpen)) return 1;
    Send(1);
    return Begin(c, TrdRequestCancel);
}

uint32_t TrdCliAccept() {
    TrdCliContext& c = TradeCtx();
    if (c.pending) return 0;
    Send(7);
    // Set without waiting for the server; Refused clears it again.
    c.flags |= TrdFlagAccepted;
    return Begin(c, TrdRequestAccept);
}

uint32_t TrdCliOfferItem(uint32_t item, uint32_t quantity) {
    TrdCliContext& c = TradeCtx();
    if (c.pending) return 0;
    Send(2, {item, quantity});
    return Begin(c, TrdRequestOfferItem, item, quantity);
}

uint32_t TrdCliReopenOffer() {
    TrdCliContext& c = TradeCtx();
    // Possible only after the own acceptance. The flags stay as they are until the server agrees.
    if (c.pending || !(c.flags & TrdFlagAccepted)) return 0;
    Send(4);
    return Begin(c, TrdRequestReopen);
}

// Removes a whole entry: the quantity sent is the one stored with the first match. Returns 0 as
// well when the item is not in the own offer.
uint32_t TrdCliRemoveItem(uint32_t item) {
    TrdCliContext& c = TradeCtx();
    if (c.pending) return 0;
    for (const TrdOfferEntry& entry : c.myOffer.entries) {
        if (entry.item != item) continue;
        Send(5, {item, entry.quantity});
        return Begin(c, TrdRequestRemoveItem, item, entry.quantity);
    }
    return 0;
}

uint32_t TrdCliWithdrawOffer() {
    TrdCliContext& c = TradeCtx();
    if (c.pending || !(c.flags & TrdFlagSubmitted)) return 0;
    Send(6);
    return Begin(c, TrdRequestWithdraw);
}

uint32_t TrdCliSubmitOffer(uint32_t gold) {
    TrdCliContext& c = TradeCtx();
    // A second submission is turned down until the first is refused, withdrawn or reopened, or the
    // session ends.
    if (c.pending || (c.flags & TrdFlagSubmitted)) return 0;
    Send(3, {gold});
    c.flags |= TrdFlagSubmitted;
    return Begin(c, TrdRequestSubmit, gold);
}

uint32_t TrdCliIsRequestPending() { return TradeCtx().pending != TrdRequestNone; }
uint32_t TrdCliGetFlags() { return TradeCtx().flags; }

// Each output may be null if not wanted. For an empty offer rely on the count, as the entries
// pointer may then be null.
static void GetOffer(const Offer& offer, uint32_t* gold, uint32_t* count, const TrdOfferEntry** entries) {
    if (gold) *gold = offer.gold;
    if (count) *count = static_cast<uint32_t>(offer.entries.size());
    if (entries) *entries = offer.entries.data();
}

void TrdCliGetMyOffer(uint32_t* gold, uint32_t* count, const TrdOfferEntry** entries) {
    GetOffer(TradeCtx().myOffer, gold, count, entries);
}

void TrdCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TrdOfferEntry** entries) {
    GetOffer(TradeCtx().partnerOffer, gold, count, entries);
}

void TrdCliSetPartnerName(const char16_t* text) {
    if (text)
        TradeCtx().partnerName = std::u16string(text);
    else
        TradeCtx().partnerName.reset();
}

uint32_t TrdCliIsPartnerName(const char16_t* text) {
    const auto& name = TradeCtx().partnerName;
    return text && name && *name == text;
}

// Silent, unlike CloseSession: no items are reported as returned and no closing code is sent.
void TrdCliReset() {
    TrdCliContext& c = TradeCtx();
    c.myOffer.Clear();
    c.partnerOffer.Clear();
    c.flags = 0;
    c.pending = TrdRequestNone;
    c.pendingA = 0;
}

uint32_t TrdCliOnMessage(const void* record, void*) {
    // Zeroed so that fields a message lacks read as 0. The id is read first because it decides how
    // much follows: 8 bytes for 2 and 4, 4 bytes for 0, 1, 3 and 5, none from 6 on.
    uint32_t words[3] = {};
    std::memcpy(words, record, 4);
    const uint32_t id = words[0];
    // Every trade record holds at most two 4-byte fields after the id.
    std::memcpy(words + 1, static_cast<const uint8_t*>(record) + 4, id == 2 || id == 4 ? 8 : id <= 5 ? 4 : 0);
    TrdCliContext& c = TradeCtx();
    switch (id) {
    case 0:
        c.flags |= TrdFlagOpen;
        // The partner's request is answered with the same word before listeners hear of the
        // session.
        Send(0, {words[1]});
        Opened(c, 1, words[1]);
        break;
    case 1: OnResult(c, words[1]); break;
    case 2:
        if (words[1] != 0) {
            LogPrintfA(2, "TrdCliOnMessage: message 2 with first byte %u dropped", words[1]);
            break;
        }
        TradeNotify(TrdNotifyValue, words[2]);
        break;
    case 3:
        c.partnerOffer.gold = words[1];
        TradeNotify(TrdNotifyPartnerGold);
        break;
    case 4:
        // The 256th entry is still stored and the next one dropped. Stored entries raise no
        // notification of their own.
        if (c.partnerOffer.entries.size() >= TrdOfferMaxEntries) {
            LogPrintfA(2, "TrdCliOnMessage: partner offer beyond %u entries dropped", TrdOfferMaxEntries);
            break;
        }
        c.partnerOffer.entries.push_back({words[1], words[2]});
        break;
    case 5: Opened(c, 0, words[1]); break;
    case 6: TradeNotify(TrdNotifyMessage6); break;
    case 7:
        c.partnerOffer.Clear();
        // A cleared partner offer voids the own acceptance here; message 8 clears the offer but
        // keeps the flag.
        c.flags &= ~TrdFlagAccepted;
        TradeNotify(TrdNotifyPartnerCleared);
        break;
    case 8:
        c.partnerOffer.Clear();
        TradeNotify(TrdNotifyPartnerCleared);
        break;
    case 9: CloseSession(c, TrdNotifyEnded); break;
    default: break;
    }
    return 1;
}

void TrdCliInstallRoutes() {
    CatRoute routes[10];
    for (uint32_t k = 0; k < 10; ++k) routes[k] = {k, &TrdCliOnMessage};
    CatGameRoutesInstall(routes, 10);
}
