#include "model/pose/mdlposelanes.h"

#include <xmmintrin.h>

// The four-lane pass has a second form where the compiler can target AVX2.
#include "base/core/cpufeat.h"
#include "base/core/vecshuffle.h"
#if CPU_FEATURES_KNOWN
#define POSE_WIDE 1
#endif

#include <algorithm>
#include <cstring>

#include "graphics/xform/grmatrix.h"
#include "model/pose/mdlpose.h"

namespace mdlpose {
namespace {

// Four bones at once, a bone a lane: the same operations in the same order per value
// as one bone at a time, so the same results to the bit; selects stand for its branches.
// Where AVX2 serves, eight at once (two fours, one a half) run the same operations.
using PoseV = float __attribute__((vector_size(16)));
using PoseBits = uint32_t __attribute__((vector_size(16)));
using PoseInts = int32_t __attribute__((vector_size(16)));
// The eight-lane helpers are inlined into AVX2 code only; no call passes their vectors.
// GCC's note on the vectors' calling convention is turned off for this file alone
// (src/CMakeLists.txt): a pragma does not reach it in the AVX2 function.
using PoseV8 = float __attribute__((vector_size(32)));
using PoseBits8 = uint32_t __attribute__((vector_size(32)));
using PoseInts8 = int32_t __attribute__((vector_size(32)));

// A lane vector's mask and bit types and its number of lanes.
template <class V>
struct PoseLaneTypes;
template <>
struct PoseLaneTypes<PoseV> {
    using Ints = PoseInts;
    using Bits = PoseBits;
    static constexpr uint32_t kLanes = 4;
};
template <>
struct PoseLaneTypes<PoseV8> {
    using Ints = PoseInts8;
    using Bits = PoseBits8;
    static constexpr uint32_t kLanes = 8;
};
template <class V>
using PoseIntsOf = typename PoseLaneTypes<V>::Ints;

// Bit i for lane i whose mask is set.
[[gnu::always_inline]] inline uint32_t PoseMask(PoseInts m) {
    return uint32_t(_mm_movemask_ps(reinterpret_cast<PoseV>(m)));
}
// Eight lanes' low and high halves, and eight lanes from two halves.
template <class V8>
[[gnu::always_inline]] inline auto PoseLow(V8 v) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
template <class V8>
[[gnu::always_inline]] inline auto PoseHigh(V8 v) {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
template <class V4>
[[gnu::always_inline]] inline auto PoseJoin(V4 low, V4 high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline uint32_t PoseMask(PoseInts8 m) {
    return PoseMask(PoseLow(m)) | PoseMask(PoseHigh(m)) << 4;
}

template <class V>
[[gnu::always_inline]] inline V PoseSelect(PoseIntsOf<V> mask, V yes, V no) {
    using Bits = typename PoseLaneTypes<V>::Bits;
    const Bits m = reinterpret_cast<Bits>(mask);
    return reinterpret_cast<V>((m & reinterpret_cast<Bits>(yes)) | (~m & reinterpret_cast<Bits>(no)));
}

// Four vectors of four lanes transposed; of eight lanes, each half on its own.
template <class V>
[[gnu::always_inline]] inline void PoseTranspose(V& a, V& b, V& c, V& d) {
    using Ints = PoseIntsOf<V>;
    Ints lo, hi, low2, high2;
    if constexpr (PoseLaneTypes<V>::kLanes == 4)
        lo = Ints{0, 4, 1, 5}, hi = Ints{2, 6, 3, 7}, low2 = Ints{0, 1, 4, 5}, high2 = Ints{2, 3, 6, 7};
    else
        lo = Ints{0, 8, 1, 9, 4, 12, 5, 13}, hi = Ints{2, 10, 3, 11, 6, 14, 7, 15},
        low2 = Ints{0, 1, 8, 9, 4, 5, 12, 13}, high2 = Ints{2, 3, 10, 11, 6, 7, 14, 15};
    const V t0 = __builtin_shuffle(a, b, lo), t1 = __builtin_shuffle(a, b, hi);
    const V t2 = __builtin_shuffle(c, d, lo), t3 = __builtin_shuffle(c, d, hi);
    a = __builtin_shuffle(t0, t2, low2), b = __builtin_shuffle(t0, t2, high2);
    c = __builtin_shuffle(t1, t3, low2), d = __builtin_shuffle(t1, t3, high2);
}

[[gnu::always_inline]] inline PoseV PoseLoad3(const uint8_t* p) {
    return PoseV{ModelKeyF32(p), ModelKeyF32(p + 4), ModelKeyF32(p + 8), 0.0f};
}
[[gnu::always_inline]] inline PoseV PoseLoad4(const uint8_t* p) {
    PoseV v;
    std::memcpy(&v, p, 16);
    return v;
}
// The half of eight lanes that bone `half` * 4 + i of a row of four takes.
[[gnu::always_inline]] inline void PoseStoreHalf(void* to, PoseV8 v, uint32_t half, size_t bytes) {
    const PoseV h = half ? PoseHigh(v) : PoseLow(v);
    std::memcpy(to, &h, bytes);
}

template <class V>
struct PoseVec3 {
    V x, y, z;
};
template <class V>
struct PoseVec4 {
    V x, y, z, w;
};
using PoseV3 = PoseVec3<PoseV>;
using PoseV4 = PoseVec4<PoseV>;

// Four (or eight) bones' samples of one state, a lane a bone.
template <class V>
struct PoseSamples {
    PoseVec3<V> t, s;
    PoseVec4<V> r;
    PoseIntsOf<V> hasT, hasR, hasS;
};
using PoseLanes4 = PoseSamples<PoseV>;

template <class V>
[[gnu::always_inline]] inline PoseVec4<V> PoseQuatBlend(PoseVec4<V> a, PoseVec4<V> b, V t) {
    using Bits = typename PoseLaneTypes<V>::Bits;
    using Ints = PoseIntsOf<V>;
    const V dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const Bits flip = reinterpret_cast<Bits>(dot < 0.0f) & 0x80000000u;
    b.x = reinterpret_cast<V>(reinterpret_cast<Bits>(b.x) ^ flip);
    b.y = reinterpret_cast<V>(reinterpret_cast<Bits>(b.y) ^ flip);
    b.z = reinterpret_cast<V>(reinterpret_cast<Bits>(b.z) ^ flip);
    b.w = reinterpret_cast<V>(reinterpret_cast<Bits>(b.w) ^ flip);
    const V u = 1.0f - t;
    const PoseVec4<V> r{u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z, u * a.w + t * b.w};
    const V len2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    const V zero = V{} * 0.0f;
    const Ints near = (len2 > 0.9f) & (len2 < 1.1f);
    const V newton = 1.5f - 0.5f * len2;
    // Blends of unit keys land near unit length: the square root and its division, and
    // the zero length's identity, only serve lanes that do not.
    if (PoseMask(near) == (1u << PoseLaneTypes<V>::kLanes) - 1)
        return {r.x * newton, r.y * newton, r.z * newton, r.w * newton};
    V root;
    if constexpr (PoseLaneTypes<V>::kLanes == 4) {
        root = _mm_sqrt_ps(len2);
    } else {
        root = PoseJoin(PoseV(_mm_sqrt_ps(PoseLow(len2))), PoseV(_mm_sqrt_ps(PoseHigh(len2))));
    }
    const V inv = PoseSelect<V>(near, newton, PoseSelect<V>(len2 > 0.0f, 1.0f / root, zero));
    const Ints none = inv == 0.0f;
    const V one = zero + 1.0f;
    return {PoseSelect<V>(none, zero, r.x * inv), PoseSelect<V>(none, zero, r.y * inv),
            PoseSelect<V>(none, zero, r.z * inv), PoseSelect<V>(none, one, r.w * inv)};
}

template <class V>
[[gnu::always_inline]] inline V PoseLerp(V a, V b, V f, PoseIntsOf<V> step) {
    return PoseSelect<V>(step, a + (b - a) * f, a);
}

// Lane masks of the bits of a four-bit number.
constexpr PoseInts kPoseLaneMasks[16] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},   {-1, 0, -1, 0},
    {0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};

// Parts no lane has keys of are never read; GCC 12 cannot see it through the four lanes
// inlined into a run and warns.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Four bones' keys around a time in one state, a bone a lane: the key at or before the
// time, the next one (the same key when there is no step to it) and the fraction; the
// part's default without keys. The bits say which lanes have keys.
struct PoseKeys4 {
    alignas(16) PoseV t0[4], t1[4], q0[4], q1[4], s0[4], s1[4];
    float tf[4], rf[4], sf[4];  // lanes without keys are filled only when some lane has them
    uint32_t hasT = 0, hasR = 0, hasS = 0;
};

// The fallback's key lookup, a call: inlined into every lane of the wide pass, its
// search crowds the spans' path.
[[gnu::noinline]] ModelKeyPos PoseKeyFindFrom(const uint8_t* p, uint32_t n, int32_t time, uint16_t& hint) {
    return ModelKeyFindFrom(p, n, time, hint);
}

// One part of one lane: `size` bytes a value, read as four lanes.
template <uint32_t kSize>
[[gnu::always_inline]] inline void PoseLaneKeys(const uint8_t* p, uint32_t n, int32_t time, uint16_t& hint,
                                                PoseV& first, PoseV& second, float& frac) {
    const ModelKeyPos k = PoseKeyFindFrom(p, n, time, hint);
    const uint8_t* v = p + 4 * n + kSize * k.k;
    frac = k.frac;
    first = kSize == 16 ? PoseLoad4(v) : PoseLoad3(v);
    second = k.frac != 0.0f ? (kSize == 16 ? PoseLoad4(v + kSize) : PoseLoad3(v + kSize)) : first;
}

[[gnu::always_inline]] inline void PoseKeysAt(const PoseTrackSet& set, uint32_t bone, uint32_t lane, uint16_t* hints,
                                              PoseKeys4& o) {
    uint32_t np = 0, nr = 0, ns = 0;
    const uint8_t* p = nullptr;
    if (bone < set.count) {
        const uint8_t* t = set.bones[bone].track;
        np = ModelReadU16(t), nr = ModelReadU16(t + 2), ns = ModelReadU16(t + 4);
        p = t + 6;
    }
    if (np) {
        PoseLaneKeys<12>(p, np, set.time, hints[0], o.t0[lane], o.t1[lane], o.tf[lane]);
        o.hasT |= 1u << lane;
    }
    p += 16 * np;
    if (nr) {
        PoseLaneKeys<16>(p, nr, set.time, hints[1], o.q0[lane], o.q1[lane], o.rf[lane]);
        o.hasR |= 1u << lane;
    }
    p += 20 * nr;
    if (ns) {
        PoseLaneKeys<12>(p, ns, set.time, hints[2], o.s0[lane], o.s1[lane], o.sf[lane]);
        o.hasS |= 1u << lane;
    }
}

// The lanes without keys of a part take its default, once some lane has keys of it.
[[gnu::always_inline]] inline void PoseKeysFill(uint32_t has, PoseV (&first)[4], PoseV (&second)[4],
                                                float (&frac)[4], PoseV fill) {
    if (!has || has == 0xF) return;
    for (uint32_t i = 0; i < 4; ++i)
        if (!(has >> i & 1)) first[i] = second[i] = fill, frac[i] = 0;
}

template <class V>
[[gnu::always_inline]] inline PoseVec3<V> PoseKeyVec3(const V (&first)[4], const V (&second)[4], V f) {
    V a0 = first[0], a1 = first[1], a2 = first[2], a3 = first[3];
    V b0 = second[0], b1 = second[1], b2 = second[2], b3 = second[3];
    PoseTranspose(a0, a1, a2, a3);
    PoseTranspose(b0, b1, b2, b3);
    const PoseIntsOf<V> step = f != 0.0f;
    return {PoseLerp(a0, b0, f, step), PoseLerp(a1, b1, f, step), PoseLerp(a2, b2, f, step)};
}
[[gnu::always_inline]] inline PoseV3 PoseKeyVec3(const PoseV (&first)[4], const PoseV (&second)[4],
                                                 const float (&frac)[4]) {
    return PoseKeyVec3(first, second, PoseV{frac[0], frac[1], frac[2], frac[3]});
}

// Four lanes' quaternion keys blended by their fractions; a lane with fraction 0 keeps
// its first key.
template <class V>
[[gnu::always_inline]] inline PoseVec4<V> PoseKeyQuat(const V (&first)[4], const V (&second)[4], V f) {
    PoseVec4<V> a{first[0], first[1], first[2], first[3]}, b{second[0], second[1], second[2], second[3]};
    PoseTranspose(a.x, a.y, a.z, a.w);
    PoseTranspose(b.x, b.y, b.z, b.w);
    const PoseIntsOf<V> step = f != 0.0f;
    const PoseVec4<V> q = PoseQuatBlend(a, b, f);
    return {PoseSelect(step, q.x, a.x), PoseSelect(step, q.y, a.y), PoseSelect(step, q.z, a.z),
            PoseSelect(step, q.w, a.w)};
}

// Four bones' samples of one state (lanes past `count` sample nothing).
[[gnu::always_inline]] inline PoseLanes4 PoseSample4(const PoseTrackSet& set, uint32_t j, uint16_t* hints,
                                                     uint32_t hintOffset) {
    PoseKeys4 k;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 4; ++i) PoseKeysAt(set, j + i, i, hints + 6 * i + hintOffset, k);
    PoseKeysFill(k.hasT, k.t0, k.t1, k.tf, PoseV{0, 0, 0, 0});
    PoseKeysFill(k.hasR, k.q0, k.q1, k.rf, PoseV{0, 0, 0, 1});
    PoseKeysFill(k.hasS, k.s0, k.s1, k.sf, PoseV{1, 1, 1, 0});
    PoseLanes4 o;
    const PoseV zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    o.hasT = kPoseLaneMasks[k.hasT], o.hasR = kPoseLaneMasks[k.hasR], o.hasS = kPoseLaneMasks[k.hasS];
    o.t = k.hasT ? PoseKeyVec3(k.t0, k.t1, k.tf) : PoseV3{zero, zero, zero};
    o.s = k.hasS ? PoseKeyVec3(k.s0, k.s1, k.sf) : PoseV3{one, one, one};
    if (!k.hasR) {
        o.r = {zero, zero, zero, one};
        return o;
    }
    o.r = PoseKeyQuat(k.q0, k.q1, PoseV{k.rf[0], k.rf[1], k.rf[2], k.rf[3]});
    return o;
}

// The spans (ModelKeySpans4) keep, per four bones, part and state, where the last lookups
// landed, so that while the time stays inside them the lookups are one vector compare,
// and the fractions one convert and one divide (the same operands as the search's
// quotient, so the same bits).
alignas(16) constexpr float kPoseDefaults[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}};
constexpr uint32_t kPoseKeySize[3] = {12, 16, 12};

// Lane i's span of a part with keys k at time t: the one ModelKeyFind places t in, held
// keys included; none when the search would divide in double precision. The lane's
// first key before is where the search starts: the time has mostly moved on to the
// span after it.
template <uint32_t kPart>
void PoseSpanFind(ModelKeySpans4& s, uint32_t i, const Keys& k, int32_t t) {
    constexpr uint32_t size = kPoseKeySize[kPart];
    int32_t after = INT32_MIN, before = INT32_MAX;
    float length = 0.0f;
    const uint8_t* first = k.values;
    uint32_t step = 0;
    if (!k.n) {
        length = -1.0f, first = reinterpret_cast<const uint8_t*>(kPoseDefaults[kPart]);
    } else if (k.n > 1) {
        const int32_t start = ModelKeyTime(k.times, 0), end = ModelKeyTime(k.times, k.n - 1);
        if (t <= start) {
            before = start == INT32_MAX ? start : start + 1;
        } else if (t >= end) {
            // At the last key's time itself the search takes the first key when it is
            // at the same time.
            after = start < end ? end - 1 : end, first += size * (k.n - 1);
        } else {
            // Here time(0) < t < time(n - 1): a span k + 1 < n with time(k) <= t <
            // time(k + 1) is the search's answer, so the span after the last one found,
            // or that one again, is tried first.
            uint32_t key = k.n;
            const uintptr_t from = uintptr_t(s.first[i]) - uintptr_t(k.values);
            if (from < size * (k.n - 1)) {
                const uint32_t last = uint32_t(from) / size;
                if (last + 2 < k.n && ModelKeyTime(k.times, last + 1) <= t && t < ModelKeyTime(k.times, last + 2))
                    key = last + 1;
                else if (ModelKeyTime(k.times, last) <= t && t < ModelKeyTime(k.times, last + 1))
                    key = last;
            }
            if (key == k.n) key = ModelKeyLast(k.times, k.n, t);
            const int64_t t0 = ModelKeyTime(k.times, key), t1 = ModelKeyTime(k.times, key + 1);
            if (t1 - t0 <= (int64_t(1) << 24)) {
                after = int32_t(t0), before = int32_t(t1), length = float(t1 - t0);
                first += size * key, step = size;
            } else {
                after = INT32_MAX, before = INT32_MIN;
            }
        }
    }
    s.after[i] = after, s.before[i] = before, s.length[i] = length;
    s.first[i] = first, s.next[i] = first + step;
}

// The spans of bones j .. j + 3 of the parts `redo` (bits 1, 2, 4) found again; their
// bits of `parts` say again whether some of the bones have keys of them (the others'
// stay: a state's bones keep their keys until its spans are reset).
[[gnu::noinline]] void PoseSpansFind(const PoseTrackSet& set, uint32_t j, ModelKeySpans4* spans, size_t groups,
                                     uint8_t& parts, uint32_t redo) {
    uint32_t has = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t np = 0, nr = 0, ns = 0;
        const uint8_t* p = nullptr;
        if (j + i < set.count) {
            const uint8_t* t = set.bones[j + i].track;
            np = ModelReadU16(t), nr = ModelReadU16(t + 2), ns = ModelReadU16(t + 4);
            p = t + 6;
        }
        has |= (np ? 1 : 0) | (nr ? 2 : 0) | (ns ? 4 : 0);
        if (redo & 1) PoseSpanFind<0>(spans[0], i, {np, p, p + 4 * np}, set.time);
        p += 16 * np;
        if (redo & 2) PoseSpanFind<1>(spans[groups], i, {nr, p, p + 4 * nr}, set.time);
        p += 20 * nr;
        if (redo & 4) PoseSpanFind<2>(spans[2 * groups], i, {ns, p, p + 4 * ns}, set.time);
    }
    parts = uint8_t((parts & ~redo) | (has & redo));
}

