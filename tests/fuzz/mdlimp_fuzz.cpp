// libFuzzer target for the model picture reader: the input is a model file's bytes
// (a chunk file whose picture chunk points at an encoded image). It must answer a
// texture or none and never read outside the input or reach a fatal check.
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "graphics/mdlimp/mdlimp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzQuietLog quiet;
    if (size > (1u << 20)) return 0;
    HGrTexture t = MdlImpPictureFromFile(data, static_cast<uint32_t>(size), 0);
    HandleCloseSafe(t);
    return 0;
}
