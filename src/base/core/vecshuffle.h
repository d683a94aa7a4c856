// GCC's general vector shuffle (__builtin_shuffle) for Clang, which lacks it: the
// fuzzing build compiles with Clang. Under GCC the builtin itself is used.
#pragma once

#if defined(__clang__)
#include <cstddef>

template <class V, class M>
inline V VecShuffle(V a, V b, M mask) {
    constexpr size_t kLanes = sizeof(V) / sizeof(a[0]);
    V out{};
    for (size_t i = 0; i < kLanes; ++i) {
        const size_t k = static_cast<size_t>(mask[i]) % (2 * kLanes);
        out[i] = k < kLanes ? a[k] : b[k - kLanes];
    }
    return out;
}

template <class V, class M>
inline V VecShuffle(V a, M mask) {
    return VecShuffle(a, a, mask);
}

#define __builtin_shuffle VecShuffle
#endif