[[gnu::always_inline]] inline PoseInts PoseSpanHolds(const ModelKeySpans4& s, PoseInts t) {
    PoseInts after, before;
    std::memcpy(&after, s.after, 16);
    std::memcpy(&before, s.before, 16);
    return (after < t) & (t < before);
}

// The parts (of those some of the four bones have keys of) whose spans do not all hold
// the time.
[[gnu::always_inline]] inline uint32_t PoseSpansMissed(const ModelKeySpans4* spans, size_t groups, uint32_t parts,
                                                       PoseInts t) {
    uint32_t missed = 0;
    for (uint32_t part = 0; part < 3; ++part)
        if (parts >> part & 1)
            missed |= uint32_t(_mm_movemask_ps(reinterpret_cast<PoseV>(PoseSpanHolds(spans[part * groups], t))) != 0xF)
                      << part;
    return missed;
}

// Every lane x.
template <class V, class T>
[[gnu::always_inline]] inline V PoseSplat(T x) {
    if constexpr (sizeof(V) == 16)
        return V{x, x, x, x};
    else
        return V{x, x, x, x, x, x, x, x};
}

// Four lanes of a field of the spans (eight: of two neighbouring fours' records).
template <class T>
[[gnu::always_inline]] inline T PoseSpanLanes(const ModelKeySpans4* s, size_t field) {
    const auto four = [field](const ModelKeySpans4* r) __attribute__((always_inline)) {
        PoseInts v;
        std::memcpy(&v, reinterpret_cast<const char*>(r) + field, 16);
        return v;
    };
    if constexpr (sizeof(T) == 16)
        return reinterpret_cast<T>(four(s));
    else
        return reinterpret_cast<T>(PoseJoin(four(s), four(s + 1)));
}

