// The preference descriptors: every preference's persistent key, save group and
// name, with the value filters and the value translations.
#include "base/core/edassert.h"
#include "client/pref/pref_internal.h"

namespace {

// index: {name, key, group, default}
constexpr PrefFlagDesc kFlags[PrefFlagCount] = {
    {nullptr, 72, 0, 0},  // 0
    {nullptr, 73, 0, 0},  // 1
    {nullptr, 17, 0, 0},  // 2
    {nullptr, 16, 0, 0},  // 3
    {nullptr, 31, 0, 0},  // 4
    {nullptr, 35, 0, 0},  // 5
    {nullptr, 18, 0, 0},  // 6
    {nullptr, 19, 0, 0},  // 7
    {nullptr, 20, 0, 0},  // 8
    {nullptr, 21, 0, 0},  // 9
    {nullptr, 22, 0, 0},  // 10
    {nullptr, 36, 1, 1},  // 11
    {nullptr, 58, 1, 1},  // 12
    {nullptr, 10, 1, 1},  // 13
    {nullptr, 11, 1, 1},  // 14
    {nullptr, 12, 1, 1},  // 15
    {nullptr, 13, 1, 1},  // 16
    {nullptr, 48, 0, PrefNoDefault},  // 17
    {nullptr, 76, 0, 1},  // 18
    {u"LanguageAudioMatchText", 49, 2, 1},  // 19
    {u"AutoHideUi", 40, 2, PrefNoDefault},  // 20
    {nullptr, 9, 0, 1},  // 21
    {nullptr, 5, 0, 0},  // 22
    {nullptr, 3, 0, 1},  // 23
    {nullptr, 47, 0, 1},  // 24
    {nullptr, 38, 0, PrefNoDefault},  // 25
    {nullptr, 37, 0, PrefNoDefault},  // 26
    {nullptr, 63, 0, PrefNoDefault},  // 27
    {nullptr, 64, 0, PrefNoDefault},  // 28
    {nullptr, 65, 0, PrefNoDefault},  // 29
    {nullptr, 66, 0, PrefNoDefault},  // 30
    {nullptr, 67, 0, PrefNoDefault},  // 31
    {nullptr, 68, 0, PrefNoDefault},  // 32
    {nullptr, 69, 0, PrefNoDefault},  // 33
    {nullptr, 70, 0, PrefNoDefault},  // 34
    {nullptr, 71, 0, PrefNoDefault},  // 35
    {nullptr, 30, 0, 0},  // 36
    {nullptr, 79, 0, 0},  // 37
    {nullptr, 53, 0, 0},  // 38
    {nullptr, 54, 0, 0},  // 39
    {nullptr, 55, 0, 0},  // 40
    {nullptr, 56, 0, 0},  // 41
    {nullptr, 57, 0, 0},  // 42
    {nullptr, 52, 0, 0},  // 43
    {u"PostProcess", 1, 2, 0},  // 44
    {u"EmailAddress", 15, 2, 1},  // 45
    {u"Windowed", 2, 2, PrefNoDefault},  // 46
    {nullptr, 4, 0, 1},  // 47
    {nullptr, 6, 1, 1},  // 48
    {nullptr, 7, 1, 0},  // 49
    {nullptr, 77, 0, 1},  // 50
    {nullptr, 43, 0, 0},  // 51
    {nullptr, 42, 0, 0},  // 52
    {nullptr, 50, 0, 0},  // 53
    {u"SoundEax", 34, 2, 0},  // 54
    {u"SoundGlobalFocus", 39, 2, 0},  // 55
    {u"SoundHardware3d", 33, 2, 0},  // 56
    {nullptr, 60, 0, 1},  // 57
    {nullptr, 75, 0, 1},  // 58
    {nullptr, 14, 0, 1},  // 59
    {nullptr, 78, 0, 0},  // 60
    {nullptr, 25, 0, 1},  // 61
    {nullptr, 26, 0, 1},  // 62
    {nullptr, 27, 0, 1},  // 63
    {nullptr, 28, 0, 1},  // 64
    {u"VerticalSync", 29, 2, 1},  // 65
    {nullptr, 8, 0, 0},  // 66
    {u"WarnOnUrlLaunchGeneric", 61, 2, 1},  // 67
    {u"WarnOnUrlLaunchWiki", 62, 2, 1},  // 68
    {nullptr, 41, 0, PrefNoDefault},  // 69
    {nullptr, 74, 0, 1},  // 70
    {u"MarketplaceDelistWarning", 80, 2, 1},  // 71
    {u"MarketplaceOverdraftWarning", 81, 2, 1},  // 72
    {u"SealedC0", 82, 2, 1},  // 73
    {u"SealedC1", 83, 2, 1},  // 74
    {u"SealedC2", 84, 2, 1},  // 75
    {u"SealedC3", 85, 2, 1},  // 76
    {u"SealedC4", 86, 2, 1},  // 77
    {u"SoundOptimizeStereo", 87, 2, 0},  // 78
    {nullptr, 88, 0, 1},  // 79
    {u"PortalAuth", 89, 2, PrefNoDefault},  // 80
    {u"DisablePortal", 90, 2, PrefNoDefault},  // 81
    {u"PlayerResolution", 91, 2, 0},  // 82
    {u"WindowedFullscreen", 92, 2, 0},  // 83
    {u"NoLod", 93, 2, 0},  // 84
    {nullptr, 94, 0, 0},  // 85
};

// The two numberings are swapped here: client value 1 is 0 in the file, and 0 is 1. The first pair
// makes 1 the result for a file number that is not listed.
constexpr PrefTranslationPair kAutoTournPartySort[] = {{1, 0}, {0, 1}};
// The numbers are the same on both sides. The table still matters because its first pair turns an
// unknown file number into 2, where a preference without a table would take the number as it is.
constexpr PrefTranslationPair kSkillListFilterRarity[] = {{2, 2}, {0, 0}, {1, 1}};
// Client value 3 is 7 in the file, and client values 4 to 7 are each one lower there, so 4 is kept
// as 3 and 7 as 6. Changing a file number would make stored settings read back as another sort
// method.
constexpr PrefTranslationPair kSkillListSortMethod[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7},
                                                        {4, 3}, {5, 4}, {6, 5}, {7, 6}};
