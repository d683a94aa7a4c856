#include "base/edreport.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex g_lock;
std::string g_reportDir;   // empty: the executable's directory
std::string g_reportText;  // sections registered by components

std::string ReportDirectory() {
    if (!g_reportDir.empty()) return g_reportDir;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return ".";
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash) return ".";
    *slash = 0;
    return exe;
}

// Each report line ends in "\r\n": a line feed not after a carriage return becomes a blank.
void AppendReportLine(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += ' ';
        else out += *p;
    }
}

}  // namespace

void EdSetReportDirectory(const char* utf8Folder) {
    std::lock_guard lock(g_lock);
    g_reportDir = utf8Folder ? utf8Folder : "";
}

void EdWriteSection(const char* title, const char* text) {
    std::lock_guard lock(g_lock);
    g_reportText += "*--> ";
    g_reportText += title;
    g_reportText += " <--*\r\n";
    g_reportText += text;
    g_reportText += "\r\n";
}

[[noreturn]] void EdReportAssertion(const char* message, const char* file, int line,
                                    const void*, const void*, const void*) {
    // A report already running on another thread shares the log file; take the lock
    // only briefly so a fault inside it cannot block a second reporter for ever.
    std::string report = "*--> Crash <--*\r\n";
    char cause[1024];
    snprintf(cause, sizeof cause, "%s: %s\r\n%s(%d)\r\n", "Assertion", message, file, line);
    AppendReportLine(report, cause);
    std::string dir;
    {
        std::unique_lock lock(g_lock, std::try_to_lock);
        if (lock.owns_lock()) AppendReportLine(report, g_reportText.c_str());
        dir = lock.owns_lock() ? ReportDirectory() : std::string(".");
    }
    report += "\r\n";
    std::string path = dir + "/Corvaine.log";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = write(fd, report.data(), report.size());
        (void)ignored;
        close(fd);
    }
    ssize_t ignored = write(2, report.data(), report.size());
    (void)ignored;
    _exit(1);
}