// One part of four (or eight) lanes from spans holding the time: the lanes with keys,
// their first and next keys, and the fractions (0 for held keys and lanes without keys).
template <uint32_t kSize, class V>
[[gnu::always_inline]] inline PoseIntsOf<V> PoseSpanKeys(const ModelKeySpans4* s, PoseIntsOf<V> t, V (&first)[4],
                                                         V (&next)[4], V& f) {
    using Ints = PoseIntsOf<V>;
    using Bits = typename PoseLaneTypes<V>::Bits;
    const Ints after = PoseSpanLanes<Ints>(s, offsetof(ModelKeySpans4, after));
    const V length = PoseSpanLanes<V>(s, offsetof(ModelKeySpans4, length));
    const Ints has = length >= 0.0f, step = length > 0.0f;
    if (PoseMask(has) == 0) return has;
    // Inside a span t - after is at most its length, 2^24: the convert is exact.
    const Ints num = reinterpret_cast<Ints>(reinterpret_cast<Bits>(t) - reinterpret_cast<Bits>(after));
    const V q = __builtin_convertvector(num, V) / PoseSelect(step, length, PoseSplat<V>(1.0f));
    f = reinterpret_cast<V>(step & reinterpret_cast<Ints>(q));
    const auto load = [](const uint8_t* p) __attribute__((always_inline)) {
        return kSize == 16 ? PoseLoad4(p) : PoseLoad3(p);
    };
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 4; ++i) {
        if constexpr (PoseLaneTypes<V>::kLanes == 4) {
            first[i] = load(s->first[i]), next[i] = load(s->next[i]);
        } else {
            first[i] = PoseJoin(load(s[0].first[i]), load(s[1].first[i]));
            next[i] = PoseJoin(load(s[0].next[i]), load(s[1].next[i]));
        }
    }
    return has;
}

