/*
 * Carries paths, errors, times and per-user folders between the program's forms and the host's. A
 * program path goes in through NativePath to reach a system call, and native text comes back
 * through FromNative; Fail and FailFromErrno record a failure as the last error. HomeDir,
 * ConfigHome and ParseUserDirsDocuments work wholly in native text and report failure by false
 * alone, so their callers choose the error.
 */
#include "platform/os/posix/osnative.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/os/osstr.h"

namespace osnative {

NativePath::NativePath(const char16_t* path) {
    ok_ = StrLen(path) < kMaxPathChars;
    if (!ok_) {
        text_[0] = 0;
        OsSetLastError(OsErrFilenameTooLong);
        return;
    }
    // A UTF-16 unit takes at most three UTF-8 bytes, so 4095 units need 12285 plus a terminator
    // and fit in text_.
    StrToUtf8(text_, path, sizeof(text_));
    for (char* p = text_; *p; ++p) {
        if (*p == '\\') *p = '/';
    }
}

uint32_t FromNative(const char* native, char16_t* out, uint32_t size) {
    char16_t wide[kMaxPathChars + 1];
    const uint32_t n = OsCodePageToWide(wide, native, kMaxPathChars + 1, OsCodePageUtf8);
    if (n >= size || n >= kMaxPathChars) {
        if (size) out[0] = 0;
        return Fail(OsErrInsufficientBuffer);
    }
    for (uint32_t i = 0; i <= n; ++i) out[i] = wide[i] == u'/' ? u'\\' : wide[i];
    return n;
}

// Call it before anything else can change errno.
uint32_t FailFromErrno() { return Fail(OsErrorFromHost(errno)); }

// The 0 serves callers as an empty length or as false, so a failure is recorded and returned in
// one statement.
uint32_t Fail(uint32_t error) {
    OsSetLastError(error);
    return 0;
}

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t kEpoch = 11644473600;  // seconds from 1601 to 1970
    if (seconds < -kEpoch) return 0;
    // Units of 100 ns: 0 s and 150 ns give 116444736000000000 + 1.
    return uint64_t(seconds + kEpoch) * 10000000u + uint64_t(nanoseconds / 100);
}

bool ParseUserDirsDocuments(const char* text, size_t length, const char* home, char* out, size_t size) {
    static const char kKey[] = "XDG_DOCUMENTS_DIR=\"";
    const size_t keyLen = sizeof(kKey) - 1;
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && text[end] != '\n' && text[end] != 0) ++end;
        // The key must open the line, and the first such line decides, even when its value is
        // refused.
        if (end - i > keyLen && memcmp(text + i, kKey, keyLen) == 0) {
            const char* value = text + i + keyLen;
            const char* close = static_cast<const char*>(memchr(value, '"', size_t(text + end - value)));
            if (!close) return false;
            size_t n = 0;
            const char* v = value;
            // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs", while "$HOMEX" is refused.
            if (close - v >= 5 && memcmp(v, "$HOME", 5) == 0 && (close - v == 5 || v[5] == '/')) {
                const size_t h = strlen(home);
                if (h + 1 > size) return false;
                memcpy(out, home, h);
                n = h;
                v += 5;
            } else if (*v != '/') {
                return false;  // only absolute paths and $HOME-relative ones are valid
            }
            const size_t rest = size_t(close - v);
            if (n + rest + 1 > size) return false;
            memcpy(out + n, v, rest);
            out[n + rest] = 0;
            return true;
        }
        if (end < length && text[end] == 0) break;
        i = end + 1;
    }
    return false;
}

bool HomeDir(char* out, size_t size) {
    const char* home = getenv("HOME");
    // Declared at this level because home may point into it until the final copy.
    char buffer[4096];
    passwd entry;
    if (!home || home[0] != '/') {
        passwd* found = nullptr;
        home = getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found ? found->pw_dir : nullptr;
    }
    if (!home || strlen(home) + 1 > size) return false;
    strcpy(out, home);
    return true;
}

bool ConfigHome(char* out, size_t size) {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        if (strlen(xdg) + 1 > size) return false;
        strcpy(out, xdg);
        return true;
    }
    if (!HomeDir(out, size) || strlen(out) + sizeof("/.config") > size) return false;
    strcat(out, "/.config");
    return true;
}

}  // namespace osnative