// As with the rarity filter, the numbers match and the order of the pairs only serves to make 2
// the default.
constexpr PrefTranslationPair kSkillListViewMode[] = {{2, 2}, {0, 0}, {1, 1}};
// The counts in these four records are written by hand and bound the searches in both directions,
// so a pair added to a list needs its count raised as well.
constexpr PrefTranslation kTranslateAutoTournPartySort = {2, kAutoTournPartySort};
constexpr PrefTranslation kTranslateSkillListFilterRarity = {3, kSkillListFilterRarity};
constexpr PrefTranslation kTranslateSkillListSortMethod = {8, kSkillListSortMethod};
constexpr PrefTranslation kTranslateSkillListViewMode = {3, kSkillListViewMode};

// A short name for the table below. PrefRangeFilter receives the index and picks the limits
// itself, so one function serves many rows.
constexpr PrefValueFilter kRange = &PrefRangeFilter;

// {name, warn, key, group, filter, translation}
constexpr PrefValueDesc kValues[PrefValueCount] = {
    {u"AutoTournPartySort", 0, 27, 0, nullptr, &kTranslateAutoTournPartySort},  // 0
    {u"ChatState", 0, 16, 2, kRange, nullptr},
    {u"ChatTab", 0, 14, 2, kRange, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 29, 0, nullptr, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 30, 0, nullptr, nullptr},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, 0, nullptr, nullptr},  // 5
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, 0, nullptr, nullptr},
    {u"FloaterScale", 1, 21, 2, kRange, nullptr},
    {u"FullscreenGamma", 0, 15, 2, kRange, nullptr},
    {u"InventoryBag", 1, 12, 2, kRange, nullptr},
    {u"Language", 1, 0, 2, &PrefLanguageFilter, nullptr},  // 10
    {u"LanguageAudio", 1, 20, 2, &PrefSpokenLanguageFilter, nullptr},
    {u"LastDevice", 1, 13, 2, kRange, nullptr},
    {u"Refresh", 0, 1, 2, kRange, nullptr},
    {u"ScreenSizeX", 0, 2, 2, kRange, nullptr},
    {u"ScreenSizeY", 0, 3, 2, kRange, nullptr},  // 15
    {u"SkillListFilterRarity", 0, 24, 0, nullptr, &kTranslateSkillListFilterRarity},
    {u"SkillListSortMethod", 0, 25, 0, nullptr, &kTranslateSkillListSortMethod},
    {u"SkillListViewMode", 0, 26, 0, nullptr, &kTranslateSkillListViewMode},
    {u"SoundQuality", 1, 17, 2, kRange, nullptr},
    {u"StorageBagPage", 0, 23, 2, kRange, nullptr},  // 20
    {u"Territory", 0, 22, 2, kRange, nullptr},
    {u"TextureLod", 0, 4, 2, kRange, nullptr},
    {u"TexFilterMode", 0, 28, 2, kRange, nullptr},
    {u"VolBackground", 1, 9, 2, kRange, nullptr},
    {u"VolDialog", 1, 18, 2, kRange, nullptr},  // 25
    {u"VolEffect", 1, 10, 2, kRange, nullptr},
    {u"VolMusic", 1, 11, 2, kRange, nullptr},
    {u"VolUi", 1, 19, 2, kRange, nullptr},
    {u"Vote", 0, 33, 0, kRange, nullptr},
    {u"WindowPosX", 0, 5, 2, kRange, nullptr},  // 30
    {u"WindowPosY", 0, 6, 2, kRange, nullptr},
    {u"WindowSizeX", 0, 7, 2, kRange, nullptr},
    {u"WindowSizeY", 0, 8, 2, kRange, nullptr},
    {u"SealedSeed", 0, 34, 2, kRange, nullptr},
    {u"SealedCount", 0, 35, 2, kRange, nullptr},  // 35
};

