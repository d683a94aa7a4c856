// The preference file: the binary block that carries groups 0 (account) and 1
// (character) to the servers and back, with the upgrade of older blocks, and the
// machine profile of group 2 in the data archive. Blocks come from the servers and
// the profile from disk: both are read bounded and never trusted. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

constexpr uint16_t PrefAccountBlockVersion = 8;
constexpr uint16_t PrefCharacterBlockVersion = 5;
// What the servers keep; a larger block is not sent.
constexpr uint32_t PrefAccountBlockLimit = 1024;
constexpr uint32_t PrefCharacterBlockLimit = 256;
constexpr uint32_t PrefArchiveFileId = 3;

// Applies a block to the store, without arming saves.
void PrefFileRead(uint32_t group, uint32_t size, const void* bytes);
// Builds the group's block and hands it to the server it belongs to.
void PrefFileWrite(uint32_t group);
// The group's block as PrefFileWrite sends it.
void PrefFileBuild(uint32_t group, TArray<uint8_t>* out);
void PrefReadArchive();
void PrefWriteArchive();

// Brings a block of an older version to the group's current one; the version
// reached (below current when a step is missing or fails). Out holds that block.
uint32_t PrefFileUpgrade(uint32_t group, uint32_t size, const void* bytes, TArray<uint8_t>* out);
