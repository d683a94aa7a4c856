// The zones' table of model operations filled with the model instances and the
// collision stream reads, so the zones of a map place real models: the program
// installs it at start-up. Game thread only.
#pragma once

void UiZoneModelsInstall();
// Puts the zones' neutral table back.
void UiZoneModelsRemove();
