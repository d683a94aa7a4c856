// The operating system's input method as the edit box and its candidate window reach
// it: the graphics device's input-method command (operations 0 close, 1 open, 2 close
// the candidate list, 3 choose candidate b, 4 set the candidate page start b, 5 cancel
// and 6 finish the composition), simulated page keys, the event system's input-method
// state and the text-services mirror of the focused edit. Tests install a recorder.
// Game thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
    CtlImeClose = 0,
    CtlImeOpen = 1,
    CtlImeCloseCandidates = 2,
    CtlImeChooseCandidate = 3,
    CtlImeSetPageStart = 4,
    CtlImeCancelComposition = 5,
    CtlImeFinishComposition = 6,
};

struct CtlImeOps {
    void (*command)(uint32_t operation, uint32_t a, uint32_t b);
    void (*pressPage)(bool down);
    // The input language and mode (5 open, 0 closed) for the event system.
    void (*setState)(uint32_t language, uint32_t mode);
    void (*setText)(const char16_t* text, uint32_t count);
    void (*setSelection)(uint32_t caret, uint32_t start, uint32_t end);
    // Screen pixels, y down: where the input method places its own windows.
    void (*setCaretRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
};

// The table in use: the device's command and the platform's calls unless replaced.
const CtlImeOps& CtlIme();
// Null restores the default table; the table must outlive its use.
void CtlImeSetOps(const CtlImeOps* ops);
