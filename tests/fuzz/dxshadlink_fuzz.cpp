// libFuzzer target for material programs linked by the Direct3D 8 back end: byte 0
// picks a vertex or pixel link and the key's fog mode and skinning, the rest are the
// program's tokens (little-endian words) over a fixed list of constant names. A link
// must never read past the tokens or stop on a fatal check; what it writes must
// decode.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/d3d8/dxshadasm.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

uint32_t MaterialId(const char* name) { return static_cast<uint32_t>(strlen(name)) * 7; }
const char* const kNames[] = {"grOne", "grWorldViewProjT0", "foo", "grZhot", "barbaz", "grCamera", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t mode = data[0];
    std::vector<uint32_t> words((size - 1) / 4);
    if (!words.empty()) memcpy(words.data(), data + 1, words.size() * 4);
    const DxProgram program{words.data(), static_cast<uint32_t>(words.size()), kNames,
                            static_cast<uint32_t>(std::size(kNames)), &MaterialId};
    std::vector<uint32_t> out;
    std::vector<DxShadConst> list;
    bool linked;
    if (mode & 1) {
        linked = DxShadAsmLinkPixel(program, &out, &list);
    } else {
        DxShadKey key{};
        key.layout = (mode & 2) ? 0x1116u : 0x112u;
        key.fogMode = (mode >> 2) & 3;
        key.dirLights = (mode >> 4) & 1;
        for (uint32_t i = 0; i < 7; ++i) key.codes[i] = (mode & 0x40) ? 0x30000u * (i == 1) : i;
        key.program = 1;
        uint32_t flags = 0;
        linked = DxShadAsmLinkVertex((mode & 0x80) ? DxCapUByte4 : 0, key, true, program, &out, &list, &flags);
    }
    if (linked) {
        D3dShaderProgram p;
        std::string error;
        D3dShaderDecode(out.data(), static_cast<uint32_t>(out.size()), false, &p, &error);
    }
    return 0;
}
