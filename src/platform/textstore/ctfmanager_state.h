// Inside text services: the manager's state, shared by its source files.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"
#include "platform/textstore/ctftypes.h"

class CtfTextStore;

struct CtfCompartmentEntry {
    CtfGuid guid;
    uint32_t cookie;  // 0xFFFFFFFF when not advised
};

struct CtfState {
    bool available = false;
    bool focused = false;
    bool shuttingDown = false;
    bool ownUi = false;
    bool label = true;
    bool keystrokes = false;  // the keystroke manager was made
    OsWindow window = 0;
    uint32_t clientId = 0;
    CtfTextStore* store = nullptr;
    // The UI-element sink.
    uint32_t elementId = 0;
    bool shown = false;
    uint32_t openCount = 0;
    bool vertical = false;
    bool reading = false;
    CtfCompartmentEntry compartments[2] = {};
    uint32_t compartmentCount = 0;
};
extern CtfState g_ctf;

uint32_t CtfImeLanguage(uint16_t languageId);
