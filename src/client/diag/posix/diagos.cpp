// The diagnostic's system side on POSIX: child processes started with posix_spawn
// and an argument vector (never a shell) with three pipes and two reader threads,
// the kernel's identity for the report header, the report file and its opener.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/core/str.h"
#include "client/diag/diag.h"
#include "client/diag/diag_internal.h"
#include "platform/os/osfile.h"

extern char** environ;

namespace {

constexpr uint32_t kPollMs = 50;

// Index 0 is the read end and 1 the write end. CloseEnd marks the end as -1, which keeps the
// destructor from closing a descriptor number that may have been reused since.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void CloseEnd(int end) {
        if (fd[end] >= 0) close(fd[end]);
        fd[end] = -1;
    }
};

// Hands the pipe's bytes to the output: whole lines while it runs, the rest at its end.
void ReadPipe(int fd, DiagText* out) {
    // Bytes from buffer up to used are read but not yet handed on; an unfinished line stays at the
    // front for the next read to extend.
    char buffer[DiagReaderBytes];
    uint32_t used = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer + used, sizeof buffer - used);
        if (n < 0 && errno == EINTR) continue;
        // A read error other than an interruption is treated like end of file, so the bytes held
        // so far still reach the output.
        const bool atEnd = n <= 0;
        if (!atEnd) used += uint32_t(n);
        // A full buffer must give up some bytes here even without a line end. Otherwise the next
        // read would ask for zero bytes, return 0 and be taken for the end.
        const uint32_t give = DiagReaderSplit(buffer, used, sizeof buffer, atEnd);
        if (give) {
            out->Append(buffer, give);
            std::memmove(buffer, buffer + give, used - give);
            used -= give;
        }
        if (atEnd) return;
    }
}

// Only the pointer to the call name is passed on, so callers use string literals.
DiagExecResult Failed(const char* call, int error) {
    DiagExecResult r;
    r.status = DiagExecSetupFailed;
    r.failedCall = call;
    r.error = OsErrorFromHost(error);
    return r;
}

// Waits for the child or the cancel event; the pid descriptor makes the wait
// sleepable, with a short poll of the cancel flag beside it.
bool WaitChild(pid_t child, DiagSignals* cancel, int* status, bool* canceled) {
    // The descriptor becomes readable when the child exits. Where the kernel lacks this call the
    // result is negative and the loop falls back to sleeping.
    const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which lets the loop go on to look at the
        // cancel flag.
        const pid_t done = waitpid(child, status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            if (pidfd >= 0) close(pidfd);
            return false;
        }
        // The blocking wait after the kill reaps the child, so no zombie is left and status is
        // filled.
        if (cancel && cancel->Canceled()) {
            kill(child, SIGKILL);
            waitpid(child, status, 0);
            *canceled = true;
            break;
        }
        if (pidfd >= 0) {
            // The child's exit ends this poll at once; the 50 ms limit only bounds how late a
            // cancel is noticed.
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, kPollMs);
        } else {
            usleep(kPollMs * 1000);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return true;
}

