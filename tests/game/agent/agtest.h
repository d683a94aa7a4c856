// The agent tests' fixture: a property set of its own for the agent context, the
// kinds 1..5 registered with a handler that records every notification, and a
// map of 8192 units square around the origin.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/agent/agent_internal.h"
#include "game/host/mapops.h"

namespace agtest {

constexpr float kDeg = 3.14159265358979f / 180.0f;

inline std::vector<AgentNotification>& Received() {
    static std::vector<AgentNotification> received;
    return received;
}

// Runs inside the handler after the notification is recorded.
inline std::function<void(const AgentNotification&)>& OnNotify() {
    static std::function<void(const AgentNotification&)> hook;
    return hook;
}

inline void Record(const AgentNotification& n) {
    Received().push_back(n);
    if (OnNotify()) OnNotify()(n);
}

inline void* ObjectOf(AgentId id) { return reinterpret_cast<void*>(uintptr_t{0x10000} + id); }

inline void Create(AgentId id, uint32_t, uint32_t reserved, AgNotifyFn* handler, void** object) {
    EXPECT_EQ(reserved, 0u);
    *handler = &Record;
    *object = ObjectOf(id);
}

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        Received().clear();
        OnNotify() = nullptr;
        for (AgentKind kind = 1; kind <= 5; ++kind) AgRegisterKind(kind, &Create);
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
    }
    void TearDown() override {
        OnNotify() = nullptr;
        GameSetMapOps(nullptr);
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }

public:
    static AgCreateData Standing(AgentId id, float x, float y, AgentKind kind = 1,
                                 uint32_t flags = AgFlagSolid) {
        AgCreateData d{};
        d.id = id;
        d.kind = kind;
        d.flags = flags;
        d.position = {x, y, 0, 0};
        d.facingX = 1.0f;
        d.facingY = 0.0f;
        d.speed = 100.0f;
        d.speedFraction = 1.0f;
        d.radius = 10.0f;
        d.innerRadius = 5.0f;
        return d;
    }
protected:
    // Created, with the creation notification delivered and forgotten.
    void Add(const AgCreateData& d) {
        ASSERT_TRUE(AgAdd(d));
        AgFlushNotifications();
        Received().clear();
    }

    static AgContext* Context() { return AgGetContext(); }
    static AgAgent* View(AgentId id) { return AgFind(Context(), AgSetView, id); }
    static AgAgent* Server(AgentId id) { return AgFind(Context(), AgSetServer, id); }
    static uint32_t Now() { return AgGetViewTime(); }

    static std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const AgentNotification& n : Received()) codes.push_back(n.code);
        return codes;
    }
    // Frames of a client whose server keeps ticking: the view runs at full rate, as
    // if a tick had just come before each second of it, without moving the server track.
    static void Step(uint32_t ms) {
        do {
            const uint32_t part = ms < 1000 ? ms : 1000;
            Context()->sinceTick = 0;
            AgStep(part);
            ms -= part;
        } while (ms);
    }
    // Steps the view in frames until a notification arrives or the time runs out.
    static bool StepUntilNotified(uint32_t maxMs, uint32_t frame = 16) {
        for (uint32_t spent = 0; spent < maxMs && Received().empty(); spent += frame) Step(frame);
        return !Received().empty();
    }
    static float Dist(const PathPosition& a, const PathPosition& b) {
        return std::hypot(a.x - b.x, a.y - b.y);
    }

    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace agtest
