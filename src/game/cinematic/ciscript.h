// Cinematic scripts: the byte-coded command lists the game server sends, parsed
// (bounded; malformed data keeps what parsed), their scenes scheduled on the
// script's clock, timed events run and the three camera tracks interpolated each
// frame. One script is owned by the cinematic client at a time; game thread only.
#pragma once
#include <cstdint>

struct CiScript;

// Script flags.
constexpr uint32_t CiScriptFlagCamera = 0x1;       // camera taken from the game camera
constexpr uint32_t CiScriptFlagLookMoving = 0x2;   // look-at moving between keyframes
constexpr uint32_t CiScriptFlagVolumes = 0x4;      // volume groups changed
constexpr uint32_t CiScriptFlagStarted = 0x8;
constexpr uint32_t CiScriptFlagEndRequested = 0x10;

// The request the game camera answers (UiNotifyCode 0x1000006E): both points set.
constexpr uint32_t CiNotifyCameraPose = 0x1000006E;
struct CiCameraPoseRequest {
    float lookAt[3];
    float camera[3];
    bool lookAtSet;
    bool cameraSet;
};

// The payload of the subtitle notifications 0x10000076 and 0x10000077.
struct CiTextNotice {
    const char16_t* text;
    const char16_t* text2;
    uint32_t value;  // milliseconds (0x10000076) or the value (0x10000077)
};

// Bounds the server cannot pass (ours).
constexpr uint32_t CiScriptMaxEvents = 4096;
// Events run by one update at most; later due ones wait for the next frame.
constexpr uint32_t CiScriptMaxEventsPerUpdate = 4096;
constexpr uint32_t CiScriptMaxTokens = 1024;
constexpr uint32_t CiScriptMaxPool = 1u << 20;  // UTF-16 units
constexpr uint32_t CiScriptMaxSounds = 1024;

// A script from the bytes of message 261 (never null); malformed data logs
// "Invalid cinematic script received" at level 2 and keeps the records read before.
CiScript* CiScriptParse(const uint8_t* data, uint32_t size);
// An empty script (message 258).
CiScript* CiScriptCreate();
// Ends and frees the script's sounds, handler and effects (the destruction step).
void CiScriptDestroy(CiScript* script);

void CiScriptBindToken(CiScript* script, uint32_t tokenId, uint32_t agentId, const char16_t* name);
void CiScriptPlayScene(CiScript* script, uint32_t scene);
void CiScriptUpdate(CiScript* script, float step);
// The camera of the current frame (position, look-at point, field of view in radians).
void CiScriptCamera(CiScript* script, float position[3], float lookAt[3], float* fov);
void CiScriptSkip(CiScript* script);
// The start and end steps of the cinematic client.
void CiScriptStart(CiScript* script);
void CiScriptEnd(CiScript* script);

uint32_t CiScriptFlags(const CiScript* script);
void CiScriptRequestEnd(CiScript* script);
bool CiScriptEventsEmpty(const CiScript* script);
// For tests: commands, scenes and the script time.
uint32_t CiScriptCommandCount(const CiScript* script);
uint32_t CiScriptSceneCount(const CiScript* script);
uint32_t CiScriptEventCount(const CiScript* script);
float CiScriptTime(const CiScript* script);
