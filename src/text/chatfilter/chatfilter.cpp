/*
 * Masks listed words in chat text by following a trie over a normalised copy and writing dashes
 * into the caller's buffer. The word list is checked, turned into a trie and laid out at compile
 * time, so there is no mutable shared state and nothing to initialise first. ChatFilterApply
 * starts a candidate match at each non-space unit, moves the live candidates forward together and
 * masks a candidate's longest accepted span once it can go no further. Normalisation turns one
 * unit into exactly one unit, which lets positions found in the copy be used directly on the
 * original.
 */
#include "text/chatfilter/chatfilter.h"

#include <string>

#include "base/core/edassert.h"

namespace {

// Half-width katakana U+FF66..U+FF9F as offsets from U+3041 (hiragana).
constexpr uint8_t kHalfWidthKana[] = {
    81, 0,  2,  4,  6,  8,  66, 68, 70, 34, 91, 1,  3,  5,  7,  9,  10, 12, 14, 16,
    18, 20, 22, 24, 26, 28, 30, 32, 34, 37, 39, 41, 42, 43, 44, 45, 46, 49, 52, 55,
    58, 61, 62, 63, 64, 65, 67, 69, 71, 72, 73, 74, 75, 76, 78, 82, 90, 91,
};
// The index is c - 0xFF66, so the table needs exactly one entry for each unit of the range.
static_assert(sizeof(kHalfWidthKana) == 0xFF9F - 0xFF66 + 1);

// The folds are chained: U+FF21 becomes 'A' and then 'a', and U+FF01 becomes '!' and then a space.
// Units from U+00C0 to U+00FF are returned as they are, so accented capitals keep their case.
constexpr char16_t Normalize(char16_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = static_cast<char16_t>(c - 0xFEE0);
    if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + ('a' - 'A'));
    if (c <= 0xFF) {
        const bool blank = (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                           (c >= 0x7B && c <= 0xBF);
        return blank ? u' ' : c;
    }
    if ((c >= 0x3000 && c <= 0x301F) || (c >= 0x2010 && c <= 0x2670) || (c >= 0xFF61 && c <= 0xFF65)) return u' ';
    // Katakana lies 0x60 above hiragana: U+30AB becomes U+304B, and one hiragana spelling in the
    // word list covers both scripts.
    if (c >= 0x30A1 && c <= 0x30F6) return static_cast<char16_t>(c - 0x60);
    // U+FF76 has index 16, whose entry 10 gives U+304B, the same result as for full-width U+30AB.
    if (c >= 0xFF66 && c <= 0xFF9F) return static_cast<char16_t>(0x3041 + kHalfWidthKana[c - 0xFF66]);
    return c;
}

// The word list: words in normalised spelling with their actions for levels 1..3.
// Level 1 is the mildest: it masks only the clearest insults; level 3 masks most.
struct Word {
    const char16_t* text;
    // Indexed by level - 1 with ChatFilterAction values: {0, 3, 2} ignores the word at level 1,
    // wants a word start at level 2 and masks unconditionally at level 3.
    uint8_t action[3];
};
constexpr Word kWords[] = {
    {u"idiot", {2, 2, 2}},
    {u"idiots", {2, 2, 2}},
    {u"moron", {0, 1, 1}},
    {u"stupid", {1, 1, 1}},
    {u"crap", {0, 3, 2}},
    {u"crappy", {0, 3, 3}},
    {u"ass", {0, 4, 4}},
    {u"hell", {0, 0, 4}},
    {u"darn", {0, 0, 1}},
    {u"loser", {0, 3, 3}},
    {u"suck", {0, 1, 3}},
    {u"sucks", {0, 1, 3}},
    {u"dumb", {0, 3, 1}},
    {u"jerk", {0, 4, 3}},
    {u"noob", {0, 0, 3}},
    {u"scum", {0, 3, 3}},
    {u"ばか", {1, 1, 2}},
    {u"あほ", {0, 1, 2}},
    {u"くそ", {0, 3, 1}},
    {u"멍청이", {1, 1, 2}},
    {u"바보", {0, 1, 1}},
    {u"笨蛋", {1, 1, 2}},
    {u"白痴", {1, 1, 2}},
    {u"debil", {0, 3, 3}},
    {u"idiota", {2, 2, 2}},
    {u"crétin", {0, 3, 3}},
    {u"dummkopf", {0, 1, 1}},
    {u"идиот", {2, 2, 2}},
    {u"dunderheadedness", {2, 2, 2}},  // the longest a word may be
};

constexpr uint32_t WordLength(const char16_t* w) {
    uint32_t n = 0;
    while (w[n]) ++n;
    return n;
}

constexpr uint32_t TotalChars() {
    uint32_t n = 0;
    for (const Word& w : kWords) n += WordLength(w.text);
    return n;
}

// Matching compares normalised text and skips spaces, so a word that Normalize would change, or
// one holding a space, could never match. The length limit also has to hold for the slot ring in
// ChatFilterApply.
constexpr bool WordsAreNormalised() {
    for (const Word& w : kWords) {
        const uint32_t n = WordLength(w.text);
        if (n == 0 || n > ChatFilterMaxWord) return false;
        bool ends = false;
        for (uint8_t a : w.action) {
            if (a > ChatFilterWholeWord) return false;
            ends = ends || a != ChatFilterNone;
        }
        if (!ends) return false;
        for (uint32_t i = 0; i < n; ++i) {
            if (Normalize(w.text[i]) != w.text[i] || w.text[i] == u' ') return false;
        }
    }
    return true;
}
static_assert(WordsAreNormalised(), "every word is 1..16 normalised units without spaces, ending at some level");

// An upper bound, since words with a common prefix share nodes: "idiot" and "idiots" need 6 nodes,
// not 11.
constexpr uint32_t kMaxNodes = TotalChars();

struct Trie {
    ChatFilterNode nodes[kMaxNodes];
    uint32_t count;
    uint32_t rootChildren;
};

// Inserts every word into a tree of parent links, then lays the tree out breadth
// first so that the children of each node are consecutive and sorted.
constexpr Trie BuildTrie() {
    struct Tmp {
        char16_t ch;
        int32_t parent;  // -1: the root
        uint8_t action[3];
        bool placed;
    };
    Tmp tmp[kMaxNodes] = {};
    uint32_t tmpCount = 0;
    for (const Word& w : kWords) {
        int32_t parent = -1;
        for (uint32_t i = 0; w.text[i]; ++i) {
            int32_t found = -1;
            for (uint32_t k = 0; k < tmpCount; ++k) {
                if (tmp[k].parent == parent && tmp[k].ch == w.text[i]) found = static_cast<int32_t>(k);
            }
            if (found < 0) {
                tmp[tmpCount] = Tmp{w.text[i], parent, {0, 0, 0}, false};
                found = static_cast<int32_t>(tmpCount++);
            }
            parent = found;
        }
        // Only the word's last node gets the actions; inner nodes stay at ChatFilterNone unless a
        // shorter word ends there. A word listed twice would take the actions of its later entry.
        for (uint32_t l = 0; l < 3; ++l) tmp[parent].action[l] = w.action[l];
    }

    Trie trie = {};
    int32_t source[kMaxNodes] = {};  // the tree node of each laid-out node
    uint32_t out = 0;
    // Appends the children of tree node `parent` in character order; returns the count.
    auto place = [&](int32_t parent) {
        uint32_t placed = 0;
        // Picks the smallest unplaced character each time; the binary search in FindChild depends
        // on this order.
        for (;;) {
            int32_t best = -1;
            for (uint32_t k = 0; k < tmpCount; ++k) {
                if (tmp[k].parent == parent && !tmp[k].placed && (best < 0 || tmp[k].ch < tmp[best].ch)) {
                    best = static_cast<int32_t>(k);
                }
            }
            if (best < 0) return placed;
            tmp[best].placed = true;
            source[out] = best;
            trie.nodes[out] = ChatFilterNode{static_cast<uint16_t>(tmp[best].ch), 0, 0,
                                             {tmp[best].action[0], tmp[best].action[1], tmp[best].action[2]}};
            ++out;
            ++placed;
        }
    };
    trie.rootChildren = place(-1);
    // out grows while the loop runs: the children of node k are appended behind everything laid
    // out so far, and the loop ends once the last nodes add none.
    for (uint32_t k = 0; k < out; ++k) {
        const uint32_t first = out;
        const uint32_t n = place(source[k]);
        // A leaf gets an empty child range, which FindChild answers with null.
        trie.nodes[k].firstChild = static_cast<uint16_t>(n ? first : 0);
        trie.nodes[k].childCount = static_cast<uint16_t>(n);
    }
    trie.count = out;
    return trie;
}

constexpr Trie kTrie = BuildTrie();
// firstChild has 16 bits, so every node index must fit in them.
static_assert(kTrie.count < 0x10000);

// One candidate match in progress; firstChild and childCount give the nodes that may follow the
// units matched so far.
struct Slot {
    int32_t start = -1;  // position in the normalised text; -1 when free
    int32_t end = -1;    // one past the accepted match; -1 when none
    uint32_t childCount = 0;
    uint32_t firstChild = 0;
    bool wordStart = false;
};

const ChatFilterNode* FindChild(const Slot& slot, char16_t c) {
    uint32_t lo = slot.firstChild;
    uint32_t hi = slot.firstChild + slot.childCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const ChatFilterNode& n = kTrie.nodes[mid];
        if (n.ch == c) return &n;
        if (n.ch < c) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return nullptr;
}

// The matcher steps over spaces, so a match can stretch across them; this looks at the whole span,
// last included.
bool SpanHasSpace(const std::u16string& norm, int32_t start, int32_t last) {
    for (int32_t i = start; i <= last; ++i) {
        if (norm[static_cast<size_t>(i)] == u' ') return true;
    }
    return false;
}

}  // namespace

