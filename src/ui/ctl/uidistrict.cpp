/*
 * Packs a district choice (kind, region, language, number) into one 32-bit item value and builds
 * the lists the selector and the picker offer. Every choice in the selector's list goes through
 * UiDistrictItemValue, and UiDistrictItemDecode takes it apart again. UiDistrictListItems joins
 * the current and pending locations with the cached district counts and the territory's region
 * rules. The picker functions go from region kind to languages to numbers, using the same region
 * table. Nothing is kept between calls except the last unknown region that was logged.
 */
#include "ui/ctl/uidistrict.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/lang/lang.h"
#include "text/rules/district.h"
#include "ui/pregame/uidistrictcounts.h"

// The counts module cuts and logs at its own limit, so both limits must change together.
static_assert(UiDistrictCountMax == UiDistrictCountsShownMax);

namespace {

constexpr uint32_t kDistrictIntlMapKind = 19;
constexpr uint32_t kDistrictKindOrder[6] = {0, 4, 3, 1, 2, 5};
// The order is a preference: UiDistrictRegionOfKind returns the first match, so kind 3, shared by
// regions 1, 3 and 4, is tried as 4, then 3, then 1.
constexpr int32_t kDistrictRegions[8] = {6, 5, 4, 3, 2, 1, 0, DistrictRegionInternational};
// Lies outside 0..6 and differs from international (-2), so it can't be mistaken for a region.
constexpr int32_t kDistrictNoRegion = -3;

// The UiDistrictEnv defaults (region -1, language 0xFFFFFFFF) fail the first test, so an unset
// preference never reaches the district rules.
bool DistrictPrefValid(int32_t territory, int32_t region, uint32_t language) {
    if (!((region >= 0 && region <= 6) || region == DistrictRegionInternational) || language > 10) return false;
    if (!DistrictRegionAllowed(territory, region)) return false;
    uint32_t count = 0;
    const uint32_t* list = DistrictLanguageList(region, &count);
    return std::find(list, list + count, language) != list + count;
}

// A value already present keeps its earlier place, so the order of the calls decides the order of
// the list.
void DistrictAdd(std::vector<uint32_t>& items, uint32_t value) {
    if (std::find(items.begin(), items.end(), value) == items.end()) items.push_back(value);
}

}  // namespace

uint32_t UiDistrictLocationValue(const UiDistrictLocation& at) {
    return at.number ? UiDistrictItemValue(UiDistrictItemNumber, at.region, at.language, at.number)
                     : UiDistrictItemValue(UiDistrictItemAny, at.region, at.language, 0);
}

// From the top: 8 bits region, 8 language, 4 kind, 12 number. Kind 3, region -2, language 0,
// number 5 gives 0xFE003005. Larger numbers lose their high bits, so 4096 would read as 0;
// UiDistrictLocationChecked turns those into any district beforehand.
uint32_t UiDistrictItemValue(uint32_t kind, int32_t region, uint32_t language, uint32_t number) {
    return ((kind << 12) & 0xFFFF) | (number & 0xFFF) | ((language << 16) & 0xFFFFFF) | (uint32_t(region) << 24);
}

UiDistrictItem UiDistrictItemDecode(uint32_t value) {
    // The int8_t cast brings the sign back: a top byte of 0xFE becomes -2 and not 254.
    return {(value >> 12) & 0xF, int32_t(int8_t(value >> 24)), (value >> 16) & 0xFF, value & 0xFFF};
}

bool UiDistrictRegionKnown(int32_t region) {
    return (region >= 0 && region <= 6) || region == DistrictRegionInternational;
}

UiDistrictLocation UiDistrictLocationChecked(const UiDistrictLocation& at, const char* operation) {
    UiDistrictLocation out = at;
    if (!UiDistrictRegionKnown(at.region)) {
        LogPrintfA(2, "%s: unknown region %d of map %u shown as international", operation, at.region, at.map);
        out.region = DistrictRegionInternational;
    }
    if (at.number > UiDistrictNumberMax) {
        LogPrintfA(2, "%s: district number %u of map %u beyond the list; shown as any district", operation,
                   at.number, at.map);
        out.number = 0;
    }
    return out;
}

