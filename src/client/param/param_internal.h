// Test entry points of the switch store: parse a given command line in place of
// the process's own, and forget everything parsed so far.
#pragma once
#include <cstdint>

#include "base/data/cmdline.h"

// The switch table in the order the parser receives it.
const CmdOption* ParamSwitchTable();

// As ParamInit, over commandLine (switches only, no program name), even when the
// store was filled before.
void ParamInitFromText(const char16_t* commandLine);
// Every slot back to 0 or empty, and ParamInit runs again on its next call.
void ParamReset();
