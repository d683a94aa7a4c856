// The operating system's side of the command-line capture, one implementation per OS.
#pragma once
#include "base/containers/array.h"

// The process command line as one UTF-16 text, program path first, arguments that
// hold blanks in double quotes; terminated.
void CmdOsReadCommandLine(TArray<char16_t>* out);