uint32_t UiDistrictRegionKind(int32_t region) {
    switch (region) {
    case 0:
        return 0;
    case 1:
    case 3:
    case 4:
        return 3;
    case 2:
        return 4;
    case 5:
        return 2;
    case 6:
        return 1;
    case DistrictRegionInternational:
        return UiDistrictKindInternational;
    default: {
        // Lists are rebuilt often: one line per region, not per item.
        static int32_t s_loggedRegion = DistrictRegionInternational;
        // International has its own case above and never gets here, so as the start value it lets
        // the first unknown region be logged.
        if (region != s_loggedRegion) {
            s_loggedRegion = region;
            LogPrintfA(2, "UiCtlDistrict::RegionKind(): unknown region %d shown as international", region);
        }
        return UiDistrictKindInternational;
    }
    }
}

// Regions 1, 3, 4, 5 and 6 have one fixed language and ignore the argument; the others keep it.
uint32_t UiDistrictLanguageOf(int32_t region, uint32_t language) {
    switch (region) {
    case 1:
        return 1;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
    case 6:
        return 7;
    default:
        return language;
    }
}

uint32_t UiDistrictRegionKindText(uint32_t kind) {
    switch (kind) {
    case 0:
        return 68161;
    case 4:
        return 68163;
    case UiDistrictKindInternational:
        return 68164;
    // Kinds 1, 2 and 3 share this text; the language name tells them apart in
    // UiDistrictLocationName.
    default:
        return 68162;
    }
}

UiDistrictNameTexts UiDistrictLocationName(int32_t region, uint32_t language) {
    const uint32_t kind = UiDistrictRegionKind(region);
    if (kind == UiDistrictKindInternational) return {68164, 0, 0};
    return {68160, UiDistrictRegionKindText(kind), LangGetNameTextId(UiDistrictLanguageOf(region, language))};
}

// Never 0, so the lists always offer district 1, even while the counts are unusable. A count of
// 1200 gives 999.
uint32_t UiDistrictCount(const UiDistrictLocation& at) {
    if (UiDistrictCountsState(at.map, at.region) != UiDistrictCountsUsable) return 1;
    const uint32_t n = UiDistrictCountsGet(at.map, at.region, at.language);
    return n ? std::min(n, UiDistrictCountMax) : 1;
}