// PoseSample4 from spans holding the time (`spans`: the first four's current translation
// record; eight lanes read the four's after it too).
template <class V>
[[gnu::always_inline]] inline PoseSamples<V> PoseSampleSpans(const ModelKeySpans4* spans, size_t groups, uint32_t parts,
                                                          int32_t time) {
    using Ints = PoseIntsOf<V>;
    const Ints t = PoseSplat<Ints>(time);
    const V zero = {}, one = PoseSplat<V>(1.0f);
    const Ints none = {};
    PoseSamples<V> o{{zero, zero, zero}, {one, one, one}, {zero, zero, zero, one}, none, none, none};
    V first[4], next[4], f;
    if (parts & 1) o.hasT = PoseSpanKeys<12>(spans, t, first, next, f), o.t = PoseKeyVec3(first, next, f);
    if (parts & 4) o.hasS = PoseSpanKeys<12>(spans + 2 * groups, t, first, next, f), o.s = PoseKeyVec3(first, next, f);
    if (parts & 2) o.hasR = PoseSpanKeys<16>(spans + groups, t, first, next, f), o.r = PoseKeyQuat(first, next, f);
    return o;
}

// Whether the spans of bones j .. j + 3 (j a multiple of 4) in one state hold the time,
// found again first where they do not.
[[gnu::always_inline]] inline bool PoseSpansReady(const PoseStates& st, const PoseTrackSet& set, uint32_t state,
                                                  uint32_t j) {
    const size_t groups = st.groups;
    ModelKeySpans4* spans = st.spans + 3 * groups * state + j / 4;
    uint8_t& parts = st.parts[groups * state + j / 4];
    const PoseInts t = {set.time, set.time, set.time, set.time};
    // Instances are posed one after another, each from its own records: the records
    // two groups on start on their way from memory now, as the parts are checked.
    uint32_t missed = 0;
    for (uint32_t part = 0; part < 3; ++part) {
        if (!(parts >> part & 1)) continue;
        const ModelKeySpans4* row = spans + part * groups;
        const char* ahead = reinterpret_cast<const char*>(row + 2);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(ModelKeySpans4) - 1);
        missed |= uint32_t(PoseMask(PoseSpanHolds(*row, t)) != 0xF) << part;
    }
    if (!missed) [[likely]]
        return true;
    PoseSpansFind(set, j, spans, groups, parts, missed);
    return !PoseSpansMissed(spans, groups, parts, t);
}

