// The account client's context, shared by the files of this folder only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/containers/bitarray.h"

struct AcctTemplateStore;

struct AcctFeature {
    uint32_t id, total, used;
};

struct AcctPromotion {
    uint32_t id, duration, runEnd, hardEnd, warned;
};

// An unlocked upgrade's data words: [offset, offset + count) of the data array.
struct AcctUpgradeEntry {
    uint32_t upgrade, offset, count;
};

struct AcctUpgradeSet {
    BitArray bits;
    std::vector<AcctUpgradeEntry> index;  // sorted by upgrade id
    std::vector<uint32_t> data;
};

struct AcctCliContext {
    AcctCliContext();
    ~AcctCliContext();
    AcctCliContext(const AcctCliContext&) = delete;
    AcctCliContext& operator=(const AcctCliContext&) = delete;
    std::vector<AcctFeature> features;      // sorted by id
    std::vector<AcctPromotion> promotions;  // arrival order; the first one runs
    AcctTemplateStore* templates;  // owned; AcctTemplateStoreDestroy
    BitArray flags;  // at most 8 words
    AcctUpgradeSet upgrades;
    AcctUpgradeSet pending;  // the full list while the server sends it
    uint32_t loaded = 0;
    BitArray skills;
};

AcctCliContext& AcctCtx();
void AcctNotify(uint32_t code, std::initializer_list<uint32_t> words);

// The unlock messages (17, 18, 19, 24..30); 1 when the id is one of them.
bool AcctCliOnUnlockMessage(uint32_t id, const uint8_t* record);
void AcctCliDropPendingUpgrades();
