// Linked as an object into every program that runs the game (the client, the tests and
// fuzz targets above the game, the benchmarks): starts the game's per-thread contexts
// before the program's entry routine makes its first thread context.
#include "game/start/gamestart.h"

namespace {

[[maybe_unused]] const bool g_gameContextsStarted = [] {
    GameContextsStart();
    return true;
}();

}  // namespace
