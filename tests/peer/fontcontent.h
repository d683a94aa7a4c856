// The local server's font range files: the glyph streams of every range the interface's
// fonts name beyond the built-in face, as the font writer renders them at build time,
// keyed by file id. A file that was not written is left out (its range draws blank).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

std::map<uint32_t, std::vector<uint8_t>> PeerFontRangeFiles();
