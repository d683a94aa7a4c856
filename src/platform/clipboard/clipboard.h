// The clipboard entry points the edit controls call: plain forwards to the OS
// clipboard exchange (platform/os/osclip.h). Any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// The array must be empty; at most capacity - 1 characters and a terminator.
// Returns the characters in the array, terminator included.
uint32_t ClipboardGetText(uint32_t capacity, TArray<char16_t>* text);
bool ClipboardSetText(const char16_t* text);
