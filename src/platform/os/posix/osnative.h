// Helpers shared by the POSIX forms of the platform layer; not for other folders.
// Program paths are UTF-16 with '\' or '/'; native paths are UTF-8 with '/'.
#pragma once
#include <cstddef>
#include <cstdint>

namespace osnative {

constexpr uint32_t kMaxPathChars = 4096;
constexpr size_t kNativeBytes = 3 * kMaxPathChars + 1;

// A native form of a program path, on the stack. Ok() is false (and the last error
// set) when the path is too long.
class NativePath {
public:
    explicit NativePath(const char16_t* path);
    bool Ok() const { return ok_; }
    const char* c_str() const { return text_; }

private:
    char text_[kNativeBytes];
    bool ok_;
};

// A native path (or name) in program form, '/' written as '\'. The length, or 0 with
// OsErrInsufficientBuffer when it does not fit.
uint32_t FromNative(const char* native, char16_t* out, uint32_t size);
// Sets the last error from errno and returns 0.
uint32_t FailFromErrno();
uint32_t Fail(uint32_t error);
// Seconds and nanoseconds since 1970 as a file time, 0 before 1601.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

// The documents folder named by the text of a user-dirs.dirs file
// (XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path), into out as UTF-8.
// False when the text names none. Reads at most `length` bytes of text.
bool ParseUserDirsDocuments(const char* text, size_t length, const char* home, char* out, size_t size);

// The user's home folder (HOME, else the password entry), UTF-8.
bool HomeDir(char* out, size_t size);
// The user's configuration folder (XDG_CONFIG_HOME, else $HOME/.config), UTF-8.
bool ConfigHome(char* out, size_t size);

}  // namespace osnative
