// The executive: one process-wide table of operations through which every module
// reaches the worker threads, file requests, sockets, sleeping and the quit signal.
// Callers use the checked entry points below, never the table's words directly. The
// table is filled before main by the OS implementation; tests may replace its
// operations (ExeInstallOps) while no request is in flight. All entries are thread-safe.
#pragma once
#include <cstdint>

struct ExeIoFile;
struct ExeSocket;
struct ExeNetAddr;

// The executive's error code for system failures. The file layer adds 6.
enum ExeIoError : uint32_t {
    ExeIoOk = 0,
    ExeIoNotFound = 2,
    ExeIoBadPath = 3,  // also network failures and every unexpected system error
    ExeIoDenied = 4,   // access denied or already exists
    ExeIoSharing = 5,  // sharing violation; also "opened read-only" on open
};

// Request kinds, as the completion procedure sees them.
enum ExeIoKind : uint32_t { ExeIoKindFlush = 0, ExeIoKindRead = 1, ExeIoKindMark = 2, ExeIoKindWrite = 3 };

// ExeIoOpen flags.
constexpr uint32_t ExeOpenWritable = 1u << 0;  // must be writable; created when missing unless MustExist
constexpr uint32_t ExeOpenMustExist = 1u << 2;
constexpr uint32_t ExeOpenReadOnly = 1u << 3;  // open read-only at once, reporting 5
// ExeIoRead / ExeIoWrite flags.
constexpr uint32_t ExeIoNotify = 1u << 0;
constexpr uint32_t ExeIoImmediate = 1u << 1;  // run on the calling thread, no request

constexpr uint64_t ExeNoTruncate = ~uint64_t{0};
constexpr uint32_t ExeWaitForever = 0xFFFFFFFFu;
constexpr uint32_t ExeNoWish = 0xFFFFFFFFu;  // a periodic callback with no wish for its next call

// What a request's completion procedure sees. `result` is the outcome of every kind
// (0 or an ExeIoError); a read also tells how many bytes came from the file, the
// rest of the buffer being zero-filled.
struct ExeIoCompletion {
    uintptr_t user;
    uint32_t id;
    uint32_t result;
    uint64_t offset;  // read and write: file offset; flush: truncation offset or ExeNoTruncate
    void* buffer;
    uint32_t length;
    uint32_t transferred;  // read and write: bytes that reached or came from the file
};

// Runs on a worker thread with no executive lock held; the result is ignored.
using ExeIoCompletionProc = uintptr_t (*)(ExeIoFile* file, uint32_t kind, ExeIoCompletion* record,
                                          uintptr_t* userWord);

struct ExeIoOpenRecord {
    ExeIoError* error;  // required
    uint32_t flags;
    uintptr_t user;
    uint64_t* length;     // optional
    uint64_t* lastWrite;  // optional: file time, 100 ns units since 1601
};

// The raw-parameter open, with the Win32 values: access 0x80000000 read and
// 0x40000000 write; disposition 1 create new, 2 create always, 3 open existing,
// 4 open always, 5 truncate existing; sharing bit 0 read, bit 1 write.
struct ExeIoOpenExRecord {
    ExeIoError* error;
    uint32_t access;
    uint32_t disposition;
    uint32_t sharing;
    uint32_t attributes;
    uintptr_t user;
    uint64_t* length;
    uint64_t* lastWrite;
};

// The outcome of an immediate read or write.
struct ExeIoResult {
    uint32_t error;
    uint32_t transferred;
};

using ExeSocketNotifyProc = uint32_t (*)(ExeSocket* socket, uint32_t kind, void* record, uintptr_t* userWord);
using ExePeriodicProc = uint32_t (*)(uint32_t nowMs, uint32_t workerNumber);