std::vector<uint32_t> UiDistrictListItems(const UiDistrictLocation& current, const UiDistrictLocation& pending,
                                          const UiDistrictEnv& env) {
    std::vector<uint32_t> items;
    DistrictAdd(items, UiDistrictItemValue(UiDistrictItemAny, current.region, current.language, 0));
    const uint32_t count = UiDistrictCount(current);
    items.reserve(count + 16);
    // Distinct by their numbers: no search needed, the list stays linear in the count.
    for (uint32_t n = 1; n <= count; ++n)
        items.push_back(UiDistrictItemValue(UiDistrictItemNumber, current.region, current.language, n));
    // The current district stays in the list when the count lags behind: count 3 and number 7 give
    // any, 1, 2, 3, 7.
    if (current.number > count)
        DistrictAdd(items, UiDistrictItemValue(UiDistrictItemNumber, current.region, current.language, current.number));
    if (!(pending == current) && pending.map != UiDistrictNoMap) DistrictAdd(items, UiDistrictLocationValue(pending));
    uint32_t languageCount = 0;
    const uint32_t* languages = DistrictLanguageList(current.region, &languageCount);
    for (uint32_t i = 0; i < languageCount; ++i) {
        const uint32_t l = languages[i];
        // Besides the current language, only language 0 and the interface's text language are
        // offered.
        if (l != current.language && (l == 0 || l == env.textLanguage))
            DistrictAdd(items, UiDistrictItemValue(UiDistrictItemAny, current.region, l, 0));
    }
    const bool intlAllowed = DistrictRegionAllowed(env.territory, DistrictRegionInternational) != 0;
    uint32_t allowedRegions = 0;
    bool onlyCurrent = true;
    // Finds out whether the territory may enter any region other than the current one.
    for (int32_t r : kDistrictRegions) {
        if (!DistrictRegionAllowed(env.territory, r)) continue;
        ++allowedRegions;
        if (r != current.region) onlyCurrent = false;
    }
    const bool singleLanguage = languageCount == 1 && languages[0] == current.language;
    // The ways out are left out when there is nowhere else to go: one allowed region, which is the
    // current one, with one language, which is the current one.
    const bool skip = (env.mapKind == kDistrictIntlMapKind && intlAllowed) ||
                      (allowedRegions == 1 && onlyCurrent && singleLanguage);
    if (!skip) {
        // From international the list leads back to the preferred region, or to the home territory
        // if the preference isn't valid; from elsewhere it leads to international.
        if (current.region == DistrictRegionInternational) {
            if (DistrictPrefValid(env.territory, env.prefRegion, env.prefLanguage)) {
                DistrictAdd(items, UiDistrictItemValue(UiDistrictItemAny, env.prefRegion, env.prefLanguage, 0));
            } else {
                const uint32_t l = DistrictLanguageFilter(env.territory, env.textLanguage);
                DistrictAdd(items, UiDistrictItemValue(UiDistrictItemAny, env.territory, l, 0));
            }
        } else if (intlAllowed) {
            const uint32_t l = DistrictLanguageFilter(DistrictRegionInternational, 0);
            DistrictAdd(items, UiDistrictItemValue(UiDistrictItemAny, DistrictRegionInternational, l, 0));
        }
        DistrictAdd(items,
                    UiDistrictItemValue(UiDistrictItemOther, UiDistrictOtherRegion, UiDistrictNoLanguage, 0));
    }
    return items;
}

// A result of 0 can also mean a location without a number. Unusable counts rule nothing out, so
// the number is then returned as it is.
uint32_t UiDistrictAvailability(const UiDistrictLocation& at) {
    if (UiDistrictCountsState(at.map, at.region) == UiDistrictCountsUsable &&
        UiDistrictCountsGet(at.map, at.region, at.language) == 0)
        return 0;
    return at.number;
}

std::vector<uint32_t> UiDistrictPickerRegionKinds(int32_t territory) {
    std::vector<uint32_t> kinds;
    for (uint32_t kind : kDistrictKindOrder) {
        if (UiDistrictRegionOfKind(territory, kind) != kDistrictNoRegion) kinds.push_back(kind);
    }
    return kinds;
}

int32_t UiDistrictRegionOfKind(int32_t territory, uint32_t kind) {
    for (int32_t r : kDistrictRegions) {
        if (UiDistrictRegionKind(r) == kind && DistrictRegionAllowed(territory, r)) return r;
    }
    return kDistrictNoRegion;
}

std::vector<uint32_t> UiDistrictPickerLanguages(int32_t territory, uint32_t regionKind) {
    std::vector<uint32_t> out;
    for (int32_t r : kDistrictRegions) {
        if (UiDistrictRegionKind(r) != regionKind || !DistrictRegionAllowed(territory, r)) continue;
        uint32_t count = 0;
        const uint32_t* list = DistrictLanguageList(r, &count);
        for (uint32_t i = 0; i < count; ++i) {
            if (std::find(out.begin(), out.end(), list[i]) == out.end()) out.push_back(list[i]);
        }
        // The international kind offers one language.
        if (regionKind == UiDistrictKindInternational && out.size() > 1) out.erase(out.begin() + 1, out.end());
    }
    // Sorted only after the international list was cut to one, so the language kept there is the
    // first in the rules' list, not the lowest.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint32_t> UiDistrictPickerNumbers(const UiDistrictLocation& at) {
    std::vector<uint32_t> numbers{0};
    const uint32_t count = UiDistrictCount(at);
    // Room for the leading 0 and for a current number beyond the count.
    numbers.reserve(count + 2);
    for (uint32_t n = 1; n <= count; ++n) numbers.push_back(n);
    if (at.number > count) numbers.push_back(at.number);
    return numbers;
}
