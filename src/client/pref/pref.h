// The preference store: every user setting by kind and index (86 flags, 36 values,
// 3 texts, 7 choices, 101 window records, a key map of 117 entries), each kept by
// one save group (0 account and 1 character blocks at the servers, 2 the machine
// profile in the data archive). A change marks its group and arms a delayed save.
// No lock: the game thread alone uses it, and the save timers run on its context.
#pragma once
#include <cstdint>

constexpr uint32_t PrefFlagCount = 86;
constexpr uint32_t PrefValueCount = 36;
constexpr uint32_t PrefStringCount = 3;
constexpr uint32_t PrefChoiceCount = 7;
constexpr uint32_t PrefWindowCount = 101;
constexpr uint32_t PrefKeyMapCount = 117;
constexpr uint32_t PrefStringChars = 256;  // 255 characters and a terminator

constexpr uint32_t PrefGroupAccount = 0;
constexpr uint32_t PrefGroupCharacter = 1;
constexpr uint32_t PrefGroupMachine = 2;
constexpr uint32_t PrefGroupCount = 3;

// PrefId: the named preferences, by kind.
enum PrefFlagId : uint32_t {
    PrefFlagLanguageAudioMatchText = 19,
    PrefFlagAutoHideUi = 20,
    PrefFlagPostProcess = 44,
    PrefFlagEmailAddress = 45,
    PrefFlagWindowed = 46,
    PrefFlagSoundEax = 54,
    PrefFlagSoundGlobalFocus = 55,
    PrefFlagSoundHardware3d = 56,
    PrefFlagVerticalSync = 65,
    PrefFlagWarnOnUrlLaunchGeneric = 67,
    PrefFlagWarnOnUrlLaunchWiki = 68,
    PrefFlagMarketplaceDelistWarning = 71,
    PrefFlagMarketplaceOverdraftWarning = 72,
    PrefFlagSealedC0 = 73,
    PrefFlagSealedC4 = 77,
    PrefFlagSoundOptimizeStereo = 78,
    PrefFlagPortalAuth = 80,
    PrefFlagDisablePortal = 81,
    PrefFlagPlayerResolution = 82,
    PrefFlagWindowedFullscreen = 83,
    PrefFlagNoLod = 84,
};
enum PrefValueId : uint32_t {
    PrefValueAutoTournPartySort = 0,
    PrefValueChatState = 1,
    PrefValueChatTab = 2,
    PrefValueDistrictLastVisitedLanguage = 3,  // and 4
    PrefValueDistrictLastVisitedNonInternationalLanguage = 5,  // and 6
    PrefValueFloaterScale = 7,
    PrefValueFullscreenGamma = 8,
    PrefValueInventoryBag = 9,
    PrefValueLanguage = 10,
    PrefValueLanguageAudio = 11,
    PrefValueLastDevice = 12,
    PrefValueRefresh = 13,
    PrefValueScreenSizeX = 14,
    PrefValueScreenSizeY = 15,
    PrefValueSkillListFilterRarity = 16,
    PrefValueSkillListSortMethod = 17,
    PrefValueSkillListViewMode = 18,
    PrefValueSoundQuality = 19,
    PrefValueStorageBagPage = 20,
    PrefValueTerritory = 21,
    PrefValueTextureLod = 22,
    PrefValueTexFilterMode = 23,
    PrefValueVolBackground = 24,
    PrefValueVolDialog = 25,
    PrefValueVolEffect = 26,
    PrefValueVolMusic = 27,
    PrefValueVolUi = 28,
    PrefValueVote = 29,
    PrefValueWindowPosX = 30,
    PrefValueWindowPosY = 31,
    PrefValueWindowSizeX = 32,
    PrefValueWindowSizeY = 33,
    PrefValueSealedSeed = 34,
    PrefValueSealedCount = 35,
};
enum PrefStringId : uint32_t {
    PrefStringEmail = 0,
    PrefStringSlotOrder = 1,
    PrefStringSecurityCharacterName = 2,
};
enum PrefChoiceId : uint32_t {
    PrefChoiceCharSortOrder = 0,
    PrefChoiceMultiSample = 1,
    PrefChoiceReflections = 2,
    PrefChoiceShaderQuality = 3,
    PrefChoiceShadowQuality = 4,
    PrefChoiceTerrainQuality = 5,
    PrefChoiceUiScale = 6,
};

