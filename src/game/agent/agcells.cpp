// The cell map: a grid of 2048-unit cells per set with an obstacle layer and an
// interest layer of agent bit sets, and the time until a moving copy leaves its cells.
#include <algorithm>
#include <cmath>

#include "base/geom/math.h"
#include "game/agent/agent_internal.h"

namespace {

// Keeps each placed agent's bit set in the cells its square covers and gathers those bits again
// for neighbour searches. AgAgentUpdateCells moves the bits and works out when the agent's leading
// edge will leave its cells, so a moving agent is entered again on time. AgGathered joins the
// cells of a span into one scratch bit set, which the collision checks walk with Next. Spans are
// half-open and clipped to the grid, and a change of grid rebuilds both layers.
constexpr uint32_t kScratchLevels = 8;

// Cell indices stay well inside the i8 range the spans keep, whatever the input.
float CellCoord(float v) { return std::clamp(v / AgCellSize, -1000.0f, 1000.0f); }

int32_t Width(const AgCellSpan& s) { return s.x1 - s.x0; }

// Cells are stored row by row from the grid's corner, and the cell must lie inside the grid. With
// x0 = -2, x1 = 2 and y0 = -1, cell (1, 0) is 3 + 1 * 4 = 7.
BitArray& CellAt(AgMap& map, AgLayer layer, int32_t cx, int32_t cy) {
    const AgCellSpan& g = map.grid;
    const uint32_t index = static_cast<uint32_t>((cx - g.x0) + (cy - g.y0) * Width(g));
    return map.layers[layer][index];
}

void MarkSpan(AgMap& map, AgLayer layer, const AgCellSpan& span, AgentId id, uint32_t bit) {
    for (int32_t cy = span.y0; cy < span.y1; ++cy)
        for (int32_t cx = span.x0; cx < span.x1; ++cx)
            BitArraySetField(&CellAt(map, layer, cx, cy), id, 1, bit);
}

// Distance along one axis until the margin's edge leaves the span.
float DistanceOut(const AgCellSpan& span, bool xAxis, float coord, float margin, float v) {
    const int32_t first = xAxis ? span.x0 : span.y0;
    const int32_t end = xAxis ? span.x1 : span.y1;
    // Only the leading edge counts; a trailing edge that leaves a cell merely keeps the span wider
    // than needed. With end 1, coord 1900 and margin 48, 100 units remain.
    if (v > 0.0f) return AgCellSize * static_cast<float>(end) - (coord + margin);
    return (coord - margin) - AgCellSize * static_cast<float>(first);
}

}  // namespace

// Two agents of one kind have margins that add up to extent plus both radii, the widest contact
// distance for that pair, so their squares meet by the time they touch.
float AgAgentMargin(const AgAgent* a) { return a->context->kinds[a->kind].extent * 0.5f + a->radius; }

AgCellSpan AgMapSpanOf(const AgMap& map, float x, float y, float margin) {
    const AgCellSpan& g = map.grid;
    // An edge exactly on a border counts for the cells on both sides: x = 2096 with margin 48
    // spans 0 to 2, cells 0 and 1. An agent entered again as its edge reaches a border therefore
    // already has the next cell.
    const int32_t x0 = std::max<int32_t>(FloatToIntCeil(CellCoord(x - margin)) - 1, g.x0);
    const int32_t y0 = std::max<int32_t>(FloatToIntCeil(CellCoord(y - margin)) - 1, g.y0);
    const int32_t x1 = std::min<int32_t>(FloatToIntFloor(CellCoord(x + margin)) + 1, g.x1);
    const int32_t y1 = std::min<int32_t>(FloatToIntFloor(CellCoord(y + margin)) + 1, g.y1);
    if (x0 >= x1 || y0 >= y1) return {};
    return {static_cast<int8_t>(x0), static_cast<int8_t>(y0), static_cast<int8_t>(x1),
            static_cast<int8_t>(y1)};
}

bool AgMapInGrid(const AgMap& map, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const int32_t cx = FloatToIntFloor(CellCoord(x)), cy = FloatToIntFloor(CellCoord(y));
    const AgCellSpan& g = map.grid;
    return cx >= g.x0 && cx < g.x1 && cy >= g.y0 && cy < g.y1;
}

MapRect AgSpanRect(const AgCellSpan& s) {
    return {AgCellSize * s.x0, AgCellSize * s.y0, AgCellSize * s.x1, AgCellSize * s.y1};
}

