// Starts the sound core on the silent device for tests that cannot name its handles.
#pragma once

void HostKitStart();
void HostKitStop();
