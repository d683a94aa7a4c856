// Helpers of the executive's tests: a temporary folder, wide full paths in it, and the
// log lines written while a capture is open.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "support/loglines.h"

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

