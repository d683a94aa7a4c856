// Starting and stopping the frame engine. FrInitialize hooks the engine's handlers into
// the calling thread's event context, sizes the screen and makes the root frame;
// FrShutdown, in the same context, unhooks them and takes every frame down. Also the
// engine's answers about keys, mouse buttons and the interface language. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/device/grdev.h"

inline constexpr uint32_t FrNotifyInputLanguage = 56;
inline constexpr uint32_t FrNotifyLanguage = 58;

struct FrInputLanguageMsg { uint32_t before, after; };
struct FrLanguageMsg { uint32_t language, flag; };
// Notification 60: the posted event's three header words and its data.
struct FrPostedMsg { uint32_t code, target, size; const void* data; };

// A null device is accepted only while no device exists: the interface then runs
// without drawing.
void FrInitialize(HGrDevice device);
void FrShutdown();
// A device made after start-up (the game window makes its own later): from the next
// frame the loop validates, draws and presents on it. Null stops drawing.
void FrSetDevice(HGrDevice device);
uint32_t FrIsInitialized();

// Any key code up to 116 is answered (only Caps Lock has a toggle state, the others
// answer 0); higher codes are fatal.
uint32_t FrKeyIsToggled(uint32_t key);
// Buttons 0..4.
uint32_t FrMouseButtonIsDown(uint32_t button);
// Flags bit 0: only tell the frames; bit 1 travels as the notification's flag.
void FrSetLanguage(uint32_t language, uint32_t flags);
uint32_t FrGetLanguage();
