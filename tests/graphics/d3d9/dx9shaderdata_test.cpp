/*
 * Builds a small shader chunk word by word and checks which chunks Dx9ShaderDataValid accepts.
 * Build returns the bytes together with the positions of chosen fields, and the damage cases
 * overwrite one of those fields in a fresh copy and expect a refusal. Offsets in the chunk are
 * relative to the field that holds them, so Get(field) + field is the position of the target. A
 * last test feeds random edits to the validator only to exercise its reads.
 */
#include "graphics/d3d9/dx9shaderdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/d3d9/dx9chunk.h"

namespace {

using Writer = Dx9sBytes;

// Field positions of the sample chunk the cases edit.
struct Sample {
    Writer w;
    // These are byte positions in w, not values. Setting passCodes damages the offset itself,
    // while setting Get(passCodes) + passCodes changes the first code it points at.
    uint32_t samplerWords, vsTokens, vsRegs, psRecord, techName, passRecord, passSamplers, passPixel, passVertex,
        passCodes, renderBlock;
};

// One technique "high" of one pass: a sampler block, a vertex program with one
// constant, a pixel program, a render-state block and one coordinate code.
Sample Build() {
    Sample s;
    Writer& w = s.w;
    // The header is 32 bytes: the tag at 0, the size at 4, then pairs of count and table offset
    // for sampler blocks at 8, programs at 16 and techniques at 24. Tables are filled in later
    // through Point.
    w.Tag("DX9S");
    uint32_t size = w.Put(0);
    w.Put(1);
    uint32_t samplerTable = w.Put(0);
    w.Put(2);
    uint32_t programTable = w.Put(0);
    w.Put(1);
    uint32_t techTable = w.Put(0);
    // Sampler block table and record.
    w.Point(samplerTable, w.Here());
    uint32_t samplerEntry = w.Put(0);
    w.Point(samplerEntry, w.Here());
    w.Put(0);
    // The length counts the mask and its values: 0x60 has two bits set, so one mask word and two
    // values make 3.
    s.samplerWords = w.Put(3);
    uint32_t wordsOffset = w.Put(0);
    w.Point(wordsOffset, w.Here());
    w.Put(0x60), w.Put(2), w.Put(2);
    // Programs.
    w.Point(programTable, w.Here());
    // The order of the entries gives the program indices the pass uses below: 0 is the vertex
    // program, 1 the pixel program.
    uint32_t vsEntry = w.Put(0), psEntry = w.Put(0);
    auto program = [&](uint32_t version, const char* name, uint32_t* tokensField, uint32_t* regsField) {
        uint32_t at = w.Tag("SHAD");
        uint32_t rsize = w.Put(0);
        uint32_t tokens = w.Put(2);
        uint32_t code = w.Put(0);
        w.Put(name ? 1 : 0);
        // Without a name the constant count is 0 and both offsets stay 0, as nothing is written
        // for them.
        uint32_t regs = w.Put(0), names = w.Put(0);
        w.Point(code, w.Here());
        w.Put(version), w.Put(0x0000FFFF);
        if (name) {
            w.Point(regs, w.Here());
            // Register 4 in the low half and a count of 4 in the high half, so c4 to c7. The
            // damage case writes plain 4, which makes the count 0.
            w.Put(4 + 4 * 65536);
            w.Point(names, w.Here());
            uint32_t nameOffset = w.Put(0);
            w.Point(nameOffset, w.Text(name));
        }
        w.Set(rsize, w.Here() - at - 8);
        if (tokensField) *tokensField = tokens;
        if (regsField) *regsField = regs;
        return at;
    };
    w.Point(vsEntry, program(0xFFFE0101, "grWorldViewProj", &s.vsTokens, &s.vsRegs));
    s.psRecord = program(0xFFFF0101, nullptr, nullptr, nullptr);
    w.Point(psEntry, s.psRecord);
    // Technique and pass.
    w.Point(techTable, w.Here());
    uint32_t techEntry = w.Put(0);
    uint32_t tech = w.Tag("TECH");
    w.Point(techEntry, tech);
    uint32_t techSize = w.Put(0);
    s.techName = w.Put(0);
    w.Put(0);
    w.Put(1);
    uint32_t passTable = w.Put(0);
    w.Put(0x0101 | (0x0101u << 16));
    w.Point(s.techName, w.Text("high"));
    w.Point(passTable, w.Here());
    uint32_t passEntry = w.Put(0);
    s.passRecord = w.Tag("PASS");
    w.Point(passEntry, s.passRecord);
    uint32_t passSize = w.Put(0);
    w.Put(3);
    uint32_t render = w.Put(0);
    // The count stands directly before its offset, which is why the damage cases reach it as
    // passSamplers - 4; the coordinate codes are laid out the same way.
    w.Put(1);
    s.passSamplers = w.Put(0);
    s.passPixel = w.Put(1);
    s.passVertex = w.Put(0);
    w.Put(1);
    s.passCodes = w.Put(0);
    uint32_t transforms = w.Put(0);
    w.Put(0), w.Put(0x1);
    // The pass size is closed here and covers only the fixed fields. The blocks they point at
    // follow the record but still lie inside the technique, whose size is set after them.
    w.Set(passSize, w.Here() - s.passRecord - 8);
    s.renderBlock = w.Here();
    w.Point(render, w.Here());
    w.Put(0x400000), w.Put(0), w.Put(1);
    w.Point(s.passSamplers, w.Here());
    w.Put(0);
    w.Point(s.passCodes, w.Here());
    w.Put(0);
    w.Point(transforms, w.Here());
    w.Put(0xFFFFFFFF);
    w.Set(techSize, w.Here() - tech - 8);
    w.Set(size, w.Here() - 8);
    return s;
}

bool Valid(const Writer& w) { return Dx9ShaderDataValid(w.b.data(), w.b.size()); }

TEST(Dx9ShaderData, SampleIsValid) {
    Sample s = Build();
    EXPECT_TRUE(Valid(s.w));
    s.w.Set(s.w.Get(s.passCodes) + s.passCodes, 0xFFFFFFFF);  // no code
    EXPECT_TRUE(Valid(s.w));
    // The low four bits are the kind and the next two the space: 0x2D is kind 13 in space 2. Kind
    // 13 is the last one accepted, as 0x2E is refused below.
    s.w.Set(s.w.Get(s.passCodes) + s.passCodes, 0x2D);  // depth, kind 13
    EXPECT_TRUE(Valid(s.w));
    // A chunk with no programs and no techniques is valid too (nothing to choose).
    Writer empty;
    empty.Tag("DX9S");
    // Six words follow the size field, so it holds 24.
    empty.Put(24);
    for (int i = 0; i < 6; ++i) empty.Put(0);
    EXPECT_TRUE(Valid(empty));
}

TEST(Dx9ShaderData, DamagedChunksAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Sample&)> damage;
    };
    // Some values are picked to slip past a weaker check. A program count of 0x40000000 times four
    // bytes an entry is 2^32, which wraps to 0 in 32 bits. Render mask 0x80 still has one bit set,
    // like 0x400000, so the block keeps its length and only the chosen state is wrong.
    const Case cases[] = {
        {"offset past the chunk", [](Sample& s) { s.w.Set(s.passCodes, 0x100000); }},
        {"negative offset before the chunk", [](Sample& s) { s.w.Set(s.techName, 0x80000000); }},
        {"bytecode starts inside its record and ends outside",
         [](Sample& s) { s.w.Set(s.vsTokens, 40); }},
        {"register count 0", [](Sample& s) { s.w.Set(s.w.Get(s.vsRegs) + s.vsRegs, 4); }},
        {"eight coordinate codes", [](Sample& s) { s.w.Set(s.passCodes - 4, 8); }},
        {"coordinate code of kind 14", [](Sample& s) { s.w.Set(s.w.Get(s.passCodes) + s.passCodes, 0x2E); }},
        {"eight samplers", [](Sample& s) { s.w.Set(s.passSamplers - 4, 8); }},
        {"sampler index past the table", [](Sample& s) { s.w.Set(s.w.Get(s.passSamplers) + s.passSamplers, 1); }},
        {"pixel program index equals the count", [](Sample& s) { s.w.Set(s.passPixel, 2); }},
        {"pixel program that is a vertex program", [](Sample& s) { s.w.Set(s.passPixel, 0); }},
        {"vertex program that is a pixel program", [](Sample& s) { s.w.Set(s.passVertex, 1); }},
        {"wrong pass tag", [](Sample& s) { s.w.Set(s.passRecord, 0x53534150 + 1); }},
        {"render block length", [](Sample& s) { s.w.Set(s.renderBlock, 0x400001); }},
        {"render state without a default", [](Sample& s) { s.w.Set(s.renderBlock, 0x80); }},
        {"sampler block length", [](Sample& s) { s.w.Set(s.samplerWords, 2); }},
        {"size beyond the data", [](Sample& s) { s.w.Set(4, s.w.Get(4) + 4); }},
        {"name without its end", [](Sample& s) { s.w.b.resize(s.w.b.size()); s.w.Set(s.techName, s.w.Here() - 4 - s.techName); s.w.Set(s.w.Here() - 4, 0x41414141); }},
        {"program count overflowing", [](Sample& s) { s.w.Set(16, 0x40000000); }},
    };
    for (const Case& c : cases) {
        Sample s = Build();
        c.damage(s);
        EXPECT_FALSE(Valid(s.w)) << c.what;
    }
    Sample s = Build();
    // The size field still describes the whole chunk, so each shorter length, starting with 0,
    // must be refused.
    for (size_t cut = 0; cut < s.w.b.size(); cut += 4) EXPECT_FALSE(Dx9ShaderDataValid(s.w.b.data(), cut)) << cut;
}

TEST(Dx9ShaderData, SeededMutationsStayInBounds) {
    const Sample s = Build();
    // The fixed seed makes a failing run repeatable. The validator's answer is ignored, because an
    // edit may leave the chunk valid.
    std::mt19937 rng(77);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> b = s.w.b;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        // Copied to a buffer of its exact size so that a read past it is caught.
        std::vector<uint8_t> exact(b);
        Dx9ShaderDataValid(exact.data(), exact.size());
    }
}

}  // namespace
