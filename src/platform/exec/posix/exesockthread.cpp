// The socket thread "W9xSock": a poll loop over the armed sockets and a wake pipe,
// taking the commands that stand for the window messages of the sockets library.
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "base/core/edassert.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exethread.h"
#include "platform/exec/posix/exesock_internal.h"

namespace {

struct Command {
    uint32_t command;
    uint32_t id;
    bool* done;  // a sender waits for it
};

// Guarded by the socket lock.
TArray<Command> g_commands;
ExeThread* g_thread = nullptr;
int g_wakeFd = -1;          // writing end of the running loop's pipe: its "window"
bool g_startEvent = false;  // exists
bool g_started = false;     // set
std::condition_variable g_cv;  // the start event and finished commands

thread_local bool t_socketThread = false;

void WakeLocked() {
    if (g_wakeFd < 0) return;
    const char byte = 1;
    // A full pipe is already readable, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(g_wakeFd, &byte, 1);
}

void FinishLocked(const Command& command) {
    if (!command.done) return;
    *command.done = true;
    g_cv.notify_all();
}

void Dispatch(const ExeSockPollEntry& entry, int16_t revents) {
    if (!revents) return;
    if (entry.connecting) {
        ExeSockCheckConnection(entry.id);
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) ExeSockReceive(entry.id);
    // The receive may have closed the socket; the id then names nothing.
    if (revents & POLLOUT) ExeSockSendPending(entry.id);
}

uint32_t ThreadMain(ExeThreadRec*) {
    t_socketThread = true;
    int wake[2];
    {
        std::lock_guard lock(ExeSockLock());
        ED_ASSERT_MSG(g_wakeFd < 0, "IoSelectWindow exists");
        if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) ExeFatal("CreateWindow %#x", ExeSockError(errno));
        g_wakeFd = wake[1];
        g_started = true;
        g_cv.notify_all();
    }
    TArray<Command> commands;
    TArray<ExeSockPollEntry> entries;
    TArray<pollfd> fds;
    bool quit = false;
    while (!quit) {
        {
            std::lock_guard lock(ExeSockLock());
            commands.Swap(g_commands);
        }
        for (const Command& command : commands) {
            if (command.command == kSockCmdQuit) quit = true;
            if (!quit) ExeSockRunCommand(command.command, command.id);
            std::lock_guard lock(ExeSockLock());
            FinishLocked(command);
        }
        commands.Truncate(0);
        if (quit) break;

        {
            std::lock_guard lock(ExeSockLock());
            ExeSockPollListLocked(&entries);
        }
        fds.Truncate(0);
        fds.Add(pollfd{wake[0], POLLIN, 0});
        for (const ExeSockPollEntry& entry : entries) fds.Add(pollfd{entry.fd, entry.events, 0});
        if (poll(fds.Data(), fds.Count(), -1) < 0) continue;  // interrupted
        if (fds[0].revents) {
            char drain[64];
            while (read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        for (uint32_t i = 0; i < entries.Count(); ++i) Dispatch(entries[i], fds[i + 1].revents);
    }
    std::lock_guard lock(ExeSockLock());
    if (g_wakeFd == wake[1]) g_wakeFd = -1;
    close(wake[0]);
    close(wake[1]);
    return 0;
}

}  // namespace

void ExeSockThreadStart() {
    std::unique_lock lock(ExeSockLock());
    if (g_wakeFd >= 0) return;
    if (!g_thread) {
        ED_ASSERT_MSG(!g_startEvent, "CreateEvent");
        g_startEvent = true;
        g_started = false;
        g_thread = ExeThreadCreate(&ThreadMain, 0, u"W9xSock");
        ExeSetSocketThreadStop(&ExeSockThreadStop);
    }
    g_cv.wait(lock, [] { return g_started; });
}

void ExeSockPost(uint32_t command, uint32_t id) {
    std::lock_guard lock(ExeSockLock());
    if (g_wakeFd < 0) return;
    g_commands.Add(Command{command, id, nullptr});
    WakeLocked();
}

void ExeSockSendCommand(uint32_t command, uint32_t id) {
    std::unique_lock lock(ExeSockLock());
    if (t_socketThread || g_wakeFd < 0) {
        lock.unlock();
        ExeSockRunCommand(command, id);
        return;
    }
    bool done = false;
    g_commands.Add(Command{command, id, &done});
    WakeLocked();
    g_cv.wait(lock, [&done] { return done; });
}

void ExeSockWake() {
    std::lock_guard lock(ExeSockLock());
    WakeLocked();
}

void ExeSockRunCommand(uint32_t command, uint32_t id) {
    switch (command) {
        case kSockCmdCheck: ExeSockCheckConnection(id); break;
        case kSockCmdSent: ExeSockDeliverSent(id); break;
        case kSockCmdClose: ExeSockClose(id); break;
        default: ED_ASSERT_MSG(false, "Unknown socket command");
    }
}

void ExeSockThreadStop(uint32_t) {
    ExeThread* thread;
    {
        std::lock_guard lock(ExeSockLock());
        if (g_wakeFd >= 0) {
            g_commands.Add(Command{kSockCmdQuit, 0, nullptr});
            WakeLocked();
            g_wakeFd = -1;
        }
        thread = g_thread;
        g_thread = nullptr;
    }
    if (thread) {
        ExeThreadWait(thread, ExeWaitForever);
        ExeThreadClose(thread);
    }
    std::lock_guard lock(ExeSockLock());
    g_startEvent = false;
    // Commands posted after the quit found no window; a sender still waiting is let go.
    for (const Command& command : g_commands) FinishLocked(command);
    g_commands.Truncate(0);
}
