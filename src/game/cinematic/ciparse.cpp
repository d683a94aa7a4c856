// Parsing a script's bytes: records of opcode-specific fields from the command table,
// position tokens aside, commands in file order and their scene table.
#include <cmath>

#include "base/diag/log.h"
#include "game/cinematic/ciscript_internal.h"
#include "game/host/mapops.h"
#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "text/cinematic/cicommand.h"

using namespace Cinematic;

namespace {

constexpr uint32_t kSpeechEvent = 0x9F04894D;
constexpr uint32_t kSoundOption = 0x302FD00D;
constexpr float kDegrees = 0.017453292f;

// Bounded cursor over the script's bytes. at_ stays at or below size_, so size_ - at_ in Read
// cannot wrap.
class Reader {
public:
    Reader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint32_t Peek() const { return data_[at_]; }
    // Little-endian: bytes 34 12 give 0x1234. On a short read neither the cursor nor *out changes.
    bool Read(uint32_t bytes, uint32_t* out) {
        if (size_ - at_ < bytes) return false;
        uint32_t v = 0;
        for (uint32_t b = 0; b < bytes; ++b) v |= uint32_t(data_[at_ + b]) << (8 * b);
        at_ += bytes;
        *out = v;
        return true;
    }
    // A zero-terminated UTF-16 string into the pool; its offset in units.
    bool Text(std::vector<char16_t>* pool, uint32_t* offset) {
        const uint32_t start = at_;
        for (;;) {
            uint32_t unit;
            if (!Read(2, &unit)) return false;
            if (unit == 0) break;
        }
        // Counts the terminator, so "AB" takes three units. The pool is appended to once the whole
        // string is found and fits, so a failed string leaves it as it was.
        const uint32_t units = (at_ - start) / 2;
        if (pool->size() + units > CiScriptMaxPool) return false;
        *offset = static_cast<uint32_t>(pool->size());
        for (uint32_t k = 0; k < units; ++k)
            pool->push_back(char16_t(data_[start + 2 * k] | (data_[start + 2 * k + 1] << 8)));
        return true;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_ = 0;
};

float Angle(float degrees) { return Reduce(degrees * kDegrees); }

// Slots are the targets named in the command table; several fill the same word with a different
// conversion. Narrow angles are sign-extended first: 0xFFA6 in slot 8 is -90 degrees and is stored
// as the bits of about -1.571. Slot 2 turns 2500 ms into 2.5 s.
void Store(Command* c, uint32_t slot, uint32_t v) {
    switch (slot) {
    case 0: c->opcode = v; break;
    case 23: c->group = v; break;
    case 1: c->scene = v; break;
    case 2: c->time = float(v) * 0.001f; break;
    case 7: c->w[0] = Bits(float(v)); break;
    case 11: c->w[0] = Bits(Angle(float(int8_t(v)))); break;
    case 14: case 16: case 19: c->w[0] = v; break;
    case 8: c->w[1] = Bits(Angle(float(int16_t(v)))); break;
    case 12: case 13: case 17: c->w[1] = v; break;
    case 20: c->w[1] = Bits(float(v)); break;
    case 9: c->w[2] = Bits(Angle(float(int8_t(v)))); break;
    case 15: case 18: c->w[2] = v; break;
    case 21: c->w[2] = Bits(float(v)); break;
    case 10: c->w[3] = v; break;
    case 22: c->w[3] = Bits(float(v)); break;
    default: break;
    }
}

// One record; false when it is malformed (it is then not kept).
bool ReadRecord(Reader& r, bool grouped, CiScript* s) {
    // The opcode is the syntax's first field (slot 0), read with the others.
    const uint32_t opcode = r.Peek();
    if (opcode >= CiCommandCount || !CiCommandGet(opcode)) {
        LogPrintfA(2, "CiScriptParse: opcode %u has no syntax", opcode);
        return false;
    }
    Command c;
    for (const CiArg* a = CiCommandGet(opcode); a->target != CiTargetEnd; ++a) {
        // These fields are in the data just when the script's first byte is nonzero; reading them
        // otherwise would shift the rest of the record.
        if (a->target == CiTargetSkip && !grouped) continue;
        uint32_t v = 0;
        bool ok;
        switch (a->type) {
        case CiWireByte: ok = r.Read(1, &v); break;
        case CiWireWord: ok = r.Read(2, &v); break;
        case CiWireText: ok = r.Text(&s->pool, &v); break;
        default: ok = r.Read(4, &v); break;
        }
        if (!ok) return false;
        Store(&c, a->target, v);
    }
    // Position tokens are kept apart from the commands and are not scheduled: a later record with
    // the same token replaces the earlier one while parsing. Opcode 9 takes its height from the
    // map at parse time.
    if (opcode == 8 || opcode == 9) {
        const float x = c.F(1), y = c.F(2);
        const float z = opcode == 8 ? c.F(3) : GameMap().altitude(x, y, 0.0f);
        if (s->posTokens.size() >= CiScriptMaxTokens && !s->posTokens.count(c.w[0])) {
            LogPrintfA(2, "CiScriptParse: more than %u position tokens", CiScriptMaxTokens);
            return false;
        }
        s->posTokens[c.w[0]] = {x, y, z};
        return true;
    }
    s->commands.push_back(c);
    return true;
}

// A scene is a run of neighbouring commands with the same number, stored as first index and count.
// Commands numbered 1, 1, 2 give {0, 2} for scene 1 and {2, 1} for scene 2, and scene 0 keeps a
// default entry.
void BuildScenes(CiScript* s) {
    for (uint32_t k = 0; k < s->commands.size();) {
        const uint32_t scene = s->commands[k].scene;
        uint32_t end = k;
        while (end < s->commands.size() && s->commands[end].scene == scene) ++end;
        if (s->scenes.size() <= scene) s->scenes.resize(scene + 1);
        s->scenes[scene] = {k, end - k};
        k = end;
    }
}

}  // namespace

namespace Cinematic {

// user is the script given at registration, so the handler must be unregistered before the script
// is deleted. Nothing is posted until event 41 has set a line.
void SpeechHandler(uint32_t, uint32_t, void* user) {
    auto* s = static_cast<CiScript*>(user);
    if (!s->pendingSpeech) return;
    const CiTextNotice notice{s->pendingSpeech, nullptr, 10000};
    GameFrame().notify(0x10000076, &notice);
}

float Reduce(float radians) {
    // fmod leaves a value between -2 pi and 2 pi, so one correction is enough: 270 degrees becomes
    // -90. Both pi and -pi can come out.
    float r = std::fmod(radians, 2 * kPi);
    if (r > kPi) r -= 2 * kPi;
    if (r < -kPi) r += 2 * kPi;
    return r;
}

uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Commands store offsets rather than pointers because the pool may move when it grows; use the
// result before text is added. An offset outside the pool gives an empty string.
const char16_t* PoolText(const CiScript& s, uint32_t offset) {
    return offset < s.pool.size() ? s.pool.data() + offset : u"";
}

}  // namespace Cinematic

CiScript* CiScriptCreate() {
    auto* s = new CiScript();
    GameSound().registerEventHandler(&SpeechHandler, kSpeechEvent, s);
    s->handlerRegistered = true;
    GameScene().soundOption(kSoundOption, 1);
    return s;
}

CiScript* CiScriptParse(const uint8_t* data, uint32_t size) {
    CiScript* s = CiScriptCreate();
    if (size < 1) {
        LogPrintfA(2, "Invalid cinematic script received");
        return s;
    }
    Reader r(data + 1, size - 1);
    const bool grouped = data[0] != 0;
    while (!r.Done()) {
        // Nothing marks where the next record starts after a bad one, so reading stops here.
        // BuildScenes still runs, which keeps the earlier commands playable.
        if (!ReadRecord(r, grouped, s)) {
            LogPrintfA(2, "Invalid cinematic script received");
            break;
        }
    }
    BuildScenes(s);
    return s;
}
