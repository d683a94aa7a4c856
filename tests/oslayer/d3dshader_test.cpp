// Shader tokens: the decoder's limits and refusals, the disassembler and assembler
// against hand-written tokens, and a seeded mutation loop over decode and translation.
#include "oslayer/d3d/d3dshader.h"
#include "oslayer/d3d/d3d9types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The generator's key-0 program: position by the world-view-projection at c0, view depth
// from row 2 of the world-view at c7, linear fog from c4.
const std::vector<uint32_t> kKey0 = {
    0xFFFE0101u,                                                // vs_1_1
    0x0000001Fu, 0x80000000u, 0x900F0000u,                      // dcl_position v0
    0x00000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u,         // m4x4 oPos, v0, c0
    0x00000009u, 0x80040000u, 0x90E40000u, 0xA0E40007u,         // dp4 r0.z, v0, c7
    0x00000004u, 0xC00F0001u, 0x81AA0000u, 0xA0AA0004u, 0xA0FF0004u,  // mad oFog, -r0.z, c4.z, c4.w
    0x0000FFFFu,
};
// Disassembly must give exactly this text, so spacing and the final newline count, and assembling
// it must give back kKey0. A change to either constant needs the matching change in the other.
const char kKey0Text[] =
    "vs_1_1\n"
    "dcl_position v0\n"
    "m4x4 oPos, v0, c0\n"
    "dp4 r0.z, v0, c7\n"
    "mad oFog, -r0.z, c4.z, c4.w\n";

// Returns an empty string when disassembly fails, so a failure shows up as a text mismatch in the
// caller. Without an error argument the message goes to a local string and is dropped.
std::string Disasm(const std::vector<uint32_t>& tokens, std::string* error = nullptr) {
    std::string text, e;
    if (!D3dShaderDisassemble(tokens.data(), uint32_t(tokens.size()), &text, error ? error : &e)) return "";
    return text;
}

// Uses EXPECT rather than ASSERT because googletest's fatal checks need a void function. A failed
// assembly is recorded, and the caller still gets whatever tokens were written.
std::vector<uint32_t> ShAsm(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error << "\n" << text;
    return tokens;
}

TEST(D3dShader, Key0DisassemblesAndAssemblesExactly) {
    EXPECT_EQ(Disasm(kKey0), kKey0Text);
    EXPECT_EQ(ShAsm(kKey0Text), kKey0);
    D3dShaderProgram p;
    std::string error;
    ASSERT_TRUE(D3dShaderDecode(kKey0.data(), uint32_t(kKey0.size()), true, &p, &error)) << error;
    // The dcl takes no slot: four for m4x4, one for dp4 and one for mad make 6.
    EXPECT_EQ(p.slots, 6u);  // m4x4 counts four
    // r0 is the sole temporary named: dp4 writes r0.z and mad reads it.
    EXPECT_EQ(p.tempCount, 1u);
    // Encoding the decoded program must restore the input word for word, so decoding may lose
    // nothing of this stream.
    EXPECT_EQ(D3dShaderEncode(p), kKey0);
}

// Texts in their canonical form (as the disassembler prints them) with the tokens they
// must give; the tokens are written by hand from the token layout.
struct TokenCase {
    const char* text;
    std::vector<uint32_t> tokens;
};

