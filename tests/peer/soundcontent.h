// The local server's sound content: the category and EAX files the client reads at
// start-up and the ambient loop its placeholder game view plays, made in process
// (profile text as UTF-16LE behind a byte-order mark, the loop encoded by libmp3lame).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

// The ids the client asks for: the start-up's two profile files and the view's loop.
constexpr uint32_t PeerSoundCategoryFileId = 175192;
constexpr uint32_t PeerSoundEaxFileId = 175191;
constexpr uint32_t PeerSoundAmbientFileId = 380001;

// File id → its bytes as the client stores them (before the server packs them).
std::map<uint32_t, std::vector<uint8_t>> PeerSoundFiles();
