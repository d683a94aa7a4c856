// The shared buffer, fill and texture modules as the Direct3D 8 back end runs them.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9fill.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/d3d9/dx9texture.h"
#include "graphics/fvf/grfvf.h"

namespace {

// One geoset: vertices of position and matrix index (16 bytes each), indices 0..n-1.
struct Geoset {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
// The callbacks below receive only ids, so the test leaves its geometry here for them to find.
Geoset g_geoset;

// Reports the number of indices as the vertex count too, which holds because the indices are
// simply 0 to n-1.
void Indices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = static_cast<uint32_t>(g_geoset.indices.size());
    *indices = g_geoset.indices.data();
    *vertexCount = *count;
}
void Vertices(uint32_t, uint32_t* count, const uint8_t** bytes, uint32_t* format) {
    *count = static_cast<uint32_t>(g_geoset.vertices.size() / 16);
    *bytes = g_geoset.vertices.data();
    *format = GrFvfPosition | GrFvfMatrixIndex;
}
// Keeps the first dstSize bytes of each vertex. Position comes first, so going from 16 to 12 bytes
// just drops the matrix index. The target format must therefore be a leading part of the source
// format.
void Convert(void* dst, uint32_t dstFvf, const void* src, uint32_t srcFvf, uint32_t count, const GrMatrix*) {
    const uint32_t dstSize = GrFvfGetSize(dstFvf), srcSize = GrFvfGetSize(srcFvf);
    for (uint32_t v = 0; v < count; ++v)
        memcpy(static_cast<uint8_t*>(dst) + v * dstSize, static_cast<const uint8_t*>(src) + v * srcSize, dstSize);
}
void Matrices(uint32_t, uint32_t, const GrMatrix** matrices) {
    // Static, because the caller reads the palette after this function has returned.
    static GrMatrix palette[8];
    *matrices = palette;
}

uint32_t LevelFormat(uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits) {
    const uint32_t candidates[2] = {7, 0};  // "R 32F", then A8R8G8B8
    // Returning 0 ends the list of candidates after two attempts.
    if (attempt >= 2) return 0;
    *format = candidates[attempt];
    *bits = 32;
    return 1;
}
void Info(uint32_t, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
    size[0] = size[1] = 8;
    *levels = 1;
    *flags = 0;
}
uint32_t Kind(uint32_t) { return 0; }

class DxBuffer : public Dx8Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx8Test::SetUp();
        // Caps and callbacks are filled in before Create, which comes last so that the device
        // starts out with them. The two values are Direct3D's codes for vertex and pixel shader
        // 1.1.
        config.caps.vertexShaderVersion = 0xFFFE0101u;
        config.caps.pixelShaderVersion = 0xFFFF0101u;
        callbacks.DdiGetGeosetIndices = &Indices;
        callbacks.DdiGetGeosetVertices = &Vertices;
        callbacks.DdiConvertFvf = &Convert;
        callbacks.DdiGetPartMatrices = &Matrices;
        callbacks.DdiGetTextureLevelFormat = &LevelFormat;
        callbacks.DdiGetTextureInfo = &Info;
        callbacks.DdiGetTextureKind = &Kind;
        dev = Create();
    }
};

TEST_F(DxBuffer, SharedBuffersOfOneMebibyte) {
    struct Case {
        uint32_t bytes, capacity;
    };
    // Half a mebibyte is the limit: 524287 bytes still go into a shared buffer of 1048576, while
    // 524288 get a buffer of exactly their own size.
    for (const Case& c : {Case{524287, 1u << 20}, Case{524288, 524288}}) {
        Dx9BufferAlloc* a = Dx9BufferAllocVertices(dev, D3dFvfXyz, 1, c.bytes, false);
        ASSERT_TRUE(a && a->owner);
        EXPECT_EQ(a->owner->capacity, c.capacity) << c.bytes;
        Dx9BufferFree(dev, a);
    }
}

TEST_F(DxBuffer, HardwareBlendingUpToIndexSix) {
    // Seven matrices allow the indices 0 to 6, so 7 is the first that hardware blending cannot
    // reach.
    ASSERT_EQ(dev->skinningMatrices, 7u);
    for (uint32_t highest : {6u, 7u}) {
        // Both passes draw with the same ids, so the buffers of the first must be gone before the
        // geoset changes.
        Dx9BufferDestroyAll(dev);
        g_geoset.vertices.assign(3 * 16, 0);
        // Sets the matrix index of the second vertex: 16 bytes for the first, then 12 for the
        // position. One vertex out of range is enough to switch the whole part.
        memcpy(&g_geoset.vertices[16 + 12], &highest, 4);
        g_geoset.indices = {0, 1, 2};
        DdiDrawPartCmd draw{};
        draw.header = {sizeof draw, DdiCmdDrawGeoset};
        draw.geometryId = 1;
        draw.verticesId = 2;
        Dx9FillOut out;
        Dx9FillGeoset(dev, 0, &draw, &out);
        ASSERT_TRUE(out.vertices);
        const bool cpu = highest == 7;
        // With index 7 the vertices are transformed on the CPU and keep only the 12-byte position.
        // With index 6 they keep all 16 bytes.
        EXPECT_EQ(out.key, cpu ? uint32_t{D3dFvfXyz} : 0x1006u) << highest;
        EXPECT_EQ(out.vertices->stride, cpu ? 12u : 16u);
        EXPECT_EQ(out.pretransformed, cpu);
    }
}

TEST_F(DxBuffer, NoR32fFormatFallsBackToTheNext) {
    // Drops the calls made while the device was created, so that only those of the binding are
    // searched.
    ClearCalls();
    const int32_t ids[1] = {5};
    Dx9TextureBindStages(dev, 1, ids, 1.0f);
    bool made = false;
    for (const std::string& c : Calls()) {
        if (c.rfind("CreateTexture(", 0) == 0) {
            EXPECT_EQ(c, "CreateTexture(8, 8, 1, 0x0, " + std::to_string(D3dFmtA8R8G8B8) + ", 1)");
            made = true;
        }
    }
    // Without this the test would also pass if no texture had been created at all.
    EXPECT_TRUE(made);
}

}  // namespace
