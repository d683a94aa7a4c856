/*
 * Routes input-method requests to the graphics device, the input layer and the event system
 * through a table of function pointers. CtlIme hands out the table in use, so installing another
 * redirects the calls made through it from then on.
 */
#include "frame/ctlime/ctlime.h"

#include "frame/loop/frloop.h"
#include "graphics/device/grdev.h"
#include "graphics/state/grdevstate.h"
#include "platform/event/evtinput.h"
#include "platform/input/osinput.h"

namespace {

void Command(uint32_t operation, uint32_t a, uint32_t b) {
    // Without a device there is no window whose input method could be told.
    const HGrDevice device = FrLoopGetDevice();
    if (device) GrDevImeCommand(device, operation, a, b);
}

void PressPage(bool down) {
    if (down) {
        OsInputInjectPageDown();
    } else {
        OsInputInjectPageUp();
    }
}

void SetState(uint32_t language, uint32_t mode) {
    // The current mode flags are read back into the new state, so only the language and mode are
    // replaced.
    EvtImeState state{int32_t(language), mode, EvtGetImeModeFlags()};
    EvtSetImeMode(state);
}

void SetText(const char16_t* text, uint32_t count) { OsInputEditSetText(text, count); }
void SetSelection(uint32_t caret, uint32_t start, uint32_t end) { OsInputEditSetSelection(caret, start, end); }
void SetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    OsInputEditSetTextRect(left, top, right, bottom);
}

const CtlImeOps kDefault = {&Command, &PressPage, &SetState, &SetText, &SetSelection, &SetCaretRect};
// Never null, because CtlImeSetOps puts the default in place of null; CtlIme dereferences it
// untested.
const CtlImeOps* g_ops = &kDefault;

}  // namespace

const CtlImeOps& CtlIme() { return *g_ops; }
void CtlImeSetOps(const CtlImeOps* ops) { g_ops = ops ? ops : &kDefault; }