// Four bones' samples of one state (PoseSample4): from the spans, found again first
// where they do not hold the time, or by the search where they still do not.
[[gnu::always_inline]] inline PoseLanes4 PoseSample4At(const PoseStates& st, const PoseTrackSet& set,
                                                       const PoseTrackSet& clipped, uint32_t state, uint32_t j,
                                                       uint16_t* hints, uint32_t hintOffset) {
    if (j % 4 == 0 && PoseSpansReady(st, set, state, j)) {
        const size_t groups = st.groups;
        return PoseSampleSpans<PoseV>(st.spans + 3 * groups * state + j / 4, groups, st.parts[groups * state + j / 4],
                                      set.time);
    }
    return PoseSample4(clipped, j, hints, hintOffset);
}


// The slots four bones' steps will store into, fetched while their locals are built
// (the line holding the last bytes is the next four's first).
[[gnu::always_inline]] inline void PoseFetchSlots(const PoseStates& st, uint32_t at) {
    if (!st.stores) return;
    const char* slots = reinterpret_cast<const char*>(st.stores + at * sizeof(GrMatrix));
    for (uint32_t line = 0; line < 4; ++line) __builtin_prefetch(slots + 64 * line, 1);
}

// The current state's samples blended towards the blend-from state's by w.
template <class V>
[[gnu::always_inline]] inline void PoseBlendLanes(PoseSamples<V>& v, const PoseSamples<V>& b, float weight) {
    const V w = PoseSplat<V>(weight);
    const V u = 1.0f - w;
    v.hasT |= b.hasT;
    v.t = {u * v.t.x + w * b.t.x, u * v.t.y + w * b.t.y, u * v.t.z + w * b.t.z};
    v.hasR |= b.hasR;
    const PoseVec4<V> q = PoseQuatBlend(v.r, b.r, w);
    const V zero = {}, one = PoseSplat<V>(1.0f);
    v.r = {PoseSelect(v.hasR, q.x, zero), PoseSelect(v.hasR, q.y, zero), PoseSelect(v.hasR, q.z, zero),
           PoseSelect(v.hasR, q.w, one)};
    v.hasS |= b.hasS;
    v.s = {u * v.s.x + w * b.s.x, u * v.s.y + w * b.s.y, u * v.s.z + w * b.s.z};
}