// Email alone leaves PrefCompareExact clear, so a change of ASCII case alone does not make it a
// different text; for the other two it does.
constexpr PrefStringDesc kStrings[PrefStringCount] = {
    {u"Email", 0, 0, 2},
    {u"SlotOrder", PrefCompareExact, 1, 0},
    {u"SecurityCharacterName", PrefCompareExact, 2, 2},
};

// In these three lists an item equals its position, so the two are easily confused; kUiScaleItems
// is where they differ.
constexpr int32_t kItems3[] = {0, 1, 2};
constexpr int32_t kItems4[] = {0, 1, 2, 3};
constexpr int32_t kItems5[] = {0, 1, 2, 3, 4};
// The items start at -1, so position and item are one apart: position 0 is item -1 and position 3
// is item 2. The store and the profile hold the position, which is why an unsigned number is
// enough there.
constexpr int32_t kUiScaleItems[] = {-1, 0, 1, 2};
// Each itemCount must equal the length of its list, because the profile reader uses it as the
// limit for a stored position. Shortening or reordering a list changes what positions already
// saved refer to.
constexpr PrefChoiceDesc kChoices[PrefChoiceCount] = {
    {u"CharSortOrder", 3, kItems3, 7, 2},
    {u"MultiSample", 5, kItems5, 3, 2},
    {u"Reflections", 4, kItems4, 0, 2},
    {u"ShaderQuality", 4, kItems4, 6, 2},
    {u"ShadowQuality", 4, kItems4, 2, 2},
    {u"TerrainQuality", 5, kItems5, 1, 2},
    {u"UiScale", 4, kUiScaleItems, 5, 2},
};

