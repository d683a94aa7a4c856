// The gadget and cinematic tests: the game channel registered as the client starts
// it, a keyed connection fed the server's plaintext (messages go through the
// unpacker and the catalogue routes), and doubles for the frame engine, sound,
// agent views and the scene that record what the clients asked of them as lines.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "game/cinematic/cicli.h"
#include "game/cinematic/ciscript.h"
#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "game/host/soundops.h"
#include "game/host/viewops.h"

namespace citest {

// The doubles here turn what the client asks of its surroundings into short text lines, so that
// tests can compare behaviour as lists of strings. Notices, sounds, scene and agent calls are
// formatted and appended to one shared Record; log lines go to a second list in it. CinematicTest
// resets that record and installs the doubles before each test, then removes them afterwards.
// Tests act through messages sent over the feed or through scripts built with ScriptBytes, and
// read the outcome with Take and Logs, which empty the lists.
inline float F(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Everything the doubles know, replaced as a whole in SetUp so that nothing carries over between
// tests.
struct Record {
    std::vector<std::string> calls;  // every recorded call, in order
    std::vector<std::string> logs;   // level-0 and level-2 lines
    // look and cam are copied into a camera pose request as the look-at point and the camera
    // position.
    float look[3] = {0, 0, 0};       // what the game camera answers
    float cam[3] = {100, 0, 0};
    // When false, OnNotify leaves a camera pose request untouched, as if no game camera had
    // answered.
    bool answer = true;
    // The text of the latest notice that carried one. It is kept apart because the recorded line
    // holds just the code and numbers.
    std::u16string lastText;
};
// The doubles are plain functions without captures and have nowhere to keep state, so they reach
// it here. The static in an inline function is one object for the whole program.
inline Record& Rec() {
    static Record r;
    return r;
}
inline void Call(const std::string& s) { Rec().calls.push_back(s); }
// Three fixed decimals make lines comparable as strings: 1000 ms passed on as seconds reads 1.000.
// Text longer than 31 characters is cut by snprintf and does not overrun the buffer.
inline std::string N(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", double(f));
    return b;
}
// Upper-case digits without padding, so 0 reads 0x0; the longest result, 0x and eight digits, fits
// the buffer.
inline std::string X(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Decodes a notice by its code, since the payload has a different shape for each. The word pointer
// is formed up front but read just in the cases that carry words.
inline void OnNotify(uint32_t code, const void* payload) {
    const auto* w = static_cast<const uint32_t*>(payload);
    switch (code) {
    case CiNotifyCameraPose: {
        // This notice is a question, so the answer is written back through the payload, which is
        // why const is cast away. It returns without recording a call.
        auto* r = static_cast<CiCameraPoseRequest*>(const_cast<void*>(payload));
        if (Rec().answer) {
            // Twelve bytes are the three floats of a position.
            std::memcpy(r->lookAt, Rec().look, 12);
            std::memcpy(r->camera, Rec().cam, 12);
            r->lookAtSet = r->cameraSet = true;
        }
        return;
    }
    // Here the payload is itself a number in the shape of a pointer; it is printed and must not be
    // dereferenced.
    case 0x10000075: Call("notify 0x10000075 " + std::to_string(uintptr_t(payload))); return;
    case 0x10000074: Call("notify 0x10000074 " + std::to_string(w[0]) + " " + std::to_string(w[1])); return;
    case 0x1000007B: Call("notify 0x1000007B " + N(F(w[0]))); return;
    // The first word holds the bits of a float: 0x3F800000 prints as 1.000. The second prints as
    // hex, the third as decimal.
    case 0x1000007C: Call("notify 0x1000007C " + N(F(w[0])) + " " + X(w[1]) + " " + std::to_string(w[2])); return;
    case 0x10000076:
    case 0x10000077: {
        const auto* t = static_cast<const CiTextNotice*>(payload);
        // A null text becomes an empty one here, while the cases below store (null), which lets a
        // test tell null from empty.
        Rec().lastText = t->text ? t->text : u"";
        Call("notify " + X(code) + " " + std::to_string(t->value));
        return;
    }
    case 0x100000A0: {
        // {byte, text, value, 16-bit value}
        struct P {
            // Read as a whole word although the field is a byte, so the printed number also
            // depends on the three bytes that follow it. value2 is not printed.
            uint32_t first;
            const char16_t* text;
            uint32_t value, value2;
        };
        const auto* p = static_cast<const P*>(payload);
        Rec().lastText = p->text ? p->text : u"(null)";
        Call("notify " + X(code) + " " + std::to_string(p->first) + " " + std::to_string(p->value));
        return;
    }
    case 0x100000A1:
    case 0x100000A3: {
        // Words 0 and 1, then the text's address: read by offset, not through a struct of ours.
        const char* bytes = static_cast<const char*>(payload);
        uint32_t first = 0, value = 0;
        const char16_t* text = nullptr;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&value, bytes + 4, 4);
        // Copies as many bytes as a pointer has, from offset 8. memcpy needs no alignment and
        // assumes no padding rules.
        std::memcpy(&text, bytes + 8, sizeof text);
        Rec().lastText = text ? text : u"(null)";
        Call("notify " + X(code) + " " + std::to_string(first) + " " + std::to_string(value));
        return;
    }
    // Other codes are recorded without looking at the payload, whose layout is not known here.
    default: Call("notify " + X(code)); return;
    }
}

inline void OnLog(int32_t level, const char16_t* text) {
    // Other levels are dropped, so tests can compare the whole log list without unrelated lines.
    if (level != 0 && level != 2) return;
    std::string s;
    // Keeps the low byte of each UTF-16 unit, which is exact for ASCII messages.
    for (; *text; ++text) s.push_back(char(*text));
    Rec().logs.push_back(std::to_string(level) + " " + s);
}

inline const GameFrameOps kFrame{&OnNotify};
// The entries are matched to the struct's fields by position, so their order must follow its
// declaration. The volume getter answers 0.5 plus 0.1 per group, so group 0 reads 0.5 and group 4
// reads 0.9: a restored volume shows which group it came from.
inline const GameSoundOps kSound{
    [](uint32_t file, uint32_t flags) -> GameSoundId {
        // A plain sound gets id 5 and a positioned one id 6. Two sounds of the same kind share an
        // id and cannot be told apart in later lines.
        Call("sound " + std::to_string(file) + " " + X(flags));
        return 5;
    },
    [](uint32_t file, uint32_t flags, float x, float y, float z) -> GameSoundId {
        Call("sound3d " + std::to_string(file) + " " + X(flags) + " " + N(x) + " " + N(y) + " " + N(z));
        return 6;
    },
    [](GameSoundId s, uint32_t ms) { Call("stop " + std::to_string(s) + " " + std::to_string(ms)); },
    [](GameSoundId s, float v) { Call("soundvolume " + std::to_string(s) + " " + N(v)); },
    [](uint32_t g, uint32_t ms, float level) { Call("fade " + std::to_string(g) + " " + std::to_string(ms) + " " + N(level)); },
    [](uint32_t g) { return 0.5f + 0.1f * float(g); },
    [](uint32_t g, float v) { Call("setvolume " + std::to_string(g) + " " + N(v)); },
    nullptr,
    nullptr,
};
// Also filled by position. The third entry answers a fixed 77; flags of type bool print as 1 or 0.
inline const GameSceneOps kScene{
    [] { Call("freeze"); },
    [] { Call("thaw"); },
    []() -> uint32_t { return 77; },
    [](uint32_t tag, uint32_t v, float s) { Call("envfade " + std::to_string(tag) + " " + std::to_string(v) + " " + N(s)); },
    [](uint32_t m) { Call("terrain " + std::to_string(m)); },
    [](uint32_t prop, uint32_t hash, uint32_t flags) { Call("propanimate " + std::to_string(prop) + " " + X(hash) + " " + std::to_string(flags)); },
    [](uint32_t prop, uint32_t blit) { Call("propreset " + std::to_string(prop) + " " + std::to_string(blit)); },
    [](uint32_t prop, const TintRecord&) { Call("proptint " + std::to_string(prop)); },
    [](uint32_t prop, uint32_t side, MapPropPainterFn fn) { Call("proppainter " + std::to_string(prop) + " " + std::to_string(side) + (fn ? " fn" : " none")); },
    [](uint32_t prop, uint32_t part, bool on) { Call("pathing " + std::to_string(prop) + " " + std::to_string(part) + " " + std::to_string(on)); },
    [](uint32_t prop, uint32_t part, uint32_t st) { Call("sight " + std::to_string(prop) + " " + std::to_string(part) + " " + std::to_string(st)); },
    nullptr,
    nullptr,
    [](float s) { Call("postin " + N(s)); },
    [](float s) { Call("postout " + N(s)); },
    [](float l) { Call("postlevel " + N(l)); },
    [](float a, float b) { Call("postpair " + N(a) + " " + N(b)); },
    [](uint8_t r, uint8_t g, uint8_t b, float a1, float a2) {
        // to_string promotes the bytes to int, so 40 prints as digits and not as a character.
        Call("postcolor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + N(a1) + " " + N(a2));
    },
    [](uint32_t key, uint32_t v) { Call("option " + X(key) + " " + std::to_string(v)); },
};

inline GameViewOps Views() {
    // Value-initialised, so an operation not assigned below is a null pointer.
    GameViewOps v{};
    // Agents 1 to 99 exist; 0 and anything from 100 up count as invalid.
    v.isAgentValid = [](AgentId a) { return a != 0 && a < 100; };
    v.agentHeight = [](AgentId) { return 100.0f; };
    // The position is derived from the id, so a line shows whose it was: agent 9 stands at (9, 18,
    // 200).
    v.agentPosition = [](AgentId a, float* x, float* y, float* z) { *x = float(a), *y = 2.0f * float(a), *z = 200.0f; };
    v.fadeOpacity = [](AgentId a, uint32_t ms, float o) { Call("opacity " + std::to_string(a) + " " + std::to_string(ms) + " " + N(o)); };
    v.animate = [](AgentId a, uint32_t an, bool loop, uint32_t off) {
        Call("animate " + std::to_string(a) + " " + std::to_string(an) + " " + std::to_string(loop) + " " + std::to_string(off));
    };
    v.gadgetCreate = [](AgentId a, uint32_t d) { Call("gcreate " + std::to_string(a) + " " + std::to_string(d)); };
    v.gadgetDestroy = [](AgentId a) { Call("gdestroy " + std::to_string(a)); };
    v.gadgetActivate = [](AgentId a, uint32_t f) { Call("gactivate " + std::to_string(a) + " " + X(f)); };
    v.gadgetDeactivate = [](AgentId a, uint32_t f) { Call("gdeactivate " + std::to_string(a) + " " + X(f)); };
    v.gadgetLaunch = [](AgentId a) { Call("glaunch " + std::to_string(a)); };
    v.gadgetSetFlag = [](AgentId a, uint32_t f) { Call("gflag " + std::to_string(a) + " " + std::to_string(f)); };
    v.gadgetTint = [](AgentId a, uint32_t c) { Call("gtint " + std::to_string(a) + " " + std::to_string(c)); };
    v.setModeFlags = [](uint32_t b) { Call("viewmode " + std::to_string(b)); };
    v.leaveCinematic = [] { Call("viewleave"); };
    return v;
}

inline void Suspend(bool on) { Call(on ? "suspend" : "resume"); }

class CinematicTest : public ::testing::Test {
protected:
    void SetUp() override {
        GcGameTablesRegister();
        // Cleared before the doubles go in, so calls and logs from the rest of SetUp already land
        // in the new record.
        Rec() = Record();
        views_ = Views();
        GameSetFrameOps(&kFrame);
        GameSetSoundOps(&kSound);
        GameSetSceneOps(&kScene);
        // Registered by address. As a member, views_ stays alive until TearDown has taken it out
        // again.
        GameSetViewOps(&views_);
        CiCliSetSuspendFn(&Suspend);
        LogAddSink(&OnLog);
        // Remembers the thread's own property set, which TearDown puts back.
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        // Created last, while the thread already uses the test's property set, and therefore
        // released first in TearDown.
        feed_ = std::make_unique<CatFeed>();
    }
    void TearDown() override {
        feed_.reset();
        // The old set goes back before the test's own is destroyed, so the thread is not left
        // pointing at a freed one.
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        LogRemoveSink(&OnLog);
        CiCliSetSuspendFn(nullptr);
        GameSetViewOps(nullptr);
        GameSetSceneOps(nullptr);
        GameSetSoundOps(nullptr);
        GameSetFrameOps(nullptr);
        CatGameRoutesReset();
        GcGameTablesRelease();
    }
    // Fails the test unless Deliver reports exactly 1. The assertion returns from Send alone; the
    // calling test goes on.
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    // Wraps bytes in message 261: a 16-bit count, then the bytes. Three bytes are sent as the
    // count 3 and three single-byte fields.
    void Piece(const std::vector<uint8_t>& bytes) {
        CatWire w(261);
        w.U16(uint32_t(bytes.size()));
        for (uint8_t b : bytes) w.U8(b);
        Send(w);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> c;
        // Swapping with an empty list hands over the lines and clears the record in one step, so
        // the next call returns just what came later.
        c.swap(Rec().calls);
        return c;
    }
    std::vector<std::string> Logs() {
        std::vector<std::string> l;
        l.swap(Rec().logs);
        return l;
    }

    GameViewOps views_{};
    std::unique_ptr<CatFeed> feed_;
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

// Script bytes: the group flag, then records written field by field.
class ScriptBytes {
public:
    // The first byte tells the parser whether records carry a group; grouped_ keeps the same
    // choice so Head writes records that match it.
    explicit ScriptBytes(bool grouped = false) : grouped_(grouped) { b_.push_back(grouped ? 1 : 0); }
    // The common head: opcode, group (when grouped), scene, time in ms.
    ScriptBytes& Head(uint32_t op, uint32_t scene, uint32_t ms, uint32_t group = 0) {
        U8(op);
        // In an ungrouped script the group argument is ignored. Grouped, Head(10, 2, 0, 9) writes
        // 0A 09 02 and four zero bytes.
        if (grouped_) U8(group);
        return U8(scene).U32(ms);
    }
    ScriptBytes& U8(uint32_t v) { return Put(v, 1); }
    ScriptBytes& U16(uint32_t v) { return Put(v, 2); }
    ScriptBytes& U32(uint32_t v) { return Put(v, 4); }
    // Writes the float's bit pattern, not a converted integer.
    ScriptBytes& F32(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return U32(w);
    }
    // Each UTF-16 unit takes two bytes and a zero unit ends the text, so "a" becomes 61 00 00 00.
    ScriptBytes& Str(const std::u16string& s) {
        for (char16_t c : s) U16(c);
        return U16(0);
    }
    const std::vector<uint8_t>& Bytes() const { return b_; }

private:
    ScriptBytes& Put(uint32_t v, uint32_t n) {
        // Low byte first: 300 as two bytes is 2C 01. Bits beyond n bytes are dropped without
        // notice.
        for (uint32_t k = 0; k < n; ++k) b_.push_back(uint8_t(v >> (8 * k)));
        return *this;
    }
    bool grouped_;
    std::vector<uint8_t> b_;
};

}  // namespace citest
