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
#include "game/char/chmove.h"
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

// The mission client as the tests set it: the local player number and instance type.
inline uint32_t& TestPlayer() {
    static uint32_t player = 0;
    return player;
}
inline uint32_t& TestInstance() {
    static uint32_t type = ChCliInstanceNone;
    return type;
}
// The peers every test starts from; a test adds members and installs the table again.
inline ChCliPeerOps TestPeers() {
    ChCliPeerOps ops{};
    ops.playerNumber = [] { return TestPlayer(); };
    ops.instanceType = [] { return TestInstance(); };
    ops.findPartyBySide = [](uint32_t, uint32_t) { return 0u; };
    return ops;
}

// An NPC record n with the flag word.
inline void Npc(uint32_t n, uint32_t flags) {
    ChCliNpcRecord* r = ChCliNpcGrow(C(), n, "test");
    r->appearance.words[4] = flags;
}
// Makes player n the local player with the agent as its character.
inline void Local(PlayerNumber n, AgentId agent) {
    TestPlayer() = n;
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
        TestPlayer() = 0;
        TestInstance() = ChCliInstanceNone;
        peers_ = TestPeers();
        ChCliSetPeerOps(&peers_);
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
    ChCliPeerOps peers_{};
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace chtest

#include <memory>

#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/conn/gcgame.h"

namespace chtest {

// A server message in its wire form, field by field.
class Wire {
public:
    explicit Wire(uint32_t id) { U16(id); }
    Wire& U8(uint32_t v) { return Put(v, 1); }
    Wire& U16(uint32_t v) { return Put(v, 2); }
    Wire& U32(uint32_t v) { return Put(v, 4); }
    Wire& Str(const std::u16string& s) {
        U16(static_cast<uint32_t>(s.size()));
        for (char16_t ch : s) U16(ch);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    Wire& Put(uint32_t v, int n) {
        for (int b = 0; b < n; ++b) bytes_.push_back(uint8_t(v >> (8 * b)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// The character client fed by a keyed game connection: every message goes through the
// unpacker and the catalogue's routes; what the client sends is read back.
class CharWire : public CharTest {
protected:
    void SetUp() override {
        GcGameTablesRegister();
        CharTest::SetUp();
        feed_ = std::make_unique<CatFeed>();
        ChCliSetConnection(feed_->Conn());
    }
    void TearDown() override {
        ChCliSetConnection(nullptr);
        feed_.reset();
        CharTest::TearDown();
        CatGameRoutesReset();
        GcGameTablesRelease();
    }
    void Send(const Wire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    std::vector<uint8_t> Sent() { return feed_->Sent(); }

    std::unique_ptr<CatFeed> feed_;
};

}  // namespace chtest
