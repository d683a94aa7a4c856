// The browser is the desktop's opener, started with an argument vector (never
// through a shell) and reaped on a thread of its own.
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "base/diag/log.h"
#include "platform/os/osurl_internal.h"

extern char** environ;

bool OsUrlLaunchBrowser(const char* address) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(address), nullptr};
    pid_t child;
    const int error = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        LogPrintfA(2, "OsUrlOpen: xdg-open failed %#x", error);
        return false;
    }
    std::thread([child] {
        int status;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

const char* OsUrlLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) return value;
    }
    return "C";
}
