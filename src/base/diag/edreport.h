// The crash report: the text written when a failed check, a processor fault or a hung
// thread ends the process (or, on demand, while it goes on), appended to "Corvaine.log"
// in the report folder, shown in the crash dialog and followed by "Crash.dmp". Any
// thread may call these; the registrations are made once at start-up, and the report
// itself uses no heap and no lock another thread could hold for ever.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t EdReportTextBytes = 0x80000;  // 512 KB of text per report

// Where EdAssert hands over: writes the assertion report and ends the process with
// exit code 1, running no exit handlers. ip, sp and fp are those of the check's site.
[[noreturn]] void EdReportAssertion(const char* message, const char* file, int line,
                                    const void* ip, const void* sp, const void* fp);

// Installs the fault handlers; done at static initialisation, so calling it is needed
// only after something else replaced them. EdInstallThreadStack gives a new thread the
// private stack a stack overflow is reported on.
void EdInstallFilter();
void EdInstallThreadStack();

// Appends "*--> title <--*\r\n" and "text\r\n" to the notes copied into every later
// assertion and exception report.
void EdWriteSection(const char* title, const char* text);

// The folder (UTF-8) that receives "Corvaine.log" and "Crash.dmp"; until set, the
// executable's folder.
void EdSetReportDirectory(const char* utf8Folder);
constexpr const char* EdReportLogName = "Corvaine.log";
constexpr const char* EdReportDumpName = "Crash.dmp";

// A named thread as the executive lists it.
struct EdThreadInfo {
    const char16_t* name;  // up to 16 characters
    uint64_t osThreadId;
};

// A deadlock report of the listed threads, each stopped while its registers are read.
// With stuck null (the on-demand check) the report is only appended to the log and the
// process goes on; with stuck naming one of the list the process ends (exit code 1).
void EdCheckDeadlock(const EdThreadInfo* threads, uint32_t count, const EdThreadInfo* stuck);

// What the report's "System" section says; the platform fills it at start-up from its
// system information, otherwise the report asks the OS for what it can.
struct EdSystemFacts {
    char computerName[129];
    char ipAddresses[257];   // separated by single blanks
    uint32_t processors;
    char cpuVendor[12];      // not terminated
    uint32_t cpuSignature;   // stepping, model and family in the low 12 bits
    uint8_t osMajor;
    uint8_t osMinor;
    bool bits64;
};
void EdSetSystemFacts(const EdSystemFacts* facts);
// What the OS tells without the platform layer; resolve looks the computer's own name
// up for its addresses (not for a fault's path).
void EdQuerySystemFacts(EdSystemFacts* facts, bool resolve);

// The application flag the "Flags:" line reports, asked for at report time.
void EdSetAppFlagSource(uint32_t (*source)());

// Memory that must never appear in a report, a dump or a mail (passwords, cipher
// states): every memory copy the report makes shows these bytes as zero. At most 256
// ranges at once; a range is dropped again by its start address.
void EdSecretAdd(const void* p, size_t bytes);
void EdSecretRemove(const void* p);
