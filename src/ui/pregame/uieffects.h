// The models' effects file at start-up: loaded at once while downloads are off,
// otherwise asked of the file server first (on a first start the archive does not
// hold it yet) and loaded by the frame step once it has arrived. Until then models
// draw without effects. Game thread only.
#pragma once

void UiEffectsStart();
void UiEffectsFrame();
// Cancels a fetch still on its way and releases the loaded file.
void UiEffectsStop();
// The file still on its way.
bool UiEffectsWaiting();
