// The product's identity: its two-letter short code, its name and the build number
// that crash reports print and event recordings must match. Constant; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t ProductBuildId = 36688;  // 0x8F50

const char16_t* GetProductShortCode();  // "Vl"
const char16_t* GetProductName();       // "Velmora"
uint32_t GetBuildId();