// Both directions are held against fixed tokens. A plain round trip would miss a mistake that the
// assembler and disassembler share.
TEST(D3dShader, HandWrittenTokens) {
    // Reading a few words: in 0x81170000 the 7 is the mask xyz, the 1 before it is _sat and the 1
    // after the leading 8 is _x2. In 0x8F080000 the F is minus one in four bits, hence _d2, and
    // the 8 is the mask w. 0x40000002 is add with the co-issue bit. 0xA0E42035 is c[a0.x + 53]:
    // 0x2000 marks relative addressing and 0x35 is 53.
    const TokenCase cases[] = {
        {"ps_1_1\ntex t0\nmul r0, t0, v0\n",
         {0xFFFF0101u, 0x42u, 0xB00F0000u, 0x05u, 0x800F0000u, 0xB0E40000u, 0x90E40000u, 0xFFFFu}},
        {"ps_1_1\nmul_x2_sat r0.xyz, t0_bx2, 1-v0\n+add_d2 r0.w, -c1_bias.w, r1\n",
         {0xFFFF0101u, 0x05u, 0x8117'0000u, 0xB4E40000u, 0x96E40000u, 0x40000002u, 0x8F080000u, 0xA3FF0001u,
          0x80E40001u, 0xFFFFu}},
        {"ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul_pp oC0, r0, c31\n",
         {0xFFFF0200u, 0x0200001Fu, 0x80000000u, 0xB0030000u, 0x0200001Fu, 0x90000000u, 0xA00F0800u,
          0x03000042u, 0x800F0000u, 0xB0E40000u, 0xA0E40800u, 0x03000005u, 0x802F0800u, 0x80E40000u,
          0xA0E4001Fu, 0xFFFFu}},
        {"vs_1_1\ndcl_blendindices v1\nmul r0.x, v1.z, c0.x\nmov a0.x, r0.x\nm4x3 oPos.xyz, v0, c[a0.x + 53]\n",
         {0xFFFE0101u, 0x1Fu, 0x80000002u, 0x900F0001u, 0x05u, 0x80010000u, 0x90AA0001u, 0xA0000000u, 0x01u,
          0xB0010000u, 0x80000000u, 0x15u, 0xC0070000u, 0x90E40000u, 0xA0E42035u, 0xFFFFu}},
        {"vs_1_1\ndef c5, 0.5, 1, 0, -2\ndcl_texcoord3 v10\nmov oT3.xy, v10.yxzw\n",
         {0xFFFE0101u, 0x51u, 0xA00F0005u, 0x3F000000u, 0x3F800000u, 0x0u, 0xC0000000u, 0x1Fu, 0x80030005u,
          0x900F000Au, 0x01u, 0xE0030003u, 0x90E1000Au, 0xFFFFu}},
        {"ps_1_4\ntexld r0, t0\nphase\ncmp r1, r0_x2, c0, -t1_bx2\n",
         {0xFFFF0104u, 0x42u, 0x800F0000u, 0xB0E40000u, 0xFFFDu, 0x58u, 0x800F0001u, 0x87E40000u, 0xA0E40000u,
          0xB5E40001u, 0xFFFFu}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShAsm(c.text), c.tokens);
        std::string error;
        EXPECT_EQ(Disasm(c.tokens, &error), c.text) << error;
    }
}

// Each text goes through the assembler and back out of the disassembler, so the result must come
// out in the canonical spelling, whatever form went in.
TEST(D3dShader, AssemblerAcceptsOtherSpellings) {
    // Accepted variants are a dotted version, both comment styles, the offset before a0.x, rgba
    // letters and an explicit usage index 0. A short source swizzle repeats its last letter, so
    // .xy becomes .xyyy.
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"vs.1.1\n  // comment\nmov oD0, c[ 3 + a0.x ].w ; trailing\n", "vs_1_1\nmov oD0, c[a0.x + 3].w\n"},
        {"ps.1.1\nmov r0.rgb, v0.bgra\n", "ps_1_1\nmov r0.xyz, v0.zyxw\n"},
        {"ps_1_1\nmov r0, -v0.xy\n", "ps_1_1\nmov r0, -v0.xyyy\n"},
        {"vs_1_1\ndcl_texcoord0 v7\nmov oT0, c[a0.x]\n", "vs_1_1\ndcl_texcoord v7\nmov oT0, c[a0.x]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Disasm(ShAsm(c.text)), c.canonical);
    }
}

TEST(D3dShader, CommentTokensAreSkipped) {
    // The comment's words include an end token, which must not end the program.
    std::vector<uint32_t> tokens = {0xFFFE0101u, 0x0002FFFEu, 0xDEADBEEFu, 0x0000FFFFu, 0x0000FFFFu};
    // Puts kKey0's body, without its version and end tokens, before the last word. The high half
    // of 0x0002FFFE gives a length of 2, so 0xDEADBEEF and the first 0x0000FFFF belong to the
    // comment and the final 0x0000FFFF ends the program.
    tokens.insert(tokens.end() - 1, kKey0.begin() + 1, kKey0.end() - 1);
    EXPECT_EQ(Disasm(tokens), kKey0Text);
}

