// The chat filter: masks listed words in chat text at one of three strictness
// levels. Matching runs on a normalised copy (case, full-width forms, punctuation and
// kana variants folded) and masks the same positions of the original with '-'. The
// word trie is built at compile time; any thread may call.
#pragma once
#include <cstdint>

// One trie node (10 bytes in memory: u16 character, u16 first child, u16 child count,
// u8 action for each of levels 1..3, one byte of padding). The children of a node are
// consecutive and sorted by character; the root's children come first.
struct ChatFilterNode {
    uint16_t ch;
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t action[3];
};
static_assert(sizeof(ChatFilterNode) == 10);

// What a node's action asks of a match ending there.
enum ChatFilterAction : uint8_t {
    ChatFilterNone = 0,       // no word ends here
    ChatFilterNoSpace = 1,    // the matched span holds no space
    ChatFilterAlways = 2,     // unconditionally
    ChatFilterWordStart = 3,  // as 1, and the match began at the start of a word
    ChatFilterWholeWord = 4,  // as 3, and a space or the end follows
};

constexpr uint32_t ChatFilterSlots = 17;
constexpr uint32_t ChatFilterMaxWord = 16;

// Masks the 0-terminated text in place; level 0 or above 3 leaves it unchanged.
void ChatFilterApply(char16_t* text, uint32_t level);
// Writes the normalised copy of the 0-terminated text, terminator included; out
// holds at least as many units as the text.
void ChatFilterNormalize(char16_t* out, const char16_t* text);
// One unit normalised.
char16_t ChatFilterNormalizeChar(char16_t c);

// The compiled trie.
const ChatFilterNode* ChatFilterGetNodes(uint32_t* count, uint32_t* rootChildren);
