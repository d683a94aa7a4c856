// Captures the log lines written while the object lives, for tests that check
// what a module logged. Lines come back narrowed to bytes (the texts are ASCII).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/diag/log.h"

class LogLines {
public:
    // With a level, only the lines of that level are kept.
    explicit LogLines(int32_t onlyLevel = -1) : reader_(LogCaptureOpen(0)), onlyLevel_(onlyLevel) {}
    ~LogLines() { LogCaptureClose(reader_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Lines logged since the capture opened or since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        int32_t level;
        while (const char16_t* line = LogCaptureNext(reader_, &level)) {
            if (onlyLevel_ >= 0 && level != onlyLevel_) continue;
            std::string text;
            for (const char16_t* p = line; *p; ++p) text += static_cast<char>(*p);
            lines.push_back(std::move(text));
        }
        return lines;
    }

    // How many of the lines since the last call contain the needle.
    int Count(const std::string& needle) {
        int n = 0;
        for (const std::string& line : Take())
            if (line.find(needle) != std::string::npos) ++n;
        return n;
    }

private:
    LogReader* reader_;
    int32_t onlyLevel_;
};
