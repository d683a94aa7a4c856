// The standard controls' program-wide art, drawn here rather than loaded: the markup
// text's bullet (a round dot) and the message box's icons (cells 0 to 2: a red stop, a
// yellow warning and a blue note disc). Set at the interface's start-up, cleared at its
// shut-down (the icon list also at the shut-down event). Game thread only.
#pragma once

void UiControlsStart();
void UiControlsStop();
