// District rules: which regions an account's territory may enter and which district
// languages a region offers. Constant data; any thread.
#pragma once
#include <cstdint>

using Territory = int32_t;        // 0..6
using DistrictRegion = int32_t;   // territory number 0..6, or DistrictRegionInternational
constexpr DistrictRegion DistrictRegionInternational = -2;

// 1 when territory T may enter region R, else 0.
uint32_t DistrictRegionAllowed(Territory territory, DistrictRegion region);
// The region's district languages (TextLanguage numbers) and their count.
const uint32_t* DistrictLanguageList(DistrictRegion region, uint32_t* count);
const uint32_t* DistrictLanguageList2(DistrictRegion region, uint32_t* count);
// The language when region 2 offers it, else 0.
uint32_t DistrictLanguageFilter(DistrictRegion region, uint32_t language);
