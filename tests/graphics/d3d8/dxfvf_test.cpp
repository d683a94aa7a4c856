#include "graphics/d3d8/dxfvf.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

namespace {

struct FvfCase {
    uint32_t fvf, code, size;
};

TEST(DxFvf, CodesAndSizes) {
    const FvfCase cases[] = {
        {0x0103, 0x1106, 24},  // blended position and one set
        {0x0001, 0x2, 12},     {0x0005, 0x12, 24},     {0x000D, 0x52, 28},
        {0x0109, 0x142, 24},   {0x0505, 0x312, 48},    // the highest set bit gives the count
        {0x8001, 0x802, 76},   {0x010F, 0x1156, 40},
    };
    for (const FvfCase& c : cases) {
        EXPECT_EQ(DxVertexCode(c.fvf), c.code) << std::hex << c.fvf;
        EXPECT_EQ(DxVertexCodeSize(c.code), c.size) << std::hex << c.code;
    }
}

TEST(DxFvf, RefusedCodes) {
    for (uint32_t fvf : {0x0011u, 0x0021u, 0x0041u, 0x0002u, 0x0081u}) {
        EXPECT_FATAL(DxVertexCode(fvf), nullptr);
    }
    EXPECT_FATAL(DxVertexCodeSize(0x80), nullptr);  // a bit no row sizes
}

}  // namespace