void AgMapSetGrid(AgContext* context, uint32_t setIndex, const AgCellSpan& grid) {
    AgSet& set = context->sets[setIndex];
    if (set.map.grid == grid) return;
    // Cells are indexed by the grid, so every copy is entered again into the new one.
    for (AgAgent* a : set.agents)
        if (a) a->cells[AgLayerObstacle] = a->cells[AgLayerInterest] = AgCellSpan{};
    // The agents' spans were emptied first, since the update below would otherwise clear old spans
    // through the new grid's indices.
    set.map.grid = grid;
    const uint32_t count = static_cast<uint32_t>(Width(grid) * (grid.y1 - grid.y0));
    for (TArray<BitArray>& layer : set.map.layers) {
        layer.Truncate(0);
        layer.SetCount(count, false);
    }
    const uint32_t t = set.timer.Now();
    for (AgAgent* a : set.agents) {
        if (!a || !a->Placed()) continue;
        AgAgentUpdateCells(a, t, AgAgentPositionAt(a, t));
        AgAgentReschedule(a, t);
    }
}

bool AgAgentUpdateCells(AgAgent* a, uint32_t t, const PathPosition& p) {
    AgMap& map = a->context->sets[a->set].map;
    // Zero means no update is due, so an agent that is unplaced or standing still has none.
    a->nextCellUpdate = 0;
    const bool here = a->Placed() && PathPositionIsSet(p);
    const float m = AgAgentMargin(a);
    const AgCellSpan span = here ? AgMapSpanOf(map, p.x, p.y, m) : AgCellSpan{};
    const AgCellSpan wanted[2] = {(a->flags & AgFlagNotObstacle) ? AgCellSpan{} : span, span};
    bool changed = false;
    for (uint32_t layer = 0; layer < 2; ++layer) {
        if (a->cells[layer] == wanted[layer]) continue;
        // Clear before set: the spans usually overlap, and the other order would wipe the shared
        // cells.
        MarkSpan(map, AgLayer(layer), a->cells[layer], a->id, 0);
        MarkSpan(map, AgLayer(layer), wanted[layer], a->id, 1);
        a->cells[layer] = wanted[layer];
        changed = true;
    }
    if (!here) return changed;
    uint32_t soonest = UINT32_MAX;
    const float v[2] = {a->vx, a->vy};
    const float c[2] = {p.x, p.y};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (v[axis] == 0.0f) continue;
        // Stays infinite when the agent covers no cell, so the cap below applies and an agent
        // moving outside the grid is still looked at again.
        float distance = INFINITY;
        for (uint32_t layer = 0; layer < 2; ++layer) {
            if (layer == AgLayerObstacle && (a->flags & AgFlagNotObstacle)) continue;
            if (a->cells[layer].Empty()) continue;
            distance = std::min(distance, DistanceOut(a->cells[layer], axis == 0, c[axis], m, v[axis]));
        }
        // Clipping to the grid can put the edge beyond the span, which gives a negative distance;
        // that becomes 0 and then the 1 ms minimum. 100 units at speed 288 give 347.2, rounded up
        // to 348 ms.
        distance = std::max(distance, 0.0f);
        const float ms = std::min(distance * 1000.0f / std::fabs(v[axis]), float(AgCheckCapMs));
        soonest = std::min(soonest, std::max<uint32_t>(FloatToUIntCeil(ms), 1));
    }
    if (soonest != UINT32_MAX) a->nextCellUpdate = AgTimeNonZero(t + soonest);
    return changed;
}

AgGathered::AgGathered(AgContext* context, AgMap& map, AgLayer layer, const AgCellSpan& span)
    : context_(context) {
    // Sized in full before a pointer is taken, so a nested gather does not move the bit set an
    // outer one is using.
    if (context->scratch.Count() < kScratchLevels) context->scratch.SetCount(kScratchLevels, false);
    ED_ASSERT_MSG(context->scratchDepth < kScratchLevels, "Agent checks nested too deep");
    // Levels work as a stack: the destructor frees the top one, so gathers must end in the reverse
    // order of their start. The bits are a snapshot, so a walk is not upset when agents change
    // cells.
    bits_ = &context->scratch[context->scratchDepth++];
    bits_->Truncate(0);
    for (int32_t cy = span.y0; cy < span.y1; ++cy)
        for (int32_t cx = span.x0; cx < span.x1; ++cx) BitArrayOr(bits_, CellAt(map, layer, cx, cy));
}

AgGathered::~AgGathered() { --context_->scratchDepth; }

// Returns the lowest id from `from` on, passing over `skip`; 0 marks the end. From 37 the search
// starts in word 1 with its low 5 bits masked off.
AgentId AgGathered::Next(AgentId from, AgentId skip) const {
    for (;;) {
        if (from >= 32 * bits_->Count()) return 0;
        const int32_t found = BitArrayFindSet(*bits_, from / 32, ~0u << (from % 32));
        if (found < 0) return 0;
        const auto id = static_cast<AgentId>(found);
        if (id != skip) return id;
        from = id + 1;
    }
}
