// The habits every maintainer tool shares: one-line messages that name the tool, the
// file and the reason; inputs read only up to a stated bound; outputs written to a
// temporary file beside their target and renamed into place only when complete (a
// failure removes the temporary); a standard output whose loss is an error. For the
// tools' single main thread; ToolBegin first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Names the tool in messages. A file size limit (ulimit -f) then fails the write that
// reaches it (reported like a full disk) instead of ending the process by a signal.
void ToolBegin(const char* name);
const char* ToolName();
// argv[1] is --help or -h.
bool ToolWantsHelp(int argc, char** argv);
// Prints "name: <message>" as one line on standard error; returns 2.
__attribute__((format(printf, 1, 2))) int ToolFail(const char* format, ...);
// The reason a system call failed with `error`, in words for the user.
std::string ToolReason(int error);

// An input the tool may read: an existing file (not a folder) of at most maxBytes.
// False with a message naming the file and the reason.
bool ToolCheckInput(const char* path, uint64_t maxBytes, uint64_t* size);
// The whole input, read only while it stays within maxBytes.
bool ToolReadFile(const char* path, uint64_t maxBytes, std::string* out);

// One output file: bytes go to "<target>.partXXXXXX" beside the target; Commit makes
// them durable and renames them onto the target. Destroyed uncommitted, it removes
// the temporary. Every failure prints one message naming the target.
class CToolOutput {
public:
    CToolOutput() = default;
    CToolOutput(const CToolOutput&) = delete;
    CToolOutput& operator=(const CToolOutput&) = delete;
    ~CToolOutput();

    // `shown` names the target in messages when it differs (a link resolved).
    bool Open(const char* target, const char* shown = nullptr);
    bool Write(const void* data, size_t size);
    bool Commit();
    // Removes the temporary now (also safe from a failing process's last words).
    void Discard();
    // Reports that the output failed for `error` and removes the temporary; false.
    bool Fail(int error);
    const char* TempPath() const { return temp_; }
    int Fd() const { return fd_; }

private:
    std::string target_, shown_;
    char temp_[4096] = {};
    int fd_ = -1;
};

// The whole file, through CToolOutput.
bool ToolWriteFile(const char* target, const void* data, size_t size);

// Flushes and closes the standard output; a failure there (a full disk, /dev/full, a
// closed pipe) is reported and turns a successful status into 2.
int ToolFinish(int status);
