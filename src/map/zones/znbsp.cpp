/*
 * Keeps each zone's outline as a BSP tree and a 2-bit coverage mask, in ZnShapes arrays that zones
 * share and address by index. ZnZoneAdd works in a fixed order: it appends the vertices, BuildTree
 * turns their edges into nodes, and ComputeMask, when no stored mask is given, asks the finished
 * tree about each cell. Queries walk down from bspRoot by the sign of Side: a missing front child
 * means inside, a missing back child means outside. ZnMaskAt reads the mask alone and never
 * touches the tree.
 */
#include "map/zones/znbsp.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/time/rand.h"

namespace {
// One over ZnMaskCell (1 / 192). Change both together, or the rectangle and the cells sampled for
// it no longer match.
constexpr float kInvMaskCell = 0.0052083335f;

// A stretch of an edge or query segment, with the node from which it still has to descend.
struct Piece {
    int32_t node;
    Vec2 start, delta;
};

// Cross product that is positive to the right of the edge's direction and equals the distance from
// its line times the edge's length. For an edge from (0, 0) going north by 10, the point (5, 3)
// gives 5 * 10 - 3 * 0 = 50.
float Side(const ZoneBspNode& n, Vec2 p) { return (p.x - n.x) * n.dy - (p.y - n.y) * n.dx; }

// Both children start missing. Adding may move the array, so take references into s->nodes only
// after this call.
int32_t NewNode(ZnShapes* s, Vec2 start, Vec2 delta) {
    s->nodes.Add({start.x, start.y, delta.x, delta.y, -1, -1});
    return static_cast<int32_t>(s->nodes.Count() - 1);
}

// Where the piece meets the node's line, as a fraction along the piece.
bool Crossing(const ZoneBspNode& n, Vec2 start, Vec2 delta, float* t) {
    float u = 0.0f;
    return LineIntersect2d(start, delta, {n.x, n.y}, {n.dx, n.dy}, t, &u);
}

void SplitAt(Vec2 start, Vec2 delta, float t, Piece* head, Piece* tail) {
    const Vec2 mid{start.x + t * delta.x, start.y + t * delta.y};
    head->start = start;
    head->delta = {mid.x - start.x, mid.y - start.y};
    tail->start = mid;
    // Measured from the original end point, so the tail still finishes where the whole piece did.
    tail->delta = {start.x + delta.x - mid.x, start.y + delta.y - mid.y};
}

// Carries an edge down from root until it reaches a free child slot, cutting it where a node's
// line crosses it. Halves whose child already exists wait on the stack, which is empty again on
// return and so can serve the next edge.
void Insert(ZnShapes* s, int32_t root, Vec2 start, Vec2 delta, TArray<Piece>* stack) {
    stack->Add({root, start, delta});
    while (stack->Count()) {
        const Piece piece = stack->Pop();
        int32_t n = piece.node;
        for (;;) {
            // A copy, because NewNode below may move the array while these values are still
            // needed.
            const ZoneBspNode node = s->nodes[static_cast<uint32_t>(n)];
            float t = 0.0f;
            // A cut this close to an end would leave a sliver node, so the piece stays whole and
            // its midpoint picks the side.
            if (Crossing(node, piece.start, piece.delta, &t) && t > 0.0001f && t < 0.9999f) {
                Piece head{}, tail{};
                SplitAt(piece.start, piece.delta, t, &head, &tail);
                const bool headFront = Side(node, piece.start) >= 0.0f;
                const Piece& front = headFront ? head : tail;
                const Piece& back = headFront ? tail : head;
                if (node.front < 0) {
                    const int32_t made = NewNode(s, front.start, front.delta);
                    s->nodes[static_cast<uint32_t>(n)].front = made;
                } else {
                    stack->Add({node.front, front.start, front.delta});
                }
                if (node.back < 0) {
                    const int32_t made = NewNode(s, back.start, back.delta);
                    s->nodes[static_cast<uint32_t>(n)].back = made;
                } else {
                    stack->Add({node.back, back.start, back.delta});
                }
                break;
            }
            // The ends may lie on the line, as when neighbouring edges share a vertex, so the
            // midpoint decides. A piece lying along the line gives 0 and goes to the back.
            const Vec2 mid{piece.start.x + 0.5f * piece.delta.x, piece.start.y + 0.5f * piece.delta.y};
            const bool front = Side(node, mid) > 0.0f;
            const int32_t child = front ? node.front : node.back;
            if (child < 0) {
                const int32_t made = NewNode(s, piece.start, piece.delta);
                ZoneBspNode& parent = s->nodes[static_cast<uint32_t>(n)];
                (front ? parent.front : parent.back) = made;
                break;
            }
            n = child;
        }
    }
}

// Makes the first shuffled edge the root and inserts the others below it. Returns the root's index
// in the shared node array; the zone's other nodes follow it there.
int32_t BuildTree(ZnShapes* s, const Vec2* v, uint32_t count) {
    ED_ASSERT_MSG(count >= 3, "Zones: a zone needs 3 vertices");
    LcgGen gen;
    LcgSeed(&gen, 0);
    TArray<uint32_t> order(64);
    for (uint32_t i = 0; i + 1 < count; ++i) order.Add(i);
    // There are count - 1 edges in order, so 3 vertices give a divisor of 2, and the assertion
    // above keeps it from reaching 0.
    for (uint32_t k = 0; k + 1 < count; ++k) std::swap(order[k], order[LcgNext(&gen) % (count - 1)]);
    const auto edge = [v](uint32_t i, uint32_t j, Vec2* start, Vec2* delta) {
        *start = v[i];
        *delta = {v[j].x - v[i].x, v[j].y - v[i].y};
    };
    Vec2 start{}, delta{};
    edge(order[0], order[0] + 1, &start, &delta);
    const int32_t root = NewNode(s, start, delta);
    TArray<Piece> stack(64);
    for (uint32_t k = 1; k < order.Count(); ++k) {
        edge(order[k], order[k] + 1, &start, &delta);
        Insert(s, root, start, delta, &stack);
    }
    // The closing edge runs from the last vertex back to the first, which the i to i + 1 pattern
    // can't express, so it is inserted separately.
    edge(count - 1, 0, &start, &delta);
    Insert(s, root, start, delta, &stack);
    return root;
}

// Needs zone->bspRoot and the zone's vertices in place, since every cell is decided by tree
// queries.
void ComputeMask(ZnShapes* s, IZones::Zone* zone, const float map[4]) {
    float box[4];
    ZnZoneBounds(s->vertices.Data() + zone->firstVertex, zone->vertexCount, box);
    const int32_t x0 = static_cast<int32_t>(std::floor(std::max(box[0], map[0]) * kInvMaskCell));
    const int32_t y0 = static_cast<int32_t>(std::floor(std::max(box[1], map[1]) * kInvMaskCell));
    const int32_t xe = static_cast<int32_t>(std::ceil(std::min(box[2], map[2]) * kInvMaskCell));
    const int32_t y1 = static_cast<int32_t>(std::ceil(std::min(box[3], map[3]) * kInvMaskCell));
    zone->maskOffset = s->masks.Count();
    // A zone wholly outside the map keeps an empty mask.
    if (xe <= x0 || y1 <= y0) {
        const int32_t empty[4] = {x0, y0, x0, y0};
        std::copy(empty, empty + 4, zone->maskRect);
        return;
    }
    // Rows fill whole bytes of four cells, so the width is rounded up: x from 100 to 1000 covers
    // cells 0 to 5, and 6 becomes 8, or 2 bytes a row. The extra columns may reach past the box or
    // the map.
    const int32_t w = (xe - x0 + 3) / 4 * 4;
    const int32_t rect[4] = {x0, y0, x0 + w, y1};
    std::copy(rect, rect + 4, zone->maskRect);
    const uint32_t rowBytes = static_cast<uint32_t>(w / 4);
    uint8_t* bytes = s->masks.AddSpace(static_cast<uint32_t>(y1 - y0) * rowBytes);
    // The cells are ORed in below, so the bytes must start at zero.
    std::fill(bytes, bytes + static_cast<size_t>(y1 - y0) * rowBytes, 0);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x0 + w; ++x) {
            const uint32_t value = ZnMaskCellValue(s, zone, static_cast<float>(x) * ZnMaskCell,
                                                   static_cast<float>(y) * ZnMaskCell);
            const uint32_t col = static_cast<uint32_t>(x - x0);
            // Appending may have moved the array: index it afresh.
            s->masks[zone->maskOffset + static_cast<uint32_t>(y - y0) * rowBytes + col / 4] |=
                static_cast<uint8_t>(value << (6 - 2 * (col % 4)));
        }
    }
}
}  // namespace

