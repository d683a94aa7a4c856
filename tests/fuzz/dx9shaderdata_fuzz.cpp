// libFuzzer target for "DX9S" chunks: the input is the chunk. The check alone must
// never read outside the input; then, with the size field made to match the input
// (as material data hands out whole chunks), the chunk is loaded as a material's
// precompiled shader object on a recording device and every pass is applied and
// described.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9shaderdata.h"
#include "graphics/d3d9/dx9state.h"
#include "oslayer/d3d/d3drec.h"

namespace {

std::vector<uint8_t> g_chunk;

bool HasData(uint32_t) { return true; }
const void* ShaderData(uint32_t, uint32_t, uint32_t* flags, uint32_t* count, const uint32_t** transforms) {
    static const uint32_t kTransforms[2] = {3, 4};
    *flags = 0x1000;
    *count = 2;
    *transforms = kTransforms;
    return g_chunk.data();
}

struct Bench {
    CD3d9* object = nullptr;
    Dx9Device dev;
    Bench() {
        object = D3dRecCreate9(nullptr);
        D3dPresentParams p{};
        p.backBufferWidth = p.backBufferHeight = 16;
        p.backBufferFormat = D3dFmtX8R8G8B8;
        p.windowed = 1;
        object->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &dev.device);
        dev.adapter.pixelShaderVersion = 0xFFFF0200u;
        dev.adapter.vertexShaderVersion = 0xFFFE0101u;
        dev.skinningMatrices = 14;
        Dx9Callbacks().DdiGetMaterialWord = &HasData;
        Dx9Callbacks().DdiGetMaterialShaderData = &ShaderData;
        Dx9ShaderResetStates(&dev);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::vector<uint8_t> exact(data, data + size);
    Dx9ShaderDataValid(exact.data(), exact.size());
    if (size < 8) return 0;
    static Bench bench;
    g_chunk.assign(data, data + size);
    const uint32_t payload = static_cast<uint32_t>(size - 8);
    memcpy(g_chunk.data() + 4, &payload, 4);
    Dx9ShaderObject* object = Dx9ShaderGetObject(&bench.dev, 1);
    for (uint32_t pass = 0; pass < object->GetPassCount(); ++pass) {
        Dx9PassOut out;
        Dx9PassShape shape;
        object->ApplyPass(pass, &out);
        object->DescribePass(pass, &shape);
    }
    Dx9ShaderRelease(&bench.dev, 1);
    D3dRecClearCalls(bench.object);
    return 0;
}
