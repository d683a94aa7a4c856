// The script machine: one run of a context's program.
#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "sound/category/sndcategory.h"
#include "sound/category/sndeax.h"
#include "sound/category/sndocclusion.h"
#include "sound/device/snddevice.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"
#include "sound/script/sndscript_internal.h"

namespace {

constexpr uint32_t kGroupMask = 0xF;
// The second mode contains every bit of the first, so adding mode one to a record already in mode
// two changes nothing.
constexpr uint32_t kFlag3dModeOne = 0x1400;
constexpr uint32_t kFlag3dModeTwo = 0x1C00;
constexpr uint32_t kFlagLevelFilter = 0x10000;
// Option keys a script may add beyond those already set.
constexpr uint32_t kMaxScriptOptions = 4096;

// Built afresh for each run; whatever must last between runs lives in the context. Errors only set
// stopped_ and hand back a harmless value, so an instruction finishes its own steps before Run
// sees the mark and ends the script.
class Machine {
public:
    explicit Machine(CSndScriptContext* c) : c_(c), code_(c->code->code) {}

    // Runs from the pointer; true with *wait set when an instruction asked to wait.
    bool Run(uint32_t* wait) {
        for (uint32_t steps = 0;; ++steps) {
            // A stopped script has pointer -1; a jump past the end also finishes here.
            if (c_->pointer < 0 || uint32_t(c_->pointer) >= code_.size()) return false;
            // The count is for one run and starts again after each wait. A loop that never waits
            // executes 499 instructions and is then stopped for good.
            if (steps == kSndScriptMaxSteps) return Stop();
            const uint32_t at = uint32_t(c_->pointer);
            const uint32_t op = code_[at];
            const uint32_t length = SndScriptOpLength(op);
            // Checking the whole instruction here is what lets Execute, U16 and U32 read operand
            // bytes without tests of their own.
            if (length == 0 || at + length > code_.size()) return Stop();
            // Set before Execute, which overwrites it to jump or to repeat an instruction.
            next_ = int32_t(at + length);
            uint32_t result = 0;
            const bool returns = Execute(op, at, &result);
            // Tested before the wait is honoured, so a wait with a bad operand stops the script.
            if (stopped_) return Stop();
            // Stored before returning, so the next run goes on from the right instruction.
            c_->pointer = next_;
            if (returns) {
                *wait = result;
                return true;
            }
        }
    }

private:
    bool Stop() {
        c_->pointer = -1;
        return false;
    }
    void Fail(const char* what) {
        LogPrintfA(2, "SndScriptRun(): %s; the script stops", what);
        stopped_ = true;
    }

    uint16_t U16(uint32_t at) const { return uint16_t(code_[at] | code_[at + 1] << 8); }
    uint32_t U32(uint32_t at) const {
        return uint32_t(code_[at]) | uint32_t(code_[at + 1]) << 8 | uint32_t(code_[at + 2]) << 16 |
               uint32_t(code_[at + 3]) << 24;
    }

    void Push(uint32_t v) {
        if (c_->depth >= kSndScriptStackSize) {
            stopped_ = true;
            return;
        }
        c_->stack[c_->depth++] = v;
    }
    uint32_t Pop() {
        if (c_->depth == 0) {
            stopped_ = true;
            return c_->stack[0];
        }
        return c_->stack[--c_->depth];
    }
    // Returns a reference so that instructions can rewrite the top in place. On an empty stack it
    // is slot 0, still valid memory, with the script marked to stop.
    uint32_t& Top() {
        if (c_->depth == 0) {
            stopped_ = true;
            return c_->stack[0];
        }
        return c_->stack[c_->depth - 1];
    }
    int32_t PopIn(int32_t lo, int32_t hi) {
        const int32_t v = int32_t(Pop());
        if (v < lo || v > hi) {
            stopped_ = true;
            return lo;
        }
        return v;
    }
    // Scripts have only integers, so fractions are pushed as hundredths: 50 is read as 0.5.
    float PopScaled(float lo, float hi) {
        const float v = float(int32_t(Pop())) * 0.01f;
        if (v < lo || v > hi) {
            stopped_ = true;
            return lo;
        }
        return v;
    }
    uint32_t& Register(uint32_t r) {
        if (r >= kSndScriptRegisters) {
            stopped_ = true;
            return c_->registers[0];
        }
        return c_->registers[r];
    }

