// libFuzzer target for material data: the input's first byte picks the caller's
// material flags and transform count, the rest is the data. The material is made,
// resolved, its passes asked for as a back end does and its shader chunk fetched;
// nothing may read outside the data or reach a fatal check.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzinput.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatdata.h"
#include "graphics/material/grmatstages.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"

namespace {

HGrTexture MakeTexture() {
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    std::memset(image[0], 0x7F, 64);
    return GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzQuietLog quiet;
    static HGrTexture textures[3] = {MakeTexture(), MakeTexture(), MakeTexture()};
    static const uint32_t transforms[4] = {3, 1, 4, 1};
    if (size < 2 || size > (1u << 16)) return 0;
    FuzzInput in(data, size);
    const uint32_t choice = in.U8();
    const uint32_t flags = (choice & 1) | ((choice & 2) ? 0x80 : 0) | ((choice & 4) ? 0x4000 : 0);
    const uint32_t textureCount = (choice >> 3) & 3;
    const uint32_t transformCount = (choice >> 5) & 3;
    uint32_t length = 0;
    const uint8_t* bytes = in.Rest(&length);
    HGrMaterial m = GrMaterialCreateFromData(length, bytes, textureCount, textures, transformCount, transforms, flags);
    GrMaterial* material = GrMaterialFromHandle(m);
    GrMaterialIsReady(m);
    const GrMaterialDrawInfo info = GrMaterialGetDrawInfo(material);
    uint32_t counts[8];
    GrStageRecord records[16];
    for (uint32_t pass = 0; pass < 8; ++pass) {
        counts[pass] = 16;
        uint32_t descFlags = 0;
        bool last = false;
        if (!GrMaterialDdiGetPass(info.stagesId, pass, counts, records, &descFlags, &last) || last) break;
    }
    uint32_t descFlags = 0, count = 0;
    const uint32_t* table = nullptr;
    GrMaterialDdiGetChunk(info.stagesId, GrMatChunkShader, &descFlags, &count, &table);
    HandleClose(m);
    quiet.Drain();
    return 0;
}
