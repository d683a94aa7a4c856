// Where a failed check is reported. The assertion report is appended to
// "Corvaine.log" in the report directory (the executable's directory until set)
// and echoed to stderr; then the process ends with exit code 1 via _exit.
// Components leave notes for any later report with EdWriteSection.
#pragma once
#include <cstdint>

[[noreturn]] void EdReportAssertion(const char* message, const char* file, int line,
                                    const void* ip, const void* sp, const void* fp);

// Appends "*--> title <--*\r\n" and "text\r\n" to the process-wide report text.
void EdWriteSection(const char* title, const char* text);

// Sets the folder (UTF-8) that receives "Corvaine.log". Thread-safe.
void EdSetReportDirectory(const char* utf8Folder);
