// Helpers of the executive's tests: a temporary folder, wide full paths in it, and the
// log lines written while a capture is open.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlexeXXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Native(const std::string& name) const { return path_ + "/" + name; }
    // The program's full form of the path: '\' between the steps.
    std::u16string Wide(const std::string& name) const {
        std::u16string wide;
        for (char c : Native(name)) wide += c == '/' ? u'\\' : static_cast<char16_t>(c);
        return wide;
    }

private:
    std::string path_;
};

class LogLines {
public:
    LogLines() : reader_(LogCaptureOpen(0)) {}
    ~LogLines() { LogCaptureClose(reader_); }
    // Lines logged since the capture opened (or since the last call), as UTF-8 bytes.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        int32_t level;
        while (const char16_t* line = LogCaptureNext(reader_, &level)) {
            std::string text;
            for (const char16_t* p = line; *p; ++p) text += static_cast<char>(*p);
            lines.push_back(text);
        }
        return lines;
    }
    int Count(const std::string& needle) {
        int n = 0;
        for (const std::string& line : Take())
            if (line.find(needle) != std::string::npos) ++n;
        return n;
    }

private:
    LogReader* reader_;
};
