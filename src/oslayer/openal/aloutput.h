// Which output device the OpenAL layer has open, by the name OpenAL gives it, so that
// the terminal and the log can say where the game's sound goes. Any thread.
#pragma once
#include <cstdint>

// The device of the most recently opened engine still open (a loopback output too),
// cut to size - 1 characters; false, with an empty name, while none is open.
bool AlOutputDeviceName(char* name, uint32_t size);
