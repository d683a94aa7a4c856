#include "map/vis/mapvis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/vecshuffle.h"

namespace {

constexpr uint32_t VisN = MapVisGridSize;
constexpr int32_t kVisSpareMark = int32_t(VisN * MapVisRowPairs);
constexpr float kVisFar = std::numeric_limits<float>::max();
constexpr float kVisInf = std::numeric_limits<float>::infinity();
constexpr float kVisCellSize = 96.0f, kVisGridCell = 192.0f;
constexpr uint32_t kVisCentre = 12, kVisChunkCells = 32, kVisBlocks = 16;
constexpr float kVisRise = 50.0f;
constexpr uint32_t kVisNearSteps = 10;

struct VisPair {
    float top, bottom;
};

struct VisPacked {
    int16_t top, bottom;
};

// One line of sight. Eye and target are whole cells sharing one corner offset, so the
// major axis moves exactly one cell a step (an integer) and only the minor one is
// floored; every step enters a new cell, so the step number counts the cells.
struct VisRayPlan {
    int32_t major0, majorStep;
    float minor0, minorStep;
    bool xMajor;
    uint32_t last;  // the last step inside the grid
};

struct VisCacheEntry {
    VisPair pairs[kVisBlocks * kVisBlocks];
    float highest = 0;
    uint32_t valid = 0, x = 0, y = 0;
};

struct VisGrids {
    std::vector<VisPair> heights = std::vector<VisPair>(size_t{VisN} * MapVisRowPairs);
    std::vector<VisPacked> packed = std::vector<VisPacked>(size_t{VisN} * MapVisRowPairs);
    float packScale = 1, packMiddle = 0;
    bool packUsable = false, exactRays = false;
    std::vector<VisCacheEntry> cache = std::vector<VisCacheEntry>(MapVisCacheSize * MapVisCacheSize);
    std::vector<uint32_t> rays[2] = {std::vector<uint32_t>(VisN * MapVisWords), std::vector<uint32_t>(VisN * MapVisWords)};
    std::vector<uint32_t> levels[2][MapVisLevels];
    GrCullRowSpan spans[VisN] = {};
    std::vector<std::pair<uint32_t, uint32_t>> rayTargets;
    std::vector<VisRayPlan> rayPlans;
    std::vector<uint8_t> rayNear;
    // What the rays saw and saw wet, a byte per cell in the heights' layout and a spare
    // one, folded into the bit layers after the pass: a byte is marked with one store,
    // without working out its word and bit or reading it first.
    std::vector<uint8_t> rayMarks[2] = {std::vector<uint8_t>(size_t{kVisSpareMark} + 1),
                                        std::vector<uint8_t>(size_t{kVisSpareMark} + 1)};
    MapVisState state{};
    bool reset = true;
    bool useHorizons = true;
    bool haveOrigin = false;
    // The levels hold what the ray bits and the spans give (nothing wrote them since).
    bool levelsCurrent = false;
    bool waterVisible = false;
    float waterLevel = 0;
    uint8_t halve[65536];

