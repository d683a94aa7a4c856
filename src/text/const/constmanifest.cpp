/*
 * Hands out the included id lists through a small table of pointers and lengths, after proving
 * their order at compile time.
 */
#include "text/const/constmanifest.h"

#include <iterator>

#include "base/core/edassert.h"

namespace {

#include "text/const/constmanifest_data.inc"

template <size_t N>
constexpr bool SortedUnique(const uint32_t (&ids)[N]) {
    for (size_t i = 1; i < N; ++i) {
        // Refusing equality as well as descent lets one pass over neighbours establish both
        // sorting and uniqueness.
        if (ids[i - 1] >= ids[i]) return false;
    }
    return true;
}
static_assert(SortedUnique(kManifest0) && SortedUnique(kManifest1) && SortedUnique(kManifest2));

struct List {
    const uint32_t* ids;
    uint32_t count;
};
constexpr List kLists[ConstManifestCount] = {
    {kManifest0, uint32_t(std::size(kManifest0))},
    {kManifest1, uint32_t(std::size(kManifest1))},
    {kManifest2, uint32_t(std::size(kManifest2))},
};

}  // namespace

const uint32_t* ConstGetManifest(uint32_t list, uint32_t* count) {
    ED_ASSERT_MSG(list < ConstManifestCount, "manifest list out of range");
    // The count is optional: a caller that passes null still gets the list.
    if (count) *count = kLists[list].count;
    return kLists[list].ids;
}

uint32_t ConstManifestStamp() { return kManifestStamp; }
