// Reading a password without it showing on a command line: a line piped to standard
// input, else typed at the controlling terminal with echo off. Any thread; blocks.
#pragma once
#include <cstdint>

// False when there is neither a pipe nor a terminal, or the line is empty; out is
// always terminated.
bool UiTerminalReadPassword(const char* prompt, char16_t* out, uint32_t units);

// One line from fd, decoded from UTF-8 into out (terminated; a line longer than the
// buffer is cut at a whole character). False when it is empty.
bool UiTerminalReadLine(int fd, char16_t* out, uint32_t units);
