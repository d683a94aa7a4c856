// The timed events of a script: notifications, sounds, character animation, fades,
// post-processing and repeats of a group.
#include "base/diag/log.h"
#include "game/cinematic/ciscript_internal.h"
#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "game/host/viewops.h"
#include "text/text/text.h"

using namespace Cinematic;

namespace {

// The low three bytes of argb are red, green and blue, as event 86 unpacks them. Event 12 posts
// mode beside the colour; event 86 ignores it.
struct FadeColor {
    uint32_t argb;
    uint32_t mode;
};
constexpr FadeColor kFadeColors[10] = {
    {0xFF000000, 7}, {0x8C001803, 7}, {0x55000000, 7}, {0x23288CFF, 4}, {0x4600051E, 7},
    {0x14FF5500, 4}, {0x5AF00050, 4}, {0xFF5E2612, 7}, {0xF0FFFFFF, 4}, {0xFFFFFFFF, 4},
};
// The index comes from the script, so one past the table falls back to the values of entry 0:
// index 12 gives {0xFF000000, 7}.
constexpr FadeColor FadeColorOf(uint32_t index) { return index <= 9 ? kFadeColors[index] : FadeColor{0xFF000000, 7}; }

// Maps the group kind of event 13 to a sound volume group: kind 2 is group 3. The range check in
// RunEvent keeps the index within these four entries.
constexpr uint32_t kVolumeGroups[4] = {0, 1, 3, 4};
constexpr uint32_t kSpeechText = 754;

float Ms(uint32_t ms) { return float(ms) * 0.001f; }
float Pc(uint32_t percent) { return float(percent) * 0.01f; }

// Records a new sound so that CiScriptDestroy can stop it. A sound that was not created is left
// out, and a volume of 100 or more leaves the sound's own volume untouched.
void KeepSound(CiScript& s, GameSoundId sound, uint32_t volume) {
    if (sound == GameSoundNone) return;
    if (volume < 100) GameSound().setSoundVolume(sound, Pc(volume));
    s.sounds.push_back(sound);
}

// Asked before a sound is created, since one past the limit would have no place in the list that
// CiScriptDestroy stops.
bool SoundRoom(const CiScript& s) {
    if (s.sounds.size() < CiScriptMaxSounds) return true;
    LogPrintfA(2, "CiScriptUpdate: more than %u script sounds", CiScriptMaxSounds);
    return false;
}

// The speech line of a character: text 754 with its name and a line of the script.
const char16_t* SpeechLine(const CiScript& s, uint32_t token, uint32_t line) {
    // at() throws for an unknown token, so callers must have found it with TokenAgent first, as
    // RunCharacterEvent does.
    const char16_t* name = TextFromOutside(PoolText(s, s.charTokens.at(token).nameOffset), "CiScriptUpdate");
    const char16_t* text = TextFromOutside(PoolText(s, line), "CiScriptUpdate");
    return TextEncodeStringArgs(kSpeechText, TextParamSeg1, name, TextParamSeg2, text);
}

void NotifyText(uint32_t code, const char16_t* a, const char16_t* b, uint32_t value) {
    // The notice lives on this stack frame, so a receiver has to use or copy it before notify
    // returns.
    const CiTextNotice notice{a, b, value};
    GameFrame().notify(code, &notice);
}

// Schedules another round of the group, counted from the due time t of the repeat rather than the
// current script time, so slow frames add no drift. The repeat goes in again with its count
// lowered by one and ends the chain at zero: count 2 at 4 s, in a scene played at time 0, queues
// rounds from 4 s and 8 s and does nothing when it runs at 12 s.
void Repeat(CiScript& s, const Command& r, float t) {
    if (r.w[0] == 0) return;
    for (const Command& c : s.commands) {
        if (c.group != r.group) continue;
        const uint32_t op = c.opcode;
        // Opcodes missing here, such as sounds and camera keyframes, are not repeated with their
        // group.
        const bool repeats = op == 1 || (op >= 10 && op <= 12) || op == 34 || op == 40 || op == 41 || op == 50 ||
                             op == 51 || (op >= 54 && op <= 58) || op == 76 || op == 89 || op == 90;
        if (!repeats) continue;
        Command copy = c;
        if (op == 90) copy.w[0] = r.w[0] - 1;
        InsertEvent(s, copy, t + c.time);
    }
}

// Events naming a character token; false when the token is unbound.
bool RunCharacterEvent(CiScript& s, const Command& c) {
    uint32_t agent;
    if (!TokenAgent(s, c.w[0], &agent)) return false;
    const GameViewOps& v = GameViews();
    switch (c.opcode) {
    case 15:
        if (SoundRoom(s)) {
            float x, y, z;
            v.agentPosition(agent, &x, &y, &z);
            KeepSound(s, GameSound().create3d(c.w[1], 1 | 0x2000, x, y, z), c.w[2]);
        }
        break;
    case 19:
        if (SoundRoom(s)) {
            float x, y, z;
            v.agentPosition(agent, &x, &y, &z);
            const GameSoundId sound = GameSound().create3d(c.w[1], 4 | 0x2000 | 0x10000, x, y, z);
            KeepSound(s, sound, c.w[2]);
            if (sound != GameSoundNone) {
                v.attachSound(agent, sound);
                s.soundAgents.push_back(agent);
            }
        }
        break;
    case 27:
        if (!v.isAgentValid(agent)) {
            LogPrintfA(2, "Character token %d invalid agent", int(c.w[0]));
            break;
        }
        // CiScriptCamera subtracts this from the camera's z: a height of 100 gives 20, one of 80
        // gives no shift. Event 28 clears it.
        s.heightOffset = v.agentHeight(agent) - 80.0f;
        break;
    case 37: v.fadeOpacity(agent, c.w[2], Pc(c.w[1])); break;
    case 40: NotifyText(0x10000076, SpeechLine(s, c.w[0], c.w[1]), nullptr, 10000); break;
    case 41: {
        NotifyText(0x10000076, SpeechLine(s, c.w[0], c.w[1]), nullptr, 10000);
        const char16_t* line = SpeechLine(s, c.w[0], c.w[2]);
        size_t n = 0;
        while (line[n]) ++n;
        // Copied with its terminator into the script, because SpeechHandler posts this second line
        // later, when the sound system raises the speech event, and the pointer must still hold
        // then.
        s.speech.assign(line, line + n + 1);
        s.pendingSpeech = s.speech.data();
        break;
    }
    case 44: v.setCharacterSlots(agent, c.w[1] != 0); break;
    case 50:
    case 51: v.animate(agent, c.w[1], c.opcode == 51, 0); break;
    case 52:
    case 53:
        if (c.w[2] == 0)
            LogPrintfA(2, c.opcode == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                                         : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
        v.animate(agent, c.w[1], c.opcode == 53, c.w[2]);
        break;
    case 54: v.animateLoopEnd(agent); break;
    case 55:
    case 58: v.modelPlaySequence(agent, c.w[1], c.opcode == 58 ? 1 : 0); break;
    case 56: v.modelStopSequence(agent, c.w[1]); break;
    case 57: v.modelSetSequencePos(agent, c.w[1], Pc(c.w[2])); break;
    default: break;
    }
    return true;
}

}  // namespace

namespace Cinematic {

// Takes at most four words, the size of the record; words not given are posted as zero. Floats go
// through Bits first.
void Notify(uint32_t code, std::initializer_list<uint32_t> words) {
    uint32_t record[4] = {};
    uint32_t n = 0;
    for (uint32_t w : words) record[n++] = w;
    GameFrame().notify(code, record);
}

void InsertEvent(CiScript& s, const Command& c, float t) {
    if (s.events.size() >= CiScriptMaxEvents) {
        // One line per script: a runaway repeat would otherwise log every frame.
        if (!s.eventsCapped)
            LogPrintfA(2, "CiScriptPlayScene: more than %u pending events, opcode %u dropped", CiScriptMaxEvents, c.opcode);
        s.eventsCapped = true;
        return;
    }
    s.events.emplace(t, Event{c});
}

// Runs one event that CiScriptUpdate has already taken off the list. t is the time it was due,
// which matters just to repeats. Opcodes without a case here go to RunCharacterEvent, which reads
// the first word as a character token and does nothing if it is unbound.
void RunEvent(CiScript& s, const Command& c, float t) {
    switch (c.opcode) {
    case 1: break;
    case 10: Notify(0x1000007B, {Bits(Ms(c.w[0]))}); break;
    case 11: Notify(0x1000007C, {Bits(Ms(c.w[0])), 0xFF000000, 7}); break;
    case 12: {
        const FadeColor f = FadeColorOf(c.w[1]);
        Notify(0x1000007C, {Bits(Ms(c.w[0])), f.argb, f.mode});
        break;
    }
    case 13:
        if (c.w[0] > 3 || c.w[1] > 100) {
            LogPrintfA(2, "CiScriptUpdate: volume event with group kind %u and percent %u dropped", c.w[0], c.w[1]);
            break;
        }
        GameSound().fadeVolume(kVolumeGroups[c.w[0]], c.w[2], Pc(c.w[1]));
        // Without this flag CiScriptEnd leaves the volumes alone instead of restoring the saved
        // ones.
        s.flags |= CiScriptFlagVolumes;
        break;
    case 14:
    case 16:
    case 18:
        if (SoundRoom(s)) {
            const uint32_t flags = c.opcode == 14 ? 1 : c.opcode == 16 ? 3 : 4;
            KeepSound(s, GameSound().create(c.w[0], flags | 0x2000), c.w[1]);
        }
        break;
    case 17: {
        const auto p = s.posTokens.find(c.w[0]);
        if (p != s.posTokens.end() && SoundRoom(s))
            KeepSound(s, GameSound().create3d(c.w[1], 1 | 0x2000, p->second.x, p->second.y, p->second.z), c.w[2]);
        break;
    }
    case 20: GameScene().envFade(c.w[0], c.w[1], Ms(c.w[2])); break;
    case 21: Notify(0x10000070, {Bits(float(c.w[0]) * 0.32f), Bits(Ms(c.w[1]))}); break;
    case 22: Notify(0x10000071, {Bits(float(c.w[0])), Bits(Pc(c.w[1])), Bits(Ms(c.w[2]))}); break;
    case 28: s.heightOffset = 0; break;
    case 34: NotifyText(0x10000076, PoolText(s, c.w[0]), nullptr, c.w[1] * 1000); break;
    case 76: NotifyText(0x10000077, PoolText(s, c.w[0]), PoolText(s, c.w[1]), c.w[2]); break;
    case 82: GameScene().postFadeIn(Ms(c.w[0])); break;
    case 83: GameScene().postSetLevel(Pc(c.w[0])); break;
    case 84: GameScene().postSetPair(Pc(c.w[0]), Pc(c.w[1])); break;
    case 85: GameScene().postFadeOut(Ms(c.w[0])); break;
    case 86: {
        // The top byte is dropped: index 7, 0xFF5E2612, passes 0x5E, 0x26 and 0x12.
        const uint32_t argb = FadeColorOf(c.w[2]).argb;
        GameScene().postSetColor(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), Pc(c.w[0]), Pc(c.w[1]));
        break;
    }
    case 89: GameScene().setTerrainUpdateMode(c.w[0]); break;
    case 90: Repeat(s, c, t); break;
    default: RunCharacterEvent(s, c); break;
    }
}

}  // namespace Cinematic
