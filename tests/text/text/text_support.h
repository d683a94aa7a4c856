// Test fixture for the text system: a fresh property set (so a fresh text context)
// installed on the test thread, and a log sink that keeps the lines of level 2.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time/exetime.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "text/text/text.h"

namespace texttest {

using Words = std::vector<char16_t>;

inline std::vector<std::u16string>& LoggedLines() {
    static std::vector<std::u16string> lines;
    return lines;
}

inline void KeepLine(int32_t level, const char16_t* text) {
    if (level == 2) LoggedLines().emplace_back(text);
}

// Words of a 0-terminated text, the 0 included.
inline Words WordsOf(const char16_t* text) {
    const char16_t* end = TextEnd(text);
    return Words(text, end);
}

inline std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        LoggedLines().clear();
        LogAddSink(&KeepLine);
    }
    void TearDown() override {
        LogRemoveSink(&KeepLine);
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }

    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace texttest
