// Shared by the character-state tests: a recorder of game notifications that copies
// each payload by its code's layout, the character client's peers with settable
// answers, a simulated clock, and message records built from words.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "game/char/chcontext.h"
#include "game/char/chpeers.h"
#include "game/chstate/chtopics.h"
#include "game/host/frameops.h"

namespace chstatetest {

struct Notice {
    uint32_t code;
    std::vector<uint32_t> words;
    bool operator==(const Notice&) const = default;
};

inline std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
}

// Payload words per code: 0 a plain value in the pointer (or none), a negative
// count an {agent, pointer to a record of that many words} pair, else a record.
inline int PayloadWords(uint32_t code) {
    static const std::map<uint32_t, int> layout = {
        {0x1000002D, 2}, {0x1000002E, 2}, {0x1000002F, 2}, {0x10000030, -5},  // attributes
        {0x10000062, -4}, {0x10000063, 2}, {0x10000055, -6}, {0x10000056, 3},  // buffs
        {0x10000049, 2}, {0x1000004B, 2}, {0x1000004C, 2},                      // pets
        {0x10000038, 9}, {0x10000039, 10}, {0x1000003A, 9}, {0x1000003B, 9},  // heroes
        {0x1000003C, 10}, {0x1000003D, 10}, {0x1000003E, 10}, {0x1000003F, 9}, {0x1000009D, 5},
        {0x10000051, 3}, {0x10000058, 2}, {0x10000059, 1}, {0x1000005A, 3},  // skills
        {0x1000005B, 4}, {0x1000005C, 4}, {0x1000005D, 5}, {0x1000005E, 1}, {0x10000060, 2},
    };
    const auto it = layout.find(code);
    return it == layout.end() ? 0 : it->second;
}

inline void Record(uint32_t code, const void* payload) {
    Notice n{code, {}};
    const int words = PayloadWords(code);
    if (words == 0) {
        n.words.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload)));
    } else if (words < 0) {
        struct Pair {
            uint32_t agent;
            const uint32_t* entry;
        } pair;
        std::memcpy(&pair, payload, sizeof pair);
        n.words.push_back(pair.agent);
        n.words.insert(n.words.end(), pair.entry, pair.entry - words);
    } else {
        n.words.resize(size_t(words));
        std::memcpy(n.words.data(), payload, size_t(words) * 4);
    }
    Notices().push_back(std::move(n));
}

// The notices of one code, in order.
inline std::vector<std::vector<uint32_t>> Of(uint32_t code) {
    std::vector<std::vector<uint32_t>> out;
    for (const Notice& n : Notices())
        if (n.code == code) out.push_back(n.words);
    return out;
}

inline uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The neighbours' answers.
struct Peers {
    AgentId controlled = 0;
    uint32_t instanceType = 2;
    uint32_t chapterMask = ~0u;   // masks 3 and 1 combined
    uint32_t chapterMask2 = ~0u;
    std::map<AgentId, std::vector<uint32_t>> professions;  // primary, secondary, flags
};
inline Peers& P() {
    static Peers peers;
    return peers;
}

inline ChCliPeerOps PeerOps() {
    ChCliPeerOps ops{};
    ops.playerNumber = [] { return P().controlled ? 1u : 0u; };
    ops.instanceType = [] { return P().instanceType; };
    ops.chapterMask = [](bool second) { return second ? P().chapterMask2 : P().chapterMask; };
    ops.professions = [](AgentId agent, uint32_t* primary, uint32_t* secondary, uint32_t* flags) {
        const auto it = P().professions.find(agent);
        if (it == P().professions.end()) return false;
        *primary = it->second[0], *secondary = it->second[1], *flags = it->second[2];
        return true;
    };
    return ops;
}
inline const GameFrameOps kFrameOps = {&Record};

// The local player's character is this agent (player number 1).
inline void SetControlled(AgentId agent) {
    P().controlled = agent;
    ChCliPlayerGrow(ChCliGetContext(), 1, "test")->agent = agent;
}

// A property set of its own (with the character context), the doubles installed and
// a simulated clock at 100000 ms.
class ChStateTest : public ::testing::Test {
protected:
    static uint32_t Raw() { return 1000; }
    void SetUp() override {
        Notices().clear();
        P() = Peers{};
        ExeTimeSetRawSourceForTest(&Raw);
        TimeUseSimulatedClock();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        TimeStartSimulated(100000, TimeFileTime2001);
        ChCliGetContext();
        static const ChCliPeerOps ops = PeerOps();
        ChCliSetPeerOps(&ops);
        GameSetFrameOps(&kFrameOps);
    }
    void TearDown() override {
        GameSetFrameOps(nullptr);
        ChCliSetPeerOps(nullptr);
        ExeSetThreadProps(nullptr);
        PropThreadDestroy(set_);
        TimeUseRealClock();
        ExeTimeSetRawSourceForTest(nullptr);
        CatGameRoutesReset();
    }
    PropSet* set_ = nullptr;
};

// A message record from its words, padded to `bytes` (the catalogue's bound).
inline std::vector<uint32_t> Msg(std::initializer_list<uint32_t> words, size_t bytes = 0) {
    std::vector<uint32_t> record(words);
    if (record.size() * 4 < bytes) record.resize((bytes + 3) / 4);
    return record;
}

}  // namespace chstatetest
