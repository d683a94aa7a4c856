// The account client: what the game server says of the account as a whole (features
// with their counts, running and queued promotions with their warnings, a notice),
// the account-wide unlocks (flags, PvP upgrades, skills) and the saved templates
// (acctemplate.h). State lives in property slot 10 of the game's context, created
// with it; the account messages 16..30 arrive through the catalogue. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/bitarray.h"

// UiNotifyCode values; payloads are records of 32-bit words unless noted.
constexpr uint32_t AcctNotifyFeature = 0x10000001;           // {id, total, used}
constexpr uint32_t AcctNotifyPromotionRemoved = 0x10000142;  // {id}
// {id, remaining time when added / duration when moved up, seconds to hard end, hard end}
constexpr uint32_t AcctNotifyPromotionRunning = 0x10000143;
constexpr uint32_t AcctNotifyPromotionWarning = 0x10000144;  // {id, remaining time, 0}
constexpr uint32_t AcctNotifyNotice = 0x100000C3;            // the text (UTF-16)
constexpr uint32_t AcctNotifyFlagsReplaced = 0x100000BC;     // none
constexpr uint32_t AcctNotifyFlagSet = 0x100000BB;           // {flag, value 1, value 2, value 3}
constexpr uint32_t AcctNotifyFlagCleared = 0x100000A4;       // {flag}
constexpr uint32_t AcctNotifyUpgradeSet = 0x100000BD;        // AcctUpgradeNotice
constexpr uint32_t AcctNotifyUpgradesCommitted = 0x100000F9; // none
constexpr uint32_t AcctNotifyUpgradeRemoved = 0x100000A5;    // {upgrade id}
constexpr uint32_t AcctNotifySkillsReplaced = 0x100000C1;    // none
constexpr uint32_t AcctNotifySkillSet = 0x100000C0;          // {skill id, quiet}
constexpr uint32_t AcctNotifySkillCleared = 0x100000A6;      // {skill id}

constexpr uint32_t AcctNoPromotion = 10;
constexpr uint32_t AcctPromotionThresholds = 6;
constexpr uint32_t AcctNoticeUnits = 122;  // 121 characters and the terminator

struct AcctUpgradeNotice {
    uint32_t upgrade;
    const char16_t* text;
    const char16_t* description;
    uint32_t firstWord;  // first word of the upgrade's constant row
};

uint32_t AcctCliGetFeatureAvailable(uint32_t id);
uint32_t AcctCliGetFeatureTotal(uint32_t id);
uint32_t AcctCliGetActivePromotion();
// The warning thresholds in seconds, in order (bit j of the warned bits is threshold j).
extern const uint32_t AcctPromotionThresholdSeconds[AcctPromotionThresholds];
// A promotion's warned bits; 0 when it is not listed.
uint32_t AcctCliGetPromotionWarned(uint32_t id);

void AcctCliBeginGame();
// Leaving the game server: features and promotions emptied, the pending upgrade list
// discarded; unlocks and templates stay.
void AcctCliLeaveGame();

// ---- unlocks ----
const BitArray& AcctCliGetUpgradeUnlockBits();
const BitArray& AcctCliGetSkillUnlockBits();
const BitArray& AcctCliGetUnlockFlags();
uint32_t AcctCliUpgradeUnlocksLoaded();
// The texts of an upgrade: its unlocked data words when its bit is set, else the
// defaults of its constant row. Both outputs start null.
void AcctCliGetUnlockData(uint32_t upgrade, uint32_t flags, const char16_t** text, const char16_t** description);
// The data words of an unlocked upgrade; null (count 0) when it has none.
const uint32_t* AcctCliGetUpgradeWords(uint32_t upgrade, uint32_t* count);
// Words the upgrade data array holds, live and pending together (bounded: a re-sent
// upgrade replaces its words).
uint32_t AcctCliUpgradeDataWords();

// Installs the account messages' routes (done when the context is created; again
// after a test resets the routes).
void AcctCliInstallRoutes();