char16_t ChatFilterNormalizeChar(char16_t c) { return Normalize(c); }

// out may be the text itself, because each unit is read before its place is written.
void ChatFilterNormalize(char16_t* out, const char16_t* text) {
    ED_ASSERT(out != nullptr && text != nullptr);
    size_t i = 0;
    for (; text[i]; ++i) out[i] = Normalize(text[i]);
    out[i] = 0;
}

// Either pointer may be null. The root's children are nodes 0 to rootChildren - 1.
const ChatFilterNode* ChatFilterGetNodes(uint32_t* count, uint32_t* rootChildren) {
    if (count) *count = kTrie.count;
    if (rootChildren) *rootChildren = kTrie.rootChildren;
    return kTrie.nodes;
}

void ChatFilterApply(char16_t* text, uint32_t level) {
    ED_ASSERT(text != nullptr);
    if (level == 0 || level > 3) return;
    std::u16string norm(text);
    for (char16_t& c : norm) c = Normalize(c);
    const int32_t length = static_cast<int32_t>(norm.size());
    ED_ASSERT(norm.size() < 0x7FFFFFFF);

    // A candidate can follow at most 16 units, so it has failed and been freed by its 17th. The
    // ring comes back to its slot only at the 18th non-space unit, so no pending match is
    // overwritten.
    Slot slots[ChatFilterSlots];
    uint32_t ring = 0;
    bool wordStart = true;
    // Runs one step past the last unit: the terminator is no node's child, so it ends the
    // remaining candidates and gets their masks written.
    for (int32_t pos = 0; pos <= length; ++pos) {
        const char16_t c = norm.c_str()[pos];  // the terminator at pos == length
        // A space neither advances nor ends a candidate, so "i d i o t" still reaches the end of
        // "idiot", and the action there decides whether the gaps matter.
        if (c == u' ') {
            wordStart = true;
            continue;
        }
        slots[ring] = Slot{pos, -1, kTrie.rootChildren, 0, wordStart};
        ring = (ring + 1) % ChatFilterSlots;
        const char16_t next = norm.c_str()[pos + 1 <= length ? pos + 1 : length];
        for (Slot& slot : slots) {
            if (slot.start < 0) continue;
            const ChatFilterNode* node = FindChild(slot, c);
            if (node) {
                slot.firstChild = node->firstChild;
                slot.childCount = node->childCount;
                bool accept = false;
                switch (node->action[level - 1]) {
                case ChatFilterAlways: accept = true; break;
                case ChatFilterNoSpace: accept = !SpanHasSpace(norm, slot.start, pos); break;
                case ChatFilterWordStart: accept = slot.wordStart && !SpanHasSpace(norm, slot.start, pos); break;
                // At level 2 "ass!" is masked, because '!' was normalised to a space, while
                // "asset" is not.
                case ChatFilterWholeWord:
                    accept = slot.wordStart && !SpanHasSpace(norm, slot.start, pos) && (next == u' ' || next == 0);
                    break;
                default: break;
                }
                // Only noted here; the candidate goes on, and a longer word may move the end
                // further.
                if (accept) slot.end = pos + 1;
                continue;
            }
            // Masks up to the last accepted end, which may lie before the current unit; with end
            // still -1 nothing is written. Skipped spaces and punctuation keep their original
            // characters, and norm stays untouched for overlapping candidates.
            for (int32_t i = slot.start; i < slot.end; ++i) {
                if (norm[static_cast<size_t>(i)] != u' ') text[i] = u'-';
            }
            slot = Slot{};
        }
        wordStart = false;
    }
}
