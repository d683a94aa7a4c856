// libFuzzer target for the compressor's searches (build with tools/fuzz). At every
// position of the input, the shortcut through the prefix chains must find the same
// match as the plain chain walk, and the same when asked only for a longer one; the
// first byte picks the prefix tables' size, down to a few slots, where collisions
// hand searches back to the walk, and the form of their hashes. Positions taken in
// runs with nothing to find must find nothing by the walk. Then the input's second half is searched against
// its first as a reference, in every form of the reference index, and each form
// must find the walk's copy.
#include <cstdint>
#include <cstring>

#include "base/compress/cmpmatch.h"
#include "base/compress/cmprefindex.h"
#include "base/core/edassert.h"

namespace {

void CheckMatches(const uint8_t* data, uint32_t size, uint32_t bits) {
    CmpMatchFinder finder(data, size, bits);
    for (uint32_t i = 0; i < size; ++i) {
        const CmpMatch fast = finder.Find(i), walk = finder.FindByWalk(i);
        ED_ASSERT_MSG(fast.length == walk.length && fast.distance == walk.distance,
                      "the prefix chains and the walk disagree");
        const uint32_t atLeast = (i * 7 + bits) % 13;
        const CmpMatch longer = finder.Find(i, atLeast);
        ED_ASSERT_MSG(walk.length > atLeast ? longer.length == walk.length && longer.distance == walk.distance
                                            : longer.length <= atLeast,
                      "a search for a longer match disagrees with the walk");
        finder.Insert(i);
    }
}

// Positions handed over in runs with nothing to find, as the encoder's literal loop
// takes them: each must find nothing by the walk, and the searches where the runs
// stop must agree with a finder that searched every position.
void CmpFuzzCheckRuns(const uint8_t* data, uint32_t size) {
    CmpMatchFinder alone(data, size), runs(data, size);
    for (uint32_t i = 0; i < size;) {
        uint32_t expected = i;
        const uint32_t next = runs.InsertUnmatched(i, i + 1 + i % 611, [&](uint32_t p) {
            ED_ASSERT_MSG(p == expected, "a run skipped a position");
            ED_ASSERT_MSG(alone.Find(p).length == 0, "a run took a position with a match");
            alone.Insert(p);
            ++expected;
        });
        ED_ASSERT_MSG(next == expected, "a run ended elsewhere than it said");
        i = next;
        if (i == size) break;
        const CmpMatch a = alone.Find(i), b = runs.Find(i);
        ED_ASSERT_MSG(a.length == b.length && a.distance == b.distance, "the search after a run disagrees");
        alone.Insert(i);
        runs.Insert(i);
        ++i;
    }
}

void CheckCopies(const uint8_t* ref, uint32_t refSize, const uint8_t* src, uint32_t size) {
    using Form = CmpRefIndex::Form;
    for (const Form form : {Form::kChains, Form::kNumbered, Form::kByHash}) {
        const CmpRefIndex index(ref, refSize, src, size, form);
        CmpHashRing ring(src, size);
        for (uint32_t i = 0; i < size; ++i) {
            const CmpRefCopy fast = index.Find(i, ring), walk = index.FindByWalk(i, ring);
            ED_ASSERT_MSG(fast.length == walk.length && fast.position == walk.position,
                          "the reference index and its walk disagree");
            ring.Advance(i);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 17)) return 0;
    const uint32_t n = uint32_t(size - 1);
    CmpMatchUseWideHash(data[0] & 0x80);
    CheckMatches(data + 1, n, 1 + data[0] % 16);
    CmpFuzzCheckRuns(data + 1, n);
    CheckCopies(data + 1, n / 2, data + 1 + n / 2, n - n / 2);
    return 0;
}