// Fills b as least x, least y, greatest x, greatest y, the order ComputeMask expects of the map
// rectangle too.
void ZnZoneBounds(const Vec2* v, uint32_t count, float b[4]) {
    ED_ASSERT(count > 0);
    b[0] = b[2] = v[0].x;
    b[1] = b[3] = v[0].y;
    for (uint32_t i = 1; i < count; ++i) {
        b[0] = std::min(b[0], v[i].x);
        b[1] = std::min(b[1], v[i].y);
        b[2] = std::max(b[2], v[i].x);
        b[3] = std::max(b[3], v[i].y);
    }
}

// Fills the zone's shape fields but leaves def and partition alone. maskRect is read only with a
// stored mask, mapRect only without one.
void ZnZoneAdd(ZnShapes* s, IZones::Zone* zone, uint32_t count, const Vec2* vertices, uint32_t seed, float level,
               int64_t maskOffset, const int32_t maskRect[4], const float mapRect[4]) {
    ED_ASSERT_MSG(count >= 3, "Zones: a zone needs 3 vertices");
    zone->firstVertex = s->vertices.Count();
    zone->vertexCount = count;
    Vec2* to = s->vertices.AddSpace(count);
    std::copy(vertices, vertices + count, to);
    zone->seed = seed;
    zone->level = level;
    // Building appends to the nodes and not to the vertices, so this pointer stays valid
    // throughout.
    zone->bspRoot = BuildTree(s, s->vertices.Data() + zone->firstVertex, count);
    if (maskOffset >= 0) {
        // Only the offset is recorded; the mask bytes themselves have to be in s->masks before
        // ZnMaskAt reads them.
        zone->maskOffset = static_cast<uint32_t>(maskOffset);
        std::copy(maskRect, maskRect + 4, zone->maskRect);
    } else {
        ComputeMask(s, zone, mapRect);
    }
}

