/*
 * Reads packed, variable-length cloth records and makes graphics cloth from them.
 * ModelClothRecords walks the records and checks each against the bytes left, giving views that
 * point into the geometry's data; that data must outlive them. ModelClothMake copies one view's
 * arrays into aligned storage and feeds them to the cloth calls, relying on the sizes checked
 * during the walk.
 */
#include "model/build/mdlfxcloth.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "graphics/effect/grcloth.h"

namespace {

void Vec(const uint8_t* p, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = ModelReadF32(p + 4 * i);
}

// A 46-byte header is followed by fourteen arrays without padding, so fields may be unaligned and
// go through the read helpers.
bool ReadCloth(const uint8_t* p, uint64_t left, ModelClothView* c) {
    if (left < 46) return false;
    c->n0 = ModelReadU32(p), c->n1 = ModelReadU32(p + 4), c->material = ModelReadU32(p + 8);
    c->flags = p[12], c->weight = ModelReadF32(p + 13), c->iterations = p[17], c->sets = p[19];
    c->v = ModelReadU16(p + 20), c->i = ModelReadU32(p + 22), c->l = ModelReadU32(p + 26), c->a = ModelReadU32(p + 30);
    c->nw = ModelReadU16(p + 34), c->ns = ModelReadU16(p + 36), c->nsc = ModelReadU16(p + 38);
    c->vc = ModelReadU16(p + 40), c->ic = ModelReadU32(p + 42);
    c->na = (c->flags & 0x40) ? c->v : c->l;
    const bool coarse = !(c->flags & 0x02);
    // Must precede the subtraction below, which would wrap if vc exceeded v.
    if (c->l > c->v || (coarse && c->vc > c->v) || c->sets > 4) return false;
    // With v = 100 and vc = 40, r is 60, and the last two arrays take 720 and 360 bytes. With flag
    // 0x02 they are empty.
    c->r = coarse ? c->v - c->vc : 0;
    // Sizes in file order, matched by position with the views below; change both lists together.
    // The 64-bit products keep large counts from wrapping past the length check.
    const uint64_t parts[] = {4ull * c->n0, 4ull * c->n1, 4ull * c->na, uint64_t(c->v) * (12 + 8 * c->sets),
                              2ull * c->i, 36ull * c->a, 4ull * c->nw, 4ull * c->ns, 4ull * c->ns,
                              4ull * c->nsc, 4ull * c->nsc, 2ull * c->ic, 12ull * c->r, 6ull * c->r};
    const uint8_t** views[] = {&c->boneCounts, &c->bones, &c->attach, &c->vertices, &c->indices, &c->springs,
                               &c->weights, &c->pairs, &c->rest, &c->cpairs, &c->crest, &c->cindices,
                               &c->dropWeights, &c->corners};
    uint64_t at = 46;
    for (size_t k = 0; k < std::size(parts); ++k) {
        *views[k] = p + at;
        at += parts[k];
        if (at > left) return false;
    }
    c->size = uint32_t(at);
    return true;
}

template <typename T>
std::vector<T> Copy(const uint8_t* p, size_t n) {
    std::vector<T> out(n);
    if (n) std::memcpy(out.data(), p, n * sizeof(T));
    return out;
}

// Spring pairs sorted by first then second vertex, with their rest lengths.
void SortedSprings(const uint8_t* pairs, const uint8_t* rest, uint32_t n, std::vector<uint16_t>* outPairs,
                   std::vector<float>* outRest) {
    // Sorts positions instead of the data, so each rest length stays with its pair. Pairs (2,5),
    // (1,9), (2,3) come out as (1,9), (2,3), (2,5).
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const uint32_t a = ModelReadU32(pairs + 4 * x), b = ModelReadU32(pairs + 4 * y);
        return (a & 0xFFFF) != (b & 0xFFFF) ? (a & 0xFFFF) < (b & 0xFFFF) : (a >> 16) < (b >> 16);
    });
    for (uint32_t k : order) {
        outPairs->push_back(ModelReadU16(pairs + 4 * k));
        outPairs->push_back(ModelReadU16(pairs + 4 * k + 2));
        outRest->push_back(ModelReadF32(rest + 4 * k));
    }
}

}  // namespace

