// The interface's string files: at start-up the text system gets the language files of
// the constant string-file lists, and once per frame its update (which loads string
// files and completes decodes) and the release of the frame's text buffers. A string
// file the archive does not hold is fetched from the file server, but only while the
// downloads are free (the same rule as the controls' art: never beside the map's
// download). Game thread only.
#pragma once
#include <cstdint>

void UiStringsStart();
void UiStringsStop();
