// The local server's interface art: every image the game controls open, as the
// project's art list makes it (flat colours with a border), keyed by file id.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

std::map<uint32_t, std::vector<uint8_t>> PeerUiArtFiles();
