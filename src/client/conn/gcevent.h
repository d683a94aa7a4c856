// Connection events to the interface: the codes the connection layer posts to the
// game's event context as event type 30, each with a copy of its payload, and the
// reading of such an event. Posting is thread-safe; the context is set by GcConnInit
// and cleared by GcConnShutdown. Handlers ignore codes they do not know and never keep
// the payload pointer.
#pragma once
#include <cstdint>

struct EvtContext;
struct EvtDispatchInfo;

enum GcEventCode : uint32_t {
    GcEvtFileRequestDone = 0,     // request handle, 4
    GcEvtConnectFailed = 4,       // server kind, 4
    GcEvtConnected = 5,           // GcConnRecord
    GcEvtClosed = 6,              // target: connection id
    GcEvtReleased = 7,            // target: connection id
    GcEvtData = 8,                // target: connection id; the bytes
    GcEvtAddressList = 9,         // none
    GcEvtHello = 10,              // 4
    GcEvtLogin = 14,              // 336
    GcEvtAccountStatus = 15,      // 4
    GcEvtChangeEmail = 16,        // 260
    GcEvtValidationRequest = 17,  // 4
    GcEvtAccountText = 18,        // 132
    GcEvtChangePassword = 19,     // 132
    GcEvtStoreSettings = 21,      // 4
    GcEvtSetAddress = 23,         // 4
    GcEvtGetAddress = 24,         // 380
    GcEvtContentList = 25,        // 76
    GcEvtContentUpdate = 26,      // none
    GcEvtDistrictCounts = 27,     // 64
    GcEvtTravel = 29,             // 84
    GcEvtGameConnect = 30,        // 48
    GcEvtGameLost = 31,           // status code, 4
    GcEvtCharacterDelete = 33,    // 44
    GcEvtCharacterPlay = 35,      // 88
    GcEvtCharacterCreate = 36,    // 112
    GcEvtCharacterRename = 37,    // 84
    GcEvtFriend = 38,             // 88
    GcEvtNotice40 = 40,           // 56
    GcEvtNotice41 = 41,           // 56
    GcEvtLoginState = 43,         // GcIsLoggedIn, 4
    GcEvtNames = 44,              // 84
    GcEvtText = 45,               // text bytes with terminator + 46
    GcEvtTexts = 46,              // 2056
    GcEvtNoteAdded = 48,          // 16
    GcEvtNoteCount = 50,          // 4
    GcEvtFileStored = 51,         // none
    GcEvtStoreAccount = 55,       // 4 or 8
    GcEvtStoreCatalogue = 56,     // 10768
    GcEvtStoreOrder = 59,         // 36
    GcEvtStoreCartQuote = 60,     // 168
    GcEvtStoreClose = 62,         // 4
    GcEvtRoundTrip = 162,         // none
    GcEvtPhoneQuery = 190,        // 92
    GcEvtValidationCode = 191,    // 4
    GcEvtPurchaseOffer = 193,     // 8
    GcEvtPhonePay = 201,          // 36
    GcEvtCharacterRenamePaid = 203,  // 84
    GcEvtPortal = 205,            // 4
};

// The payload of event 46: two words and two texts of 512 units, 2056 bytes.
struct GcTextsPayload {
    uint32_t a;
    uint32_t b;
    char16_t first[512];
    char16_t second[512];
};
static_assert(sizeof(GcTextsPayload) == 2056, "event 46 payload");

void GcEventSetContext(EvtContext* context);
EvtContext* GcEventContext();
// 1 when posted; 0 without a context or when the context refused it.
uint32_t GcPostEvent(uint32_t code, uint32_t target, const void* data, uint32_t size);

// A type-30 event as a handler receives it; false for a malformed one.
struct GcEventView {
    uint32_t code;
    uint32_t target;
    uint32_t size;
    const void* data;
};
bool GcEventRead(const EvtDispatchInfo* info, const void* payload, GcEventView* out);
