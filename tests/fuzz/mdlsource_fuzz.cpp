// libFuzzer target for the pieces of model expansion that read shipped sources: cloth
// records (count and bytes from the input), key time lists, rotation tracks,
// sound-event blocks and the checked chunk copies.
#include <cstdint>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "model/bloat/mdlcloth.h"
#include "model/bloat/mdlcode.h"
#include "model/bloat/mdlcopy.h"
#include "model/bloat/mdlmerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog quiet;
    FuzzInput in(data, size);
    const uint32_t mode = in.U8();
    const uint32_t count = 1 + in.U8() % 4;
    uint32_t length = 0;
    const uint8_t* rest = in.Rest(&length);
    const uint8_t* p = rest;
    std::vector<uint8_t> out;
    switch (mode % 5) {
        case 0:
            MdlDecompCloth(count, rest, length, &out);
            break;
        case 1: {
            std::vector<uint32_t> times(64 * count);
            MdlDecodeKeyTimes(&p, rest + length, uint32_t(times.size()), times.data());
            break;
        }
        case 2: {
            std::vector<float> keys(4 * 64 * count);
            MdlDecodeRotationKeys(&p, rest + length, 64 * count, keys.data());
            break;
        }
        case 3: {
            const std::vector<uint32_t> ids = {1, 5, 5, 9, 0xD3BDF2C9};
            uint32_t entries = 0, keyed = 0;
            MdlBloatSoundEvents(u"fuzz", &p, rest + length, ids, &out, &entries, &keyed);
            break;
        }
        default:
            MdlDecompVersionedCopy(rest, length, count & 1, &out);
            MdlDecompCollisionLines(rest, length, &out);
            MdlDecompCollisionSurfaces(rest, length, &out);
            break;
    }
    quiet.Drain();
    return 0;
}
