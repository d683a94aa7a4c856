// Records of the authentication channel's messages as the packer and the unpacker
// see them: u32 id, then per field 4 bytes for a number, N bytes for a blob, 4 for a
// count, the array's whole capacity, 2N bytes for a text of N units. Only the
// messages this client reads or writes field by field have a record here; the full
// catalogue is in gcauthdefs.cpp. Plain data, any thread.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

#pragma pack(push, 1)

// ---- client to server ----
struct GcAuthOutWord {  // 0 keep-alive, 13 logout, 14 status, 22 language, 35 file CRC, 38 choice
    uint32_t id;
    uint32_t value;
};
struct GcAuthOutNames {  // 1
    uint32_t id = 1;
    char16_t userName[32];
    char16_t computerName[32];
};
struct GcAuthOutVersion {  // 2
    uint32_t id = 2;
    uint32_t build;
    uint8_t installationId[16];
};
struct GcAuthOutLogin {  // 4
    uint32_t id = 4;
    uint32_t sequence;
    uint32_t clientValue;
    uint8_t digest[20];
    char16_t accountName[64];
    char16_t characterName[20];
    char16_t securityCode[20];
};
struct GcAuthOutSystem {  // 15
    uint32_t id = 15;
    uint32_t count = 92;
    uint8_t system[92];
    uint8_t installationId[16];
};
struct GcAuthOutLogin2 {  // 18
    uint32_t id = 18;
    uint32_t sequence;
    uint32_t clientValue;
    uint8_t digest[20];
    char16_t accountName[64];
    char16_t password[104];
    char16_t characterName[20];
    char16_t securityCode[20];
};
struct GcAuthOutWindows {  // 19
    uint32_t id = 19;
    uint32_t windowsVersion;
    uint32_t passwordChars;
};
struct GcAuthOutSettingsPiece {  // 32
    uint32_t id = 32;
    uint32_t sequence;
    uint32_t count;
    uint8_t bytes[512];
};
struct GcAuthOutSettingsStart {  // 33
    uint32_t id = 33;
    uint32_t sequence;
    uint32_t size;
};
struct GcAuthOutPortalLogin {  // 56
    uint32_t id = 56;
    uint32_t sequence;
    uint8_t userId[16];
    uint8_t token[16];
    char16_t characterName[20];
    char16_t securityCode[20];
};
static_assert(sizeof(GcAuthOutNames) == 132 && sizeof(GcAuthOutVersion) == 24);
static_assert(sizeof(GcAuthOutLogin) == 240 && sizeof(GcAuthOutLogin2) == 448);
static_assert(sizeof(GcAuthOutSystem) == 116 && sizeof(GcAuthOutPortalLogin) == 120);

// ---- server to client ----
struct GcAuthInHello {  // 1
    uint32_t id;
    uint32_t serverValue;
    uint32_t helloValue;
    uint32_t loginForm;
    uint32_t portalUse;
};
struct GcAuthInDone {  // 3
    uint32_t id;
    uint32_t sequence;
    uint32_t result;
};
struct GcAuthInText {  // 4
    uint32_t id;
    uint32_t sequence;
    char16_t text[2048];
};
struct GcAuthInCharacter {  // 7
    uint32_t id;
    uint32_t sequence;
    uint8_t characterId[16];
    uint32_t value;
    char16_t name[20];
    uint32_t appearanceSize;
    uint8_t appearance[64];
};
struct GcAuthInAddress {  // 8
    uint32_t id;
    uint32_t sequence;
    uint32_t result;
    ExeNetAddr address;
    uint32_t value;
};
struct GcAuthInAccount {  // 17
    uint32_t id;
    uint32_t sequence;
    uint32_t territory;
    uint32_t value;
    uint32_t contentMask[2];
    uint32_t secondMask[2];
    uint8_t accountId[16];
    uint8_t characterId[16];
    uint32_t accountKind;
    uint32_t featureBytes;
    uint8_t features[200];
    uint32_t oneByte;
    uint32_t renameCounter;
};
struct GcAuthInStatus {  // 20
    uint32_t id;
    uint32_t sequence;
    uint32_t status;
};
struct GcAuthInSettings {  // 22
    uint32_t id;
    uint32_t sequence;
    uint32_t size;
    uint8_t bytes[1024];
};
struct GcAuthInChunk {  // 23
    uint32_t id;
    uint32_t size;
    uint8_t bytes[4096];
};
struct GcAuthInContent {  // 24
    uint32_t id;
    uint32_t unused;
    uint32_t contentMask[2];
    uint32_t secondMask[2];
    uint32_t featureBytes;
    uint8_t features[200];
};
struct GcAuthInValues {  // 27
    uint32_t id;
    uint32_t sequence;
    uint32_t result;
    uint32_t values[2];
};
struct GcAuthInWords {  // 34
    uint32_t id;
    uint32_t sequence;
    uint32_t words[3];
};
#pragma pack(pop)
static_assert(sizeof(GcAuthInText) == 4104 && sizeof(GcAuthInCharacter) == 136);
static_assert(sizeof(GcAuthInAddress) == 40 && sizeof(GcAuthInAccount) == 280);
static_assert(sizeof(GcAuthInSettings) == 1036 && sizeof(GcAuthInChunk) == 4104);
static_assert(sizeof(GcAuthInContent) == 228 && sizeof(GcAuthInValues) == 20);
