// The agent views' public face: the queries the windows, the camera and the in-game
// view ask of an agent's view (position, kind, bars, level, allegiance and so on),
// making and removing character views, the music cue table, the camera and focus
// entries, leaving a cinematic and the dump of the view table. Entries that assert
// treat a missing view as a programming error; entries that ignore answer 0; pending
// entries fall back on the agent's character record. Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "agentview/char/avchardata.h"
#include "base/geom/math.h"
#include "game/agent/agtypes.h"

class CharView;

// Notifications.
constexpr uint32_t AvNotifyViewMade = 0x10000007;
constexpr uint32_t AvNotifyViewRemoved = 0x10000008;
constexpr uint32_t AvNotifyFocus = 0x10000022;
constexpr uint32_t AvNotifyFocusPoint = 0x1000006F;

// ---- queries ----
void AvGetAgentFacing(AgentId agent, float out[2]);
void AvGetAgentPosition(AgentId agent, Vec3* out);
void AvGetAgentMotion(AgentId agent, Vec3* out);
float AvGetAgentHeight(AgentId agent);
uint32_t AvGetViewKind(AgentId agent);
bool AvIsAgentValid(AgentId agent);
AgentId AvGetFocus();
uint32_t AvGetFocusPoint();
CharBarState AvGetCharBar(AgentId agent);
CharBarState AvGetCharHealth(AgentId agent);
uint8_t AvGetCharLevel(AgentId agent);
uint32_t AvGetCharPlayerNumber(AgentId agent);
bool AvIsPlayerChar(AgentId agent);
void AvGetAgentProfessions(AgentId agent, uint8_t* primary, uint8_t* secondary);
uint8_t AvGetCharAllegiance(AgentId agent);
uint32_t AvGetCharFlags(AgentId agent);
uint8_t AvGetCharTeamColor(AgentId agent);
bool AvGetCharRecordBit4(AgentId agent);
void AvCharSetStateBit(AgentId agent, uint32_t clear);
uint8_t AvGetCharMarker(AgentId agent);
bool AvHasCharData(AgentId agent);
void AvGetCharComposites(AgentId agent, uintptr_t* player, uintptr_t* composite);
CharView* AvGetCharViewRaw(AgentId agent);
const uint16_t* AvGetFootprintGridOf(uint32_t size[2]);

// ---- character views ----
void AvCreateNpcView(AgentId agent, uint32_t key);
void AvCreatePlayerView(AgentId agent, uint32_t key, uint32_t player);
void AvRemoveCharView(AgentId agent);
void AvEndCinematic();
bool AvIsCinematic();
// The shadow quality the preferences ask for (null: the stored preference).
void AvSetShadowPrefSource(uint32_t (*source)());

// ---- other entries ----
void AvSetViewAlphaLimit(AgentId agent, uint8_t limit);
constexpr uint32_t AvMusicCueCount = 23;
struct AvMusicCue {
    uint32_t mode, theme;
};
const AvMusicCue& AvMusicCueGet(uint32_t cue);
void AvPlayMusicCue(uint32_t cue);
void AvSetCameraAt(const Vec3& eye, const Vec3& target);
const Vec3& AvGetViewDirection();
void AvSetFocus(AgentId agent);
void AvFocusNamedPoint(uint32_t point);
// Writes the view table to "AgentView.log" in the folder (empty: the state folder);
// false after logging the failure.
bool AvSaveLog(const std::string& folder = std::string());
// One line per view: id, kind, position, flags, animation state, queue lengths.
std::string AvDumpViews();
