// Shore chunks written field by field for the tests.
#pragma once
#include <cstdint>
#include <vector>

#include "path/shore/shore.h"
#include "path/sightwriter.h"

// ShwChunk takes the point count from points, so a chain cannot carry a mismatched count.
struct ShwChain {
    bool closed;
    float level, opacity, frequency;
    std::vector<Vec2> points;
    uint32_t texture;
};

inline std::vector<uint8_t> ShwChunk(const std::vector<ShwChain>& chains, bool end = true) {
    SgtBytes w;
    w.U32(kShoreMagic).U32(kShoreVersion).U32(uint32_t(chains.size()));
    for (const ShwChain& c : chains) {
        // A chain with n points takes 24 + 8n bytes, texture included: two points make 40.
        w.U32(c.closed ? 1 : 0).F32(c.level).F32(c.opacity).F32(c.frequency).U32(uint32_t(c.points.size()));
        for (const Vec2& p : c.points) w.F32(p.x).F32(p.y);
        w.U32(c.texture);
    }
    // With end false the chunk stops after the last chain, five bytes shorter.
    if (end) w.U8(255).U32(0);
    return w.b;
}
