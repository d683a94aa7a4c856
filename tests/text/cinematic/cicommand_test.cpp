/*
 * Checks the cinematic command table, which maps a command code to its argument syntax.
 * CiCommandGet returns an array of CiArg entries ended by CiTargetEnd, or null for a code that has
 * no syntax. Describe flattens such an array into text, so the first test can compare each code
 * below CiCommandCount with a readable list. The second test adds up syntaxes through
 * CiSyntaxFixedBytes, whose totals depend on the argument types.
 */
#include "text/cinematic/cicommand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/fatal.h"

namespace {

// A syntax as "target:type" entries after the common head ("H"), as the table lists them.
std::string Describe(const CiArg* s) {
    std::string out;
    // The head is the four entries 0:0 23:0 1:0 2:2. The chain stops at the first mismatch, so
    // code 8, which begins 0:0 19:0, is left whole.
    if (s[0].target == 0 && s[0].type == 0 && s[1].target == 23 && s[1].type == 0 &&
        s[2].target == 1 && s[2].type == 0 && s[3].target == 2 && s[3].type == 2) {
        out = "H";
        s += 4;
    }
    for (; s->target != CiTargetEnd; ++s)
        out += (out.empty() ? "" : " ") + std::to_string(s->target) + ":" + std::to_string(s->type);
    return out;
}

TEST(CiCommand, EverySlotAsListed) {
    const struct { std::set<uint32_t> codes; const char* args; } rows[] = {
        {{1, 27, 54}, "H 16:2"},
        {{8}, "0:0 19:0 20:2 21:2 22:2"},
        {{9}, "0:0 19:0 20:2 21:2"},
        {{10, 11, 82, 85}, "H 16:1"},
        {{12}, "H 16:1 17:0"},
        {{13}, "H 16:0 17:0 18:1"},
        {{14, 16, 18}, "H 16:4 17:0"},
        {{15, 17, 19}, "H 16:2 17:4 18:0"},
        {{20}, "H 16:1 17:1 18:1"},
        {{21}, "H 16:0 17:2"},
        {{22}, "H 16:0 17:0 18:2"},
        {{23}, "H 7:1 8:1 9:0 10:0"},
        {{24}, "H 10:0"},
        {{25}, "H 11:0 12:0"},
        {{26}, "H 12:0"},
        {{28}, "H"},
        {{29, 30}, "H 14:0 13:0"},
        {{31}, "H 14:0 13:0 15:0"},
        {{32}, "H 13:0"},
        {{33}, "H 14:0"},
        {{34}, "H 16:3 17:0"},
        {{37}, "H 16:2 17:0 18:1"},
        {{40}, "H 16:2 17:3"},
        {{41}, "H 16:2 17:3 18:3"},
        {{44}, "H 16:2 17:0"},
        {{50, 51, 55, 56, 58}, "H 16:2 17:2"},
        {{52, 53}, "H 16:2 17:2 18:2"},
        {{57}, "H 16:2 17:2 18:0"},
        {{76}, "H 16:3 17:3 18:1"},
        {{83, 89, 90}, "H 16:0"},
        {{84}, "H 16:0 17:0"},
        {{86}, "H 16:0 17:0 18:0"},
    };
    uint32_t withSyntax = 0;
    for (uint32_t code = 0; code < CiCommandCount; ++code) {
        const CiArg* s = CiCommandGet(code);
        const char* want = nullptr;
        const CiArg* shared = nullptr;
        for (const auto& r : rows)
            if (r.codes.count(code)) {
                want = r.args;
                // The set is ordered, so begin() is the row's lowest code. The pointer check below
                // then requires one shared array, not just equal contents.
                shared = CiCommandGet(*r.codes.begin());
            }
        if (!want) {
            EXPECT_EQ(s, nullptr) << code;
            continue;
        }
        ++withSyntax;
        ASSERT_NE(s, nullptr) << code;
        EXPECT_EQ(Describe(s), want) << code;
        EXPECT_EQ(s, shared) << code << " shares its row's syntax";
    }
    // A listed code at or beyond CiCommandCount would not be visited and would lower this total.
    EXPECT_EQ(withSyntax, 49u);
    EXPECT_EQ(CiCommandGet(0), nullptr);
    EXPECT_FATAL(CiCommandGet(95), nullptr);
}

TEST(CiCommand, ArgumentBytes) {
    bool text = true;
    // The bare head takes 7 bytes. The flag starts true, so the check below proves that the call
    // writes it.
    EXPECT_EQ(CiSyntaxFixedBytes(CiCommandGet(28), &text), 7u);
    EXPECT_FALSE(text);
    for (uint32_t code : {50u, 51u, 55u, 56u, 58u}) {
        EXPECT_EQ(CiCommandGet(code), CiCommandGet(50));
        // 7 for the head plus two type 2 arguments of 4 bytes each.
        EXPECT_EQ(CiSyntaxFixedBytes(CiCommandGet(code), nullptr), 15u);
    }
    EXPECT_EQ(CiSyntaxFixedBytes(CiCommandGet(8), nullptr), 14u);
    // 7 + 4: the two type 3 arguments add no fixed bytes but set the text flag.
    EXPECT_EQ(CiSyntaxFixedBytes(CiCommandGet(41), &text), 11u);
    EXPECT_TRUE(text);
}

}  // namespace
