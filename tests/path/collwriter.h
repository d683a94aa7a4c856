// Writes the collision component's Raw data from plain polylines, so test walls
// are map data that the path build reads.
#pragma once
#include <cstdint>
#include <vector>

struct TestCollPoint {
    int32_t x, y;
    uint8_t flags = 0;  // bit 0 / bit 1: the segment to the next point is a portal
};
using TestCollLine = std::vector<TestCollPoint>;

inline void CollPut(std::vector<uint8_t>* o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o->push_back(uint8_t(v >> (8 * i)));
}

// total 0: the sum of the polylines' points.
inline std::vector<uint8_t> WriteCollision(const std::vector<TestCollLine>& lines, uint32_t total = 0,
                                           uint32_t magic = 0xFA9A8550, uint8_t version = 0) {
    std::vector<uint8_t> o;
    if (!total)
        for (const TestCollLine& l : lines) total += uint32_t(l.size());
    CollPut(&o, magic, 4);
    o.push_back(version);
    CollPut(&o, uint32_t(lines.size()), 2);
    CollPut(&o, total, 2);
    for (const TestCollLine& l : lines) {
        o.push_back(uint8_t(l.size()));
        for (const TestCollPoint& p : l) {
            CollPut(&o, uint32_t(p.x), 4);
            CollPut(&o, uint32_t(p.y), 4);
            o.push_back(p.flags);
        }
    }
    return o;
}
