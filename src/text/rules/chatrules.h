// Chat text rules: the filter a typed chat line passes before it is sent, keeping the
// characters the player's region (character class 0..7) may use and writing '#' in
// place of the others. Stateless; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t GmChatCut = 0x01;          // the text was cut to the output size
constexpr uint32_t GmChatNoRange = 0x02;      // a control character or one outside every range
constexpr uint32_t GmChatOutsideClass = 0x08; // a character the class does not allow
constexpr uint32_t GmChatRefused = 138;

// Copies text into output (n characters, terminator included), replacing refused
// characters; class numbers outside 0..7 count as 0. With allowAll every character
// of the range table but the control characters passes. Returns 138 when any result
// flag is set, else 0.
uint32_t GmChatTextFilter(char16_t* output, const char16_t* text, uint32_t n, int32_t charClass,
                          bool allowAll, uint32_t* flags);