// {key, group, flags}: windows 0..49 are visible by default; window 69 alone is group 2.
constexpr PrefWindowDesc kWindows[PrefWindowCount] = {
    {49, 0, 1}, {50, 0, 1}, {55, 0, 1}, {44, 0, 1}, {3, 0, 1},  // 0..
    {58, 0, 1}, {0, 0, 1}, {77, 0, 1}, {78, 0, 1}, {7, 0, 1},  // 5..
    {82, 0, 1}, {5, 0, 1}, {48, 0, 1}, {56, 0, 1}, {76, 0, 1},  // 10..
    {54, 0, 1}, {53, 0, 1}, {57, 0, 1}, {59, 0, 1}, {10, 0, 1},  // 15..
    {6, 0, 1}, {60, 0, 1}, {4, 0, 1}, {45, 0, 1}, {61, 0, 1},  // 20..
    {29, 0, 1}, {62, 0, 1}, {11, 0, 1}, {13, 0, 1}, {12, 0, 1},  // 25..
    {8, 0, 1}, {63, 0, 1}, {9, 0, 1}, {1, 0, 1}, {14, 0, 1},  // 30..
    {15, 0, 1}, {28, 0, 1}, {18, 0, 1}, {19, 0, 1}, {20, 0, 1},  // 35..
    {90, 0, 1}, {21, 0, 1}, {22, 0, 1}, {23, 0, 1}, {47, 0, 1},  // 40..
    {24, 0, 1}, {25, 0, 1}, {80, 0, 1}, {26, 0, 1}, {27, 0, 1},  // 45..
    {68, 0, 0}, {69, 0, 0}, {70, 0, 0}, {31, 0, 0}, {17, 0, 0},  // 50..
    {39, 0, 0}, {81, 0, 0}, {32, 0, 0}, {33, 0, 0}, {93, 0, 0},  // 55..
    {89, 0, 0}, {34, 0, 0}, {42, 0, 0}, {35, 0, 0}, {46, 0, 0},  // 60..
    {36, 0, 0}, {91, 0, 0}, {51, 0, 0}, {65, 0, 0}, {66, 2, 0},  // 65..
    {85, 0, 0}, {30, 0, 0}, {16, 0, 0}, {84, 0, 0}, {86, 0, 0},  // 70..
    {87, 0, 0}, {88, 0, 0}, {79, 0, 0}, {37, 0, 0}, {64, 0, 0},  // 75..
    {38, 0, 0}, {92, 0, 0}, {52, 0, 0}, {83, 0, 0}, {71, 0, 0},  // 80..
    {72, 0, 0}, {73, 0, 0}, {74, 0, 0}, {75, 0, 0}, {40, 0, 0},  // 85..
    {67, 0, 0}, {43, 0, 0}, {94, 0, 0}, {95, 0, 0}, {96, 0, 0},  // 90..
    {97, 0, 0}, {98, 0, 0}, {99, 0, 0}, {100, 0, 0}, {101, 0, 0},  // 95..
    {102, 0, 0},  // 100..
};

// A linear search that returns the table index, not the key: flag key 72 gives 0 and flag key 1
// gives 44. N is deduced from the array, so the loop follows the table's size. Keys have to be
// unique within a table, as the first match wins.
template <class Desc, uint32_t N>
int32_t FindByKey(const Desc (&table)[N], uint32_t key) {
    for (uint32_t i = 0; i < N; ++i) {
        if (table[i].key == key) return static_cast<int32_t>(i);
    }
    // Zero cannot stand for "not found", because it is a valid index.
    return -1;
}

// The language rule of the language table: 0..5 and 7 are offered for speech.
bool LangIsValid(uint32_t language) { return language <= 5 || language == 7; }

}  // namespace

// The five accessors return references into constant tables, which stay valid for the whole run,
// so callers may keep them. The check comes first because the index is used directly as an array
// subscript.
const PrefFlagDesc& PrefFlagDescAt(uint32_t index) {
    ED_ASSERT_MSG(index < PrefFlagCount, "Flag preference index out of range");
    return kFlags[index];
}
const PrefValueDesc& PrefValueDescAt(uint32_t index) {
    ED_ASSERT_MSG(index < PrefValueCount, "Value preference index out of range");
    return kValues[index];
}
const PrefStringDesc& PrefStringDescAt(uint32_t index) {
    ED_ASSERT_MSG(index < PrefStringCount, "String preference index out of range");
    return kStrings[index];
}
const PrefChoiceDesc& PrefChoiceDescAt(uint32_t index) {
    ED_ASSERT_MSG(index < PrefChoiceCount, "Choice preference index out of range");
    return kChoices[index];
}
const PrefWindowDesc& PrefWindowDescAt(uint32_t index) {
    ED_ASSERT_MSG(index < PrefWindowCount, "Window preference index out of range");
    return kWindows[index];
}

// Keys are unique only within one kind: key 1 is flag 44, value 13 and window 33. The caller
// therefore has to know the kind before it looks up a key. The group plays no part in the search,
// so a caller that accepts one group only must check the descriptor itself.
int32_t PrefFindFlagByKey(uint32_t key) { return FindByKey(kFlags, key); }
int32_t PrefFindValueByKey(uint32_t key) { return FindByKey(kValues, key); }
int32_t PrefFindWindowByKey(uint32_t key) { return FindByKey(kWindows, key); }

