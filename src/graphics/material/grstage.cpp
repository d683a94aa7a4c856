/*
 * Packs material layers into the records of one pass. GrStageBuild sets up a Builder whose Run
 * walks the layers from the first one on every call, forms groups of neighbouring layers, places
 * them record by record and closes each pass with a blend record. Masks hold what a group still
 * has to place, so a group can spill into the next pass and a pass can take in a further group.
 * Passes before the target are replayed without writing records, so their stored counts are an
 * input that must match.
 */
#include "graphics/material/grstage.h"

namespace {

// Also the length of the tables below; Run rejects larger operations before any lookup.
constexpr uint32_t kLayerOps = 16;
constexpr uint32_t kMaxLayers = 32;  // masks are one bit per layer of a group

// Per layer operation: the same operation with its operands exchanged, and whether
// following layers may share a pass with it (with and without an opening layer).
constexpr uint32_t kReversed[kLayerOps] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};
constexpr bool kChainable[kLayerOps] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// Narrower than kChainable: 4 and 6 chain only behind an opening layer, 3 and 13 either way.
constexpr bool kChainableNoOpening[kLayerOps] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};

// After an opening layer the rest of the group is compared with layer 1, otherwise with layer 0.
bool IsOpening(uint32_t op) { return op <= 2; }

// Wide operations need the alpha channel as well, so they take it over.
bool IsWide(uint32_t op) {
    // Exchanged operations such as 17 to 22 lie outside kReversed, so they must be answered before
    // the lookup.
    if (op >= 16) return true;
    return kReversed[op] >= 16 || op == 11 || op == 12;
}

// The mask must not be 0, for which __builtin_ctz is undefined; the callers test that first.
uint32_t Lowest(uint32_t mask) { return static_cast<uint32_t>(__builtin_ctz(mask)); }

struct Builder {
    uint32_t n;
    const uint32_t* ops;
    const uint32_t* flags;
    uint32_t target;
    uint32_t* counts;
    uint32_t* records;

    uint32_t pass = 0;
    uint32_t recs = 0;
    bool sticky = false;   // a record carried 0x80000: kept for the rest of the call
    bool newPass = false;  // a record of this pass carried 0x400000
    uint32_t base = 0;
    uint32_t groupLen = 0;
    bool firstOpening = false;
    uint32_t passBlend = 0;
    bool hasTexSet = false;
    uint32_t texSet = 0;
    bool groupNewPass = false;
    // Work left in the group, bit k standing for layer base + k. combining marks colour layers
    // whose combine operation is outstanding; conflict marks the one among them whose combine
    // operation cannot chain with the group.
    uint32_t colour = 0, nonColour = 0, combining = 0, conflict = 0;

    bool MasksEmpty() const { return (colour | nonColour | combining | conflict) == 0; }
    uint32_t Budget() const { return counts[pass]; }
    bool OnlyBlendLeft() const { return recs + 1 >= Budget(); }
    uint32_t Op(uint32_t k) const { return ops[base + k]; }
    uint32_t Flags(uint32_t k) const { return flags[base + k]; }

    bool FormGroup() {
        uint32_t m = n - base;
        if (m == 0) return false;
        firstOpening = IsOpening(Op(0));
        uint32_t ref = firstOpening ? 1 : 0;
        bool refMissing = ref >= m;
        colour = nonColour = combining = conflict = 0;
        groupNewPass = false;
        bool haveConflict = false;
        uint32_t k = 0;
        for (; k < m && k < kMaxLayers; ++k) {
            uint32_t f = Flags(k);
            // Ignored on the group's first layer: stopping there would leave an empty group, and
            // Run could not advance.
            if (k > 0 && (f & kGrStageFlagNewPass)) {
                groupNewPass = true;
                break;
            }
            uint32_t comb = GrStageCombineOp(f);
            bool isConflict = false;
            if (comb != kGrStageOpNone && (refMissing || Op(ref) != comb || !kChainable[comb])) {
                // A second conflict, or one on a later layer without an exchanged operation, ends
                // the group before this layer, which then starts the next group.
                if (haveConflict || (k > 0 && kReversed[Op(k)] == kGrStageOpNone)) break;
                isConflict = true;
            }
            if (k > ref) {
                uint32_t op = Op(k);
                if (op != Op(ref) || !kChainable[op] || (!firstOpening && !kChainableNoOpening[op])) break;
            }
            uint32_t bit = 1u << k;
            if (f & kGrStageFlagNoColour) {
                // Only a combine operation can place a layer without its texture,
                // and a conflict must be a colour layer.
                if (comb == kGrStageOpNone || isConflict) return false;
                nonColour |= bit;
            } else {
                colour |= bit;
                if (comb != kGrStageOpNone) combining |= bit;
                if (isConflict) conflict |= bit;
            }
            haveConflict = haveConflict || isConflict;
        }
        groupLen = k;
        return true;
    }

