// The local server's sound content: the category and EAX files the client reads at
// start-up, the ambient loop its placeholder game view plays and the map's music
// script with its tune, made in process (the script by the sound library's assembler)
// (profile text as UTF-16LE behind a byte-order mark, the loop encoded by libmp3lame).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

// The ids the client asks for: the start-up's two profile files and the view's loop.
constexpr uint32_t PeerSoundCategoryFileId = 175192;
constexpr uint32_t PeerSoundEaxFileId = 175191;
constexpr uint32_t PeerSoundAmbientFileId = 380001;
// The map's music: a sound script the view starts, and the MP3 tune it plays as music.
constexpr uint32_t PeerSoundMusicScriptFileId = 380002;
constexpr uint32_t PeerSoundMusicFileId = 380003;
// The drop sound of the item the local server lays beside the spawn point (type 2).
constexpr uint32_t PeerSoundItemDropFileId = 91612;
// The music script's text, as `vlsound script-asm` reads it.
extern const char PeerSoundMusicScriptText[];

// File id → its bytes as the client stores them (before the server packs them).
std::map<uint32_t, std::vector<uint8_t>> PeerSoundFiles();
