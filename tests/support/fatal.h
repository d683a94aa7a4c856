// Turns the fatal check into a catchable failure inside a test:
//   EXPECT_FATAL(statement, "message") checks that the statement ends in EdAssert
//   with that message (any message when null). Death tests remain for paths that
//   must prove the process ends with exit code 1.
#pragma once
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

struct EdAssertFailure : std::runtime_error {
    EdAssertFailure(std::string message, std::string file, int line)
        : std::runtime_error(message), file(std::move(file)), line(line) {}
    std::string file;
    int line;
};

// Installs the throwing hook for the lifetime of the object.
class ScopedFatalCatcher {
public:
    ScopedFatalCatcher();
    ~ScopedFatalCatcher();
private:
    void* previous_;
};

#define EXPECT_FATAL(statement, expectedMessage)                                   \
    do {                                                                           \
        ScopedFatalCatcher catcher_;                                               \
        bool caught_ = false;                                                      \
        try { statement; } catch (const EdAssertFailure& failure_) {               \
            caught_ = true;                                                        \
            const char* want_ = (expectedMessage);                                 \
            if (want_) { EXPECT_STREQ(failure_.what(), want_); }                   \
        }                                                                          \
        EXPECT_TRUE(caught_) << "expected a fatal check: " #statement;             \
    } while (0)