    bool Add(uint32_t colourOp, uint32_t alphaOp, uint32_t layerFlags, int32_t k, bool usesTexture, bool placesCombining) {
        if (recs >= Budget()) return false;
        // Replayed passes go through the same bookkeeping below, but leave the caller's records
        // alone.
        if (pass == target) {
            uint32_t* r = records + recs * kGrStageRecordWords;
            r[1] = colourOp;
            r[2] = alphaOp;
            // newPass and sticky come from earlier records here; this record's own flags arrive
            // through layerFlags. EndPass clears newPass but not sticky.
            r[3] = layerFlags | (newPass ? kGrStageFlagNewPass : 0) | (sticky ? kGrStageFlagSticky : 0);
            r[4] = usesTexture ? base + static_cast<uint32_t>(k) : 0xFFFFFFFFu;
            r[7] = 0xFFFFFFFFu;
        }
        ++recs;
        sticky = sticky || (layerFlags & kGrStageFlagSticky);
        newPass = newPass || (layerFlags & kGrStageFlagNewPass);
        if (k >= 0) {
            uint32_t bit = 1u << k;
            if (usesTexture) colour &= ~bit; else nonColour &= ~bit;
            if (placesCombining) {
                combining &= ~bit;
                conflict &= ~bit;
            }
        }
        return true;
    }

    // Only a pass's first record can take alpha over, and only when the pass's blend is wide.
    uint32_t Alpha(uint32_t colourOp) const { return recs == 0 && IsWide(passBlend) ? colourOp : kGrStageOpKeepAlpha; }

    // Starts a pass with a colour layer and its combine operation in one record, if need be ahead
    // of layer order. Take operations 0 and 4 with combine add on layer 1: 3 differs from 4, so
    // layer 1 conflicts. It goes first with operation 3, texSet becomes kReversed[4] = 20, and
    // LayerRecord then gives layer 0 operation 20 instead of 0, given a budget of at least 3.
    bool Opening(bool* added) {
        *added = false;
        if (recs != 0 || (colour & combining) == 0) return true;
        uint32_t k;
        if (conflict != 0) {
            if ((conflict & (conflict - 1)) != 0 || (conflict & ~colour) != 0) return false;
            k = Lowest(conflict);
        } else {
            k = Lowest(colour & combining);
        }
        if (k != 0 && firstOpening) {
            uint32_t rc = kReversed[Op(k)];
            if (rc == kGrStageOpNone) return false;
            hasTexSet = true;
            texSet = rc;
            if (rc >= 16 && Budget() < 2) return true;
        }
        uint32_t op = GrStageCombineOp(Flags(k));
        uint32_t alpha = Alpha(op);
        // The exchanged operation comes in a later record, so this one must supply alpha even if
        // the pass's blend is narrow.
        if (hasTexSet && IsWide(texSet)) alpha = op;
        if (!Add(op, alpha, Flags(k), static_cast<int32_t>(k), true, true)) return false;
        *added = true;
        return true;
    }

    bool LayerRecord(bool* added) {
        *added = false;
        // A conflicting layer is held back, as only Opening may place it, at the start of a pass.
        uint32_t cand = (colour | nonColour) & ~conflict;
        if (OnlyBlendLeft() || cand == 0) return true;
        uint32_t k = Lowest(cand);
        uint32_t op = 0;
        if (recs != 0) {
            op = Op(k);
            if (recs == 1 && hasTexSet && op >= 3) return false;
            if (op == 0 && hasTexSet) op = texSet;
        }
        if (!Add(op, Alpha(op), Flags(k), static_cast<int32_t>(k), (colour >> k) & 1, false)) return false;
        *added = true;
        return true;
    }

