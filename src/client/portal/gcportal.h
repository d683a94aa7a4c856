// The portal login: accounts of the publisher's portal log in through a portal
// component with twelve entry points. The component is an in-process table that a
// build links in and installs with GcPortalSetComponent; no code is ever loaded from
// the data archive. Without one, loading fails and the login takes the direct form.
// Game thread, except the notification callback, which the component may call from
// any thread of its own.
#pragma once
#include <cstdint>

#include "platform/exec/exenet.h"

constexpr uint32_t GcPortalProgramId = 1;
constexpr uint32_t GcPortalDefaultPort = 6600;
constexpr uint32_t GcPortalAccountUnits = 64;
extern const char GcPortalGameCode[];  // "vl1", the product's account kind

// What the component hands back for a game-account list (entries and count are the
// two words the client keeps).
struct GcPortalAccountList {
    uint32_t first;
    uint32_t second;
    const char16_t* const* entries;
    uint32_t count;
};

// Argument of a notification; which fields mean something depends on the code:
// 0 login finished (error), 1 a value for the interface (value), 2 game token (error,
// token), 4 game-account list (count, names).
struct GcPortalNotifyArg {
    uint32_t error;  // its low 16 bits
    uint8_t token[16];
    uint32_t value;
    uint32_t count;
    const char16_t* const* names;
};
using GcPortalNotifyFn = void (*)(uint32_t code, const GcPortalNotifyArg* argument, uintptr_t value);

// The twelve entry points, in binding order. The answers of the calls that answer
// are 0 for success.
struct GcPortalComponent {
    uint32_t (*PortalInitialize)();
    uint32_t (*PortalInitializeWithParams)(uint32_t programId, uint32_t zero, const ExeNetAddr* address,
                                           const char* gameCode);
    void (*PortalStartCleanup)();
    void (*PortalDestroy)();
    void (*PortalRegisterNotify)(GcPortalNotifyFn callback, uintptr_t value);
    uint32_t (*PortalLogin)(const char16_t* accountName, const char16_t* password, const char* languageTag);
    uint32_t (*PortalLoginSecondaryAuth)(const char16_t* code);
    uint32_t (*PortalGetUserId)(uint8_t userId[16]);
    uint32_t (*PortalListGameAccounts)(const char* gameCode);
    uint32_t (*PortalRequestGameToken)(const char* gameCode, const char16_t* accountName);
    uint32_t (*PortalCancelLogin)(uint32_t value);
    uint32_t (*PortalGetGameAccountList)(GcPortalAccountList* out);
};
constexpr uint32_t GcPortalEntryCount = 12;
static_assert(sizeof(GcPortalComponent) == GcPortalEntryCount * sizeof(void*));

// The component to load; null: none (the release build).
void GcPortalSetComponent(const GcPortalComponent* component);

// 1 when the component is bound and initialised, else 0 (logged).
uint32_t GcPortalLoad(const char16_t* selection);
uint32_t GcPortalIsLoaded();
void GcPortalStartCleanup();
void GcPortalUnload();
void GcPortalRegisterNotify(GcPortalNotifyFn callback, uintptr_t value);
uint32_t GcPortalLogin(const char16_t* accountName, const char16_t* password, uint32_t languageIndex);
uint32_t GcPortalGetUserId(uint8_t userId[16]);
uint32_t GcPortalListGameAccounts(const char* gameCode);
uint32_t GcPortalRequestGameToken(const char* gameCode, const char16_t* accountName);
uint32_t GcPortalCancelLogin(uint32_t value);
uint32_t GcPortalGetGameAccountList(GcPortalAccountList* out);
// Keeps the name as the selected game account and asks for its game token.
uint32_t GcPortalSelectAccount(const char16_t* accountName);
const char16_t* GcPortalSelectedAccount();
// The portal's language tag of an account language index; null for none.
const char* GcPortalLanguageTag(uint32_t languageIndex);
