// The account side of the connection API: starting and stopping the connection
// layer, logging in (directly or through the portal) and out, and the session the
// login leaves behind (account, territory, content masks and features, ids, the
// character list, the server-stored settings block) with its getters. Game thread
// only, except GcPortalNotify, which hands its work to the game thread.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

struct MsgConn;

constexpr uint32_t GcAccountNameUnits = 64;
constexpr uint32_t GcCharacterNameUnits = 20;
constexpr uint32_t GcSecurityCodeUnits = 20;
constexpr uint32_t GcPasswordUnits = 101;       // 100 characters and a terminator
constexpr uint32_t GcPortalPasswordUnits = 100;
constexpr uint32_t GcSettingsMax = 1024;
constexpr uint32_t GcSettingsPiece = 512;
constexpr uint32_t GcMaxCharacters = 128;       // a longer list from the server is cut
constexpr uint32_t GcRoundTripSamples = 10;
constexpr uint32_t GcRoundTripMaxMs = 5000;
constexpr uint32_t GcLanguageCount = 11;
constexpr uint32_t GcFlushWindowMs = 3000;
constexpr uint32_t GcFlushMaxFlushes = 12;

// Portal failure codes of event 14.
constexpr uint32_t GcPortalErrorAccount42 = 242;
constexpr uint32_t GcPortalErrorUnknownNotify = 243;
constexpr uint32_t GcPortalErrorNoAccount = 244;
constexpr uint32_t GcPortalErrorManyAccounts = 245;

// The payload of event 14, 336 bytes.
struct GcLoginBlock {
    uint32_t result;
    char16_t accountName[64];
    char16_t characterName[20];
    char16_t securityCode[20];
    ExeNetAddr address;  // from message 8
    int32_t territory;   // message 17, replaced by message 8's value
    uint32_t wasPortal;  // 1 only in the portal's failure payloads
    int32_t accountStatus;
    uint32_t value17;
    uint32_t accountKind;
    uint8_t accountId[16];
    uint8_t characterId[16];
    uint32_t contentMask[2];
    uint32_t secondMask[2];
    uint8_t oneByte;
    uint8_t unused[3];
    uint32_t renameCounter;
    uint32_t values27[2];
    uint32_t has34;
    uint32_t words34[3];
};
static_assert(sizeof(GcLoginBlock) == 336, "event 14 payload");

// What the interface copies of one character of the account.
struct GcCharacterSummary {
    uint32_t status;  // 0 listed or created, 3600 after a deletion
    uint32_t appearanceSize;
    uint8_t characterId[16];
    char16_t name[20];
    uint8_t appearance[64];
    uint32_t value;
};
static_assert(sizeof(GcCharacterSummary) == 132, "character summary");

// ---- start and stop ----
// Remembers the game context, creates the flush list, decides portal use, starts the
// connection layer on the client port and asks for an authentication connection.
uint32_t GcStartup(uint32_t clientPort);
void GcShutdown();
void GcFlushListAttach(MsgConn* conn);
// The agent module's entry for the game connection (it sends the stall messages on
// it); installed by the layer that starts the game state, kept for the process.
// Null: the agents are told nothing.
void GcLoginSetAgentConnectionProc(void (*proc)(MsgConn* conn));
void GcFlushOutput();

// ---- login and logout ----
// Null texts are absent. Returns the pump's head (direct path) or the portal's answer.
uintptr_t GcCmdLogin(const char16_t* accountName, const char16_t* password, const char16_t* characterName,
                     const char16_t* securityCode, uint32_t portal);
uintptr_t GcRelogin();
void GcLogout();
void GcClearAccountState();
void GcClearCharacterName();

// ---- getters and small operations ----
void GcGetAccountName(char16_t* buffer, uint32_t length);
int32_t GcGetTerritory();
int32_t GcGetRegion();
void GcSetRegion(int32_t value);
uint32_t GcGetAccountKind();
uint64_t GcGetAccountContent(uint32_t adjusted);
uint64_t GcGetAccountContent2(uint32_t adjusted);
uint32_t GcGetAccountFeatureCount(uint32_t featureId);
uint32_t GcGetRenameCount();
void GcAddRename();
uint32_t GcGetCharacterCount();
uint32_t GcGetCharacterSummary(uint32_t index, GcCharacterSummary* out);
uint32_t GcFindCharacterSummary(const char16_t* name, GcCharacterSummary* out);
void GcGetCharacterName(char16_t* buffer, uint32_t length);
void GcGetAccountId(uint8_t out[16]);
void GcGetCharacterId(uint8_t out[16]);
int32_t GcGetAccountStatus();
uint32_t GcIsLoggedIn();
int32_t GcGetHelloValue(int32_t* out);
void GcGetStoredSettings(uint8_t* out, uint32_t capacity, uint32_t* size);
int32_t GcGetStoredSettingsStatus();
void GcGetPingStats(uint32_t* latest, uint32_t* mean);
void GcSetLanguage(uint32_t index);
uint32_t GcGetLanguage();  // GcLanguageCount and above: none set
int32_t GcSetStatus(uint32_t status);
int32_t GcSendLoginChoice(uint32_t value);
int32_t GcGetDownloadedFileMark();
// Settings block upload (command kind 7): 0 without a known server copy.
uint32_t GcCmdStoreSettings(uint32_t size, const void* bytes);

// ---- called by the account and character commands ----
void GcSetAccountName(const char16_t* name);
void GcSetCharacterName(const char16_t* name);
void GcSetCharacterId(const uint8_t id[16]);
// The entry with that name, or a zero-filled one appended with it; null (logged) when
// the list already holds GcMaxCharacters.
GcCharacterSummary* GcCharacterFindOrAdd(const char16_t* name);
void GcClearRoundTrips();

// ---- called by the authentication protocol ----
void GcLoginOnHello(uint32_t value);
// The active connection's logged-in mark was lost with a report.
void GcLoginOnConnectionLost();
void GcLoginOnFileStored();
uint32_t GcLoginPasswordChars();
// Handlers of the login's replies (messages 7, 17, 20, 22, 27, 34) and of message 24.
uint32_t GcLoginOnCharacter(const void* record, void* parameter);
uint32_t GcLoginOnAccount(const void* record, void* parameter);
uint32_t GcLoginOnStatus(const void* record, void* parameter);
uint32_t GcLoginOnSettings(const void* record, void* parameter);
uint32_t GcLoginOnValues(const void* record, void* parameter);
uint32_t GcLoginOnWords(const void* record, void* parameter);
uint32_t GcLoginOnContent(const void* record, void* parameter);
// A game-server round-trip sample (the game connection's hook).
void GcLoginOnRoundTrip(uint32_t sample);

// Tests: the whole session back to its state at process start.
void GcLoginResetForTest();
