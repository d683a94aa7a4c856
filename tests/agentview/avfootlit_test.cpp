// The lit footprints' material data: a material file whose shader chunk the Direct3D 9
// back end accepts (the drawn tests show it lighting a print).
#include "agentview/footprint/avfootlit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/d3d9/dx9shaderdata.h"

namespace {

// The offset of the chunk with this tag after the file's magic and version, or -1.
long FlChunkAt(const std::vector<uint8_t>& bytes, const char tag[4]) {
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], tag, 4) == 0) return long(at);
        at += 8 + size;
    }
    return -1;
}

TEST(FootLitData, IsMaterialDataWithAShaderChunkTheBackEndAccepts) {
    const std::vector<uint8_t>& bytes = AvFootLitData();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "AMAT", 4), 0);
    const long shader = FlChunkAt(bytes, "DX9S");
    ASSERT_GE(shader, 0);
    EXPECT_TRUE(Dx9ShaderDataValid(&bytes[size_t(shader)], bytes.size() - size_t(shader)));
    EXPECT_EQ(&AvFootLitData(), &bytes) << "made once";
    EXPECT_EQ(AvFootLitMaterial(nullptr, 64), nullptr);
}

}  // namespace