// Bones j .. j + n - 1 (n at most 4, or 8 with eight lanes) from their samples, into
// out[0 .. n - 1]; with `steps`, their plain bits and levels at `at` onwards.
template <class V>
[[gnu::always_inline]] inline void PoseLanesStore(const CModelInstance* m, uint32_t j, uint32_t n,
                                                  const PoseSamples<V>& v, ModelPoseMemoBone* out, PoseRunSteps* steps,
                                                  uint32_t at) {
    using Ints = PoseIntsOf<V>;
    constexpr uint32_t kLanes = PoseLaneTypes<V>::kLanes, kAll = (1u << kLanes) - 1;
    // Pivots and flags, a lane a bone.
    V rec[4];
    for (uint32_t i = 0; i < 4; ++i) {
        if constexpr (kLanes == 4)
            rec[i] = i < n ? PoseLoad4(m->anim->bones[j + i].record) : PoseV{0, 0, 0, 0};
        else
            rec[i] = PoseJoin(PoseLoad4(m->anim->bones[j + i].record), PoseLoad4(m->anim->bones[j + i + 4].record));
    }
    PoseTranspose(rec[0], rec[1], rec[2], rec[3]);
    const PoseVec3<V> pivot{rec[0], rec[1], rec[2]};
    constexpr uint32_t kUnfolding = (kBoneLinkMask << kBoneLinkShift) | kBoneSpherical | kBoneCylindrical | kBoneLight;
    const Ints folded = (reinterpret_cast<Ints>(rec[3]) & int32_t(kUnfolding)) == 0;
    const bool allFolded = PoseMask(folded) == kAll;
    // A scale of 1 changes nothing (x * 1 is x, -0 and NaN included): unscaled runs skip it.
    const bool scaled = PoseMask(v.hasS) != 0;
    const V one = PoseSplat<V>(1.0f);
    const V sx = PoseSelect(v.hasS, v.s.x, one), sy = PoseSelect(v.hasS, v.s.y, one),
            sz = PoseSelect(v.hasS, v.s.z, one);
    // Stored from registers: a loop over an array of the four would put them in memory.
    const auto store = [&](size_t field, V e0, V e1, V e2, V e3, size_t bytes) __attribute__((always_inline)) {
        const auto to = [&](uint32_t i) { return reinterpret_cast<char*>(out + i) + field; };
        if constexpr (kLanes == 4) {
            std::memcpy(to(0), &e0, bytes);
            if (n > 1) std::memcpy(to(1), &e1, bytes);
            if (n > 2) std::memcpy(to(2), &e2, bytes);
            if (n > 3) std::memcpy(to(3), &e3, bytes);
        } else {
            for (uint32_t half = 0; half < 2; ++half) {
                PoseStoreHalf(to(4 * half), e0, half, bytes), PoseStoreHalf(to(4 * half + 1), e1, half, bytes);
                PoseStoreHalf(to(4 * half + 2), e2, half, bytes), PoseStoreHalf(to(4 * half + 3), e3, half, bytes);
            }
        }
    };
    // The rows as one bone's formula builds them, a row at a time so that few values
    // are live at once.
    const auto emit = [&](uint32_t row, V e0, V e1, V e2, V e3) __attribute__((always_inline)) {
        if (scaled) e0 *= sx, e1 *= sy, e2 *= sz;
        const V kept = e3 - (e0 * pivot.x + e1 * pivot.y + e2 * pivot.z);
        e3 = allFolded ? kept : PoseSelect(folded, kept, e3);
        PoseTranspose(e0, e1, e2, e3);
        store(offsetof(ModelPoseMemoBone, rows) + 16 * row, e0, e1, e2, e3, 16);
    };
    const V x = v.r.x, y = v.r.y, z = v.r.z, qw = v.r.w;
    emit(0, 1 - 2 * (y * y + z * z), 2 * (x * y + z * qw), 2 * (x * z - y * qw), pivot.x + v.t.x);
    emit(1, 2 * (x * y - z * qw), 1 - 2 * (x * x + z * z), 2 * (y * z + x * qw), pivot.y + v.t.y);
    emit(2, 2 * (x * z + y * qw), 2 * (y * z - x * qw), 1 - 2 * (x * x + y * y), pivot.z + v.t.z);
    const uint32_t rotates = PoseMask(v.hasR | v.hasS);
    for (uint32_t i = 0; i < kLanes; ++i)
        if (i < n) out[i].rotates = rotates >> i & 1;
    if (steps) {
        const Ints flags = reinterpret_cast<Ints>(rec[3]);
        const uint32_t placing = PoseMask((flags & int32_t(kBonePlain)) != 0);
        steps->plain |= (rotates & ~placing & ((1u << n) - 1)) << at;
        if constexpr (kLanes == 4) {
            using PoseBytes = uint8_t __attribute__((vector_size(16)));
            const PoseBytes low = __builtin_shuffle(reinterpret_cast<PoseBytes>(flags),
                                                    PoseBytes{0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            std::memcpy(steps->levels + at, &low, 4);
        } else {
            using PoseBytes = uint8_t __attribute__((vector_size(16)));
            const PoseBytes low = __builtin_shuffle(reinterpret_cast<PoseBytes>(PoseLow(flags)),
                                                    reinterpret_cast<PoseBytes>(PoseHigh(flags)),
                                                    PoseBytes{0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0});
            std::memcpy(steps->levels + at, &low, 8);
        }
    }
    // The translation alone serves only the bones that neither rotate nor scale.
    if (rotates != kAll) {
        V t0 = v.t.x, t1 = v.t.y, t2 = v.t.z, t3 = v.t.z;
        PoseTranspose(t0, t1, t2, t3);
        store(offsetof(ModelPoseMemoBone, t), t0, t1, t2, t3, 12);
    }
}

// Bones j .. j + n - 1 (n at most 4) without overlays, into out[0 .. n - 1]; with
// `steps`, their plain bits and levels at `at` onwards.
[[gnu::always_inline]] inline void PoseFourLocals(CModelInstance* m, const PoseStates& st, uint32_t j, uint32_t n,
                                                  ModelPoseMemoBone* out, PoseRunSteps* steps, uint32_t at) {
    uint16_t* hints = m->keyHints.data() + 6 * j;
    PoseFetchSlots(st, at);
    // Lanes past the bones sample nothing and are not stored.
    PoseTrackSet current = st.current;
    current.count = std::min(current.count, j + n);
    PoseLanes4 v = PoseSample4At(st, st.current, current, 0, j, hints, 0);
    if (st.w != 0.0f) {
        PoseTrackSet from = st.from;
        from.count = std::min(from.count, j + n);
        PoseBlendLanes(v, PoseSample4At(st, st.from, from, 1, j, hints, 3), st.w);
    }
    PoseLanesStore(m, j, n, v, out, steps, at);
}

// Bones first .. first + count - 1 four at a time. Built twice: for the baseline and,
// where the processor has it, with AVX2, whose three-operand forms spare most of the
// register copies; the same operations in the same order (no fused multiply-adds), so
// the same results to the bit.
// Whole fours are built for four: their stores need no checks of the count.
void PoseRunLocals(CModelInstance* m, const PoseStates& st, uint32_t first, uint32_t count, ModelPoseMemoBone* out,
                   PoseRunSteps* steps) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) PoseFourLocals(m, st, first + i, 4, out + i, steps, i);
    if (i < count) PoseFourLocals(m, st, first + i, count - i, out + i, steps, i);
}

