// libFuzzer target for model files: the rebuilt geometry and animation chunks of a
// chunk file, parsed by the loader as for an archive model (no archive: dependent
// animation files are not found).
#include <cstdint>
#include <vector>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "fuzz/fuzzinput.h"
#include "model/load/mdlload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !RiffGetType(uint32_t(size), data)) return 0;
    FuzzQuietLog quiet;
    const std::vector<uint8_t> exact(data, data + size);
    HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(size), exact.data());
    char16_t name[3];
    FileIdToName(0x4242, name);
    {
        ModelGeomData geom;
        ModelAnimData anim;
        ModelParseGeometry(&geom, name, riff);
        ModelParseChunks(&anim, name, riff);
        for (ModelAnimData* d : anim.animFiles)
            if (d) ModelDataRelease(d);
    }
    HandleClose(riff);
    ModelDataCacheClear();
    return 0;
}
