// "Crash.dmp", the dump written beside a crash report, and its bounded reader (used by
// tools/crashdump and the tests). The reader never trusts the file: every size is
// checked against what is left. Any thread; the reader keeps views into the caller's
// bytes, valid while they are.
//
// Layout, little-endian, records 8-byte aligned:
//   header (32 bytes): u32 magic "VLCD", u16 version 1, u16 header bytes 32, u32 kind
//     (1 assertion, 2 exception, 3 deadlock), u32 exception code (0 none), u64 fault
//     address, u32 process id, u32 record count
//   record: u32 type, u32 payload bytes, payload padded with zeros to 8 bytes
//   type 1, thread: u64 thread id; char16 name[16]; u64 registers[18] (rax rbx rcx rdx
//     rsi rdi rbp rsp r8..r15 rip eflags); u16 segments[6] (cs ss ds es fs gs); u32 flags
//     (1 registers read, 2 the failing thread); u32 frame count (at most 100); u32 stack
//     bytes; u64 stack address; then u64 frame pcs[frame count], then the stack bytes
//   type 2, modules: text lines of the process's mapped files ("start-end perms offset
//     dev inode path", as /proc/self/maps gives them)
//   type 3, report: the report's text
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t EdDumpMagic = 0x44434C56;  // "VLCD"
constexpr uint16_t EdDumpVersion = 1;
constexpr uint32_t EdDumpRecordThread = 1;
constexpr uint32_t EdDumpRecordModules = 2;
constexpr uint32_t EdDumpRecordReport = 3;
constexpr uint32_t EdDumpThreadFixedBytes = 216;
constexpr uint32_t EdDumpMaxFrames = 100;

struct EdDumpHeader {
    uint32_t magic;
    uint16_t version;
    uint16_t headerBytes;
    uint32_t kind;
    uint32_t code;
    uint64_t faultAddress;
    uint32_t processId;
    uint32_t recordCount;
};
static_assert(sizeof(EdDumpHeader) == 32);

struct EdDumpThreadView {
    uint64_t tid;
    char16_t name[17];       // terminated copy
    uint64_t regs[18];
    uint16_t segments[6];
    uint32_t flags;
    uint32_t frameCount;
    uint64_t frames[EdDumpMaxFrames];
    uint64_t stackAddress;
    uint32_t stackBytes;
    const uint8_t* stack;    // into the file's bytes
};

constexpr uint32_t EdDumpViewThreads = 256;

struct EdDumpView {
    EdDumpHeader header;
    uint32_t threadCount;    // threads past EdDumpViewThreads are counted, not kept
    EdDumpThreadView threads[EdDumpViewThreads];
    const char* modules;
    uint32_t modulesBytes;
    const char* report;
    uint32_t reportBytes;
};

// False (with the reason in error) for anything that is not a whole, consistent dump;
// unknown record types are skipped.
bool EdDumpParse(const uint8_t* data, size_t size, EdDumpView* view, const char** error);
