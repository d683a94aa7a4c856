// The district selector's rules: the item values of its list, the region kinds and
// district languages that name a location, the items the list holds for the current
// location, and the three lists of the district picker. Pure functions over the
// district rules and the district-count cache; game thread only.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr uint32_t UiDistrictNoMap = 877;
inline constexpr uint32_t UiDistrictNoLanguage = 18;
inline constexpr int32_t UiDistrictOtherRegion = 7;
inline constexpr uint32_t UiDistrictKindInternational = 5;
// The most numbered districts a list offers (server counts above are logged and cut),
// and the highest number an item value holds.
inline constexpr uint32_t UiDistrictCountMax = 999;
inline constexpr uint32_t UiDistrictNumberMax = 0xFFF;

struct UiDistrictLocation {
    uint32_t map = UiDistrictNoMap;
    int32_t region = 0;       // territory 0..6, or -2 international
    uint32_t language = UiDistrictNoLanguage;
    uint32_t number = 0;      // 0 = any district
    bool operator==(const UiDistrictLocation&) const = default;
};

enum UiDistrictItemKind : uint32_t {
    UiDistrictItemAny = 0,
    UiDistrictItemAnyPicker = 1,
    UiDistrictItemOther = 2,
    UiDistrictItemNumber = 3,
};

uint32_t UiDistrictItemValue(uint32_t kind, int32_t region, uint32_t language, uint32_t number);
struct UiDistrictItem {
    uint32_t kind;
    int32_t region;
    uint32_t language, number;
};
UiDistrictItem UiDistrictItemDecode(uint32_t value);
// The item of a location: kind 3 with its number, kind 0 without.
uint32_t UiDistrictLocationValue(const UiDistrictLocation& at);

// Region -> kind: 0 -> 0; 1, 3, 4 -> 3; 2 -> 4; 5 -> 2; 6 -> 1; -2 -> 5. Regions come
// from the server: any other is logged once and taken as international (5).
uint32_t UiDistrictRegionKind(int32_t region);
bool UiDistrictRegionKnown(int32_t region);
// A location from the server as the lists can show it: an unknown region becomes
// international and a number beyond the item values any district; each logged.
UiDistrictLocation UiDistrictLocationChecked(const UiDistrictLocation& at, const char* operation);
// The language a district of (region, language) speaks.
uint32_t UiDistrictLanguageOf(int32_t region, uint32_t language);
// Text ids of a location's name: the whole text, the region's text (nested 10) and
// the language's name (nested 11); kind 5 names only the whole text.
struct UiDistrictNameTexts {
    uint32_t text, regionText, languageName;
};
UiDistrictNameTexts UiDistrictLocationName(int32_t region, uint32_t language);

// What the list depends on besides the locations.
struct UiDistrictEnv {
    int32_t territory = 0;
    uint32_t textLanguage = 0;      // the interface's text language
    uint32_t mapKind = 0;           // word 3 of the current map's row
    int32_t prefRegion = -1;        // value preferences 6 and 5
    uint32_t prefLanguage = 0xFFFFFFFFu;
};
// The district count of the location's language when usable and non-zero, else 1;
// never above UiDistrictCountMax.
uint32_t UiDistrictCount(const UiDistrictLocation& at);
// The list's item values in order.
std::vector<uint32_t> UiDistrictListItems(const UiDistrictLocation& current, const UiDistrictLocation& pending,
                                          const UiDistrictEnv& env);
// 0 when the counts are usable and none is of the location's language, else its number.
uint32_t UiDistrictAvailability(const UiDistrictLocation& at);

// The picker: region kinds the territory may enter (in the list's order), the district
// languages of a region kind, and the district numbers (0 = any) of a location.
std::vector<uint32_t> UiDistrictPickerRegionKinds(int32_t territory);
uint32_t UiDistrictRegionKindText(uint32_t kind);
std::vector<uint32_t> UiDistrictPickerLanguages(int32_t territory, uint32_t regionKind);
std::vector<uint32_t> UiDistrictPickerNumbers(const UiDistrictLocation& at);
// The first region the territory may enter of a kind (-3 for none).
int32_t UiDistrictRegionOfKind(int32_t territory, uint32_t kind);
