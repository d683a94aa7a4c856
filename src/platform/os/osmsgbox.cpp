#include "platform/os/osmsgbox.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<OsErrorBoxFn> g_box{nullptr};

void Write(const char* text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

}  // namespace

void OsSetErrorBox(OsErrorBoxFn box) { g_box.store(box); }

void OsShowErrorBox(const char* title, const char* text) {
    if (OsErrorBoxFn box = g_box.load(); box && box(title, text)) return;
    // Plain writes: the caller may be on its way out of a failing process.
    Write(title);
    Write(": ");
    Write(text);
    Write("\n");
}