// A point exactly on a node's line counts as behind it. A zone without a tree contains nothing.
bool ZnPointInZone(const ZnShapes* s, const IZones::Zone* zone, Vec2 p) {
    int32_t n = zone->bspRoot;
    while (n >= 0) {
        const ZoneBspNode& node = s->nodes[static_cast<uint32_t>(n)];
        if (Side(node, p) > 0.0f) {
            if (node.front < 0) return true;
            n = node.front;
        } else {
            if (node.back < 0) return false;
            n = node.back;
        }
    }
    return false;
}

// Each piece that ends at a missing front child sets some, and each that ends at a missing back
// child clears all. Inside thus gives true and true, outside false and false, and a segment
// crossing the outline true and false.
void ZnSegmentInZone(ZnShapes* s, const IZones::Zone* zone, Vec2 start, Vec2 delta, bool* some, bool* all) {
    *some = false;
    *all = true;
    if (zone->bspRoot < 0) {
        *all = false;
        return;
    }
    TArray<Piece> stack(16);
    stack.Add({zone->bspRoot, start, delta});
    while (stack.Count()) {
        Piece piece = stack.Pop();
        int32_t n = piece.node;
        while (n >= 0) {
            const ZoneBspNode& node = s->nodes[static_cast<uint32_t>(n)];
            const float a = Side(node, piece.start);
            const float b = Side(node, {piece.start.x + piece.delta.x, piece.start.y + piece.delta.y});
            float t = 0.0f;
            if (a > 0.0f && b >= 0.0f) {
                if (node.front < 0) {
                    *some = true;
                    break;
                }
                n = node.front;
            } else if (((a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f)) &&
                       Crossing(node, piece.start, piece.delta, &t)) {
                Piece head{}, tail{};
                SplitAt(piece.start, piece.delta, t, &head, &tail);
                const Piece& front = a > 0.0f ? head : tail;
                const Piece& back = a > 0.0f ? tail : head;
                if (node.front < 0)
                    *some = true;
                else
                    stack.Add({node.front, front.start, front.delta});
                if (node.back < 0)
                    *all = false;
                else
                    stack.Add({node.back, back.start, back.delta});
                // Both halves are now either settled or on the stack, so this piece is finished.
                break;
            } else {
                if (node.back < 0) {
                    *all = false;
                    break;
                }
                n = node.back;
            }
        }
    }
}

