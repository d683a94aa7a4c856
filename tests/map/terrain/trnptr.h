// Test helper: a terrain that destroys itself when the test lets go of it.
#pragma once
#include <memory>

#include "map/terrain/terrain.h"

struct TerrainDeleter {
    void operator()(Terrain* t) const { TrnDestroy(t); }
};
using TerrainPtr = std::unique_ptr<Terrain, TerrainDeleter>;
