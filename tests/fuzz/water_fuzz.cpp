// libFuzzer target for the water's data chunk and dependency names: the first byte
// splits the input into the chunk and a name list (ended by two nulls here, as the
// map's list reader leaves it). Nothing may reach a fatal check or read past either.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "map/water/water.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog quiet;
    if (size < 1) return 0;
    const size_t chunkSize = std::min<size_t>(data[0], size - 1);
    std::vector<uint8_t> chunk(data + 1, data + 1 + chunkSize);
    std::vector<char16_t> names;
    for (size_t i = 1 + chunkSize; i + 1 < size; i += 2) names.push_back(char16_t(data[i] | data[i + 1] << 8));
    names.push_back(0);
    names.push_back(0);
    MapWater* water = WaterImport(uint32_t(chunk.size()), chunk.data(), names.data());
    if (water->quality > 1 || water->frameNameCount > WaterFrameCount) __builtin_trap();
    WaterDestroy(water);
    return 0;
}