#if POSE_WIDE
// Bones j .. j + 7 (j a multiple of 4) from their spans, eight lanes at once; false,
// with nothing stored, where some four's spans do not hold the time.
[[gnu::always_inline]] inline bool PoseEightLocals(CModelInstance* m, const PoseStates& st, uint32_t j,
                                                   ModelPoseMemoBone* out, PoseRunSteps* steps, uint32_t at) {
    const bool blend = st.w != 0.0f;
    if (!PoseSpansReady(st, st.current, 0, j) || !PoseSpansReady(st, st.current, 0, j + 4)) return false;
    if (blend && (!PoseSpansReady(st, st.from, 1, j) || !PoseSpansReady(st, st.from, 1, j + 4))) return false;
    PoseFetchSlots(st, at);
    PoseFetchSlots(st, at + 4);
    const size_t groups = st.groups, g = j / 4;
    PoseSamples<PoseV8> v =
        PoseSampleSpans<PoseV8>(st.spans + g, groups, st.parts[g] | st.parts[g + 1], st.current.time);
    if (blend)
        PoseBlendLanes(v,
                       PoseSampleSpans<PoseV8>(st.spans + 3 * groups + g, groups,
                                               st.parts[groups + g] | st.parts[groups + g + 1], st.from.time),
                       st.w);
    PoseLanesStore(m, j, 8, v, out, steps, at);
    return true;
}

