// Inside the input layer: the calls between its source files and the test views.
// Only src/platform and the tests include this header.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"

// The queue (osinputqueue.cpp).
void OsMsgQueueWrite(const OsWinMsg& record, bool closeMark);
bool OsMsgQueueRead(OsWinMsg* out);
// True when a queued close request was cut away.
bool OsMsgQueueCompact();

// What the US layout types for a scan code: the answer without a window layer.
uint32_t OsInputUsScanToChar(uint32_t scanCode);

// Mouse and relative-mode state of the translation (osinput.cpp).
void OsInputResetMouseState();

// Test views: the queue's bytes, read position, close mark and end marks.
struct OsMsgQueueView {
    uint32_t bytes;
    uint32_t read;
    int32_t closeMark;
    uint32_t endMarks[2];
};
OsMsgQueueView OsMsgQueueViewForTest();
// Empties the queue (freeing the blocks of its records) and forgets the mouse state.
void OsInputResetForTest();
