// The account and character commands of the authentication queue (every kind but the
// login): account editing, the character list, district counts, travel and the game
// connect, friend changes, the store and two pregame requests; each posts its event
// when it completes. Also the server's messages outside any command (events and the
// note list). Game thread only; GcAcctCmdRegister installs the message handlers into
// the authentication protocol and GcAcctCmdRelease removes them.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

constexpr uint32_t GcStoreMaxEntries = 128;   // catalogue entries, order and quote lines
constexpr uint32_t GcNoteTextUnits = 256;

// One note of the note list, 624 bytes.
struct GcNote {
    uint8_t key[16];
    uint32_t value;
    char16_t firstName[20];
    char16_t secondName[20];
    uint64_t time;  // 100-nanosecond units
    char16_t text[GcNoteTextUnits];
};
static_assert(sizeof(GcNote) == 624, "note record");

void GcAcctCmdRegister();
void GcAcctCmdRelease();

// ---- account editing ----
uintptr_t GcCmdChangeEmail(const char16_t* newAccountName, const char16_t* password);
uintptr_t GcCmdValidationRequest();
uintptr_t GcCmdAccountText(const char16_t* text);
uintptr_t GcCmdChangePassword(const char16_t* oldPassword, const char16_t* newPassword);
// texts[7]: 28, 28, 32, 32, 12, 28 and 28 characters.
uintptr_t GcCmdSetAddress(const char16_t* const texts[7]);
uintptr_t GcCmdGetAddress();
uintptr_t GcCmdGetContentList();

// ---- characters ----
uintptr_t GcCmdCharacterDelete(const char16_t* name);
uintptr_t GcCmdCharacterPlay(const char16_t* name);
uintptr_t GcCmdCharacterCreate(const char16_t* name, const uint8_t creationValue[16], uint32_t size,
                               const uint8_t* appearance);
uintptr_t GcCmdCharacterRename(const char16_t* oldName, const char16_t* newName);
uintptr_t GcCmdCharacterRenamePaid(const char16_t* oldName, const char16_t* newName);

// ---- districts, travel, game connect ----
uintptr_t GcCmdDistrictCounts(uint32_t firstValue, uint32_t mapId, uint32_t thirdValue);
// region -3: the current district region.
uintptr_t GcCmdTravel(uint32_t targetCode, uint32_t b, uint32_t c, int32_t region, const char16_t* characterName,
                      const uint8_t characterId[16], const uint8_t secondId[16], uint32_t value);
uintptr_t GcCmdTravelOut();
uintptr_t GcCmdGameConnect(uint32_t a, uint32_t b, const ExeNetAddr* address, uint32_t c, uint32_t d, uint32_t e);

// ---- friends ----
uintptr_t GcCmdFriendChange(const char16_t* name, uint32_t kind);
uintptr_t GcCmdFriendSet(const char16_t* firstName, const char16_t* secondName, uint32_t kind);

// ---- store ----
struct GcStoreOrder {
    uint32_t count;  // at most 128
    const uint32_t* productIds;
    const uint32_t* quantities;
    uint32_t values[5];
    // 64, 64, 28, 4, 4, 32 (secret), 12, expiry 8, 32, 28, 64, 64, 10, 6 (secret) characters.
    const char16_t* texts[14];
};
uintptr_t GcCmdStoreCheck(uint32_t value);
uintptr_t GcCmdStoreCatalogue(uint32_t secondForm);
// texts[16]: 64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20 and 64 characters.
uintptr_t GcCmdStoreAccountCreate(const uint32_t values[5], const char16_t* const texts[16]);
uintptr_t GcCmdStoreAccountLogin(const char16_t* name, const char16_t* code);
uintptr_t GcCmdStoreOrder(const GcStoreOrder* order);
uintptr_t GcCmdStorePhonePay(uint32_t a, uint32_t b, uint32_t c, const char16_t* text);
uintptr_t GcCmdStorePhoneQuery(uint32_t a, uint32_t b);
// count above 128 is fatal.
uintptr_t GcCmdStoreCartQuote(uint32_t count, const uint32_t* productIds, const uint32_t* quantities);
uintptr_t GcCmdStoreClose();

// ---- pregame ----
uintptr_t GcCmdGetPurchaseOffer();
uintptr_t GcCmdValidationCode(const char16_t* text);

// ---- outside the commands ----
// Copies the first note with the key; 0 when none (out null is fatal).
uint32_t GcGetNote(const uint8_t key[16], GcNote* out);
uint32_t GcGetNoteCount();
void GcNoteListClear();  // part of clearing the account state
// Message 17 with the text (at most 255 characters) when the connection is up.
void GcSendName(const char16_t* text);
