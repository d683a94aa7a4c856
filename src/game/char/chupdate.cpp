// Agent update codes: what each code stores in the context and the character object,
// and which agent-view operation it reaches with which words.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/diag/log.h"
#include "client/catalog/catalog.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chidentity.h"
#include "game/char/chmove.h"
#include "game/char/chmove_internal.h"
#include "game/char/chpeers.h"
#include "game/host/frameops.h"
#include "game/host/viewops.h"

namespace {

// ChCliOnAgentValue takes codes 0 to 66; 67 and above are logged and dropped before anything is
// stored.
constexpr uint32_t kCodeCount = 67;

// The view takes 32-bit words, so a float travels as its bit pattern: 1.0f goes out as 0x3F800000,
// not as 1.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The words sit in a temporary array that ends with the caller's statement, so the pointer given
// to charUpdate is good for that call alone.
void View(uint32_t op, AgentId agent, std::initializer_list<uint32_t> words) {
    GameViews().charUpdate(op, agent, words.begin(), static_cast<uint32_t>(words.size()));
}

// Runs once code 22 or 28 has used the words. Code 22 reads a zero word as one that was not sent,
// so a leftover would steer the next series to the wrong operation.
void ClearWords(ChCliContext* c) { std::memset(c->updateWords, 0, sizeof c->updateWords); }

// Steps 2 and 3: the character object and the context hear every code.
void UpdateObject(ChCliContext* c, uint32_t code, AgentId agent, AgentId other, uint32_t value) {
    // An agent without a character object skips this block, but the context fields below it are
    // still stored.
    if (ChCliBase* o = ChCliFindObject(agent)) {
        // Codes 4 and 50 stamp the time here; code 60 turns the character further down but leaves
        // the time alone.
        if ((code == 4 || code == 50) && AgIsIdValid(other)) o->lastTargetTime = AgTimeNonZero(AgGetServerTime());
        if (code == 8) {
            if (value) {
                // A nonzero value sets the hold bit, zeroes the turn rate and stops the rotation.
                // A zero value clears the bit and then has the facing armed again.
                o->control |= ChCliControlHold;
                o->turnRate = 0.0f;
                AgStopRotate(agent, 0);
            } else {
                o->control &= ~ChCliControlHold;
                ChCliMoveArmFacing(o);
            }
        }
        if (code == 13) o->modelMask = value;
        if ((code == 4 || code == 50 || code == 60) && other) ChCliFaceAgent(o, other);
    }
    // Kept until a later pool update takes it: codes 16 to 18, 55 and 56 pass it to the view and
    // set it back to 0.
    if (code == 10) c->lastCode10 = value;
    if (code == 64) c->code64Agent = agent;
}

// Reached only while the Quiet bit is clear. In many cases the code doubles as the view operation,
// but not in all: 21 goes out as 20, 28 as 23 and 42 as 41, so the two numberings must not be
// mixed up.
void ApplyValue(ChCliContext* c, uint32_t code, AgentId agent, AgentId other, uint32_t value) {
    switch (code) {
        case 0:
            // Operation 0 carries no words, so the override is stored before the view is told.
            if (ChCliAgentOverride* o = ChCliOverrideGrow(c, agent, "ChCliOnAgentValue")) o->word0 = value;
            View(0, agent, {});
            break;
        case 1: case 2: case 3: case 9: case 12: case 13: case 19: case 46: case 47: case 49: case 58: case 59:
            View(code, agent, {});
            break;
        case 4:
            View(4, agent, {other, 0});
            break;
        case 6:
        case 7:
            // Both codes make the same call; the last argument is true for 6 and false for 7.
            GameViews().setAura(agent, value, code == 6);
            break;
        case 11: case 29: case 30: case 31: case 39: case 65: case 66:
            View(code, agent, {value});
            break;
        case 14:
        case 15: {
            // The index travels in the other-agent field.
            if (other > 4) {
                // The index arrives with the message and is used directly as an array index below,
                // so 5 and above is refused before an override is looked up or grown.
                LogPrintfA(2, "ChCliOnAgentValue: code %u index %u out of range", code, other);
                return;
            }
            ChCliAgentOverride* o = ChCliOverrideGrow(c, agent, "ChCliOnAgentValue");
            if (!o) return;
            (code == 14 ? o->setB : o->setA)[other] = value;
            View(0, agent, {});
            break;
        }
        case 20:
            View(20, agent, {other, value});
            break;
        case 21:
            // Same as code 20, with the agent itself in the place of the other agent.
            View(20, agent, {agent, value});
            break;
        case 22: {
            // Codes 23 to 27 left their values in w[0] to w[4]. The first nonzero word in the
            // order w[3], w[4], w[2] picks the operation; with none of them, w[1] and w[0] go out
            // together. For example, code 26 with 9 and then code 22 with 5 sends operation 26
            // with {5, 9}.
            const uint32_t* w = c->updateWords;  // w23..w27
            if (w[3])
                View(26, agent, {value, w[3]});
            else if (w[4])
                View(27, agent, {value, w[4]});
            else if (w[2])
                View(25, agent, {value, w[2]});
            else
                View(23, agent, {value, w[1], w[0]});
            ClearWords(c);
            break;
        }
        case 23: case 24: case 25: case 26: case 27:
            // Nothing is sent yet. The words belong to the context and not to an agent, so the
            // next code 22 or 28 uses them, whichever agent it names.
            c->updateWords[code - 23] = value;
            break;
        case 28:
            // Takes the words of codes 23 and 24 alone, with bit 0x10 added to the first. Those of
            // 25 to 27 are dropped by the clear that follows.
            View(23, agent, {value, c->updateWords[1], c->updateWords[0] | 0x10});
            ClearWords(c);
            break;
        case 32:
            // These two calls have the form of pool codes 44 and 34, with the fixed values 0 and
            // 1.0f.
            View(43, agent, {1, 0});
            View(33, agent, {1, Bits(1.0f)});
            break;
        case 35:
            View(35, agent, {Bits(0.4f)});
            break;
        case 36:
        case 37:
            if (ChCliAgentOverride* o = ChCliOverrideGrow(c, agent, "ChCliOnAgentValue")) o->look = value;
            if (code == 37) ChCliPeers().heroLook(agent, value);
            View(code, agent, {value});
            break;
        case 38: case 50: case 60:
            View(code, agent, {other, value});
            break;
        case 41:
        case 42:
            View(41, agent, {code == 42 ? 1u : 0u, value});
            break;
        case 48: {
            // This code goes to the frame as a notification instead of to the agent view. The
            // payload is on the stack and ends with this case.
            const uint32_t payload[2] = {agent, value};
            GameFrame().notify(UiNotifyCharUpdate48, payload);
            break;
        }
        case 54:
            View(54, agent, {0, value});
            break;
        default:
            break;  // the rest reach no view
    }
}

// Pool codes have a numbering of their own: 33 here is not the 33 of ApplyValue. There is no range
// check because an unlisted code falls to the default and does nothing.
void ApplyPool(ChCliContext* c, uint32_t code, AgentId agent, AgentId other, uint32_t value) {
    switch (code) {
        case 16: case 17: case 18:
            // The last word tells the three codes apart as 0, 1 or 2. If code 10 stored 7, code 17
            // with value 30 sends {other, 30, 7, 1}, and the stored 7 is then reset so that it
            // counts for one update.
            View(AvCharOpHit, agent, {other, value, c->lastCode10, code - 16});
            c->lastCode10 = 0;
            break;
        case 33: case 34:
            View(33, agent, {code - 33, value});
            break;
        case 43: case 44:
            View(43, agent, {code - 43, value});
            break;
        case 52: case 53:
            // The second word separates this pair from 55 and 56, which send 1 there. This pair
            // sends 0 in the place of lastCode10 and leaves the stored value for a later code.
            View(AvCharOpChange, agent, {other, 0, value, 0, code - 52});
            break;
        case 55: case 56:
            View(AvCharOpChange, agent, {other, 1, value, c->lastCode10, code - 55});
            c->lastCode10 = 0;
            break;
        case 61:
            View(61, agent, {value});
            break;
        case 62:
            View(62, agent, {0, value});
            break;
        case 63:
            View(35, agent, {value});
            break;
        default:
            break;
    }
}

// Shared by messages 241 and 242, which differ only in the operation sent. The Quiet bit is not
// looked at here.
void VitalsFlags(AgentId agent, uint32_t flags, uint32_t message) {
    ChCliContext* c = ChCliGetContext();
    if (!ChCliAgentFlagsCover(c, agent, "ChCliOnVitalsFlags")) return;
    // The agent id is the index, so the cover check above has to come first.
    c->agentFlags[agent] = flags;
    View(AvCharOpMessage + message, agent, {flags});
    if (ChCliBase* o = ChCliFindObject(agent)) ChCliBaseSetFlags(o, flags);
}

#pragma pack(push, 1)
// 158, 160, 163, 241, 242: id, up to three words; 161, 164: id, four words.
struct MsgWords {
    uint32_t msg, w[4];
};
#pragma pack(pop)
static_assert(sizeof(MsgWords) == 20);

// Copies the id and the given number of words, which must not exceed 4. With 3 words it takes 16
// bytes and w[3] stays 0.
MsgWords Read(const void* record, uint32_t words) {
    MsgWords m{};
    std::memcpy(&m, record, 4 * (1 + words));
    return m;
}

// The id is read on its own first, because it decides how many words may be copied from the
// record.
uint32_t OnMessage(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    switch (id) {
        case 158: { const MsgWords m = Read(record, 3); ChCliOnVitalsMax(m.w[0], m.w[1], m.w[2]); break; }
        // Messages 160 and 163 carry no other agent, so 0 is passed. For codes 14 and 15 that
        // makes the index 0.
        case 160: { const MsgWords m = Read(record, 3); ChCliOnAgentValue(m.w[0], m.w[1], 0, m.w[2]); break; }
        case 161: { const MsgWords m = Read(record, 4); ChCliOnAgentValue(m.w[0], m.w[1], m.w[2], m.w[3]); break; }
        case 163: { const MsgWords m = Read(record, 3); ChCliOnAgentPool(m.w[0], m.w[1], 0, m.w[2]); break; }
        case 164: { const MsgWords m = Read(record, 4); ChCliOnAgentPool(m.w[0], m.w[1], m.w[2], m.w[3]); break; }
        case 241: { const MsgWords m = Read(record, 2); ChCliOnVitalsFlags(m.w[0], m.w[1]); break; }
        case 242: { const MsgWords m = Read(record, 2); ChCliOnVitalsFlags2(m.w[0], m.w[1]); break; }
        default: break;
    }
    return 1;
}

}  // namespace

