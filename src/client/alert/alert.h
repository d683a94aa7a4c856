// Alert windows: stand-alone modal 600 x 200 message windows for failures of the
// graphics start-up, with a message, a link to a web page with more information and
// one or two buttons. Drawn with the start-up window toolkit; each call runs its own
// message loop on the calling thread and returns when the alert is finished.
#pragma once
#include <cstdint>

// Shows the message with the address of the URL-table entry until "OK" is pressed.
void AlertShow(const char* message, uint32_t urlEntry);
// Asks the question: 1 for "Yes", 0 for "No" (or a window that is gone).
uint32_t AlertAsk(const char* message, const char* question, uint32_t urlEntry);

// ---- seams ----
struct AlertOps {
    uintptr_t (*gameWindow)();            // the game's window, 0 when none exists
    void (*minimize)(uintptr_t window);   // minimises the game's window
    bool (*openUrl)(uint32_t entry);      // opens the URL-table entry in the browser
};
// Null restores the defaults: no game window, OsWindowMinimize, OsUrlOpenIndex.
void AlertSetOps(const AlertOps* ops);