class PosixRunner final : public DiagCommandRunner {
public:
    // The child is spawned, both output streams are drained by threads while this thread waits,
    // and the threads are joined before the result is built. The argument vector must end with a
    // null pointer, and its first entry is looked up on the PATH.
    DiagExecResult Run(const char* const* argv, DiagText* out, DiagSignals* cancel) override {
        // The destructors close whatever is still open on each return path below.
        Pipe in, outPipe, errPipe;
        for (Pipe* p : {&in, &outPipe, &errPipe})
            if (pipe2(p->fd, O_CLOEXEC) != 0) return Failed("CreatePipe", errno);
        // The child's ends become its standard handles; the dup2 clears close-on-exec.
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0) return Failed("DupHandle", ENOMEM);
        int rc = posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
        if (!rc) rc = posix_spawn_file_actions_adddup2(&actions, outPipe.fd[1], 1);
        if (!rc) rc = posix_spawn_file_actions_adddup2(&actions, errPipe.fd[1], 2);
        if (rc) {
            posix_spawn_file_actions_destroy(&actions);
            return Failed("DupHandle", rc);
        }
        pid_t child = 0;
        rc = posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        DiagExecResult result;
        if (rc == ENOENT) {
            // Not installed: the exit code a shell gives.
            result.exitCode = DiagExitNotInstalled;
            return result;
        }
        if (rc) return Failed("Exec", rc);
        // With both ends of the input pipe closed here, a child that reads standard input gets end
        // of file instead of blocking.
        in.CloseEnd(0);
        in.CloseEnd(1);
        // The parent's copies of the write ends must go, or the readers would never see end of
        // file and the joins would hang.
        outPipe.CloseEnd(1);
        errPipe.CloseEnd(1);
        // Both streams need their own reader: a child blocked on one full pipe would never finish.
        // The threads share one output, whose Append takes a lock.
        std::thread outReader(ReadPipe, outPipe.fd[0], out);
        std::thread errReader(ReadPipe, errPipe.fd[0], out);
        int status = 0;
        bool canceled = false;
        if (!WaitChild(child, cancel, &status, &canceled)) {
            // Ending the child closes its write ends, which the joins below depend on.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.status = DiagExecWaitFailed;
        }
        // The readers use out and the pipe descriptors, so both must end before this function
        // returns.
        outReader.join();
        errReader.join();
        if (result.status == DiagExecWaitFailed) return result;
        // This is tested before the status, because a canceled child was normally killed and would
        // otherwise be reported as ended by a signal.
        if (canceled) {
            result.status = DiagExecCanceled;
            result.exitCode = 1;
        } else if (WIFEXITED(status)) {
            result.exitCode = WEXITSTATUS(status);
        } else {
            // A child ended by a signal gets the shell's convention: SIGKILL, number 9, gives 137.
            result.exitCode = 128 + WTERMSIG(status);
        }
        return result;
    }
};

}  // namespace

DiagCommandRunner* DiagSystemRunner() {
    static PosixRunner runner;
    return &runner;
}

void DiagGetSystemFacts(DiagSystemFacts* facts) {
    *facts = DiagSystemFacts{};
    facts->platform = DiagPlatformOther;
    utsname name{};
    if (uname(&name) != 0) {
        StrCopyA(facts->name, "Unknown", sizeof facts->name);
        return;
    }
    StrCopyA(facts->name, name.sysname, sizeof facts->name);
    // Parsing stops at the first mismatch, so "6.8.0-45-generic" gives 6, 8 and 0, and numbers not
    // found keep the values from the reset above.
    std::sscanf(name.release, "%u.%u.%u", &facts->major, &facts->minor, &facts->build);
    StrCopyA(facts->detail, name.version, sizeof facts->detail);
}

// A write may take only part of the data, so the loop continues from done. The result is true only
// when every byte was written; after a failure the partial file stays on disk. Empty input creates
// an empty file and succeeds.
bool DiagWriteReport(const char16_t* path, const TArray<char>& bytes) {
    const int fd = OsCreateFile(path, OsAccessWrite, OsShareRead, OsCreateAlways);
    if (fd < 0) return false;
    uint32_t done = 0;
    while (done < bytes.Count()) {
        const ssize_t n = write(fd, bytes.Data() + done, bytes.Count() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    OsCloseFile(fd);
    return done == bytes.Count();
}

// True means only that the opener was started; its own exit status is dropped.
bool DiagOpenReport(const char16_t* path) {
    char narrow[4096];
    StrToUtf8(narrow, path, sizeof narrow);
    char program[] = "xdg-open";
    char* argv[] = {program, narrow, nullptr};
    pid_t child;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener hands the file on and ends; reap it apart from the caller.
    std::thread([child] {
        int status;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}
