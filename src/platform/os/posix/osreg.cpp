// Each root of the registry is a file in the user's configuration folder, replaced
// whole through a temporary file and a rename so a crash never leaves half a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/diag/log.h"
#include "platform/os/osreg_internal.h"
#include "platform/os/posix/osnative.h"

namespace osreg {
namespace {

// The folder "Corvaine" under the configuration folder, created when missing.
bool Folder(std::string* out) {
    char config[osnative::kNativeBytes];
    if (!osnative::ConfigHome(config, sizeof(config))) return false;
    mkdir(config, 0700);
    *out = std::string(config) + "/Corvaine";
    return mkdir(out->c_str(), 0700) == 0 || errno == EEXIST;
}

std::string FileName(uint32_t root, const char* suffix) {
    std::string folder;
    if (!Folder(&folder)) return std::string();
    return folder + (root ? "/registry-machine" : "/registry-user") + suffix;
}

}  // namespace

HiveLock::HiveLock(uint32_t root, bool exclusive) : fd_(-1) {
    const std::string name = FileName(root, ".lock");
    if (name.empty()) return;
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
        while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
}

HiveLock::~HiveLock() {
    if (fd_ >= 0) close(fd_);
}

bool LoadHive(uint32_t root, Hive* hive) {
    hive->clear();
    const std::string name = FileName(root, ".txt");
    if (name.empty()) return false;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, size_t(got));
        if (text.size() > kMaxFileBytes) break;  // Parse reports and ignores the rest
    }
    close(fd);
    *hive = Parse(text.data(), text.size());
    return true;
}

bool SaveHive(uint32_t root, const Hive& hive) {
    const std::string name = FileName(root, ".txt");
    if (name.empty()) return false;
    const std::string temp = name + ".new";
    const std::string text = Format(hive);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        done += ok ? size_t(put) : 0;
    }
    if (fd >= 0) {
        // Closed whether or not the sync worked.
        const bool synced = fsync(fd) == 0;
        const bool closed = close(fd) == 0;
        ok = synced && closed && ok;
    }
    if (ok) ok = rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) {
        LogPrintfA(2, "OsReg: settings file not saved %#x", errno);
        unlink(temp.c_str());
    }
    return ok;
}

}  // namespace osreg
