// The district-count cache: how many districts of each language a map has in a region,
// as the authentication server last said. Asking sends one request per (map, region)
// at a time; the end of the wait is broadcast as UiNotifyDistrictCounts {map, region},
// also when no counts came (refused, or cancelled twice): UiDistrictCountsState tells.
// Entries go stale after a minute and are asked again. Game thread only.
#pragma once
#include <cstdint>

inline constexpr uint32_t UiDistrictLanguages = 11;
// The most districts of one language kept (what a list can show); more are logged.
inline constexpr uint32_t UiDistrictCountsShownMax = 999;
// Our own code (the client state's 0x1000006C carries another message).
inline constexpr uint32_t UiNotifyDistrictCounts = 0x1000F06C;
inline constexpr uint32_t UiDistrictCountsStaleMs = 60000;

enum : uint32_t { UiDistrictCountsUnknown = 0, UiDistrictCountsUsable = 1, UiDistrictCountsRefresh = 2 };

uint32_t UiDistrictCountsGet(uint32_t map, int32_t region, uint32_t language);
// True when an answer will end the wait; false when nobody can be asked (the account
// is not signed in at the authentication server).
bool UiDistrictCountsRequest(uint32_t map, int32_t region);
uint32_t UiDistrictCountsState(uint32_t map, int32_t region);

// The answer's payload as the connection layer posts it (64 bytes: result, region,
// map, a word, the total, then eleven counts by language). A cancelled or lost request
// is asked once more; a short answer is logged and dropped; a refusal is logged and
// ends the wait. Stores the counts and broadcasts.
void UiDistrictCountsOnAnswer(const void* payload, uint32_t size);
// Listens to the connection layer's answers on the calling thread's event context (once
// per context however often called) and starts from an empty cache: requests of an
// earlier run are never answered here. The uninstall is made on the same context.
void UiDistrictCountsInstall();
void UiDistrictCountsUninstall();
// Forgets every entry (a new login).
void UiDistrictCountsReset();
// The clock entries age by (tests install their own).
void UiDistrictCountsSetClock(uint32_t (*nowMs)());
// What sends a request: false when nobody can be asked. The default asks the
// authentication server while the account is signed in there; null puts it back.
void UiDistrictCountsSetSender(bool (*send)(uint32_t map, int32_t region));
