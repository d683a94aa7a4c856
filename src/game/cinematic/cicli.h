// The cinematic client: receives script pieces from the game server (bounded
// buffer), builds, starts, plays and ends the script, owns the camera while a
// cinematic runs and asks the server to skip it. State lives in property slot 12
// of the game's context; the running flag is process-wide. Game thread only.
#pragma once
#include <cstdint>

struct CiScript;

// UiNotifyCode values the client posts.
constexpr uint32_t CiNotifyValues = 0x10000074;   // {a, b}
constexpr uint32_t CiNotifyStarted = 0x10000075;  // the word w as the payload value
constexpr uint32_t CiNotifyEnded = 0x10000079;
constexpr uint32_t CiNotifyEmptyStarted = 0x1000007A;

// CiCliUpdateCamera output flags.
constexpr uint32_t CiCameraFlagEnded = 0x1;
constexpr uint32_t CiCameraFlagLookMoving = 0x2;

// The receive buffer never grows past this (ours).
constexpr uint32_t CiCliMaxScriptBytes = 256 * 1024;

bool CiCliIsRunning();
// Process-wide: a cinematic holds the downloads back.
bool CiCliIsCinematicRunning();
void CiCliUpdateCamera(float step, float position[3], float lookAt[3], float* fov, uint32_t* flags);
void CiCliRequestSkip();
void CiCliClear();

// The download suspension a cinematic sets and clears (DnSetSuspended); null
// restores it.
void CiCliSetSuspendFn(void (*fn)(bool suspended));

// The current script, or null (for tests and the in-game view's effects).
CiScript* CiCliGetScript();

// Handler of messages 255 to 262 and their routes (installed with the context).
uint32_t CiCliOnMessage(const void* record, void* parameter);
void CiCliInstallRoutes();
