// A short walk the window plays by itself, so that a real run can be checked without a
// player: with the environment setting VELMORA_WALK_DEMO=1 (off by default), once the
// character can walk, it walks forward, turns while walking, stops, walks to a clicked
// point and strafes, saying each input on the terminal. Game thread only.
#pragma once

// Reads the setting; the walk starts again from its beginning.
void UiWalkDemoStart();
// One update step (seconds).
void UiWalkDemoStep(float step);