// A vs_1_1 program of dcl plus `count` m4x4 and `extra` movs.
std::vector<uint32_t> SlotProgram(int m4x4Count, int movCount, int temp) {
    std::string text = "vs_1_1\ndcl_position v0\n";
    // Each m4x4 costs four slots and each mov one, so SlotProgram(31, 4, 0) comes to 31 * 4 + 4 =
    // 128.
    for (int i = 0; i < m4x4Count; ++i) text += "m4x4 r0, v0, c0\n";
    // The register read here sets the highest temporary the program names. Numbering starts at r0,
    // so temp 11 reaches the twelfth register and temp 12 the thirteenth.
    for (int i = 0; i < movCount; ++i) text += "mov oPos, r" + std::to_string(temp) + "\n";
    return ShAsm(text);
}

// Decodes each program twice. With validation on, the result must match the table; with it off,
// all of them must decode, which pins these limits to the validating pass. The cases built from
// text also need the assembler to accept programs over the limits.
TEST(D3dShader, ValidationLimits) {
    const struct {
        const char* name;
        std::vector<uint32_t> tokens;
        bool valid;
    } cases[] = {
        {"128 slots", SlotProgram(31, 4, 0), true},
        {"129 slots", SlotProgram(32, 1, 0), false},
        {"12th temporary", SlotProgram(1, 1, 11), true},
        {"13th temporary", SlotProgram(1, 1, 12), false},
        {"ps_1_1 third temporary", ShAsm("ps_1_1\nmov r2, v0\nmov r0, r2\n"), false},
        {"ps_1_1 nine arithmetic", ShAsm("ps_1_1\n" + [] {
                                          std::string s;
                                          // Nine separate arithmetic instructions go one over what
                                          // ps_1_1 allows, while the eight pairs of the next case
                                          // pass.
                                          for (int i = 0; i < 9; ++i) s += "mov r0, v0\n";
                                          return s;
                                      }()),
         false},
        {"ps_1_1 eight plus co-issued", ShAsm("ps_1_1\n" + [] {
                                               std::string s;
                                               // Sixteen instructions in eight pairs. A co-issued
                                               // pair counts once against the limit, and its halves
                                               // write separate channels, xyz and w. In the refused
                                               // pair further down, the first mov has no mask, so
                                               // it writes w as well and clashes with its partner.
                                               for (int i = 0; i < 8; ++i) s += "mov r0.xyz, v0\n+mov r0.w, v1\n";
                                               return s;
                                           }()),
         true},
        {"co-issued pair both writing alpha", ShAsm("ps_1_1\nmov r0, v0\n+mov r0.w, v1\n"), false},
        {"co-issued pair alpha first", ShAsm("ps_1_1\nmov r0.w, v0\n+mov r0.xy, v1\n"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3dShaderProgram p;
        std::string error;
        EXPECT_EQ(D3dShaderDecode(c.tokens.data(), uint32_t(c.tokens.size()), true, &p, &error), c.valid) << error;
        // The same tokens without validation: p and error are reused, and this must succeed
        // whatever the first call returned.
        EXPECT_TRUE(D3dShaderDecode(c.tokens.data(), uint32_t(c.tokens.size()), false, &p, &error)) << error;
    }
}

// These streams are decoded with validation off, so the refusals must come from the decoding
// itself and not from the limits tested above.
TEST(D3dShader, RefusedStreams) {
    // Copies kKey0 and replaces one word, leaving the rest valid. The dp4 sits at index 8, its
    // destination at 9 and its sources at 10 and 11; index 2 is the usage word of the dcl. For
    // example, key0With(11, 0xA0E40100u) turns c7 into c256. Reordering kKey0 would make these
    // indexes hit other words.
    auto key0With = [](size_t at, uint32_t word) {
        std::vector<uint32_t> t = kKey0;
        t[at] = word;
        return t;
    };
    // Some lengths to note: "truncated" keeps ten words and so stops after the dp4's destination,
    // with both sources gone. "comment past the end" announces five words where two follow.
    // "ps_2_0 wrong length" gives mov a length of 1 although it has two operands. The empty case
    // passes a count of 0, and data() of an empty vector may be null.
    const struct {
        const char* name;
        std::vector<uint32_t> tokens;
    } cases[] = {
        {"empty", {}},
        {"vs_2_0", key0With(0, 0xFFFE0200u)},
        {"ps_3_0", {0xFFFF0300u, 0xFFFFu}},
        {"unknown opcode", key0With(8, 0x0000003Fu)},
        {"pixel opcode in a vertex program", key0With(8, 0x00000042u)},
        {"length bits in 1.x", key0With(8, 0x03000009u)},
        {"predicated", key0With(8, 0x10000009u)},
        {"co-issue in a vertex program", key0With(8, 0x40000009u)},
        {"constant 256", key0With(11, 0xA0E40100u)},
        {"sampler register in a vertex program", key0With(11, 0xA0E40800u)},
        {"source token without its high bit", key0With(10, 0x10E40000u)},
        {"empty write mask", key0With(9, 0x80000000u)},
        {"relative destination", key0With(9, 0x80042000u)},
        {"saturate in vs_1_1", key0With(9, 0x80140000u)},
        {"abs source modifier", key0With(10, 0x9BE40000u)},
        {"output read as a source", key0With(10, 0xC0E40000u)},
        {"input written", key0With(9, 0x90040000u)},
        {"bad usage", key0With(2, 0x8000001Fu)},
        {"truncated", std::vector<uint32_t>(kKey0.begin(), kKey0.begin() + 10)},
        {"no end token", std::vector<uint32_t>(kKey0.begin(), kKey0.end() - 1)},
        {"comment past the end", {0xFFFE0101u, 0x0005FFFEu, 0u, 0xFFFFu}},
        {"def of infinity", {0xFFFE0101u, 0x51u, 0xA00F0000u, 0x7F800000u, 0u, 0u, 0u, 0xFFFFu}},
        {"ps_1_1 _x2 source", {0xFFFF0101u, 0x01u, 0x800F0000u, 0x97E40000u, 0xFFFFu}},
        {"ps_1_1 texture op into r0", {0xFFFF0101u, 0x42u, 0x800F0000u, 0xFFFFu}},
        {"ps_1_1 co-issue first", {0xFFFF0101u, 0x40000001u, 0x800F0000u, 0x90E40000u, 0xFFFFu}},
        {"ps_2_0 wrong length", {0xFFFF0200u, 0x01000001u, 0x800F0800u, 0x80E40000u, 0xFFFFu}},
        {"ps_2_0 sampler type 7", {0xFFFF0200u, 0x0200001Fu, 0xB8000000u, 0xA00F0800u, 0xFFFFu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3dShaderProgram p;
        std::string error;
        EXPECT_FALSE(D3dShaderDecode(c.tokens.data(), uint32_t(c.tokens.size()), false, &p, &error));
        // A refusal must also say why, so an empty message fails the test.
        EXPECT_FALSE(error.empty());
    }
}

TEST(D3dShader, AssemblerErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 0: no version line"},
        {"vs_3_0\n", "line 1: expected a version"},
        {"vs_1_1\nfoo r0, r1\n", "line 2: unknown instruction 'foo'"},
        {"vs_1_1\n\nmov r0\n", "line 3: 'mov' takes 2 operands"},
        {"vs_1_1\nmov r0.yx, v0\n", "line 2: bad destination"},
        {"vs_1_1\nmov r0, q0\n", "line 2: bad source"},
        {"vs_1_1\nmov_x9 r0, v0\n", "line 2: unknown modifier '_x9'"},
        {"vs_1_1\nmov r0, c300\n", "line 2: register 300"},
        {"vs_1_1\ndcl_bogus v0\n", "line 2: unknown declaration usage"},
        {"ps_1_1\ntex r0\n", "line 2: texture instruction"},
        {"vs_1_1\ndef c0, 1, 2, x, 4\n", "line 2: bad number 'x'"},
        {"ps_1_1\nmov r0, v0\n\n+mov r0.w, v1\n+mov r1.w, v1\n", "line 5: co-issue without a partner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_FALSE(D3dShaderAssemble(c.text, &tokens, &error));
        // Compares just the first strlen(c.error) characters, which leaves the rest of the message
        // free to change. A message shorter than the prefix also fails.
        EXPECT_EQ(error.compare(0, std::strlen(c.error), c.error), 0) << error;
    }
    // The program is checked as a whole, once: a fault deep in a long one still names its line.
    std::string text = "vs_1_1\n";
    // Far more than the 128 slots validation allows, which the assembler must still accept.
    for (int i = 0; i < 4000; ++i) text += "mov r0, v0\n";
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error;
    // The version and end tokens, plus an opcode, a destination and a source for each mov: 12002
    // words.
    EXPECT_EQ(tokens.size(), 2u + 4000u * 3u);
    EXPECT_FALSE(D3dShaderAssemble(text + "mov r0, v0\n+mov r1, v1\n", &tokens, &error));
    // The ten characters include the colon, so a longer number starting with 4003 would not match.
    EXPECT_EQ(error.compare(0, 10, "line 4003:"), 0) << error;
}

// Mutated streams: never a crash or sanitizer report; whatever is accepted disassembles,
// assembles back and decodes to the same text and the same tokens.
TEST(D3dShader, SeededMutationLoop) {
    // Starting from accepted programs of both kinds, 1.x and 2.0, lets many mutants get past the
    // version and opcode checks to the operand rules.
    const std::vector<std::vector<uint32_t>> seeds = {
        kKey0,
        ShAsm("ps_1_1\ntex t0\nmul_x2_sat r0.xyz, t0_bx2, 1-v0\n+add_d2 r0.w, -c1_bias.w, r1\n"),
        ShAsm("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul_pp oC0, r0, c31\n"),
        ShAsm("vs_1_1\ndef c5, 0.5, 1, 0, -2\ndcl_blendindices v1\nmov a0.x, v1.x\nm4x3 oPos.xyz, v0, c[a0.x + 53]\n"),
        ShAsm("ps_1_4\ntexld r0, t0\nphase\ncmp r1, r0_x2, c0, -t1_bx2\n"),
    };
    // The fixed seed repeats the same run. mt19937's output is set by the C++ standard, and plain
    // remainders are used instead of library distributions, whose results may differ between
    // implementations.
    std::mt19937 rng(70);
    uint32_t accepted = 0;
    for (int iteration = 0; iteration < 30000; ++iteration) {
        std::vector<uint32_t> t = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 3);
        // A cut can leave no words at all, and the next edit would then take a remainder by zero.
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const size_t at = rng() % t.size();
            switch (rng() % 5) {
            case 0: t[at] ^= 1u << (rng() % 32); break;
            case 1: t[at] = rng(); break;
            // Inverts one hex digit: on 0xA0E40007 the lowest digit turns 7 into 8, making c7 into
            // c8.
            case 2: t[at] ^= 0xFu << (4 * (rng() % 8)); break;
            // at is below the size, so this always shortens the stream, down to nothing when at is
            // 0.
            case 3: t.resize(at); break;
            // Repeats a word already in the stream, which shifts the later ones by one place. The
            // inserted value refers into the same vector, which std::vector's insert has to
            // handle.
            default: t.insert(t.begin() + long(at), t[rng() % t.size()]); break;
            }
        }
        D3dShaderProgram p;
        std::string error;
        // Both passes see the same mutant, so one iteration can add two to accepted.
        for (bool validate : {false, true}) {
            if (!D3dShaderDecode(t.data(), uint32_t(t.size()), validate, &p, &error)) {
                ASSERT_FALSE(error.empty());
                continue;
            }
            ++accepted;
            const std::string text = D3dShaderDisassemble(p);
            std::vector<uint32_t> again;
            ASSERT_TRUE(D3dShaderAssemble(text, &again, &error)) << error << "\n" << text;
            // Compared with the encoding of p rather than with t, because t may hold comment words
            // that the decoder skips and the text does not show.
            ASSERT_EQ(again, D3dShaderEncode(p)) << text;
            D3dShaderProgram q;
            // Decoded under the same validate setting, so a program that passed the limits must
            // pass them again after the trip through text.
            ASSERT_TRUE(D3dShaderDecode(again.data(), uint32_t(again.size()), validate, &q, &error)) << error;
            ASSERT_EQ(D3dShaderDisassemble(q), text);
            // Translation either gives a whole program or says why not.
            D3dShaderGlslOptions options;
            options.samplerKind[0] = 2;
            options.samplerKind[1] = 3;
            // Draws from the same generator, and only for accepted streams. A change in what the
            // decoder accepts therefore shifts all later mutations.
            options.projected = uint8_t(rng());
            std::string glsl;
            // Failing to translate is allowed here, since the decoder takes programs that GL
            // cannot express. The else still belongs to this if, because googletest's macros guard
            // against the dangling else.
            if (D3dShaderTranslate(p, options, &glsl, &error)) ASSERT_NE(glsl.find("void main()"), std::string::npos);
            else ASSERT_FALSE(error.empty());
        }
    }
    EXPECT_GT(accepted, 1000u);  // the loop must reach past the first checks
}

}  // namespace

namespace {

// Creation refuses what decodes but cannot run: a volume sampler has no GL translation.
TEST(D3dShader, CreationCheckRefusesWhatDoesNotTranslate) {
    D3dShaderProgram program;
    // Differs from the flat program below in the sampler declaration alone, so the volume type
    // must be what causes the refusal.
    const std::vector<uint32_t> volume = ShAsm("ps_2_0\ndcl t0\ndcl_volume s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    EXPECT_EQ(D3dShaderCheckCreate(volume.data(), uint32_t(volume.size()), true, true, "CreatePixelShader", &program),
              D3dErrInvalidCall);
    const std::vector<uint32_t> flat = ShAsm("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    EXPECT_EQ(D3dShaderCheckCreate(flat.data(), uint32_t(flat.size()), true, true, "CreatePixelShader", &program),
              D3dOk);
    // Operands the decoder would take but GL refuses: each program is a valid one with one
    // register token changed.
    auto with = [](std::vector<uint32_t> tokens, uint32_t from, uint32_t to) {
        // Changes the first match and stops, so later copies of the word stay. If nothing matches,
        // the program comes back unchanged and still valid, and the refusal expected below would
        // fail.
        for (uint32_t& t : tokens)
            if (t == from) {
                t = to;
                break;
            }
        return tokens;
    };
    // For example, 0xA0E40000 is c0 as a source, and 0xA0E40800 is s0 in the same position.
    const struct {
        const char* name;
        std::vector<uint32_t> tokens;
    } refused[] = {
        {"ps_2_0 arithmetic reading a sampler",
         with(ShAsm("ps_2_0\ndcl_2d s0\nmov oC0, c0\n"), 0xA0E40000u, 0xA0E40800u)},
        {"ps_2_0 texld coordinates from a sampler",
         with(ShAsm("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n"), 0xB0E40000u, 0xA0E40800u)},
        {"ps_2_0 texkill of oC0", with(ShAsm("ps_2_0\ntexkill r0\nmov oC0, c0\n"), 0x800F0000u, 0x800F0800u)},
        {"ps_1_4 texdepth of t5", with(ShAsm("ps_1_4\ntexdepth r5\n"), 0x800F0005u, 0xB00F0005u)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D3dShaderCheckCreate(c.tokens.data(), uint32_t(c.tokens.size()), true, true, "CreatePixelShader",
                                       &program),
                  D3dErrInvalidCall);
    }
    // The texkill program from the table without its edit: it must be accepted, which ties the
    // refusal above to oC0 as the operand.
    const std::vector<uint32_t> kill = ShAsm("ps_2_0\ntexkill r0\nmov oC0, c0\n");
    EXPECT_EQ(D3dShaderCheckCreate(kill.data(), uint32_t(kill.size()), true, true, "CreatePixelShader", &program),
              D3dOk);
}

}  // namespace
