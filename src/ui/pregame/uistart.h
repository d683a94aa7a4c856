// The least of the user interface that start-up needs: UiStart keeps the start-up
// record and the log capture, UiCreateRoot makes the root, UiShutdown closes it all.
// Until the game windows exist, the pregame flow (uipregame.h) drives login and map
// entry from the start-up record. Game thread only; lives from UiStart to UiShutdown.
#pragma once
#include <cstdint>

struct LogReader;
struct StartupConfig;
struct MainHostOps;

// Copies the record, takes the capture reader (*capture becomes null) and starts
// the pregame flow. 1 on success.
uint32_t UiStart(LogReader** capture, const StartupConfig* config);
void UiCreateRoot();
void UiShutdown();
// The process-wide copy of the start-up record; null before UiStart.
const StartupConfig* UiGetStartupConfig();
// Whether the root exists (between UiCreateRoot and UiShutdown).
bool UiHasRoot();

// The interface's and the agents' members of start-up's table of operations.
void UiFillMainHostOps(MainHostOps* ops);
