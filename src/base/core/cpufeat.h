// Which optional instruction sets the processor has, for code that picks a faster form
// of a loop once at start-up. Each asks the processor itself first, so a static
// initializer may call them. Only where the build targets x86-64 with GCC or Clang
// (CPU_FEATURES_KNOWN); elsewhere only the baseline forms exist.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define CPU_FEATURES_KNOWN 1

inline bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Also tells that the system saves the wide vector registers.
inline bool CpuHasAvx512Dq() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

inline bool CpuHasCarrylessMultiply() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#endif
