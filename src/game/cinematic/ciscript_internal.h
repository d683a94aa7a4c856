// The script's record and the helpers its parser, player and event runner share.
#pragma once
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "game/cinematic/ciscript.h"
#include "game/host/soundops.h"

namespace Cinematic {

constexpr float kFovStart = 1.3089969f;
constexpr float kPi = 3.14159265358979f;

// {opcode, group, scene, time, word 1..4}; words hold f32 bits where the slot says so.
struct Command {
    uint32_t opcode = 0;
    uint32_t group = 0;
    uint32_t scene = 0;
    float time = 0;
    uint32_t w[4] = {};
    float F(int k) const {
        float f;
        std::memcpy(&f, &w[k], 4);
        return f;
    }
};

struct Scene {
    uint32_t first = 0;
    uint32_t count = 0;
};

struct CharToken {
    uint32_t agent;
    uint32_t nameOffset;
};

struct PosToken {
    float x, y, z;
};

struct Camera {
    float distance = 0, yaw = 0, pitch = 0;
    uint32_t word = 0;
};

// Keyframe flags.
constexpr uint32_t KfEaseIn = 0x01, KfYawDown = 0x02, KfYawUp = 0x04, KfEaseOut = 0x08,
                   KfFollow = 0x10, KfInterp = 0x20, KfReresolve = 0x40, KfResolved = 0x80;

struct Keyframe {
    float time = 0;
    uint32_t opcode = 0;
    uint32_t flags = 0;
    Camera camera;        // camera keyframes
    float fov = 0;        // field-of-view keyframes
    uint32_t token = 0;   // look-at keyframes: token, mode, relative token, target
    uint32_t mode = 0;
    uint32_t relative = 0;
    float target[3] = {};
};

struct Event {
    Command command;
};

}  // namespace Cinematic

struct CiScript {
    std::vector<Cinematic::Scene> scenes;
    std::vector<Cinematic::Command> commands;
    std::vector<char16_t> pool;
    std::unordered_map<uint32_t, Cinematic::CharToken> charTokens;
    std::unordered_map<uint32_t, Cinematic::PosToken> posTokens;
    std::vector<uint32_t> bound;
    float time = 0;
    Cinematic::Camera camera, initialCamera;
    float fov = Cinematic::kFovStart, fovStart = Cinematic::kFovStart;
    float lookAt[3] = {}, lookStart[3] = {};
    float heightOffset = 0;
    std::deque<Cinematic::Keyframe> cameraTrack, fovTrack, lookTrack;
    std::multimap<float, Cinematic::Event> events;  // equal times keep insertion order
    std::vector<GameSoundId> sounds;
    std::vector<uint32_t> soundAgents;
    float savedVolumes[SndVolumeGroupCount] = {};
    uint32_t flags = 0;
    const char16_t* pendingSpeech = nullptr;
    std::vector<char16_t> speech;
    bool handlerRegistered = false;
    bool eventsCapped = false;  // the bound on events was met (logged once)
};

namespace Cinematic {

float Reduce(float radians);
const char16_t* PoolText(const CiScript& s, uint32_t offset);
bool TokenAgent(const CiScript& s, uint32_t token, uint32_t* agent);
void RunEvent(CiScript& s, const Command& c, float t);
void InsertEvent(CiScript& s, const Command& c, float t);
void Notify(uint32_t code, std::initializer_list<uint32_t> words);
uint32_t Bits(float f);
// The script's sound-event handler: sends the pending speech text.
void SpeechHandler(uint32_t key, uint32_t value, void* user);

}  // namespace Cinematic
