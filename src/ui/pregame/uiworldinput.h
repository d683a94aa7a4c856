// The world's input in the placeholder game window: a frame under the interface that
// fills the screen, where a left click picks the agent under the pointer and Tab cycles
// through targets (both through the agent views). Game thread only.
#pragma once

void UiWorldInputStart();
void UiWorldInputStop();
