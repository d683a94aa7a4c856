// The world's input in the placeholder game window: a frame under the interface that
// fills the screen, where a left click picks the agent under the pointer (else walks
// the character to the ground there), Tab cycles through targets, the walking keys
// walk and the wheel zooms the camera. Game thread only.
#pragma once

void UiWorldInputStart();
// Each update step: walking and the camera.
void UiWorldInputStep(float step);
void UiWorldInputStop();
