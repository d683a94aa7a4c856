// Starts the sound core on the silent device, its clock standing still.
#pragma once

void HostKitStart();
void HostKitStop();
