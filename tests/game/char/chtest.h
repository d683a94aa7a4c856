// The character client tests' fixture: a property set of its own (agent and character
// contexts), a map 8192 units square, and doubles of the agent views and the frame
// engine that record what reaches them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/host/frameops.h"
#include "game/host/mapops.h"
#include "game/host/viewops.h"

namespace chtest {

// One call that reached a double: its name and its words.
struct Call {
    std::string name;
    std::vector<uint32_t> words;
    bool operator==(const Call& o) const { return name == o.name && words == o.words; }
};
inline void PrintTo(const Call& c, std::ostream* os) {
    *os << c.name << "(";
    for (uint32_t w : c.words) *os << std::hex << "0x" << w << " ";
    *os << ")";
}

inline std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}
inline void Log(const char* name, std::vector<uint32_t> words) { Calls().push_back({name, std::move(words)}); }
inline uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Words of the payload records the character client posts; other codes carry a value.
inline uint32_t PayloadWords(uint32_t code) {
    switch (code) {
        case 0x10000031: case 0x10000025: return 2;
        case 0x1000001E: return 1;  // agent; the name's address follows
        case 0x10000032: case 0x10000048: case 0x10000037: case 0x10000007: return 1;
        default: return 0;
    }
}
inline void Notify(uint32_t code, const void* payload) {
    const uint32_t n = PayloadWords(code);
    std::vector<uint32_t> words;
    if (n && payload) {
        words.resize(n);
        std::memcpy(words.data(), payload, n * 4);
    } else {
        words.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload)));
    }
    Log("notify", {code});
    Calls().back().words.insert(Calls().back().words.end(), words.begin(), words.end());
}

// Installs the view and frame doubles (the tables must outlive the test).
inline void InstallDoubles(GameViewOps* views, GameFrameOps* frame) {
    Calls().clear();
    *views = GameViewOps{};
    views->createCharacterView = [](AgentId a, uint32_t k) { Log("createCharacterView", {a, k}); };
    views->createPlayerView = [](AgentId a, uint32_t k, uint32_t p) { Log("createPlayerView", {a, k, p}); };
    views->destroyCharacterView = [](AgentId a) { Log("destroyCharacterView", {a}); };
    views->forgetAgent = [](AgentId a) { Log("forgetAgent", {a}); };
    views->setAura = [](AgentId a, uint32_t aura, bool on) { Log("setAura", {a, aura, on}); };
    views->setEquipment = [](AgentId a, uint32_t s, uint32_t i) { Log("setEquipment", {a, s, i}); };
    views->clearEquipment = [](AgentId a, uint32_t s) { Log("clearEquipment", {a, s}); };
    views->setAppearanceOverride = [](AgentId a, uint32_t k) { Log("setAppearanceOverride", {a, k}); };
    views->clearAppearanceOverride = [](AgentId a) { Log("clearAppearanceOverride", {a}); };
    views->setCharacterInfo = [](AgentId a, uint32_t x, uint32_t y) { Log("setCharacterInfo", {a, x, y}); };
    views->setCameraTarget = [](AgentId a) { Log("setCameraTarget", {a}); };
    views->despawn = [](AgentId a) { Log("despawn", {a}); };
    views->charUpdate = [](uint32_t op, AgentId a, const uint32_t* w, uint32_t n) {
        std::vector<uint32_t> words{op, a};
        words.insert(words.end(), w, w + n);
        Log("charUpdate", words);
    };
    GameSetViewOps(views);
    frame->notify = &Notify;
    GameSetFrameOps(frame);
}

inline void RemoveDoubles() {
    GameSetViewOps(nullptr);
    GameSetFrameOps(nullptr);
    GameSetMapOps(nullptr);
    ChCliSetPeerOps(nullptr);
}

// The calls of one name, in order.
inline std::vector<Call> CallsNamed(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.name == name) out.push_back(c);
    return out;
}

inline ChCliContext* C() { return ChCliGetContext(); }

// An NPC record n with the flag word.
inline void Npc(uint32_t n, uint32_t flags) {
    ChCliNpcRecord* r = ChCliNpcGrow(C(), n, "test");
    r->appearance.words[4] = flags;
}
// Makes player n the local player with the agent as its character.
inline void Local(PlayerNumber n, AgentId agent) {
    C()->localPlayer = n;
    ChCliPlayerGrow(C(), n, "test")->agent = agent;
}

inline AgCreateData Standing(AgentId id, AppearanceKey key, uint32_t team, float x, float y) {
    AgCreateData d{};
    d.id = id;
    d.creationValue = key;
    d.kind = 1;
    d.flags = AgFlagSolid;
    d.position = {x, y, 0, 0};
    d.facingX = 1.0f;
    d.speed = 100.0f;
    d.speedFraction = 1.0f;
    d.radius = 10.0f;
    d.innerRadius = 5.0f;
    d.team = team;
    return d;
}

class CharTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        ChCliGetContext();
        InstallDoubles(&views_, &frame_);
    }
    void TearDown() override {
        RemoveDoubles();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }

    // A standing character agent of the key and team, created and notified.
    static void AddAgent(AgentId id, AppearanceKey key, uint32_t team = 0, float x = 0.0f, float y = 0.0f) {
        ASSERT_TRUE(AgAdd(Standing(id, key, team, x, y)));
        AgFlushNotifications();
    }

    GameViewOps views_{};
    GameFrameOps frame_{};
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace chtest
