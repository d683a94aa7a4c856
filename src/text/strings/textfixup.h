// The language fix-ups: turn a decoded text (literal runs holding the grammar tags
// of the string files) into the display text, choosing articles, plural endings,
// Korean particles, digit-group separators and feminine forms by the tag table.
// Runs on the thread of the text context whose token array it uses.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "text/const/constfixup.h"
#include "text/text/text.h"

enum class TextTokenType : uint8_t { Tag, Markup, Word, Gap };

// One token of the text: characters [first, end), and for a known tag its row.
struct TextFixupToken {
    uint32_t first;
    uint32_t end;
    TextTokenType type;
    const FixupRow* row;
};

namespace TextFixup {
// Writes the display text of the 0-terminated literal text into out, 0-terminated.
// An unknown tag is logged at level 2 and shown as written.
void Apply(const char16_t* text, TextLanguage language, uint32_t female, TArray<char16_t>* out);
}  // namespace TextFixup

// Word characters are digits, ASCII letters and everything from 192 up.
constexpr bool TextIsWordChar(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}
