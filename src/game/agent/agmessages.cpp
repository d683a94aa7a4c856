// The server's agent messages. Records come as the catalogue unpacks them: the id
// word, then four bytes per number and eight per point or vector.
#include "game/agent/agmessages.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "game/agent/agent_internal.h"

namespace {

#pragma pack(push, 1)
// 31, 32, 34, 41, 46: id, one word.
struct MsgWord {
    // value is the elapsed milliseconds in 31, the new clock time in 32 and the agent id in 34, 41
    // and 46.
    uint32_t msg, value;
};
// 35, 36, 37, 48: id, agent, one word.
struct MsgAgentWord {
    // value is the event value in 35, a checksum in 36, the creation value in 37 and the team in
    // 48.
    uint32_t msg, agent, value;
};
// 38: id, agent, direction, facing style.
struct MsgFace {
    uint32_t msg, agent;
    float x, y;
    uint32_t style;
};
// 39: id, agent, flags byte.
struct MsgFlags {
    uint32_t msg, agent, flags;
};
// 40: id, agent, speed.
struct MsgSpeed {
    uint32_t msg, agent;
    float speed;
};
// 42 and 43: id, agent, destination, destination plane, current plane, target agent (43).
struct MsgMove {
    uint32_t msg, agent;
    float x, y;
    // target must stay last: 42 is read only up to its offset, 24 bytes, which leaves it zero.
    uint32_t plane, currentPlane, target;
};
// 44: id, agent, speed fraction, facing style.
struct MsgFraction {
    uint32_t msg, agent;
    float fraction;
    uint32_t style;
};
// 45: id, agent, point, plane.
struct MsgPlace {
    uint32_t msg, agent;
    float x, y;
    uint32_t plane;
};
// 47: id, agent, angle and turn speed as float bits.
struct MsgTurn {
    uint32_t msg, agent, angle, speed;
};
// 33: id then the 23 fields of a creation.
struct MsgCreate {
    uint32_t msg, agent, creationValue, kind, flags;
    float x, y;
    uint32_t plane;
    float facingX, facingY;
    uint32_t facingStyle;
    float speed, speedFraction;
    // radius and innerRadius hold float bits; Create turns them back with Bits.
    uint32_t radius, team, innerRadius, arrivalTime, turnEndTime, positionTime, detourCount;
    float vx, vy, destX, destY;
    uint32_t destPlane, target;
    float moveX, moveY;
    uint32_t movePlane;
};
#pragma pack(pop)
// Records are copied byte for byte, so padding or an extra field would shift every value behind
// it.
static_assert(sizeof(MsgWord) == 8 && sizeof(MsgAgentWord) == 12 && sizeof(MsgFace) == 20);
static_assert(sizeof(MsgFlags) == 12 && sizeof(MsgSpeed) == 12 && sizeof(MsgMove) == 28);
static_assert(sizeof(MsgFraction) == 16 && sizeof(MsgPlace) == 20 && sizeof(MsgTurn) == 16);
// The id word, 23 fields of four bytes, and four more for each of the five fields that are pairs:
// 116 bytes.
static_assert(sizeof(MsgCreate) == 4 + 23 * 4 + 5 * 4);

constexpr uint32_t kTickMax = 0x7FFFFFFFu;
// Both limits apply to server time minus view time, so a negative drift means the view is ahead.
constexpr int32_t kViewFarAheadMs = -10000;
constexpr int32_t kViewFarBehindMs = 1000;

template <class T>
T Read(const void* record, size_t bytes = sizeof(T)) {
    // Zeroed first, so a read shorter than T leaves the remaining fields at 0. The copy also lets
    // the record lie at any alignment.
    T value{};
    std::memcpy(&value, record, bytes);
    return value;
}

// Reinterprets the bits and converts nothing: 0x3F800000 becomes 1.0.
float Bits(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

bool Finite(float v) { return std::isfinite(v); }

// Only logs; the caller has to leave the message unapplied itself.
void Drop(uint32_t msg, const char* why, AgentId id) {
    LogPrintfA(2, "AgMessage %u: %s (agent %u), dropped", msg, why, id);
}

// The live copies of an agent; false (logged) when the server names one the client does not hold.
bool Copies(AgContext* c, uint32_t msg, AgentId id, AgAgent** server, AgAgent** view) {
    *server = AgFind(c, AgSetServer, id);
    *view = AgFind(c, AgSetView, id);
    // Both pointers are written even on failure and either may then be null, so callers use them
    // only after true. One copy marked as removed is enough to refuse.
    if (*server && *view && !(*server)->Removed() && !(*view)->Removed()) return true;
    Drop(msg, "unknown agent", id);
    return false;
}

// b is left out when the message will not touch the second copy.
bool Placed(uint32_t msg, AgentId id, const AgAgent* a, const AgAgent* b = nullptr) {
    if (a->Placed() && (!b || b->Placed())) return true;
    Drop(msg, "agent not placed", id);
    return false;
}

bool InMap(uint32_t msg, AgentId id, float x, float y) {
    if (AgIsPointInMap(x, y)) return true;
    Drop(msg, "point outside the map", id);
    return false;
}

// Advances the server clock by the message's time and pulls the view along only when the two are
// too far apart. A drift from -10000 to 1000 ms is just stored in clockDrift.
void Tick(AgContext* c, uint32_t ms) {
    if (ms > kTickMax) {
        Drop(31, "tick too long", 0);
        return;
    }
    AgTimer& server = c->sets[AgSetServer].timer;
    AgTimer& view = c->sets[AgSetView].timer;
    // The server clock goes first, because the drift is measured against its new time.
    AgTimerAdvance(&server, ms);
    c->sinceTick = 0;
    c->clockDrift = AgTimeDiff(server.Now(), view.Now());
    if (c->clockDrift < kViewFarAheadMs) {
        // Fires every pending view event; the next tick finds the view far behind and jumps it.
        AgTimerAdvance(&view, kTickMax);
        c->clockDrift = 0;
    }
    // With the server at 51500 and the view at 50000 the drift is 1500, so the view advances by
    // 1500 ms and the drift becomes 0.
    if (c->clockDrift > kViewFarBehindMs) {
        AgTimerAdvance(&view, static_cast<uint32_t>(c->clockDrift));
        c->clockDrift = 0;
    }
}

void Reset(AgContext* c, uint32_t time) {
    c->clockDrift = 0;
    c->sinceTick = 0;
    AgTimer& server = c->sets[AgSetServer].timer;
    // Taken before the server clock is set, as the old time is needed. Unsigned wrap makes a step
    // back work too: from 5000 to 3000 the shift is 2^32 - 2000, and adding it to 5000 gives 3000.
    const uint32_t shift = time - server.Now();
    AgTimerSetTime(&c->sets[AgSetView].timer, time);
    AgTimerSetTime(&server, time);
    AgLiteShift(c, shift);
}

void Create(const MsgCreate& m) {
    AgCreateData d{};
    d.id = m.agent;
    d.creationValue = m.creationValue;
    d.kind = m.kind;
    d.flags = m.flags;
    d.position = {m.x, m.y, m.plane, 0};
    d.facingX = m.facingX;
    d.facingY = m.facingY;
    d.facingStyle = m.facingStyle;
    d.speed = m.speed;
    d.speedFraction = m.speedFraction;
    d.radius = Bits(m.radius);
    d.team = m.team;
    d.innerRadius = Bits(m.innerRadius);
    d.arrivalTime = m.arrivalTime;
    d.turnEndTime = m.turnEndTime;
    d.positionTime = m.positionTime;
    d.detourCount = m.detourCount;
    d.vx = m.vx;
    d.vy = m.vy;
    d.destination = {m.destX, m.destY, m.destPlane, 0};
    d.targetAgent = m.target;
    d.moveTarget = {m.moveX, m.moveY, m.movePlane, 0};
    // A position the server left unset is still a position it must keep inside the map.
    if (!PathPositionIsSet(d.position)) {
        Drop(33, "agent without a position", d.id);
        return;
    }
    // The remaining fields go on as they came; AgAdd refuses data that breaks the module's rules.
    AgAdd(d);
}

void Event(AgContext* c, AgentId id, uint32_t value) {
    // Id 0 names no agent here: it removes all of them, whatever the value.
    if (id == 0) {
        AgRemoveAll(false);
        return;
    }
    AgAgent* s = AgFind(c, AgSetServer, id);
    // An unknown or removed agent is passed over without a log line, unlike in the other messages.
    if (s && !s->Removed()) AgPost(c, AgNotifyEvent, s, s, value);
}

void Check(AgContext* c, AgentId id, uint32_t checksum) {
    const AgAgent* s = AgFind(c, AgSetServer, id);
    if (!s || s->Removed()) {
        Drop(36, "unknown agent", id);
        return;
    }
    // Works on the raw float bits, so the smallest rounding difference shows. Standing at (1, 0)
    // on plane 2 gives 0x3F800002.
    const uint32_t own = Word(s->position.x) ^ Word(s->position.y) ^ s->position.plane ^ Word(s->vx) ^ Word(s->vy);
    // A mismatch is only reported; the copy keeps its position.
    if (own != checksum && !c->syncLogOff) LogPrintfA(2, "Agent %u position out of sync with server", id);
}

void Flags(AgContext* c, const MsgFlags& m) {
    AgAgent *s, *v;
    if (!Copies(c, 39, m.agent, &s, &v) || !Placed(39, m.agent, s, v)) return;
    // Both copies are tested before either is changed, so a refused message leaves the pair as it
    // was.
    for (AgAgent* a : {s, v}) {
        // The bits in the client mask stay as this copy has them; the others come from the server.
        const uint32_t flags = (m.flags & ~AgFlagsClientMask) | (a->flags & AgFlagsClientMask);
        if (((flags ^ a->flags) & AgFlagNotObstacle) && a->Moving()) {
            Drop(39, "obstacle flag changed while moving", m.agent);
            return;
        }
    }
    for (AgAgent* a : {s, v}) {
        const uint32_t flags = (m.flags & ~AgFlagsClientMask) | (a->flags & AgFlagsClientMask);
        const bool reenter = (flags ^ a->flags) & AgFlagNotObstacle;
        // Stored before the copy is placed again, so that the placing works with the new obstacle
        // bit.
        a->flags = flags;
        if (reenter) AgAgentSetPosition(a, AgAgentPositionAt(a, AgSetTime(a)));
    }
}

// Orders only the server copy. The view copy is not touched here; AgTrackCorrect steers it along
// the recorded path, unless the agent is owned.
void Move(AgContext* c, const MsgMove& m, AgentId target) {
    AgAgent *s, *v;
    if (!Copies(c, m.msg, m.agent, &s, &v) || !Placed(m.msg, m.agent, s) || !InMap(m.msg, m.agent, m.x, m.y))
        return;
    if (target >= AgIdLimit) {
        Drop(m.msg, "target agent out of range", m.agent);
        return;
    }
    // The plane is handed over by address, and a local avoids a pointer into a packed record.
    const uint32_t plane = m.currentPlane;
    AgAgentMoveTo(s, {m.x, m.y, m.plane, 0}, target, &plane);
}

void Turn(AgContext* c, const MsgTurn& m) {
    AgAgent *s, *v;
    if (!Copies(c, 47, m.agent, &s, &v)) return;
    const float angle = Bits(m.angle), speed = Bits(m.speed);
    const bool owned = AgTrackIsOwned(c, m.agent);
    // An infinite angle of either sign is accepted, a finite one only within -pi to pi. NaN fails
    // each comparison and is dropped, as is a speed that is zero, negative or infinite.
    if (!(std::isinf(angle) || (angle >= -AgPi && angle <= AgPi)) || !(speed > 0.0f) || !Finite(speed)) {
        Drop(47, "turn out of range", m.agent);
        return;
    }
    // An owned agent's view copy will not be turned, so it need not be placed.
    if (!Placed(47, m.agent, s, owned ? nullptr : v)) return;
    AgAgentRotateTo(s, angle, speed);
    if (!owned) AgAgentRotateTo(v, angle, speed);
}

// Unpacks one record and applies it to the copies it concerns. Moves and speed fractions (42 to
// 44) change the server copy only; facing and turns (38, 46, 47) also reach the view copy unless
// the agent is owned; flags, speed, stop, placing and team go to both. A case that ends in break
// reaches the flush, even when its message was dropped.
void Apply(AgContext* c, const void* record, uint32_t msg) {
    AgAgent *s, *v;
    switch (msg) {
    case 31: Tick(c, Read<MsgWord>(record).value); break;
    case 32: Reset(c, Read<MsgWord>(record).value); break;
    case 33: Create(Read<MsgCreate>(record)); break;
    case 34: AgRemove(Read<MsgWord>(record).value); break;
    case 35: {
        const auto m = Read<MsgAgentWord>(record);
        Event(c, m.agent, m.value);
        break;
    }
    case 36: {
        const auto m = Read<MsgAgentWord>(record);
        Check(c, m.agent, m.value);
        return;  // a check changes nothing, so nothing waits for a flush
    }
    case 37: {
        const auto m = Read<MsgAgentWord>(record);
        if (!Copies(c, msg, m.agent, &s, &v)) break;
        s->creationValue = v->creationValue = m.value;
        break;
    }
    case 38: {
        const auto m = Read<MsgFace>(record);
        if (!Copies(c, msg, m.agent, &s, &v)) break;
        if (!Finite(m.x) || !Finite(m.y) || m.style > 15) {
            Drop(msg, "facing out of range", m.agent);
            break;
        }
        AgAgentFace(s, m.x, m.y, m.style);
        // The view copy of an owned agent keeps its own facing, so a late server answer does not
        // turn it back.
        if (!AgTrackIsOwned(c, m.agent)) AgAgentFace(v, m.x, m.y, m.style);
        break;
    }
    case 39: Flags(c, Read<MsgFlags>(record)); break;
    case 40: {
        const auto m = Read<MsgSpeed>(record);
        if (!Copies(c, msg, m.agent, &s, &v)) break;
        // Zero is a valid speed; negative, infinite and NaN values are refused.
        if (!Finite(m.speed) || m.speed < 0.0f) {
            Drop(msg, "speed out of range", m.agent);
            break;
        }
        AgAgentSetSpeed(s, m.speed);
        AgAgentSetSpeed(v, m.speed);
        break;
    }
    case 41: {
        const auto m = Read<MsgWord>(record);
        if (!Copies(c, msg, m.value, &s, &v)) break;
        AgAgentStop(s);
        AgAgentStop(v);
        break;
    }
    case 42: {
        const auto m = Read<MsgMove>(record, offsetof(MsgMove, target));  // 43 without its target
        Move(c, m, 0);
        break;
    }
    case 43: {
        const auto m = Read<MsgMove>(record);
        Move(c, m, m.target);
        break;
    }
    case 44: {
        const auto m = Read<MsgFraction>(record);
        if (!Copies(c, msg, m.agent, &s, &v) || !Placed(msg, m.agent, s)) break;
        // The negated range test refuses NaN as well, which a pair of plain comparisons would let
        // through.
        if (!(m.fraction >= 0.01f && m.fraction <= 1.0f) || m.style > 15) {
            Drop(msg, "speed fraction out of range", m.agent);
            break;
        }
        // The view copy is left out: AgTrackCorrect gives it the fraction stored with the history
        // node it follows.
        AgAgentSetSpeedFraction(s, m.fraction, m.style);
        break;
    }
    case 45: {
        const auto m = Read<MsgPlace>(record);
        if (!Copies(c, msg, m.agent, &s, &v) || !Placed(msg, m.agent, s, v) || !InMap(msg, m.agent, m.x, m.y))
            break;
        // Must come before the placing: it drops the old history, whose points would otherwise
        // draw the view copy back to the path it has just left.
        AgTrackRelease(c, m.agent);
        // The view first: an agent owned last then finds the server's point in its history.
        AgAgentSetPosition(v, {m.x, m.y, m.plane, 0});
        AgAgentSetPosition(s, {m.x, m.y, m.plane, 0});
        break;
    }
    case 46: {
        const auto m = Read<MsgWord>(record);
        if (!Copies(c, msg, m.value, &s, &v)) break;
        AgAgentStopTurn(s);
        if (!AgTrackIsOwned(c, m.value)) AgAgentStopTurn(v);
        break;
    }
    case 47: Turn(c, Read<MsgTurn>(record)); break;
    case 48: {
        const auto m = Read<MsgAgentWord>(record);
        if (!Copies(c, msg, m.agent, &s, &v)) break;
        AgAgentSetTeam(s, m.value);
        AgAgentSetTeam(v, m.value);
        break;
    }
    // An id outside 31 to 48 changes nothing and skips the flush.
    default: return;
    }
    AgFlush(c);
}

}  // namespace

uint32_t AgMessageHandle(const void* record, void*) {
    // Each record starts with its message id, so one handler can serve the whole range.
    const uint32_t msg = Read<uint32_t>(record);
    Apply(AgGetContext(), record, msg);
    return 1;
}

void AgMessagesInstall() {
    // 18 entries, one per id: k = 0 is message 31 and k = 17 is message 48. A new id outside this
    // range needs the array size changed as well as a case in Apply.
    CatRoute routes[48 - 31 + 1];
    for (uint32_t k = 0; k < std::size(routes); ++k) routes[k] = {31 + k, &AgMessageHandle};
    CatGameRoutesInstall(routes, static_cast<uint32_t>(std::size(routes)));
}
