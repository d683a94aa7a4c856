// The name entry's rules: which rule lines a script shows and in what order, their
// texts, the marks over offending characters, and the message line. Pure functions
// over the shared name rules; game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum UiNamePurpose : uint32_t { UiNameCharacter = 0, UiNameSecond = 1, UiNameGuildTag = 2 };
inline constexpr uint32_t UiNameBufferUnits = 33;
inline constexpr uint32_t UiNameNoScript = 5;

// The rule bits of a script for a purpose (purposes above 2 are fatal).
uint32_t UiNameRuleBits(uint32_t purpose, uint32_t script);
// The rule lines shown, in layout order, with the bits each stands for.
struct UiNameRuleLine {
    uint32_t rule, bits;
};
std::vector<UiNameRuleLine> UiNameRuleLines(uint32_t purpose, uint32_t script);
// Text id of a rule line (plus 1 when satisfied) and its number parameter (-1 none).
struct UiNameRuleText {
    uint32_t textId;
    int32_t number;
};
UiNameRuleText UiNameRuleLineText(uint32_t purpose, uint32_t rule, uint32_t script, bool satisfied);
// The result of checking a name.
struct UiNameCheck {
    uint32_t flags = 0, count = 0;
    std::vector<uint32_t> charStyles;  // one per character of the typed text: 1 marked
    uint32_t messageText = 0;          // 1173, 1171 (with count) or 1172
};
UiNameCheck UiNameCheckText(uint32_t purpose, uint32_t script, const std::u16string& text);
// The scripts a territory allows for a purpose.
std::vector<uint32_t> UiNameAllowedScripts(uint32_t purpose, int32_t territory);
