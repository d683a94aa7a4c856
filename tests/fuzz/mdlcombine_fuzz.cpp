// libFuzzer target for combining: the input's geometry chunk as a part model,
// combined with the sample body over the sample base skeleton. Parts that break the
// invariants of part files are left out; nothing may trip a check.
#include <cstdint>
#include <vector>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "fuzz/fuzzinput.h"
#include "model/combine/mdlcombine.h"
#include "model/load/mdlload.h"
#include "model/write/mdlsamplecomb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !RiffGetType(uint32_t(size), data)) return 0;
    FuzzQuietLog quiet;
    const std::vector<uint8_t> exact(data, data + size);
    char16_t name[3];
    FileIdToName(0x4243, name);
    ModelGeomData part, body, out;
    ModelAnimData base;
    HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(size), exact.data());
    const uint32_t parsed = ModelParseGeometry(&part, name, riff);
    HandleClose(riff);
    const std::vector<uint8_t> bodyFile = MdlWriteModel(MdlSampleCombinePart(0));
    riff = RiffOpen(RiffModeBorrow, uint32_t(bodyFile.size()), bodyFile.data());
    ModelParseGeometry(&body, name, riff);
    HandleClose(riff);
    const std::vector<uint8_t> baseFile = MdlWriteModel(MdlSampleCombineBase());
    riff = RiffOpen(RiffModeBorrow, uint32_t(baseFile.size()), baseFile.data());
    ModelParseChunks(&base, name, riff);
    HandleClose(riff);
    if (parsed == 0) {
        const ModelGeomData* parts[2] = {&body, &part};
        const HGrTexture slots[6] = {};
        uint32_t results[2];
        MdlCombineModels(&out, 2, parts, &base, slots, results);
        if (MdlCombineLiveRecords()) __builtin_trap();
    }
    ModelDataEmptyGeometry(&out);
    return 0;
}
