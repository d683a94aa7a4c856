// What the preference store needs from the layers above it and from the event
// context: notifications and the key map to the frame engine, the blocks to the
// servers, the account's settings, the graphics device, and the clock and timers of
// the delayed saves. Installed once at start-up, before PrefLoad, on the game thread.
#pragma once
#include <cstdint>

struct PrefHost {
    void (*notify)(uint32_t code, const void* payload);             // FrNotify
    void (*setKeyMap)(uint32_t count, const uint32_t* map);         // FrKeySetMap
    void (*storeAccountBlock)(uint32_t size, const void* bytes);    // GcCmdStoreSettings
    void (*sendCharacterBlock)(uint32_t size, const void* bytes);   // ChCliSendMsg73
    const void* (*storedAccountBlock)(uint32_t* size);              // GcGetStoredSettings
    uint32_t (*accountTerritory)();                                  // GcGetTerritory
    void (*queryAdapter)(uint32_t* flags, uint32_t* videoMemory);   // GrDevQueryAdapter
    uint32_t (*deviceCap)(uint32_t value);                           // GrDevGetCap
    uint32_t (*districtLanguageFilter)(int32_t region, uint32_t language);
    int32_t (*userLanguage)();                                       // OsGetUserLanguage
    // The delayed saves: the event context's clock and one-shot timers by default.
    uint32_t (*nowMs)();
    bool (*isPlayback)();
    void (*timerAdd)(uint32_t group, uint32_t delayMs);  // calls PrefOnSaveTimer(group)
    void (*timerRemove)(uint32_t group);
};

// Members left null keep their defaults (which send nothing and notify no one);
// null restores every default. The table must outlive its use.
void PrefSetHost(const PrefHost* host);
