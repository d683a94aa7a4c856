// The interface's form file as the local server serves it: the checked-in source
// (src/ui/pregame/data/forms.ini, UTF-16 behind its mark), unchanged.
#pragma once
#include <cstdint>
#include <vector>

// Empty when the source cannot be read.
std::vector<uint8_t> PeerFormFile();