// With AVX2 eight bones go at once where their spans hold the time.
__attribute__((target("avx2"))) void PoseRunLocalsWide(CModelInstance* m, const PoseStates& st, uint32_t first,
                                                       uint32_t count, ModelPoseMemoBone* out,
                                                       PoseRunSteps* steps) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        if (PoseEightLocals(m, st, first + i, out + i, steps, i)) continue;
        PoseFourLocals(m, st, first + i, 4, out + i, steps, i);
        PoseFourLocals(m, st, first + i + 4, 4, out + i + 4, steps, i + 4);
    }
    for (; i + 4 <= count; i += 4) PoseFourLocals(m, st, first + i, 4, out + i, steps, i);
    if (i < count) PoseFourLocals(m, st, first + i, count - i, out + i, steps, i);
}

#endif
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#if POSE_WIDE
bool g_poseWide = CpuHasAvx2();
#endif

}  // namespace

void PoseLanesLocals(CModelInstance* m, const PoseStates& st, uint32_t first, uint32_t count, ModelPoseMemoBone* out,
                     PoseRunSteps* steps) {
#if POSE_WIDE
    if (g_poseWide) {
        PoseRunLocalsWide(m, st, first, count, out, steps);
        return;
    }
#endif
    PoseRunLocals(m, st, first, count, out, steps);
}

}  // namespace mdlpose

void ModelPoseUseWide(bool on) {
#if POSE_WIDE
    mdlpose::g_poseWide = on && CpuHasAvx2();
#else
    (void)on;
#endif
}
