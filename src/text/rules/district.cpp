/*
 * Answers region and language questions from constant tables; the language lists it returns are
 * static, so callers do not free them.
 */
#include "text/rules/district.h"

#include "base/core/edassert.h"

namespace {

// Territories with equal numbers may enter one another's regions: 0 to 4 share group 0, while 5
// and 6 each stand alone.
constexpr int32_t kTerritoryGroup[7] = {0, 0, 0, 0, 0, 6, 7};
constexpr uint32_t kRegion2Languages[7] = {0, 2, 3, 4, 5, 9, 10};
constexpr uint32_t kOtherLanguages[1] = {0};

}  // namespace

uint32_t DistrictRegionAllowed(Territory territory, DistrictRegion region) {
    // Negative territories are not accounts' territories either.
    if (territory < 0 || territory >= 7) return 0;
    // Tested before the range check, which would refuse its value of -2.
    if (region == DistrictRegionInternational) return territory == 5 || territory == 6 ? 0 : 1;
    if (region < 0 || region >= 7) return 0;
    return kTerritoryGroup[region] == kTerritoryGroup[territory] ? 1 : 0;
}

const uint32_t* DistrictLanguageList(DistrictRegion region, uint32_t* count) {
    ED_ASSERT(count);
    if (region == 2) {
        *count = 7;
        return kRegion2Languages;
    }
    *count = 1;
    return kOtherLanguages;
}

const uint32_t* DistrictLanguageList2(DistrictRegion region, uint32_t* count) {
    return DistrictLanguageList(region, count);
}

uint32_t DistrictLanguageFilter(DistrictRegion region, uint32_t language) {
    if (region != 2) return 0;
    for (uint32_t l : kRegion2Languages)
        if (l == language) return language;
    return 0;
}