// Out-of-range values go to the nearer end of the range. A number with the top bit
// set is a negative one that went through an unsigned field, so it counts as below
// the minimum; the ranges without a maximum keep it as it is.
uint32_t PrefRangeFilter(uint32_t index, uint32_t value) {
    // The cases below are value indexes, not keys, so moving a row in kValues means moving its
    // case too. For index 7, 150 becomes 100 and 0xFFFFFFFF becomes 0.
    uint32_t low = 0, high = 0;
    bool bounded = true;
    switch (index) {
        case 7: case 24: case 25: case 26: case 27: case 28: high = 100; break;
        case 8: high = 229376; break;
        case 9: high = 5; break;
        case 12: high = 65535; break;
        case 19: high = 4; break;
        case 20: high = 7; break;
        case 21: high = 6; break;
        case 22: high = 2; break;
        // The maximum is the largest positive signed number, so the only positions changed are
        // those with the top bit set, which become 0.
        case 30: case 31: high = 2147483647; break;
        // Sizes have a floor but no ceiling: a ScreenSizeX of 0 becomes 640, while 5000 stays.
        case 14: low = 640; bounded = false; break;
        case 15: low = 480; bounded = false; break;
        case 32: case 33: low = 20; bounded = false; break;
        // Some rows name this filter but have no limits here, such as ChatState, Refresh and Vote;
        // they pass unchanged, even with the top bit set.
        default: return value;
    }
    // This has to return before the top-bit test and the comparison with high, which is still 0
    // for these cases and would turn every larger size into 0.
    if (!bounded) return (value < low) ? low : value;
    if (value & 0x80000000u) return low;
    if (value < low) return low;
    return value > high ? high : value;
}

// Accepts 0 to 10 and 17; any other number is replaced by the user's language from the host.
uint32_t PrefLanguageFilter(uint32_t, uint32_t value) {
    if (value != 17 && value > 10) value = static_cast<uint32_t>(PrefHostOps().userLanguage());
    // Tested after the replacement, so that a user language of 7 also ends as 0.
    return value == 7 ? 0 : value;  // chat channel 7 is never offered
}

// Narrower than PrefLanguageFilter and different on 7, which is kept here. The host's language is
// only a second choice and must pass the same rule: 8 with a user language of 3 gives 3, but with
// a user language of 9 gives 0.
uint32_t PrefSpokenLanguageFilter(uint32_t, uint32_t value) {
    if (LangIsValid(value)) return value;
    const auto user = static_cast<uint32_t>(PrefHostOps().userLanguage());
    return LangIsValid(user) ? user : 0;
}

uint32_t PrefGetValueTranslation(uint32_t index, const PrefTranslationPair** pairs) {
    // The index is tested before PrefValueDescAt is called, so a number beyond the table gives
    // null and 0 here instead of the fatal error the accessor would raise.
    const PrefTranslation* t = index < PrefValueCount ? PrefValueDescAt(index).translation : nullptr;
    *pairs = t ? t->pairs : nullptr;
    // A count of 0 tells the caller to use values as they are; the pointer is null in that case
    // and must not be read.
    return t ? t->count : 0;
}

// Searches the pairs by client value: for SkillListSortMethod (index 17), 3 gives 7. Preferences
// without a table return the value unchanged, so callers need not ask which kind they have.
uint32_t PrefValueToFileForm(uint32_t index, uint32_t value) {
    const PrefTranslation* t = PrefValueDescAt(index).translation;
    if (!t) return value;
    for (uint32_t i = 0; i < t->count; ++i) {
        if (t->pairs[i].stored == value) return t->pairs[i].file;
    }
    // A client value with no pair is treated as a programming error, unlike an unknown number from
    // a file. The four translated preferences have no filter in kValues to bring a stray value
    // back into the list, so whoever sets one must use a listed value.
    ED_ASSERT_MSG(false, "Value not in the preference's translation");
    return 0;
}

// The reverse search, by file number: for index 17, 7 gives 3. Both directions use the same pairs,
// so a listed value survives being written and read back.
uint32_t PrefValueFromFileForm(uint32_t index, uint32_t fileForm) {
    const PrefTranslation* t = PrefValueDescAt(index).translation;
    if (!t) return fileForm;
    for (uint32_t i = 0; i < t->count; ++i) {
        if (t->pairs[i].file == fileForm) return t->pairs[i].stored;
    }
    // A file may hold a number that no pair lists, so this falls back to the default in the first
    // pair instead of failing: 5 for index 0 gives 1, and 9 for index 17 gives 0. This relies on
    // every table having at least one pair.
    return t->pairs[0].stored;
}
