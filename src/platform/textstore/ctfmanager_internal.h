// Inside text services: what the store asks of the manager. Only this folder and
// the tests include it.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"

// Posts a selection-change record while focused and not shutting down.
void CtfPostSelection(OsWindow window, uint32_t caret, uint32_t start, uint32_t end);
// Posts a record with its block; frees the block instead while shutting down.
void CtfPostBlock(OsWindow window, uint32_t message, void* block);
bool CtfShuttingDown();
