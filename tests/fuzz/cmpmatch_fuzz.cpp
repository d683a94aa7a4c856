// libFuzzer target for the compressor's match search (build with tools/fuzz): at
// every position of the input, the shortcut through the prefix chains must find the
// same match as the plain chain walk, and the same when asked only for a longer one. The first byte picks the prefix tables' size,
// down to a few slots, where collisions hand searches back to the walk.
#include <cstdint>
#include <cstring>

#include "base/compress/cmpmatch.h"
#include "base/core/edassert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 17)) return 0;
    const uint32_t bits = 1 + data[0] % 16;
    CmpMatchFinder finder(data + 1, uint32_t(size - 1), bits);
    for (uint32_t i = 0; i + 1 < size; ++i) {
        const CmpMatch fast = finder.Find(i), walk = finder.FindByWalk(i);
        ED_ASSERT_MSG(fast.length == walk.length && fast.distance == walk.distance,
                      "the prefix chains and the walk disagree");
        const uint32_t atLeast = (i * 7 + data[0]) % 13;
        const CmpMatch longer = finder.Find(i, atLeast);
        ED_ASSERT_MSG(walk.length > atLeast ? longer.length == walk.length && longer.distance == walk.distance
                                            : longer.length <= atLeast,
                      "a search for a longer match disagrees with the walk");
        finder.Insert(i);
    }
    return 0;
}
