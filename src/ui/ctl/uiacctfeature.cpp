/*
 * Maps feature kinds to account features and name texts through one constant table. Name and
 * remaining lookups go through a range check, while the reverse lookup scans the rows directly.
 */
#include "ui/ctl/uiacctfeature.h"

#include "base/core/edassert.h"
#include "game/account/acctcli.h"

namespace {

struct FeatureKindRow {
    uint32_t features[2];
    uint32_t count;
    uint32_t nameText;
};
constexpr FeatureKindRow kFeatureKinds[UiAccountFeatureKinds] = {
    {{5, 0}, 1, 2076}, {{36, 0}, 1, 78987}, {{4, 0}, 1, 2077}, {{44, 2}, 2, 2074}, {{45, 3}, 2, 2075},
};

const FeatureKindRow& FeatureKind(uint32_t kind) {
    ED_ASSERT_MSG(kind < UiAccountFeatureKinds, "UiAccountFeature: kind out of range");
    return kFeatureKinds[kind];
}

}  // namespace

uint32_t UiAccountFeatureGetName(uint32_t kind) { return FeatureKind(kind).nameText; }

uint32_t UiAccountFeatureGetRemaining(uint32_t kind) {
    const FeatureKindRow& row = FeatureKind(kind);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < row.count; ++i) sum += AcctCliGetFeatureAvailable(row.features[i]);
    return sum;
}

// Only the first count entries of a row are compared, so the padding 0 in single-feature rows
// cannot match: feature 2 gives kind 3, feature 0 gives UiAccountFeatureNone.
uint32_t UiAccountFeatureKindOf(uint32_t feature) {
    for (uint32_t kind = 0; kind < UiAccountFeatureKinds; ++kind) {
        for (uint32_t i = 0; i < kFeatureKinds[kind].count; ++i) {
            if (kFeatureKinds[kind].features[i] == feature) return kind;
        }
    }
    return UiAccountFeatureNone;
}
