// Keeping secret switch values out of logs, crash reports and mailed reports: the
// switch table registered at start-up marks its secret rows (CmdFlagSecret), and every
// command line that is logged passes through CmdRedactLine first. Any thread; the
// table is registered once, before other threads log command lines.
#pragma once
#include <cstdint>

#include "base/data/cmdline.h"

// A row whose value is never shown; the parser itself ignores the bit.
constexpr uint32_t CmdFlagSecret = 0x40000;
// What a secret value is shown as.
constexpr const char* CmdRedacted = "***";

// The table stays the caller's; null forgets it.
void CmdRedactSetTable(const CmdOption* table, uint32_t rowCount);

// Copies a command line (UTF-8, blank-separated, double quotes group) to out with the
// value of each secret switch replaced: after '=' or ':', directly after the name, or
// the next word when the name ends its word. Always terminated; the length written.
uint32_t CmdRedactLine(char* out, uint32_t size, const char* line);