// Words 17 to 46 of the table, in table order.
struct ExeOpTable {
    uint32_t (*quit)();
    void (*mainWait)();
    void (*startWorkers)();
    void (*stopWorkers)(uint32_t limitMs);
    void (*sleep)(uint32_t ms);
    void (*notImplemented)();
    void* (*alloc)(uint32_t size);
    void (*free)(void* block);
    ExeIoFile* (*ioOpen)(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenRecord* rec);
    ExeIoFile* (*ioOpenEx)(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenExRecord* rec);
    void (*ioClose)(ExeIoFile* file, uint64_t truncateAt);
    uint32_t (*ioRead)(ExeIoFile* file, void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                       uintptr_t user, ExeIoResult* immediate);
    uint32_t (*ioWrite)(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length,
                        uint32_t flags, uintptr_t user, ExeIoResult* immediate);
    uint32_t (*ioFlush)(ExeIoFile* file, uint32_t notify, uint64_t truncateAt, uintptr_t user);
    uint32_t (*stub31)();
    uint32_t (*ioWait)(ExeIoFile* file, uint32_t id, uint32_t limitMs);
    uint32_t (*ioMark)(ExeIoFile* file, uint32_t notify, uintptr_t user);
    uint32_t (*ioSetFileTime)(ExeIoFile* file, uint64_t fileTime);
    uint32_t (*socketConnect)(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc,
                              uintptr_t user, const void* firstData, uint32_t firstLength,
                              uint32_t sendBuffer, uint32_t receiveBuffer);
    void (*socketAbortConnect)(ExeSocketNotifyProc proc, uint32_t socketId);
    uint32_t (*socketSend)(ExeSocket* socket, const void* data, uint32_t length);
    uint32_t (*socketSendNotify)(ExeSocket* socket, const void* data, uint32_t length, uintptr_t user);
    void (*socketShutdown)(ExeSocket* socket, uint32_t post);
    void (*socketDestroy)(ExeSocket* socket);
    void (*socketSetNotifyProc)();
    void (*stub42)();
    uint32_t (*socketSetDelay)(ExeSocket* socket, uint32_t flag);
    uint32_t (*stub44)(uintptr_t, uintptr_t, uintptr_t);
    void (*stub45)();
    void (*stub46)(uintptr_t);
};
static_assert(sizeof(ExeOpTable) == 30 * sizeof(void*), "words 17 to 46");

constexpr uint32_t ExeStatCount = 17;
constexpr uint32_t ExeStatThreadsAlive = 1;
constexpr uint32_t ExeStatThreadsStarted = 2;
constexpr uint32_t ExeStatLookupsPending = 14;
constexpr uint32_t ExeStatLookupsStarted = 15;

// The process-wide instance: statistics words 0 to 16, then the operations.
struct ExeOps {
    uint32_t stats[ExeStatCount];  // changed only through ExeStatAdd
    ExeOpTable op;
};

// Replaces the operations (a fake executive in tests) and returns the ones before.
ExeOpTable ExeInstallOps(const ExeOpTable& ops);
const ExeOpTable& ExeCurrentOps();

uint32_t ExeGetStat(uint32_t index);  // index above 16 is fatal
void ExeStatAdd(uint32_t index, int32_t delta);

// Makes sure the workers run; the first call arranges the shut-down at process exit.
void ExeIoStart();

uint32_t ExeQuit();
void ExeMainWait();
void ExeSleep(uint32_t ms);

// The path must be full already: what OsGetFullPath makes of it, letters aside.
ExeIoFile* ExeIoOpen(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenRecord* rec);
ExeIoFile* ExeIoOpenEx(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenExRecord* rec);
void ExeIoClose(ExeIoFile* file, uint64_t truncateAt);
// Request id (never 0), or 0 for an immediate operation, whose outcome goes to `immediate`.
uint32_t ExeIoRead(ExeIoFile* file, void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                   uintptr_t user, ExeIoResult* immediate = nullptr);
uint32_t ExeIoWrite(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length,
                    uint32_t flags, uintptr_t user, ExeIoResult* immediate = nullptr);
uint32_t ExeIoFlush(ExeIoFile* file, uint32_t notify, uint64_t truncateAt, uintptr_t user);
uint32_t ExeIoMark(ExeIoFile* file, uint32_t notify, uintptr_t user);
// 1 when the request has finished (or is unknown), 0 when still pending after the wait.
uint32_t ExeIoWait(ExeIoFile* file, uint32_t id, uint32_t limitMs);
uint32_t ExeIoSetFileTime(ExeIoFile* file, uint64_t fileTime);
// 0 or an ExeIoError.
uint32_t ExeIoDelete(const char16_t* path);

uint32_t ExeSocketConnect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc,
                          uintptr_t user, const void* firstData, uint32_t firstLength,
                          uint32_t sendBuffer, uint32_t receiveBuffer);
void ExeSocketAbortConnect(ExeSocketNotifyProc proc, uint32_t socketId);
uint32_t ExeSocketSend(ExeSocket* socket, const void* data, uint32_t length);
void ExeSocketShutdown(ExeSocket* socket, uint32_t post);
void ExeSocketDestroy(ExeSocket* socket);
uint32_t ExeSocketSetDelay(ExeSocket* socket, uint32_t flag);

// Periodic callbacks, polled by the worker holding the timer turn; each returns the
// ms it wants to wait before its next call (0 at once, ExeNoWish none).
void ExePeriodicAdd(ExePeriodicProc proc);
void ExePeriodicRemove(ExePeriodicProc proc);

// The ExeIoError of a system error number (platform/osfile.h numbering); an unexpected
// one is logged and gives 3.
ExeIoError ExeMapWin32Code(uint32_t error);
// The same for the calling thread's last system error (OsGetLastError).
ExeIoError ExeMapWin32Error();

// Formats into 256 characters and ends the process through EdAssert.
[[noreturn]] void ExeFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
