// libFuzzer target for the "DX9S" chunk check: the input is the chunk. Whatever it
// answers, no read may leave the input.
#include <cstdint>
#include <vector>

#include "graphics/d3d9/dx9shaderdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::vector<uint8_t> exact(data, data + size);
    Dx9ShaderDataValid(exact.data(), exact.size());
    return 0;
}
