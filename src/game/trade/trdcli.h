// The trade client: one player-to-player trade as the game server drives it (trade
// messages 0..9 in, 0..7 out), the own and the partner's offer, the partner's name
// the trade window sets, and at most one request waiting for the server's answer.
// State lives in property slot 22 of the game's context (created with the context);
// game thread only.
#pragma once
#include <cstdint>

constexpr uint32_t TrdFlagOpen = 0x1;       // a session is open
constexpr uint32_t TrdFlagSubmitted = 0x2;  // own offer submitted
constexpr uint32_t TrdFlagAccepted = 0x4;   // own acceptance given

// Codes of the pending request.
enum TrdRequest : uint32_t {
    TrdRequestNone = 0,
    TrdRequestCancel = 1,
    TrdRequestAccept = 2,
    TrdRequestOfferItem = 3,
    TrdRequestReopen = 4,
    TrdRequestRemoveItem = 5,
    TrdRequestWithdraw = 6,
    TrdRequestSubmit = 7,
};

// UiNotifyCode values; payloads are records of 32-bit words.
constexpr uint32_t TrdNotifyItemOffered = 0x10000101;    // {item}
constexpr uint32_t TrdNotifyItemReturned = 0x10000102;   // {item}
constexpr uint32_t TrdNotifyClosed = 0x1000015B;         // session over (result 2)
constexpr uint32_t TrdNotifyPartnerGold = 0x1000015C;
constexpr uint32_t TrdNotifyEnded = 0x1000015D;          // session over (message 9)
constexpr uint32_t TrdNotifyOpened = 0x1000015E;         // {1 asked by the partner / 0 by us, partner}
constexpr uint32_t TrdNotifyMessage6 = 0x1000015F;
constexpr uint32_t TrdNotifyPartnerCleared = 0x10000160;
constexpr uint32_t TrdNotifyResult3 = 0x10000161;
constexpr uint32_t TrdNotifyValue = 0x10000162;          // {value}
constexpr uint32_t TrdNotifyRefused = 0x10000163;
constexpr uint32_t TrdNotifyAnswered = 0x10000164;

// The server cannot grow the partner's offer beyond this (ours; a trade window
// holds far fewer stacks).
constexpr uint32_t TrdOfferMaxEntries = 256;

struct TrdOfferEntry {
    uint32_t item;
    uint32_t quantity;
};

// Requests: 1 when the message was sent; 0 while another request waits.
uint32_t TrdCliCancel();  // 1 without sending when no session is open
uint32_t TrdCliAccept();
uint32_t TrdCliOfferItem(uint32_t item, uint32_t quantity);
uint32_t TrdCliReopenOffer();
uint32_t TrdCliRemoveItem(uint32_t item);
uint32_t TrdCliWithdrawOffer();
uint32_t TrdCliSubmitOffer(uint32_t gold);

uint32_t TrdCliIsRequestPending();
uint32_t TrdCliGetFlags();
// The offer as stored; entries stay valid until the offer changes.
void TrdCliGetMyOffer(uint32_t* gold, uint32_t* count, const TrdOfferEntry** entries);
void TrdCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TrdOfferEntry** entries);
// A copy is kept (an empty text too); null forgets it.
void TrdCliSetPartnerName(const char16_t* text);
uint32_t TrdCliIsPartnerName(const char16_t* text);
// Leaving a game: offers emptied, flags and the pending request cleared.
void TrdCliReset();

// Handler of the trade messages 0..9 of the game channel, and their routes.
uint32_t TrdCliOnMessage(const void* record, void* parameter);
void TrdCliInstallRoutes();
