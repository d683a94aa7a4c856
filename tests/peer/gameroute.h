// The game role's own route for a point move on the map it serves: straight, or around
// the boxes standing in the way by their corners (kept a margin clear), the shortest
// such way. Pure; any thread.
#pragma once
#include <vector>

// An axis-aligned box on the map that characters walk around (min <= coordinate <= max).
struct GameRoleBox {
    float x0, y0, x1, y1;
};
struct GameRolePoint {
    float x, y;
};

// The points after `from` up to and including `to`; around at most one box in the way.
std::vector<GameRolePoint> GameRoleRoute(GameRolePoint from, GameRolePoint to, const std::vector<GameRoleBox>& boxes,
                                         float margin);
