// The string files the local server serves: the project's English string list
// (src/ui/pregame/data/strings.txt) written as the language's string files, one per
// block of the list that holds a text, under the archive ids the client reads them by;
// each other language of languages.txt gets the same texts with its own name there.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

std::map<uint32_t, std::vector<uint8_t>> PeerStringFiles();