// Walks the tree with the disc's centre and follows both children where the disc reaches across a
// line. It is inside only if no branch ends in a false. The stack is the shared s->work, so no
// other user of it may run in between.
bool ZnCircleInZone(ZnShapes* s, const IZones::Zone* zone, Vec2 p, float r) {
    if (zone->bspRoot < 0) return false;
    TArray<uint32_t>& stack = s->work;
    stack.Truncate(0);
    stack.Add(static_cast<uint32_t>(zone->bspRoot));
    while (stack.Count()) {
        int32_t n = static_cast<int32_t>(stack.Pop());
        while (n >= 0) {
            const ZoneBspNode& node = s->nodes[static_cast<uint32_t>(n)];
            // Side carries a factor of the edge's length, so its square is divided by length2 to
            // compare with r * r. An edge of delta (0, 100) with the centre 5 to its east gives
            // 500 * 500 / 10000 = 25, which a radius of 10 (100) straddles.
            const float side = Side(node, p);
            const float length2 = node.dx * node.dx + node.dy * node.dy;
            // A zero-length edge has no line to straddle: its side alone decides.
            if (length2 > 0.0f && side * side * FloatRecipTable(length2) < r * r) {
                if (node.front < 0 || node.back < 0) return false;
                stack.Add(static_cast<uint32_t>(node.front));
                stack.Add(static_cast<uint32_t>(node.back));
                break;
            }
            if (side > 0.0f) {
                n = node.front;  // a missing front child: this branch is inside
            } else {
                if (node.back < 0) return false;
                n = node.back;
            }
        }
    }
    return true;
}

// Tests the cell's four sides first. One that is partly inside settles the value as 1, and four
// wholly inside give 3.
uint32_t ZnMaskCellValue(ZnShapes* s, const IZones::Zone* zone, float x, float y) {
    const float e = ZnMaskCell;
    const Vec2 edges[4][2] = {{{x, y}, {e, 0.0f}},
                              {{x, y + e}, {e, 0.0f}},
                              {{x, y + e}, {0.0f, -e}},
                              {{x + e, y + e}, {0.0f, -e}}};
    bool allInside = true;
    for (const auto& edge : edges) {
        bool some = false, all = false;
        ZnSegmentInZone(s, zone, edge[0], edge[1], &some, &all);
        if (some && !all) return 1;
        allInside = allInside && all;
    }
    if (allInside) return 3;
    // Here no side was found partly inside, so the lower corner stands for the cell.
    return ZnPointInZone(s, zone, {x, y}) ? 1 : 0;
}

// The rectangle's upper bounds are exclusive, so an empty rectangle answers 0 for every cell.
uint32_t ZnMaskAt(const ZnShapes* s, const IZones::Zone* zone, int32_t x, int32_t y) {
    const int32_t* r = zone->maskRect;
    if (x < r[0] || x >= r[2] || y < r[1] || y >= r[3]) return 0;
    const uint32_t col = static_cast<uint32_t>(x - r[0]);
    // Has to mirror the packing in ComputeMask, leftmost cell in the top bits. With rectangle {10,
    // 20, 18, 23}, cell (15, 21) is column 5 of row 1: byte 2 + 1 = 3 after maskOffset, shifted
    // right by 4.
    const uint32_t index = zone->maskOffset + static_cast<uint32_t>(y - r[1]) * static_cast<uint32_t>((r[2] - r[0]) / 4) + col / 4;
    return (s->masks[index] >> (6 - 2 * (col % 4))) & 3u;
}

// Drops spare capacity once the zones are added. The arrays may move, so pointers taken from them
// earlier must not be kept.
void ZnZoneTrimArrays(ZnShapes* s) {
    s->nodes.SetCapacity(s->nodes.Count(), s->nodes.Count());
    s->masks.SetCapacity(s->masks.Count(), s->masks.Count());
    s->vertices.SetCapacity(s->vertices.Count(), s->vertices.Count());
}
