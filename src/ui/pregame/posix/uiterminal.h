// Reading a password from the controlling terminal with echo off. Any thread; blocks.
#pragma once
#include <cstdint>

// False when there is no terminal or nothing was typed; out is always terminated.
bool UiTerminalReadPassword(const char* prompt, char16_t* out, uint32_t units);