void ChCliOnAgentValue(uint32_t code, AgentId agent, AgentId other, uint32_t value) {
    ChCliContext* c = ChCliGetContext();
    if (code >= kCodeCount) {
        LogPrintfA(2, "ChCliOnAgentValue: update code %u out of range", code);
        return;
    }
    if (!ChCliAgentFlagsCover(c, agent, "ChCliOnAgentValue")) return;
    UpdateObject(c, code, agent, other, value);
    // Quiet holds back more than the view calls: overrides and update words are not stored either.
    // The character object and lastCode10 have already been updated by then.
    if (c->message91 & ChCliMessage91Quiet) return;
    ApplyValue(c, code, agent, other, value);
}

void ChCliOnAgentPool(uint32_t code, AgentId agent, AgentId other, uint32_t value) {
    ChCliContext* c = ChCliGetContext();
    if (!ChCliAgentFlagsCover(c, agent, "ChCliOnAgentPool")) return;
    // A pool update dropped here does not use up lastCode10, which stays for the next one.
    if (c->message91 & ChCliMessage91Quiet) return;
    ApplyPool(c, code, agent, other, value);
}

void ChCliOnVitalsFlags(AgentId agent, uint32_t flags) { VitalsFlags(agent, flags, 241); }
void ChCliOnVitalsFlags2(AgentId agent, uint32_t flags) { VitalsFlags(agent, flags, 242); }

// Stores nothing; the two numbers go straight to the view behind a fixed 0 word.
void ChCliOnVitalsMax(AgentId agent, uint32_t a, uint32_t b) {
    if (!ChCliAgentFlagsCover(ChCliGetContext(), agent, "ChCliOnVitalsMax")) return;
    View(AvCharOpMessage + 158, agent, {0, a, b});
}

void ChCliUpdatesInstall() {
    // Static, so the table outlives this call whether or not the installer keeps the pointer.
    static const CatRoute routes[] = {{158, &OnMessage}, {160, &OnMessage}, {161, &OnMessage}, {163, &OnMessage},
                                      {164, &OnMessage}, {241, &OnMessage}, {242, &OnMessage}};
    CatGameRoutesInstall(routes, static_cast<uint32_t>(std::size(routes)));
}