    VisGrids() {
        for (uint32_t v = 0; v < 65536; ++v) {
            uint8_t h = 0;
            for (uint32_t j = 0; j < 8; ++j)
                if (v & (3u << (2 * j))) h |= uint8_t(1u << j);
            halve[v] = h;
        }
        for (auto& layer : levels)
            for (uint32_t l = 0; l < MapVisLevels; ++l) layer[l].assign(size_t{VisN >> l} * MapVisLevelWords(l), 0);
        state.margin = MapVisDefaultMargin;
    }
};

VisGrids& VisV() {
    static VisGrids* vis = new VisGrids;
    return *vis;
}

int32_t VisFloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

VisPair& VisHeightAt(uint32_t column, uint32_t row) { return VisV().heights[size_t{row} * MapVisRowPairs + column]; }

void VisFillEntry(const MapVisSource& src, uint32_t kx, uint32_t ky, VisCacheEntry* e) {
    float corners[33 * 33];
    if (!src.chunkHeights || !src.chunkHeights(src.context, kx, ky, corners)) std::fill(std::begin(corners), std::end(corners), 0.0f);
    const float margin = VisV().state.margin;
    e->highest = kVisInf;
    for (uint32_t by = 0; by < kVisBlocks; ++by)
        for (uint32_t bx = 0; bx < kVisBlocks; ++bx) {
            float lo = kVisInf, hi = -kVisInf;
            for (uint32_t j = 0; j < 3; ++j)
                for (uint32_t i = 0; i < 3; ++i) {
                    // Ground below z = 0 counts as lying at 0.
                    const float h = std::min(corners[(2 * by + j) * 33 + 2 * bx + i], 0.0f);
                    lo = std::min(lo, h);
                    hi = std::max(hi, h);
                }
            e->pairs[by * kVisBlocks + bx] = {lo - margin, hi};
        }
    if (VisV().useHorizons && src.applyHorizons) {
        float pairs[512];
        for (uint32_t i = 0; i < 256; ++i) pairs[2 * i] = e->pairs[i].top, pairs[2 * i + 1] = e->pairs[i].bottom;
        src.applyHorizons(src.context, kx, ky, pairs);
        for (uint32_t i = 0; i < 256; ++i) e->pairs[i].top = std::min(e->pairs[i].top, pairs[2 * i]);
    }
    for (const VisPair& p : e->pairs) e->highest = std::min(e->highest, p.top);
    e->valid = 1, e->x = kx, e->y = ky;
    ++VisV().state.cacheFills;
}

// The packed grid: (top, bottom) as 16-bit steps of a power-of-two unit around the
// middle of the build's heights, tops rounded up the sky and bottoms down, so a line
// of sight over it sees every cell the full heights show (and a few more). Half the
// bytes of the full grid, laid out as the full grid: the rays use one index for both.
constexpr int16_t kVisPackWall = INT16_MIN, kVisPackOutside = INT16_MIN + 1;
constexpr int32_t kVisPackLow = INT16_MIN + 2, kVisPackHigh = INT16_MAX;
constexpr float kVisPackSpan = 30000.0f;  // codes either side of the middle
// Beyond this many codes from the middle a ray's own numbers lose the rounding's slack.
constexpr float kVisPackReach = 1.0e6f;

inline size_t VisPackIndex(uint32_t column, uint32_t row) { return size_t{row} * MapVisRowPairs + column; }

void VisPackHeights() {
    VisGrids& v = VisV();
    float lo = kVisInf, hi = -kVisInf;
    v.packUsable = true;
    for (const VisPair& p : v.heights) {
        if ((p.top == -kVisInf && p.bottom == -kVisInf) || (p.top == -kVisFar && p.bottom == -kVisFar)) continue;
        // An endless or undefined height has no code: the rays read the full grid then.
        if (!std::isfinite(p.top) || !std::isfinite(p.bottom)) v.packUsable = false;
        else lo = std::min({lo, p.top, p.bottom}), hi = std::max({hi, p.top, p.bottom});
    }
    if (lo > hi) lo = hi = 0;
    int exponent = 0;
    std::frexp(std::max((hi - lo) / (2 * kVisPackSpan), 1.0f / 64), &exponent);
    v.packScale = std::ldexp(1.0f, exponent);
    v.packMiddle = lo + (hi - lo) / 2;
    const float inverse = 1 / v.packScale;
    auto code = [&](float z, bool up) {
        const float c = (z - v.packMiddle) * inverse;
        const float rounded = up ? std::floor(c) - 1 : std::ceil(c) + 1;
        return int16_t(std::clamp(rounded, float(kVisPackLow), float(kVisPackHigh)));
    };
    for (uint32_t r = 0; r < VisN; ++r)
        for (uint32_t c = 0; c < MapVisRowPairs; ++c) {
            const VisPair& p = VisHeightAt(c, r);
            VisPacked& q = v.packed[VisPackIndex(c, r)];
            if (p.top == -kVisInf && p.bottom == -kVisInf) {
                q = {kVisPackWall, kVisPackWall};
            } else if (p.top == -kVisFar && p.bottom == -kVisFar) {
                q = {kVisPackOutside, kVisPackOutside};
            } else {
                // A bottom below its top would let the packed line drop below the full
                // one where the full heights hide the cell; the top bounds it.
                q = {code(p.top, true), code(std::max(p.top, p.bottom), false)};
            }
        }
}

void VisBuildHeights(const MapVisSource& src) {
    VisGrids& v = VisV();
    for (VisPair& p : v.heights) p = {-kVisFar, -kVisFar};
    v.state.highestTop = kVisInf;
    const int32_t cx0 = v.state.originX / int32_t(kVisChunkCells), cy0 = v.state.originY / int32_t(kVisChunkCells);
    const int32_t chunksX = int32_t(src.cellsX / kVisChunkCells), chunksY = int32_t(src.cellsY / kVisChunkCells);
    for (uint32_t wy = 0; wy < MapVisChunkWindow; ++wy)
        for (uint32_t wx = 0; wx < MapVisChunkWindow; ++wx) {
            const int32_t kx = cx0 + int32_t(wx), ky = cy0 + int32_t(wy);
            if (kx < 0 || ky < 0 || kx >= chunksX || ky >= chunksY) continue;
            VisCacheEntry& e = v.cache[(uint32_t(ky) % MapVisCacheSize) * MapVisCacheSize + uint32_t(kx) % MapVisCacheSize];
            if (!e.valid || e.x != uint32_t(kx) || e.y != uint32_t(ky)) VisFillEntry(src, uint32_t(kx), uint32_t(ky), &e);
            for (uint32_t by = 0; by < kVisBlocks; ++by)
                std::memcpy(&VisHeightAt(wx * kVisBlocks, wy * kVisBlocks + by), &e.pairs[by * kVisBlocks], sizeof(VisPair) * kVisBlocks);
            v.state.highestTop = std::min(v.state.highestTop, e.highest);
        }
    // Walls that end every line of sight.
    for (uint32_t r = 0; r < VisN; ++r)
        for (uint32_t c = 0; c < MapVisRowPairs; ++c)
            if (r == 0 || r == VisN - 1 || c == 0 || c >= VisN - 1) VisHeightAt(c, r) = {-kVisInf, -kVisInf};
    VisPackHeights();
    ++v.state.heightBuilds;
}

void VisSetRayBit(uint32_t layer, uint32_t column, uint32_t row) {
    VisV().rays[layer][row * MapVisWords + column / 32] |= 1u << (column % 32);
}

// The rays walk side by side: one ray's steps hang on each other (its line rises with
// the cells it meets), so alone it waits on its own arithmetic and on branches the
// ground makes hard to guess; across lanes each step's choices become masks.
constexpr uint32_t kVisLanes = 4;
typedef float VisLaneF __attribute__((vector_size(4 * kVisLanes)));
typedef int32_t VisLaneI __attribute__((vector_size(4 * kVisLanes)));

// floor() for values well inside the int32 range, without the library call.
inline int32_t VisFloor(float f) {
    const int32_t t = int32_t(f);
    return float(t) > f ? t - 1 : t;
}

inline VisLaneI VisLaneFloor(VisLaneF f) {
    const VisLaneI t = __builtin_convertvector(f, VisLaneI);
    return t + (__builtin_convertvector(t, VisLaneF) > f);  // true is -1
}

inline bool VisLaneAny(VisLaneI m) {
    static_assert(kVisLanes == 4);
    m |= __builtin_shuffle(m, VisLaneI{2, 3, 0, 1});
    m |= __builtin_shuffle(m, VisLaneI{1, 0, 3, 2});
    return m[0] != 0;
}

inline int32_t VisMinorCell(const VisRayPlan& p, uint32_t k) { return VisFloor(p.minor0 + p.minorStep * float(k)); }

// The last step (at most `steps`) whose cell lies inside the grid; the minor cell only
// moves one way, so the first step outside is found by halving.
uint32_t VisClipSteps(const VisRayPlan& p, uint32_t steps) {
    const int32_t room = p.majorStep > 0 ? int32_t(VisN) - 1 - p.major0 : p.major0;
    uint32_t last = std::min(steps, uint32_t(std::max(room, 0)));
    auto inside = [&](uint32_t k) { return uint32_t(VisMinorCell(p, k)) < VisN; };
    if (inside(last)) return last;
    uint32_t lo = 0;  // inside (the eye's cell)
    while (last - lo > 1) {
        const uint32_t mid = lo + (last - lo) / 2;
        (inside(mid) ? lo : last) = mid;
    }
    return lo;
}

// The line from the corner (ox, oy) of the eye's cell to the same corner of the target's.
VisRayPlan VisPlanRay(int32_t ex, int32_t ey, int32_t tx, int32_t ty, int32_t ox, int32_t oy) {
    const int32_t dx = tx - ex, dy = ty - ey;
    const uint32_t steps = uint32_t(std::max(std::abs(dx), std::abs(dy)));
    if (!steps) return {0, 1, 0, 0, true, 0};
    const bool xMajor = uint32_t(std::abs(dx)) == steps;
    VisRayPlan p{xMajor ? ex + ox : ey + oy, (xMajor ? dx : dy) > 0 ? 1 : -1, float(xMajor ? ey + oy : ex + ox),
                 float(xMajor ? dy : dx) / float(steps), xMajor, 0};
    p.last = VisClipSteps(p, steps);
    return p;
}

// Walks up to kVisLanes rays at once; near[i] is set when ray i met a hidden cell within
// the first steps. The first steps read the full heights, so the choice of a second ray
// does not depend on the packing.
void VisWalkLanes(const VisRayPlan* plans, uint32_t count, float cutoff, bool packed, uint8_t* near) {
    VisGrids& v = VisV();
    const VisPair* const heights = v.heights.data();
    const VisPacked* const packed16 = v.packed.data();
    uint8_t* const marks = v.rayMarks[0].data();
    uint8_t* const wetMarks = v.rayMarks[1].data();
    VisLaneI major0{}, majorStep{}, xMajor{}, last{};
    VisLaneF minor0{}, minorStep{};
    uint32_t longest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const VisRayPlan& p = plans[i];
        major0[i] = p.major0, majorStep[i] = p.majorStep, xMajor[i] = p.xMajor ? -1 : 0, last[i] = int32_t(p.last);
        minor0[i] = p.minor0, minorStep[i] = p.minorStep;
        longest = std::max(longest, p.last);
    }
    float rayHeight = v.state.rayHeight, water = v.waterLevel;
    VisLaneF slope = VisLaneF{} + kVisInf;
    VisLaneI active = last > 0, hiddenNear{}, wetMask{};
    bool full = true;
    for (uint32_t k = 1; k <= longest; ++k) {
        if (packed && k == kVisNearSteps + 1) {
            const float inverse = 1 / v.packScale;
            rayHeight = (rayHeight - v.packMiddle) * inverse;
            slope *= inverse;
            cutoff = (cutoff - v.packMiddle) * inverse;
            water = (water - v.packMiddle) * inverse;
            full = false;
        }
        const float kf = float(k);
        const VisLaneI major = major0 + majorStep * int32_t(k), minor = VisLaneFloor(minor0 + minorStep * kf);
        // Lanes past their last step read cell (0, 0), always inside. Not masked by what
        // ended a ray: the loads then wait on no earlier step's heights.
        const VisLaneI inside = int32_t(k) <= last;
        const VisLaneI column = inside & (xMajor ? major : minor), row = inside & (xMajor ? minor : major);
        const VisLaneI cellIndex = row * int32_t(MapVisRowPairs) + column;
        VisLaneF top, bottom;
        VisLaneI edge{};
        if (full) {
            for (uint32_t i = 0; i < kVisLanes; ++i) {
                const VisPair cell = heights[cellIndex[i]];
                top[i] = cell.top, bottom[i] = cell.bottom;
            }
        } else {
            // Both codes of a cell in one word, top in the low half.
            static_assert(sizeof(VisPacked) == 4 && offsetof(VisPacked, top) == 0);
            VisLaneI cells;
            for (uint32_t i = 0; i < kVisLanes; ++i) {
                int32_t cell;
                std::memcpy(&cell, &packed16[cellIndex[i]], 4);
                cells[i] = cell;
            }
            const VisLaneI bottoms = cells >> 16;
            top = __builtin_convertvector((cells << 16) >> 16, VisLaneF);
            bottom = __builtin_convertvector(bottoms, VisLaneF);
            edge = bottoms <= int32_t(kVisPackOutside);
        }
        // From the start each time: no rounding piles up along the line.
        const VisLaneF h = rayHeight + slope * kf;
        const VisLaneI hidden = h <= top, rises = ~hidden & (h > bottom);
        const VisLaneI ends = active & ((h <= cutoff) | edge | (rises & (bottom <= cutoff)));
        if (VisLaneAny(ends)) {
            for (uint32_t i = 0; i < kVisLanes; ++i) {
                if (!ends[i] || h[i] <= cutoff || slope[i] <= 0) continue;
                // Beyond the map's edge (or outside it) the sight line still going down
                // meets water.
                const bool outside = full ? bottom[i] == -kVisFar : edge[i] && bottom[i] == float(kVisPackOutside);
                if (outside) VisSetRayBit(1, uint32_t(column[i]), uint32_t(row[i]));
            }
            active &= ~ends;
        }
        if (k <= kVisNearSteps) hiddenNear |= active & hidden;
        // A cell rising above the line raises the line to the cell's bottom.
        slope = (active & rises) ? (bottom - rayHeight) / kf : slope;
        const VisLaneF line = rises ? bottom : h;
        const VisLaneI visible = active & ~hidden;
        wetMask |= visible & (line >= water);
        // Plain stores, the cells a lane does not mark going to the spare byte.
        const VisLaneI seenAt = visible ? cellIndex : kVisSpareMark, wetAt = (visible & wetMask) ? cellIndex : kVisSpareMark;
        for (uint32_t i = 0; i < kVisLanes; ++i) marks[seenAt[i]] = 1, wetMarks[wetAt[i]] = 1;
        active &= int32_t(k) < last;
    }
    for (uint32_t i = 0; i < count; ++i) near[i] = hiddenNear[i] != 0 ? 1 : 0;
}

