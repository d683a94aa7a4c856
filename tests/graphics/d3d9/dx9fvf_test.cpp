/*
 * Checks the path from the engine's vertex format bits to a Direct3D 9 vertex declaration.
 * Dx9VertexCode turns the bits into a code and Dx9DeclarationOf expands a code into elements;
 * 0x10112, for one, appears in both tables. The last test sets codes on a recording device to see
 * when a declaration is created, reused and destroyed.
 */
#include "graphics/d3d9/dx9fvf.h"

#include <gtest/gtest.h>

#include "graphics/d3d9/dx9testenv.h"
#include "support/fatal.h"

namespace {

TEST(Dx9Fvf, VertexCodes) {
    // Each pair is format bits, then code. 0x0109 gives 0x142, which in Direct3D FVF flags is
    // position 0x2, diffuse 0x40 and one texture coordinate set 0x100.
    const uint32_t cases[][2] = {
        {0x0103, 0x8106}, {0x0115, 0x10112}, {0x0049, 0x40042}, {0x0001, 0x2},      {0x0109, 0x142},
        {0x0425, 0x20312}, {0x8001, 0x802},  {0x0505, 0x312},   {0x000D, 0x52},
    };
    for (const auto& c : cases) EXPECT_EQ(Dx9VertexCode(c[0]), c[1]) << std::hex << c[0];
}

TEST(Dx9Fvf, RefusedCodes) {
    EXPECT_FATAL(Dx9VertexCode(0x0002), nullptr);  // matrix index without position
    EXPECT_FATAL(Dx9VertexCode(0x0045), nullptr);  // packed frame with a normal
    EXPECT_FATAL(Dx9VertexCode(0x0081), nullptr);  // an unknown bit
}

struct Element {
    uint16_t offset;
    uint8_t type, usage, index;
};

void ExpectLayout(uint32_t code, std::vector<Element> want) {
    D3dVertexElement e[16];
    const uint32_t n = Dx9DeclarationOf(code, e);
    // One more than wanted, for the end marker. A mismatch returns here, before the loop could
    // read elements that were not written.
    ASSERT_EQ(n, want.size() + 1) << std::hex << code;
    for (uint32_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(e[i].stream, 0);
        EXPECT_EQ(e[i].method, 0);
        EXPECT_EQ(e[i].offset, want[i].offset) << i;
        EXPECT_EQ(e[i].type, want[i].type) << i;
        EXPECT_EQ(e[i].usage, want[i].usage) << i;
        EXPECT_EQ(e[i].usageIndex, want[i].index) << i;
    }
    EXPECT_EQ(e[n - 1].stream, 0xFF);
    EXPECT_EQ(e[n - 1].type, D3dDeclUnused);
}

TEST(Dx9Fvf, DeclarationLayouts) {
    // Offsets add up the sizes of the elements before them, 12 bytes for Float3, 4 for D3dColor
    // and 8 for Float2; here the texture coordinate sits at 3 x 12 = 36.
    ExpectLayout(0x10112, {{0, D3dDeclFloat3, D3dDeclUsagePosition, 0},
                           {12, D3dDeclFloat3, D3dDeclUsageNormal, 0},
                           {24, D3dDeclFloat3, D3dDeclUsageTangent, 0},
                           {36, D3dDeclFloat2, D3dDeclUsageTexCoord, 0}});
    ExpectLayout(0x40042, {{0, D3dDeclFloat3, D3dDeclUsagePosition, 0},
                           {12, D3dDeclD3dColor, D3dDeclUsageColor, 0},
                           {16, D3dDeclD3dColor, D3dDeclUsageNormal, 0},
                           {20, D3dDeclD3dColor, D3dDeclUsageTangent, 0},
                           {24, D3dDeclD3dColor, D3dDeclUsageBinormal, 0}});
    ExpectLayout(0x18206, {{0, D3dDeclFloat3, D3dDeclUsagePosition, 0},
                           {12, D3dDeclD3dColor, D3dDeclUsageBlendIndices, 0},
                           {16, D3dDeclFloat3, D3dDeclUsageTangent, 0},
                           {28, D3dDeclFloat2, D3dDeclUsageTexCoord, 0},
                           {36, D3dDeclFloat2, D3dDeclUsageTexCoord, 1}});
}

class Dx9FvfDevice : public Dx9Test {};

TEST_F(Dx9FvfDevice, OneDeclarationPerCode) {
    Dx9Device* dev = Create();
    ASSERT_NE(dev, nullptr);
    ASSERT_NE(dev->device, nullptr);
    ClearCalls();
    Dx9SetVertexFormat(dev, 0x10112);
    Dx9SetVertexFormat(dev, 0x8106);
    Dx9SetVertexFormat(dev, 0x10112);
    uint32_t creates = 0, declSets = 0, fvfSets = 0;
    for (const std::string& c : Calls()) {
        creates += c.find("CreateVertexDeclaration") != std::string::npos;
        declSets += c.find("SetVertexDeclaration") != std::string::npos;
        fvfSets += c.find("SetFVF") != std::string::npos;
    }
    // 0x10112 needs a declaration, made once and bound on both of its calls; 0x8106 goes through
    // SetFVF in between, which is why the second bind cannot be skipped.
    EXPECT_EQ(creates, 1u);
    EXPECT_EQ(declSets, 2u);
    EXPECT_EQ(fvfSets, 1u);
    EXPECT_EQ(dev->declarations.Count(), 1u);
    Dx9DestroyVertexFormats(dev);
    EXPECT_EQ(dev->declarations.Count(), 0u);
}

}  // namespace
