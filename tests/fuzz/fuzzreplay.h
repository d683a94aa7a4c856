// The fuzz targets as the test build's replay program holds them: each target's entry
// point by the target's name (the generated table lists them all).
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