    // Places a combine operation whose layer's texture is already down. Two layers of operation 3,
    // both with combine add, fill a budget of 3 with layer 0, layer 1 and the blend, which leaves
    // layer 1's combine over. The next pass then starts with a textureless record of operation 0
    // and blends with 3.
    bool CombineRecord(bool* added) {
        *added = false;
        uint32_t cand = combining & ~conflict;
        if (OnlyBlendLeft() || (colour & ~conflict) != 0 || cand == 0) return true;
        if (recs == 1 && hasTexSet) return true;
        uint32_t k = Lowest(cand);
        uint32_t comb = GrStageCombineOp(Flags(k));
        uint32_t op = comb;
        if (recs == 0) {
            passBlend = comb;
            op = 0;
        }
        if (!Add(op, Alpha(op), Flags(k), static_cast<int32_t>(k), false, true)) return false;
        *added = true;
        return true;
    }

    bool ShouldEnd() const {
        // Non-colour layers count as left too: ending on colour layers alone would
        // drop a trailing non-colour layer and still report the last pass.
        uint32_t left = colour | combining | nonColour;
        bool reachedLast = base + groupLen == n;
        if (OnlyBlendLeft()) return true;
        // Only the conflicting layer is left, and it needs a fresh pass to open.
        if (conflict != 0 && left == conflict) return true;
        if (!IsOpening(passBlend) && (!kChainableNoOpening[passBlend] || left == 0)) return true;
        if (left == 0 && (reachedLast || groupNewPass)) return true;
        return newPass;
    }

    // Returns 1 when done, 0 to go on, -1 on failure.
    int EndPass(uint32_t* outLast) {
        if (!Add(passBlend, kGrStageOpNone, 0, -1, false, false)) return -1;
        // A replay that differs from the stored count would hand the target pass the wrong layers.
        if (pass < target && recs != counts[pass]) return -1;
        if (pass == target) counts[pass] = recs;
        recs = 0;
        newPass = false;
        hasTexSet = false;
        texSet = 0;
        groupNewPass = false;
        // For a group that goes on in the next pass; if it is finished, Run takes the next group's
        // first operation instead.
        passBlend = Op(groupLen - 1);
        bool last = (colour | combining | nonColour) == 0 && base + groupLen == n;
        *outLast = last ? 1 : 0;
        if (pass == target) return 1;
        ++pass;
        if (last && MasksEmpty()) return -1;  // the pass asked for lies past the last layer
        return 0;
    }

    bool Run(uint32_t* outLast) {
        if (n == 0) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (ops[i] >= kLayerOps) return false;
        if (!FormGroup()) return false;
        passBlend = Op(0);
        for (;;) {
            if (MasksEmpty()) {
                base += groupLen;
                if (!FormGroup()) return false;
                // A group that joins a pass already begun keeps that pass's blend.
                if (recs == 0) passBlend = Op(0);
            }
            bool a = false, b = false, c = false;
            if (!Opening(&a) || !LayerRecord(&b) || !CombineRecord(&c)) return false;
            if (ShouldEnd()) {
                int r = EndPass(outLast);
                if (r != 0) return r > 0;
            } else if (!a && !b && !c) {
                return false;  // nothing placed and nothing ends the pass
            }
        }
    }
};

}  // namespace

uint32_t GrStageCombineOp(uint32_t layerFlags) {
    // The order decides when several flags are set: 0x1 together with 0x2 gives 3, not 13.
    if (layerFlags & kGrStageFlagCombineAdd) return 3;
    if (layerFlags & kGrStageFlagCombineBlend) return 7;
    if (layerFlags & kGrStageFlagCombineModulate) return 13;
    if (layerFlags & kGrStageFlagCombineModulate2x) return 14;
    return kGrStageOpNone;
}

bool GrStageBuild(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags, uint32_t targetPass,
                  uint32_t* stageCounts, uint32_t* records, uint32_t* outLast) {
    *outLast = 0;
    Builder b{layerCount, ops, flags, targetPass, stageCounts, records};
    return b.Run(outLast);
}
