// Test seam of the fatal check: a hook called in place of the report. A hook
// that returns still ends the process; a test hook throws to turn the check into
// a catchable failure. Never installed by the client.
#pragma once

using EdAssertHook = void (*)(const char* message, const char* file, int line);
EdAssertHook EdSetAssertHook(EdAssertHook hook);
