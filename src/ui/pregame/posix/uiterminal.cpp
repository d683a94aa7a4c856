/*
 * Reads one line a byte at a time and converts it from UTF-8 to UTF-16. The password reader picks
 * the source, standard input or the controlling terminal, and passes either one to the same line
 * reader. For the terminal it saves the settings, turns echo off, reads, and then restores them.
 */
#include "ui/pregame/posix/uiterminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

// Standard input carries the password only when something was piped or redirected to
// it; a terminal or /dev/null there means the player types it instead.
bool StdinIsPipeOrFile() {
    struct stat info {};
    return fstat(STDIN_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode));
}

}  // namespace

bool UiTerminalReadLine(int fd, char16_t* out, uint32_t units) {
    if (units == 0) return false;
    out[0] = 0;
    char line[512];
    size_t used = 0;
    char c;
    while (used + 1 < sizeof line && read(fd, &c, 1) == 1 && c != '\n') line[used++] = c;
    // Lines ending in CR LF leave the CR behind, which would otherwise become part of the text.
    if (used && line[used - 1] == '\r') --used;
    uint32_t n = 0;
    for (size_t i = 0; i < used && n + 1 < units;) {
        const auto b = static_cast<unsigned char>(line[i]);
        uint32_t cp = b, extra = 0;
        // The lead byte gives its low bits and the number of bytes to follow, each adding six
        // bits: E2 82 AC becomes 2, then 0x82, then 0x20AC.
        if (b >= 0xF0) cp = b & 0x07, extra = 3;
        else if (b >= 0xE0) cp = b & 0x0F, extra = 2;
        else if (b >= 0xC0) cp = b & 0x1F, extra = 1;
        ++i;
        for (; extra && i < used; --extra, ++i) cp = (cp << 6) | (static_cast<unsigned char>(line[i]) & 0x3F);
        if (cp >= 0x10000) {
            // A surrogate pair needs two units besides the terminator, so it is written whole or
            // not at all. U+1F600 becomes D83D DE00.
            if (n + 2 >= units) break;
            cp -= 0x10000;
            out[n++] = char16_t(0xD800 + (cp >> 10));
            out[n++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = char16_t(cp);
        }
    }
    out[n] = 0;
    // Volatile keeps the compiler from dropping these writes to a buffer that is not read again.
    volatile char* wipe = line;
    for (size_t i = 0; i < sizeof line; ++i) wipe[i] = 0;
    return n != 0;
}

bool UiTerminalReadPassword(const char* prompt, char16_t* out, uint32_t units) {
    if (units == 0) return false;
    out[0] = 0;
    if (StdinIsPipeOrFile()) return UiTerminalReadLine(STDIN_FILENO, out, units);
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios saved{};
    const bool haveTerm = tcgetattr(fd, &saved) == 0;
    // Without terminal settings to save, the line is still read, but nothing is changed or
    // restored.
    if (haveTerm) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ICANON;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    (void)!write(fd, prompt, std::strlen(prompt));
    const bool got = UiTerminalReadLine(fd, out, units);
    // Restored whether or not a line was read. The newline that follows stands in for the player's
    // Enter, which was not echoed.
    if (haveTerm) tcsetattr(fd, TCSAFLUSH, &saved);
    (void)!write(fd, "\n", 1);
    close(fd);
    return got;
}
