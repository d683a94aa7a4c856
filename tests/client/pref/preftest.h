// The preference store's test bench: a fake host that records what the store sends
// (notifications, key maps, blocks) and runs its save timers on a fake clock, the
// in-memory file seam standing in for the archive.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/file/memfiles.h"
#include "client/pref/pref_internal.h"
#include "client/pref/preffile.h"
#include "platform/exec/exe_test_util.h"  // TempFolder, LogLines

struct PrefNoticeRec {
    uint32_t code;
    uint32_t index;
    uint32_t value;  // flag or value; a window notice's flags
    bool operator==(const PrefNoticeRec&) const = default;
};

struct FakePrefHost {
    static FakePrefHost* current;

    uint32_t now = 1000;
    bool playback = false;
    int32_t userLanguage = 0;
    uint32_t territory = 0;
    uint32_t adapterFlags = 0;
    uint32_t adapterMemory = 0;
    std::map<uint32_t, uint32_t> caps;
    std::map<uint32_t, uint32_t> timers;  // group -> due time
    std::vector<PrefNoticeRec> notices;
    uint32_t keyMapSets = 0;
    std::vector<std::vector<uint8_t>> accountBlocks;  // with the time each was sent
    std::vector<uint32_t> accountTimes;
    std::vector<std::vector<uint8_t>> characterBlocks;
    std::vector<uint8_t> storedAccount;

    FakePrefHost();
    ~FakePrefHost();
    // Moves the clock on, firing every timer that falls due on the way.
    void Advance(uint32_t ms);
};

// Loads the store afresh over the fake host and in-memory files.
class PrefTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    FakePrefHost host;
    MemFiles files;
};

using Bytes = std::vector<uint8_t>;
Bytes BuildBlock(uint32_t group);
void ReadBlock(uint32_t group, const Bytes& bytes);
// The archive's name of the machine profile.
std::u16string PrefArchiveName();