// A window's placement, 20 bytes: flags, then offsets from the parent's edges.
constexpr uint32_t PrefWindowVisible = 0x01;
constexpr uint32_t PrefWindowFrameFlag1 = 0x02;
constexpr uint32_t PrefWindowAnchorLeft = 0x04;
constexpr uint32_t PrefWindowAnchorBottom = 0x08;
constexpr uint32_t PrefWindowAnchorRight = 0x10;
constexpr uint32_t PrefWindowAnchorTop = 0x20;
struct PrefWindowRecord {
    uint32_t flags;
    float left;
    float bottom;
    float right;
    float top;
};
static_assert(sizeof(PrefWindowRecord) == 20);

// Notifications, sent after the store holds the new state.
constexpr uint32_t PrefNotifyFlag = 0x1000013D;    // PrefFlagNotice
constexpr uint32_t PrefNotifyValue = 0x1000013E;   // PrefValueNotice
constexpr uint32_t PrefNotifyWindow = 0x1000013F;  // PrefWindowNotice
struct PrefFlagNotice {
    uint32_t index;
    int32_t value;
};
struct PrefValueNotice {
    uint32_t index;
    uint32_t value;
};
struct PrefWindowNotice {
    uint32_t index;
    const PrefWindowRecord* record;
};

// A frame's placement as the frame engine takes it: anchor bits 1 (flag 1),
// 2 left, 4 top, 8 right, 16 bottom.
struct PrefFramePosition {
    uint32_t anchors;
    float left;
    float top;
    float right;
    float bottom;
};

// What the graphics probe suggests.
struct PrefGraphicsProbe {
    uint32_t reflections;
    uint32_t terrainQuality;
    uint32_t shadowQuality;
    uint32_t postProcess;
    uint32_t sixth;  // read by the graphics options dialog only
    uint32_t textureLod;
};

// A value preference kept in files and blocks in another numbering than the client's:
// {the client's value, the value in the file} (the first pair holds the default).
struct PrefTranslationPair {
    uint32_t stored;
    uint32_t file;
};
// The pairs of value preference `index` and their count; 0 (and null) for preferences
// kept as they are.
uint32_t PrefGetValueTranslation(uint32_t index, const PrefTranslationPair** pairs);

// Loads the store once: defaults, then the machine profile; later calls do nothing.
void PrefLoad();
// Every public operation below is fatal before PrefLoad or with an index beyond its kind.
int32_t PrefGetFlag(uint32_t index);
// Whether PrefLoad has run (and PrefUnload not since): readers that may run first ask.
bool PrefIsLoaded();
void PrefSetFlag(uint32_t index, int32_t value);
uint32_t PrefGetValue(uint32_t index);
void PrefSetValue(uint32_t index, uint32_t value);
const char16_t* PrefGetString(uint32_t index);
void PrefSetString(uint32_t index, const char16_t* text);
int32_t PrefGetChoice(uint32_t index);
void PrefSetChoice(uint32_t index, int32_t item);
void PrefGetWindow(uint32_t index, PrefWindowRecord* out);
void PrefSetWindow(uint32_t index, const PrefWindowRecord& record);
uint32_t PrefGetWindowVisible(uint32_t index);
void PrefSetWindowVisible(uint32_t index, uint32_t visible);
bool PrefIsWindowDefault(uint32_t index);
void PrefResetWindow(uint32_t index);
PrefWindowRecord PrefGetDefaultWindow(uint32_t index);
const uint32_t* PrefGetKeyMap();
void PrefReplaceKeyMap(uint32_t count, const uint32_t* table);
uint32_t PrefGetChatFilterLevel();
void PrefSetChatFilterLevel(uint32_t level);
// After a login: groups 0 and 1 back to their defaults, then the account's stored
// block and territory.
void PrefResetAccount();
void PrefApplyAccountBlock(uint32_t size, const void* bytes);
void PrefApplyCharacterBlock(uint32_t size, const void* bytes);
// Writes every group whose changes still wait for their delay; the shut-down handler
// calls it while the connections are still up.
void PrefSaveAll();

void PrefWindowToFramePosition(const PrefWindowRecord& record, PrefFramePosition* out);
void PrefApplyWindowFlags(uint32_t index, const PrefFramePosition& position, PrefWindowRecord* out);
uint32_t PrefChooseWindowAnchors(const float position[2], const float size[2], const float parentSize[2]);
void PrefProbeGraphics(bool useDevice, PrefGraphicsProbe* out);
// District choices remembered in values 3 and 4.
bool PrefIsDistrictRegionValid(int32_t region);
bool PrefIsDistrictLanguageValid(int32_t region, uint32_t language);
