// Inside the mission client: the manifest state the mission context holds.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "game/mission/msmanifest.h"

struct MsManifestState {
    std::vector<uint8_t> buffers[2];  // 0: item-composite ids, 1: archive file ids
    uint32_t receiving = MsManifestBufferNone;
    uint32_t map = MsManifestMapCount;
    uint32_t version = 0;
    uint32_t phase = MsManifestPhaseNone;
    std::deque<uint32_t> queue;  // maps whose manifests are to be asked for
    std::vector<uint32_t> skillFiles;
    MsManifestCache cache{};
};

constexpr uint32_t MsManifestQueueLimit = 4096;  // ours
constexpr uint32_t MsManifestSkillFileLimit = 0x10000;  // ours

void MsManifestInstallRoutes();
// The context's reset: a running phase is cancelled, a dirty cache saved.
void MsManifestClear(MsManifestState* m);