std::vector<ModelClothView> ModelClothRecords(const ModelGeomData* g) {
    std::vector<ModelClothView> out;
    uint64_t at = 0;
    for (uint32_t k = 0; k < g->clothCount; ++k) {
        ModelClothView c;
        // One bad record discards all views, so an empty result can also mean failure. The offset
        // never passes clothBytes, as ReadCloth accepts only sizes within the bytes left, so the
        // subtraction cannot wrap.
        if (!ReadCloth(g->cloth + at, g->clothBytes - at, &c)) return {};
        at += c.size;
        out.push_back(c);
    }
    return out;
}

HGrCloth ModelClothMake(const ModelClothView& c) {
    // Three position floats plus two per texture set, the same stride as the 12 + 8 * sets bytes
    // measured in ReadCloth.
    std::vector<float> records = Copy<float>(c.vertices, size_t(c.v) * (3 + 2 * c.sets));
    std::vector<uint16_t> indices = Copy<uint16_t>(c.indices, c.i);
    std::vector<uint32_t> attach = Copy<uint32_t>(c.attach, c.na), numbers = Copy<uint32_t>(c.bones, c.n1);
    std::vector<uint8_t> counts(c.n0);
    for (uint32_t k = 0; k < c.n0; ++k) counts[k] = uint8_t(ModelReadU32(c.boneCounts + 4 * k));
    uint32_t flags = GrClothNormalize;
    if (c.flags & 0x1) flags |= GrClothDoubleSided;
    if (c.flags & 0x40) flags |= GrClothSkinned;
    HGrCloth cloth = GrClothCreate(c.sets, c.v, records.data(), c.i, indices.data(), c.l, attach.data(), c.n0,
                                   counts.data(), c.n1, numbers.data(), flags);
    if (!cloth) return nullptr;
    // The set-up calls return 0 for success; after the first failure the remaining ones are
    // skipped.
    bool ok = true;
    std::vector<uint16_t> pairs;
    std::vector<float> rest;
    SortedSprings(c.pairs, c.rest, c.ns, &pairs, &rest);
    if (c.ns) ok = GrClothSetConstraints(cloth, 0, c.ns, pairs.data(), rest.data()) == 0;
    if (ok && c.nw) {
        const std::vector<float> w = Copy<float>(c.weights, c.nw);
        ok = GrClothSetWeights(cloth, c.nw, w.data()) == 0;
    }
    // Flag 0x02 means there is no coarse level. Otherwise level 1 has to be added before its
    // constraints can be set.
    if (ok && !(c.flags & 0x02)) {
        const std::vector<uint16_t> coarse = Copy<uint16_t>(c.cindices, c.ic), corners = Copy<uint16_t>(c.corners, 3 * c.r);
        const std::vector<float> weights = Copy<float>(c.dropWeights, 3 * c.r);
        ok = GrClothAddLevel(cloth, c.vc, c.ic, coarse.data(), weights.data(), corners.data()) == 0;
        // SortedSprings appends, so without clearing, the springs of level 0 would come first in
        // level 1's list.
        pairs.clear(), rest.clear();
        SortedSprings(c.cpairs, c.crest, c.nsc, &pairs, &rest);
        if (ok && c.nsc) ok = GrClothSetConstraints(cloth, 1, c.nsc, pairs.data(), rest.data()) == 0;
    }
    for (uint32_t k = 0; ok && k < c.a; ++k) {
        // Each 36-byte record holds two words, the centre at 8, the axis at 20 and a last float at
        // 32.
        const uint8_t* s = c.springs + 36 * k;
        float centre[3], axis[3];
        Vec(s + 8, centre), Vec(s + 20, axis);
        ok = GrClothAddCollider(cloth, ModelReadU32(s), ModelReadU32(s + 4), centre, axis, ModelReadF32(s + 32)) == 0;
    }
    if (!ok) HandleCloseSafe(cloth);
    return cloth;
}

