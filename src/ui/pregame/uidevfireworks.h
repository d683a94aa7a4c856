// The -fireworks developer switch in the game window: once a map is current, a
// fireworks show starts above the character through the environment's override.
// Game thread only.
#pragma once

// Called each drawn frame; starts the show once, on the first frame with a map.
void UiDevFireworksStep();