    // Keeps the points in time order by dropping any that lies before the last. If the first is
    // not at time 0, a copy of it is put there, so a level of -600 at 500 ms becomes that level at
    // both 0 and 500.
    void AddPoint(SndEnvelope* e, SndEnvelopePoint point) {
        auto& p = e->points;
        if (!p.empty() && point.timeMs < p.back().timeMs) return;
        // Leaves room for two, since the first call may add two points.
        if (p.size() + 2 > kSndScriptMaxPoints) return Fail("too many envelope points");
        if (p.empty() && point.timeMs != 0) {
            SndEnvelopePoint first = point;
            first.timeMs = 0;
            p.push_back(first);
        }
        p.push_back(point);
    }

    bool Play(uint32_t index);
    bool Execute(uint32_t op, uint32_t at, uint32_t* result);

    CSndScriptContext* c_;
    const std::vector<uint8_t>& code_;
    int32_t next_ = 0;
    bool stopped_ = false;
};

bool FireAndForget(const CSndScriptContext* c) { return (c->initialFlags & kSndFlagForgotten) != 0; }

void CloseMusic(CSndScriptContext* c) {
    HandleCloseSafe(c->music);
    c->music = nullptr;
}

// False only when the name does not resolve, and the caller then stops the script. A sound that
// could not be created merely leaves no handle.
bool Machine::Play(uint32_t index) {
    std::u16string name;
    if (!SndScriptResolveName(c_->code, index, &name)) return false;
    SndCreateRecord& r = c_->record;
    if ((r.flags & kGroupMask) == kSndGroupMusic) {
        r.flags |= kSndFlagMusicFromFile;
        SndSetMusicParams(0, 0, 0);
        // The old music is closed first; a context holds one music handle at most.
        CloseMusic(c_);
        c_->music = SndMusicCreate(name.c_str(), &r);
        return true;
    }
    if (c_->sounds.size() >= kSndScriptMaxSounds) {
        Fail("too many sounds");
        return true;
    }
    // 3 means undecided. The first play takes the mode from the category in force, or from the
    // default one, and it then holds for the script's later sounds.
    if (c_->mode3d == 3) {
        const uint32_t key = (r.flags & kSndFlagCategory) ? r.category : kSndCategoryDefault;
        const int32_t mode = SndCategoryFind(key)->mode3d;
        c_->mode3d = mode == 1 || mode == 2 ? uint32_t(mode) : 0;
    }
    if (c_->mode3d == 1) r.flags |= kFlag3dModeOne;
    if (c_->mode3d == 2) r.flags |= kFlag3dModeTwo;
    // A copy, so that the fire-and-forget flag does not enter the template.
    SndCreateRecord made = r;
    // A fire-and-forget script cannot be told about its sounds: they get no handles.
    if (FireAndForget(c_)) made.flags |= kSndFlagFireAndForget;
    if (HSound h = SndCreateEx(name.c_str(), &made)) c_->sounds.push_back(h);
    return true;
}

// Returns true only when the script is to wait, with the time in *result. Operands are popped last
// pushed first, and pops within one declaration run left to right, so their order there matters.
bool Machine::Execute(uint32_t op, uint32_t at, uint32_t* result) {
    SndCreateRecord& r = c_->record;
    switch (op) {
    case 0: Push(Register(code_[at + 1])); break;
    // Copies the top and leaves it on the stack.
    case 1: Register(code_[at + 1]) = Top(); break;
    case 2: Push(U32(at + 1)); break;
    case 3: Pop(); break;
    case 4: { const uint32_t t = Pop(); Top() += t; break; }
    // The value pushed first is the left operand: push 7, push 5, sub leaves 2.
    case 5: { const uint32_t t = Pop(); Top() -= t; break; }
    // The comparison is signed: push 3, push 5, less leaves 1.
    case 6: { const int32_t t = int32_t(Pop()); Top() = int32_t(Top()) < t; break; }
    // Jump targets are absolute offsets from the start of the code. The tested value is popped
    // whether or not the jump is taken.
    case 7: if (Pop() == 0) next_ = U16(at + 1); break;
    case 8: if (Pop() != 0) next_ = U16(at + 1); break;
    case 9: next_ = U16(at + 1); break;
    case 10: stopped_ = true; break;
    // Zero is refused because SndScriptRun returns 0 for a finished script.
    case 11: *result = uint32_t(PopIn(1, 300000)); return true;
    case 12: {
        const int32_t t = int32_t(Pop()), u = int32_t(Pop());
        Push(uint32_t(SndScriptRandom(std::min(t, u), std::max(t, u))));
        break;
    }
    case 13: {
        const uint32_t i = Pop();
        if (!Play(i)) stopped_ = true;
        // Flags and envelopes last for one play, so a script sets them again before each sound.
        // Position, distance and the other values stay in the template.
        r.flags = c_->initialFlags;
        r.volumeEnvelope = {};
        r.pitchEnvelope = {};
        r.panEnvelope = {};
        break;
    }
    case 14: r.pan = PopScaled(-1.0f, 1.0f); r.flags |= kSndFlagPan; break;
    case 15: r.scriptVolume = SndVolumeToLevel(PopScaled(0.0f, 1.0f)); r.flags |= kSndFlagScriptVolume; break;
    case 16: r.pitch = PopScaled(0.2f, 2.0f); r.flags |= kSndFlagFrequency; break;
    case 17: {
        const uint32_t i = Pop();
        // Pan takes precedence over a 3D mode; the operand is popped first so that the stack stays
        // balanced.
        if (r.flags & kSndFlagPan) break;
        if (i == 1) r.flags |= kFlag3dModeOne;
        if (i == 2) r.flags |= kFlag3dModeTwo;
        break;
    }
    case 18: PopIn(0, 4); break;
    case 19: {
        const uint32_t t = Pop();
        r.durationMs = t;
        if (t) r.flags |= kSndFlagTimed;
        else if (!FireAndForget(c_)) r.flags |= kSndFlagLoop;
        break;
    }
    case 20: {
        r.flags |= kSndFlagVolumeEnvelope | kSndFlagScriptVolume;
        SndEnvelopePoint p;
        // The level is on top and its time beneath, so a script pushes the time first.
        p.level = PopIn(kSndLevelSilent, 0);
        p.timeMs = Pop();
        AddPoint(&r.volumeEnvelope, p);
        break;
    }
    case 21: case 22: {
        const bool pan = op == 21;
        r.flags |= pan ? kSndFlagPanEnvelope | kSndFlagPan : kSndFlagPitchEnvelope | kSndFlagFrequency;
        SndEnvelopePoint p;
        p.value = pan ? PopScaled(-1.0f, 1.0f) : PopScaled(0.2f, 2.0f);
        p.timeMs = Pop();
        AddPoint(pan ? &r.panEnvelope : &r.pitchEnvelope, p);
        break;
    }
    case 23: r.scriptVolume = PopIn(kSndLevelSilent, 0); r.flags |= kSndFlagScriptVolume; break;
    case 24: {
        r.category = Pop();
        // The group bits are cleared before the category's own type is put in; a type outside the
        // groups leaves them at 0.
        r.flags = (r.flags & ~kGroupMask) | kSndFlagCategory;
        const int32_t type = SndCategoryFind(r.category)->soundType;
        if (type >= 0 && uint32_t(type) < kSndGroupCount) r.flags |= uint32_t(type);
        break;
    }
    case 25: Push(SndGetMusicMode()); break;
    case 26: {
        const uint32_t i = Pop(), u = Pop(), v = Pop(), w = Pop();
        std::u16string name;
        // Unlike play, a name that does not resolve is skipped and the script goes on. All four
        // operands are already off the stack.
        if (stopped_ || !SndScriptResolveName(c_->code, i, &name)) break;
        r.flags = (r.flags & ~kGroupMask) | kSndGroupMusic;
        SndSetMusicParams(u, v, w);
        CloseMusic(c_);
        c_->music = SndMusicCreate(name.c_str(), &r);
        break;
    }
    case 27:
        if (c_->Live()) {
            // Points back at this instruction, so it is tried again every 500 ms until nothing the
            // script holds is alive.
            next_ = int32_t(at);
            *result = kSndScriptWaitSoundMs;
            return true;
        }
        break;
    case 28: { const uint32_t t = Pop(); Top() = Top() == t; break; }
    case 29: {
        const uint32_t index = Pop();
        if (index >= SndEaxEnvironmentCount()) {
            Fail("environment beyond the table");
            break;
        }
        c_->environment = int32_t(index);
        // Marks the change for SndScriptTakeEnvironment, even when the same index is set again.
        c_->environmentChanged = true;
        break;
    }
    case 30: Push(c_->music && SndMusicIsAlive(c_->music) ? 1 : 0); break;
    case 31: SndStopMusic(); break;
    case 32: SndSetMusic(Pop(), 0); break;
    case 33: Push(r.flags & kSndFlagInterface); break;
    case 34: Push(SndGetMusicTheme()); break;
    // The remainder keeps the shift below 32, so 33 tests bit 1. What is pushed is the bit itself,
    // here 2 when set, not 1.
    case 35: { const uint32_t t = Pop(); Push((1u << (t % 32)) & SndGetMusicTheme()); break; }
    case 36: r.flags |= kFlagLevelFilter; break;
    case 37: SndFireTrigger(Pop()); break;
    case 38: SndStopMusicFade(Pop()); break;
    case 39: {
        // The two bounds come first, in either order, then the value to avoid.
        const int32_t a = int32_t(Pop()), b = int32_t(Pop()), x = int32_t(Pop());
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        int64_t v = SndScriptRandom(lo, hi);
        if (v == x) {
            // A hit is moved on by 1 to hi - lo - 1 and wrapped, too short a way to come round to
            // itself: for 1..6 without 4, adding 3 gives 7, which wraps to 1. With equal bounds
            // the only value comes back even if it is the excluded one. 64 bits keep wide ranges
            // from overflowing.
            const int64_t span = std::max<int64_t>(int64_t(hi) - lo - 1, 1);
            v += SndScriptRandom(1, int32_t(std::min<int64_t>(span, INT32_MAX)));
            if (v > hi) v = v + lo - hi - 1;
        }
        Push(uint32_t(int32_t(v)));
        break;
    }
    case 40: { const uint32_t t = Pop(); Top() = Top() != t; break; }
    case 41: {
        const uint32_t g = Pop();
        const float t = float(int32_t(Pop())) * 0.01f;
        const uint32_t d = Pop();
        // A pop from an empty stack has returned leftover values, which must not start a fade.
        if (stopped_) break;
        // The fade's own checks are for the program's callers; a script only stops.
        if (g >= kSndGroupCount || !(t >= 0.0f && t <= 1.0f)) {
            Fail("volume fade outside its group or range");
            break;
        }
        SndFadeVolume(g, d, t);
        break;
    }
    case 42: {
        const float t = float(int32_t(Pop())) * 0.01f;
        const uint32_t d = Pop();
        SndFadeOcclusion(t, d);
        break;
    }
    case 43: r.distance = float(int32_t(Pop())) * 12.0f; break;
    case 44: {
        const uint32_t key = Pop(), value = Pop();
        // Only new keys count against the limit. Here a full table stops the script, while
        // SndScriptSetVar just ignores the key.
        if (c_->vars.size() >= kSndScriptMaxVars && !c_->vars.count(key)) {
            Fail("too many keyed variables");
            break;
        }
        c_->vars[key] = value;
        break;
    }
    case 45: {
        auto it = c_->vars.find(Pop());
        // A variable never set reads as 0.
        Push(it == c_->vars.end() ? 0 : it->second);
        break;
    }
    case 46: {
        const uint32_t key = Pop(), value = Pop();
        if (!SndOptionExists(key) && SndOptionCount() >= kMaxScriptOptions) {
            Fail("too many options");
            break;
        }
        SndSetOption(key, value);
        break;
    }
    case 47: Push(SndGetOption(Pop())); break;
    default: stopped_ = true; break;
    }
    return false;
}

}  // namespace

// Ended sounds and music are dropped first, so that waitsounds and Live() see only what still
// plays. A finished program whose sounds play on returns 100, to be run again for this sweep, and
// 0 once they are gone.
uint32_t SndScriptRun(HSndScriptContext context) {
    CSndScriptContext* c = SndScriptContextOf(context);
    auto ended = [](HSound h) {
        if (SndIsPlaying(h)) return false;
        HandleClose(h);
        return true;
    };
    // remove_if tests each handle exactly once, so closing inside the test closes none twice.
    c->sounds.erase(std::remove_if(c->sounds.begin(), c->sounds.end(), ended), c->sounds.end());
    if (c->music && !SndMusicIsAlive(c->music)) CloseMusic(c);
    uint32_t wait = 0;
    if (Machine(c).Run(&wait)) return wait;
    return c->Live() ? kSndScriptLiveMs : 0;
}
