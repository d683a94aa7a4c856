// The one fatal check of the program. EdAssert never returns: it hands the cause
// to the crash report and ends the process with exit code 1, running no exit
// handlers (in fuzz builds it prints the cause and aborts, for the fuzzer). Data
// from outside never reaches it; it marks programmer errors only.
#pragma once

// The bare name of the calling source file, as every fatal check reports it.
#define ED_FILE __FILE_NAME__

[[noreturn]] void EdAssert(const char* message, const char* file, int line);

// Checks an invariant; a failure reports an empty message at the caller's file and line.
#define ED_ASSERT(cond) \
    do { if (!(cond)) [[unlikely]] ::EdAssert("", ED_FILE, __LINE__); } while (0)
// Same, with one of the few checks that carry a short text ("PropIsInteractive()").
#define ED_ASSERT_MSG(cond, msg) \
    do { if (!(cond)) [[unlikely]] ::EdAssert((msg), ED_FILE, __LINE__); } while (0)