void VisWalkAll(const VisRayPlan* plans, uint32_t count, float cutoff, bool packed, uint8_t* near) {
    for (uint32_t i = 0; i < count; i += kVisLanes)
        VisWalkLanes(plans + i, std::min(kVisLanes, count - i), cutoff, packed, near + i);
}

// Bit 0 of each of eight bytes, gathered into one byte (the products of the other bits
// stay below bit 56 or above bit 63).
inline uint32_t VisGatherBits8(uint64_t bytes) {
    return uint32_t(((bytes & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
}

void VisFoldMarks() {
    VisGrids& v = VisV();
    for (uint32_t layer = 0; layer < 2; ++layer)
        for (uint32_t r = 0; r < VisN; ++r) {
            const uint8_t* row = &v.rayMarks[layer][size_t{r} * MapVisRowPairs];
            for (uint32_t w = 0; w < MapVisWords; ++w) {
                uint32_t bits = 0;
                for (uint32_t b = 0; b < 32; b += 8) {
                    uint64_t bytes;
                    std::memcpy(&bytes, row + 32 * w + b, 8);
                    bits |= VisGatherBits8(bytes) << b;
                }
                v.rays[layer][r * MapVisWords + w] |= bits;
            }
        }
}

// Corners of the eye's cell and the target's cell on one side of the line between them.
void VisCornerOffset(float dx, float dy, bool left, float* ox, float* oy) {
    const float px = -dy, py = dx;
    float best = -kVisInf;
    for (uint32_t c = 0; c < 4; ++c) {
        const float cx = float(c & 1), cy = float(c >> 1);
        const float d = ((cx - 0.5f) * px + (cy - 0.5f) * py) * (left ? 1.0f : -1.0f);
        if (d > best) best = d, *ox = cx, *oy = cy;
    }
}

void VisRayPass() {
    VisGrids& v = VisV();
    v.levelsCurrent = false;
    for (auto& layer : v.rays) std::fill(layer.begin(), layer.end(), 0u);
    for (auto& marks : v.rayMarks) std::fill(marks.begin(), marks.end(), uint8_t{0});
    const float cutoff = std::min(v.state.rayHeight, v.state.highestTop - 1);
    const float ex = float(v.state.eyeColumn), ey = float(v.state.eyeRow);
    const int32_t eyeC = int32_t(v.state.eyeColumn), eyeR = int32_t(v.state.eyeRow);
    VisSetRayBit(0, v.state.eyeColumn, v.state.eyeRow);
    if (v.state.rayHeight >= v.waterLevel) VisSetRayBit(1, v.state.eyeColumn, v.state.eyeRow);
    // Far above or below the ground the ray's own numbers would outgrow the codes' slack.
    const bool packed = v.packUsable && !v.exactRays &&
                        std::fabs((v.state.rayHeight - v.packMiddle) / v.packScale) < kVisPackReach;
    auto side = [&](std::pair<uint32_t, uint32_t> target, bool left) {
        float ox = 0, oy = 0;
        VisCornerOffset(float(target.first) - ex, float(target.second) - ey, left, &ox, &oy);
        return VisPlanRay(eyeC, eyeR, int32_t(target.first), int32_t(target.second), int32_t(ox), int32_t(oy));
    };
    std::vector<std::pair<uint32_t, uint32_t>>& targets = v.rayTargets;
    targets.clear();
    for (uint32_t c = 0; c < VisN - 1; ++c) targets.push_back({c, 0});
    for (uint32_t r = 0; r < VisN - 1; ++r) targets.push_back({VisN - 1, r});
    for (uint32_t c = VisN - 1; c > 0; --c) targets.push_back({c, VisN - 1});
    for (uint32_t r = VisN - 1; r > 0; --r) targets.push_back({0, r});
    std::vector<VisRayPlan>& plans = v.rayPlans;
    plans.clear();
    for (const auto& t : targets) plans.push_back(side(t, true));
    std::vector<uint8_t>& near = v.rayNear;
    near.assign(plans.size(), 0);
    VisWalkAll(plans.data(), uint32_t(plans.size()), cutoff, packed, near.data());
    // A second ray from the other side's corners where this ray, or the one before it,
    // met a hidden cell near the eye.
    plans.clear();
    for (size_t i = 0; i < targets.size(); ++i)
        if (near[i] || (i > 0 && near[i - 1])) plans.push_back(side(targets[i], false));
    near.assign(plans.size(), 0);
    VisWalkAll(plans.data(), uint32_t(plans.size()), cutoff, packed, near.data());
    VisFoldMarks();
    ++v.state.rayPasses;
    if (packed) ++v.state.packedRayPasses;
}

void VisBuildPyramid(uint32_t layer) {
    VisGrids& v = VisV();
    for (uint32_t l = 1; l < MapVisLevels; ++l) {
        const std::vector<uint32_t>& fine = v.levels[layer][l - 1];
        std::vector<uint32_t>& coarse = v.levels[layer][l];
        const uint32_t fw = MapVisLevelWords(l - 1), cw = MapVisLevelWords(l), rows = VisN >> l;
        for (uint32_t r = 0; r < rows; ++r) {
            uint32_t* out = &coarse[size_t{r} * cw];
            std::fill(out, out + cw, 0u);
            const uint32_t* a = &fine[size_t{2 * r} * fw];
            const uint32_t* b = &fine[size_t{2 * r + 1} * fw];
            for (uint32_t w = 0; w < fw; ++w) {
                const uint32_t word = a[w] | b[w];
                const uint32_t half = uint32_t(v.halve[word & 0xFFFF]) | uint32_t(v.halve[word >> 16]) << 8;
                out[w / 2] |= half << (16 * (w % 2));
            }
        }
    }
}

void VisBuildLevel0(uint32_t layer) {
    VisGrids& v = VisV();
    std::vector<uint32_t>& out = v.levels[layer][0];
    for (uint32_t r = 0; r < VisN; ++r) {
        const GrCullRowSpan s = v.spans[r];
        for (uint32_t w = 0; w < MapVisWords; ++w) {
            // The columns of [first, end) inside this word.
            const int32_t lo = std::clamp(s.first - int32_t(w * 32), 0, 32), hi = std::clamp(s.end - int32_t(w * 32), 0, 32);
            const uint64_t mask = hi > lo ? ((uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1) : 0;
            out[r * MapVisWords + w] = v.rays[layer][r * MapVisWords + w] & uint32_t(mask);
        }
    }
    VisBuildPyramid(layer);
}

// True when a row's span differs from the last cull's.
bool VisSetSpan(uint32_t row, GrCullRowSpan s) {
    GrCullRowSpan& at = VisV().spans[row];
    const bool changed = at.first != s.first || at.end != s.end;
    at = s;
    return changed;
}

// Whether any row's span changed.
bool VisCull(const MapVisSource& src) {
    bool changed = false;
    if (!src.cull) {
        for (uint32_t r = 0; r < VisN; ++r) changed |= VisSetSpan(r, {0, int32_t(VisN)});
        return changed;
    }
    VisGrids& v = VisV();
    const float x0 = src.minX + kVisCellSize * float(v.state.originX), y0 = src.maxY - kVisCellSize * float(v.state.originY);
    const int32_t firstColumn = int32_t(std::lround(x0 / kVisGridCell)), topRow = int32_t(std::lround(y0 / kVisGridCell));
    const float size[2] = {kVisGridCell, kVisGridCell};
    const int32_t rows[2] = {topRow - int32_t(VisN), topRow};
    GrCullRowSpan spans[VisN] = {};
    GrCullRect rect{};
    src.cull(size, rows, spans, &rect);
    // VisCull row j is grid row topRow - 1 - j: the grid's rows run down from its top.
    for (uint32_t r = 0; r < VisN; ++r) {
        const GrCullRowSpan s = spans[VisN - 1 - r];
        if (s.first == 0 && s.end == 0)
            changed |= VisSetSpan(r, {0, 0});
        else
            changed |= VisSetSpan(r, {std::clamp(s.first - firstColumn, 0, int32_t(VisN)),
                                      std::clamp(s.end - firstColumn, 0, int32_t(VisN))});
    }
    return changed;
}

}  // namespace

uint32_t MapVisLevelWords(uint32_t level) {
    ED_ASSERT(level < MapVisLevels);
    uint32_t w = MapVisWords;
    for (uint32_t l = 0; l < level; ++l) w = (w + 1) / 2;
    return w;
}

MapVisResult MapVisUpdateWith(const MapVisSource& src, float x, float y, float z, float waterLevel) {
    VisGrids& v = VisV();
    MapVisResult result{false, false};
    ED_ASSERT(src.cellsX >= kVisChunkCells && src.cellsY >= kVisChunkCells);
    const float maxX = src.minX + kVisCellSize * float(src.cellsX), minY = src.maxY - kVisCellSize * float(src.cellsY);
    x = std::clamp(x, src.minX, std::nextafter(maxX, src.minX));
    y = std::clamp(y, std::nextafter(minY, src.maxY), src.maxY);
    const int32_t cx = std::min(int32_t((x - src.minX) / kVisCellSize), int32_t(src.cellsX) - 1);
    const int32_t cy = std::min(int32_t((src.maxY - y) / kVisCellSize), int32_t(src.cellsY) - 1);
    const int32_t ox = (cx / int32_t(kVisChunkCells) - int32_t(kVisCentre)) * int32_t(kVisChunkCells);
    const int32_t oy = (cy / int32_t(kVisChunkCells) - int32_t(kVisCentre)) * int32_t(kVisChunkCells);
    v.state.minX = src.minX, v.state.maxY = src.maxY;
    bool forceRays = false;
    if (v.reset || !v.haveOrigin || ox != v.state.originX || oy != v.state.originY) {
        v.state.originX = ox, v.state.originY = oy;
        v.haveOrigin = true;
        VisBuildHeights(src);
        result.rebuilt = true;
        forceRays = true;
    }
    const uint32_t column = uint32_t(VisFloorDiv(cx - ox, 2)), row = uint32_t(VisFloorDiv(cy - oy, 2));
    ED_ASSERT_MSG(column >= 192 && column <= 207 && row >= 192 && row <= 207, "MapVisUpdate: eye off the centre chunk");
    if (forceRays || v.reset || column != v.state.eyeColumn || row != v.state.eyeRow || waterLevel != v.waterLevel ||
        z < v.state.rayHeight) {
        v.state.eyeColumn = column, v.state.eyeRow = row;
        v.waterLevel = waterLevel;
        v.state.rayHeight = z - kVisRise;
        result.rebuilt = true;
        VisRayPass();
    }
    v.reset = false;
    // A still camera over unchanged rays would build the same levels again each frame.
    if (VisCull(src) || !v.levelsCurrent) {
        for (uint32_t layer = 0; layer < 2; ++layer) VisBuildLevel0(layer);
        v.waterVisible = std::any_of(v.levels[1][0].begin(), v.levels[1][0].end(), [](uint32_t w) { return w != 0; });
        v.levelsCurrent = true;
        ++v.state.levelBuilds;
    }
    result.waterVisible = v.waterVisible;
    return result;
}

const uint32_t* MapVisGetBits(uint32_t layer, uint32_t level, const uint32_t** end) {
    ED_ASSERT(layer < 2 && level < MapVisLevels);
    const std::vector<uint32_t>& bits = VisV().levels[layer][level];
    if (end) *end = bits.data() + bits.size();
    return bits.data();
}

void MapVisReset() {
    VisGrids& v = VisV();
    for (VisCacheEntry& e : v.cache) e.valid = 0;
    v.state.margin = MapVisDefaultMargin;
    v.reset = true;
    v.levelsCurrent = false;
}

void MapVisSetExactRays(bool on) { VisV().exactRays = on; }

void MapVisSetHeightMargin(float margin) { VisV().state.margin = margin; }

void MapVisFillVisible() {
    VisV().levelsCurrent = false;
    for (auto& layer : VisV().levels)
        for (auto& level : layer) std::fill(level.begin(), level.end(), 0xFFFFFFFFu);
}

void MapVisSetUseHorizons(bool on) {
    VisV().useHorizons = on;
    MapVisReset();
}
bool MapVisUsesHorizons() { return VisV().useHorizons; }

const MapVisState& MapVisGetState() { return VisV().state; }

void MapVisGetHeights(uint32_t column, uint32_t row, float* top, float* bottom) {
    ED_ASSERT(column < MapVisRowPairs && row < VisN);
    const VisPair& p = VisHeightAt(column, row);
    *top = p.top, *bottom = p.bottom;
}

bool MapVisBit(uint32_t layer, uint32_t level, uint32_t column, uint32_t row) {
    ED_ASSERT(layer < 2 && level < MapVisLevels && row < (VisN >> level) && column < 32 * MapVisLevelWords(level));
    const uint32_t w = MapVisLevelWords(level);
    return (VisV().levels[layer][level][size_t{row} * w + column / 32] >> (column % 32)) & 1u;
}

void MapVisSetLevel0(uint32_t layer, const uint32_t* bits) {
    ED_ASSERT(layer < 2 && bits);
    VisV().levelsCurrent = false;
    std::copy(bits, bits + VisN * MapVisWords, VisV().levels[layer][0].begin());
    VisBuildPyramid(layer);
}

uint8_t MapVisHalve(uint32_t value16) {
    ED_ASSERT(value16 < 65536);
    return VisV().halve[value16];
}
