// Identifiers written as text ("57E13437-B932-4AB2-B8BD-5266C1A887EE") turned into
// DsGuid values at compile time, so the tables read as they are published.
#pragma once
#include "oslayer/openal/sndds.h"

namespace dsguid {
constexpr uint32_t Hex(char c) {
    return c >= '0' && c <= '9' ? uint32_t(c - '0') : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10) : uint32_t(c - 'a' + 10);
}
constexpr uint32_t Field(const char* s, int at, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = v << 4 | Hex(s[at + i]);
    return v;
}
}  // namespace dsguid

constexpr DsGuid DsGuidOf(const char (&s)[37]) {
    DsGuid g{dsguid::Field(s, 0, 8), uint16_t(dsguid::Field(s, 9, 4)), uint16_t(dsguid::Field(s, 14, 4)), {}};
    const int at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(dsguid::Field(s, at[i], 2));
    return g;
}

// The reverb property sets.
constexpr DsGuid kEax2Listener = DsGuidOf("0306A6A8-B224-11D2-99E5-0000E8D8C722");
constexpr DsGuid kEax2Buffer = DsGuidOf("0306A6A7-B224-11D2-99E5-0000E8D8C722");
constexpr DsGuid kEax3Listener = DsGuidOf("A8FA6882-B476-11D3-BDB9-00C0F02DDF87");
constexpr DsGuid kEax3Buffer = DsGuidOf("A8FA6881-B476-11D3-BDB9-00C0F02DDF87");
