// Inside the SDL window layer: the calls between its source files.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "base/containers/array.h"

// Set-1 scan code (0x100 for an extended key) of an SDL scancode, 0 for none; and back.
uint32_t SdlScanToSet1(SDL_Scancode scancode);
SDL_Scancode SdlScanFromSet1(uint32_t scanCode);

// A key event as the window message it is (message, virtual key, key bits).
void SdlKeyMessage(const SDL_KeyboardEvent& key, uint32_t* message, uintptr_t* wparam, intptr_t* lparam);
// Whether the game window's layer has started (SdlInputStartup).
bool SdlInputStarted();

// The window procedure: one SDL event to the window messages of the input queue.
void SdlWindowProc(const SDL_Event& event);
// The state the window procedure and the window operations share.
struct SdlInputState {
    uint32_t gameWindow = 0;  // SDL window id
    bool captured = false;
    bool relative = false;
    bool composing = false;
    TArray<char16_t> composition;  // the input context's current strings
    uint32_t cursor = 0;
    // The keys down in the game window (scancodes), so committed text can tell a key's
    // character from an input method's.
    std::vector<uint16_t> keysDown;
};
SdlInputState& SdlState();
// Bits of the asynchronous key state: Alt, Ctrl, Shift, Space, Right.
void SdlNoteKey(SDL_Scancode scancode, bool down);
// The clip rectangle's centre in the window's client coordinates.
bool SdlRelativeCentre(uint32_t windowId, int32_t* x, int32_t* y);
void SdlUtf8ToUtf16(const char* text, TArray<char16_t>* out);

void SdlClipboardInstall(bool install);
// Installs (or removes) SDL's message box as the platform's error box.
void SdlErrorBoxInstall(bool install);
