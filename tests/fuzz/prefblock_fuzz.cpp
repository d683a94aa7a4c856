// libFuzzer target for the preference blocks the servers send back: the first byte
// picks the group (account or character) and whether the block goes through the
// upgrade first. After a block is read, what the store builds must read back to the
// same block: nothing a hostile block leaves behind fails to round-trip.
#include <cstdint>
#include <cstring>

#include "base/core/edassert.h"
#include "base/containers/array.h"
#include "client/pref/pref_internal.h"
#include "client/pref/preffile.h"
#include "fuzz/fuzzinput.h"

namespace {
bool Same(const TArray<uint8_t>& a, const TArray<uint8_t>& b) {
    return a.Count() == b.Count() && std::memcmp(a.Data(), b.Data(), a.Count()) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    FuzzQuietLog quiet;
    FuzzInput in(data, size);
    const uint32_t choice = in.U8();
    const uint32_t group = choice & 1;
    uint32_t length;
    const uint8_t* block = in.Rest(&length);
    // An exact-size copy, so reading past the block is seen by the sanitizer.
    TArray<uint8_t> exact;
    exact.SetCapacity(length, length);
    if (length) std::memcpy(exact.Data(), block, length);

    PrefUnload();
    PrefLoad();
    if ((choice & 2) && length >= 2) {  // the reader only upgrades blocks with a version
        TArray<uint8_t> upgraded;
        PrefFileUpgrade(group, length, exact.Data(), &upgraded);
    }
    PrefFileRead(group, length, exact.Data());
    TArray<uint8_t> first, second;
    PrefFileBuild(group, &first);
    PrefFileRead(group, first.Count(), first.Data());
    PrefFileBuild(group, &second);
    ED_ASSERT_MSG(Same(first, second), "a built preference block reads back differently");
    PrefUnload();
    return 0;
}
