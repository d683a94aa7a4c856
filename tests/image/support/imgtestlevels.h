// Test helper: an image as separately held packed levels, filled with seeded bytes,
// and level-by-level decoding to "ARGB 8888" through the blitters.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/format/imgfmt.h"

struct TestLevels {
    ImgFormat format;
    ImgSize size;
    std::vector<std::vector<uint8_t>> data;
    std::vector<void*> table;

    TestLevels(ImgFormat f, ImgSize s, uint32_t count, uint32_t seed = 1) : format(f), size(s) {
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> level(static_cast<size_t>(ImgCalcLevelBytes(f, &s, i)));
            for (uint8_t& b : level) b = static_cast<uint8_t>(rng());
            data.push_back(std::move(level));
        }
        for (auto& level : data) table.push_back(level.data());
        table.push_back(nullptr);
    }
    void* const* Levels() { return table.data(); }
    ImgSize LevelSize(uint32_t i) const { return ImgCalcLevelSize(&size, i); }

    // Level i as "ARGB 8888" pixels.
    std::vector<uint32_t> Decode(uint32_t i) const {
        const ImgSize s = LevelSize(i);
        std::vector<uint32_t> out(size_t{s.width} * s.height);
        void* dst[1] = {out.data()};
        const void* src[1] = {data[i].data()};
        ImgBltImage(dst, nullptr, ImgFormatArgb8888, nullptr, src, nullptr, format, nullptr, &s, 1, 0, nullptr);
        return out;
    }
};

// The pixels of a w x h picture mirrored.
inline std::vector<uint32_t> Mirrored(const std::vector<uint32_t>& p, ImgSize s, bool fx, bool fy) {
    std::vector<uint32_t> out(p.size());
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            out[size_t{fy ? s.height - 1 - y : y} * s.width + (fx ? s.width - 1 - x : x)] = p[size_t{y} * s.width + x];
    return out;
}
