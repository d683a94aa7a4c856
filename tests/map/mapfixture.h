// Puts the map core's process-wide state back for each test: built-in registry rows,
// neutral layer, engine and sound tables, options, no current map.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "map/current/map.h"
#include "map/data/mapregistry.h"
#include "map/host/mapengine.h"
#include "map/layer/maplayer.h"
#include "support/fileidname.h"

inline void MapResetAll() {
    MapSetCurrent(nullptr);
    for (uint32_t i = 0; i < MapComponentCount; ++i) MapRegistrySetRow(i, nullptr);
    MapSetLayerOps(nullptr);
    MapSetEngineOps(nullptr);
    MapSetSoundOps(nullptr);
    MapResetOptions();
    MapEngineNeutralReset();
}

class MapTest : public ::testing::Test {
protected:
    void SetUp() override { MapResetAll(); }
    void TearDown() override { MapResetAll(); }
};

