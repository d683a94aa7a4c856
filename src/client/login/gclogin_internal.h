// Between the login session's files: the session state, the login command and the
// portal's hand-over to the game thread.
#pragma once
#include <cstdint>
#include <vector>

#include "client/conn/gccmd.h"
#include "client/login/gclogin.h"

constexpr uint32_t GcCmdKindLogin = 1;
constexpr uint32_t GcCmdKindStoreSettings = 7;
constexpr uint32_t GcFeatureMax = 50;  // 200 bytes of {u16 id, u16 count}

struct GcSession {
    char16_t accountName[GcAccountNameUnits] = {};
    uint32_t passwordDigest[5] = {};  // a secret: registered with the crash reporter
    bool hasDigest = false;
    char16_t characterName[GcCharacterNameUnits] = {};
    char16_t securityCode[GcSecurityCodeUnits] = {};
    char16_t portalAccount[GcAccountNameUnits] = {};
    char16_t portalPassword[GcPortalPasswordUnits] = {};  // a secret as well
    char16_t portalCharacter[GcCharacterNameUnits] = {};
    char16_t portalGameAccount[GcAccountNameUnits] = {};
    uint32_t portalNoCharacter = 0;
    int32_t territory = 0;
    int32_t region = 0;
    int32_t accountStatus = 0;
    uint32_t accountKind = 0;
    uint8_t accountId[16] = {};
    uint8_t characterId[16] = {};
    uint32_t content[2] = {}, content2[2] = {};
    uint32_t adjusted[2] = {}, adjusted2[2] = {};
    std::vector<uint32_t> features;  // {u16 id, u16 count}, sorted by id
    uint32_t renameCounter = 0;
    std::vector<GcCharacterSummary> characters;
    std::vector<uint8_t> settings;
    int32_t settingsStatus = -1;
    int32_t helloValue = -1;
    int32_t helloSeen = -1;
    int32_t downloadedFile = -1;
    uint32_t language = 0xFFFFFFFFu;
    uint32_t samples[GcRoundTripSamples] = {};
    uint32_t passwordChars = 0;  // of the password last typed
};
GcSession& GcSessionState();

// The login command (kind 1): its request fields, the block that becomes event 14,
// and what the replies bring.
class GcLoginCmd : public GcCmd {
public:
    GcLoginCmd();
    ~GcLoginCmd() override;
    uint32_t Start() override;
    void Send() override;
    void Complete() override;
    void OnAddress(const ExeNetAddr* address, uint32_t value) override;

    uint32_t digest[5] = {};
    GcLoginBlock block{};
    uint32_t noCharacter = 0;
    std::vector<uint32_t> features;
    char16_t password[GcPasswordUnits] = {};
    uint32_t portal = 0;
    uint8_t portalUserId[16] = {};
    uint8_t portalToken[16] = {};
};
// The waiting login command carrying the sequence, or null.
GcLoginCmd* GcLoginFindWaiting(uint32_t sequence);

// Feature entries of a message: whole {u16 id, u16 count} words, at most 50.
void GcLoginReadFeatures(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>* out);
void GcLoginSortFeatures(std::vector<uint32_t>* features);

// The portal's side of the login (gcloginportal.cpp).
void GcLoginPortalDecide();
uintptr_t GcLoginPortalStart(const char16_t* accountName, const char16_t* password, const char16_t* characterName,
                             const char16_t* securityCode);
void GcLoginPortalRegister();
void GcLoginPortalUnregister();
void GcLoginCancelPortal();
