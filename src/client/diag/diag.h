// The network diagnostic utility that the `diag` switch runs instead of the game: a
// progress window, six tests on a worker thread "Diag" (machine network settings,
// open connections, the public address, server connects, a route trace, graphics
// facts) and one narrow-text report, offered for opening when all tests ran.
// DiagRunDialog runs modally on the calling thread and returns when all is over.
#pragma once
#include <cstdint>

const char* DiagLogFileName();  // "NetworkDiag.log"

// Runs the whole utility and writes the report to the path. Without a window system
// the tests still run and the report is written; nothing is offered then.
void DiagRunDialog(const char16_t* reportPath);

// The operating-system kind that picks the route-trace command: platform 1 the 9x
// family (kind 0), platform 2 the NT family (1 below major 5, 2 for 5.0, 3 for 5.1 and
// later), 3 for any other platform (this system's).
constexpr uint32_t DiagPlatform9x = 1;
constexpr uint32_t DiagPlatformNt = 2;
constexpr uint32_t DiagPlatformOther = 3;
uint32_t DiagOsKind(uint32_t platform, uint32_t major, uint32_t minor);
// The route-trace command of the kind, or null when the table has none.
const char* DiagRouteCommand(uint32_t kind);
