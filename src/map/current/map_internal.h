// Shared by the current map's source files; no other folder includes it.
#pragma once
#include "map/current/map.h"

// The current map; a caller error without one.
Map* MapCurrentChecked();
