#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "oslayer/sdl/sdlxlost.h"

struct _XDisplay;

namespace {

using XLostTestHandler = int (*)(_XDisplay*);
using XLostTestSet = XLostTestHandler (*)(XLostTestHandler);

void XLostTestStderrSink(int32_t, const char16_t* text) {
    char line[3 * LogTextChars + 2];
    uint32_t n = StrToUtf8(line, text, sizeof line - 1);
    line[n++] = '\n';
    (void)!write(2, line, n);
}

// A static end that runs would change the status the process ends with.
void XLostTestStaticEnd() { _exit(99); }

// What Xlib does when a connection breaks: it calls the process's handler, and ends
// the process itself should the handler return.
[[noreturn]] void XLostTestBreakConnection(XLostTestSet set) {
    LogAddSink(&XLostTestStderrSink);
    atexit(&XLostTestStaticEnd);
    const XLostTestHandler handler = set(nullptr);
    if (handler) handler(nullptr);
    exit(0);
}

}  // namespace

TEST(SdlDisplayLoss, ALostConnectionLogsAndEndsWithoutTheStaticEnds) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    if (!xlib) GTEST_SKIP() << "Xlib is not installed";
    auto set = reinterpret_cast<XLostTestSet>(dlsym(xlib, "XSetIOErrorHandler"));
    ASSERT_NE(set, nullptr);
    const XLostTestHandler before = set(nullptr);
    ASSERT_TRUE(SdlDisplayLossInstall());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(XLostTestBreakConnection(set), ::testing::ExitedWithCode(SdlDisplayLostExitCode),
                "connection to the X server was lost");
    set(before);
}
