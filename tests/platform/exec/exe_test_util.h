// Helpers of the executive's tests: a temporary folder, wide full paths in it, and the
// log lines written while a capture is open.
#pragma once
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "support/loglines.h"
#include "support/tempdir.h"

// The support library's temporary folder, with the program's wide paths into it.
class TempFolder {
public:
    std::string Native(const std::string& name) const { return dir_.Native(name); }
    // The program's full form of the path: '\' between the steps.
    std::u16string Wide(const std::string& name) const {
        std::u16string wide;
        for (char c : Native(name)) wide += c == '/' ? u'\\' : static_cast<char16_t>(c);
        return wide;
    }

private:
    TempDir dir_;
};

