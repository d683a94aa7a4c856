/*
 * Answers questions about an agent's view and carries out entries on character views, the camera,
 * the focus, music and the view dump. Lookups go by agent id through AvGetView or AvGetCharViewOf;
 * several character queries prefer the copy the view is showing and turn to the record kept by id
 * when there is no view. Making or removing a view and moving the focus act first and then tell
 * listeners through AvNotify. The camera target, the view direction and the shadow source live in
 * one function-local state reached through S().
 */
#include "agentview/api/avapi.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharbar.h"
#include "agentview/char/avcharlinks.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "agentview/footprint/avfootprint.h"
#include "agentview/manager/avmanager.h"
#include "agentview/music/avmusic.h"
#include "agentview/select/avselect.h"
#include "agentview/shadow/avshadow.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "base/diag/edreport_os.h"
#include "client/pref/pref.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "game/chprogress/chprogress.h"

namespace {

struct AvApiState {
    Vec3 target{0, 0, 0};
    // A unit vector from the start, so AvGetViewDirection answers a usable direction before
    // AvSetCameraAt has run.
    Vec3 viewDirection{0, 1, 0};
    uint32_t (*shadowPref)() = nullptr;
};

// Built on the first call, so it is ready even for a caller running during static initialisation.
AvApiState& S() {
    static AvApiState state;
    return state;
}

// The entry text becomes the assertion's message. Callers dereference the result without a test of
// their own, so this suits only agents that must have a view.
AgentView* ApiViewAsserted(AgentId agent, const char* entry) {
    AgentView* v = AvGetView(agent);
    ED_ASSERT_MSG(v != nullptr, entry);
    return v;
}

CharView* ApiCharAsserted(AgentId agent, const char* entry) {
    CharView* v = AvGetCharViewOf(agent);
    ED_ASSERT_MSG(v != nullptr, entry);
    return v;
}

uint32_t ApiShadowPref() {
    if (S().shadowPref) return S().shadowPref();
    const int32_t choice = PrefGetChoice(PrefChoiceShadowQuality);
    // A negative choice has to become 0 before the cast: -1 would turn into 4294967295 and trip
    // the range assertion in AvEndCinematic.
    return choice < 0 ? 0u : static_cast<uint32_t>(choice);
}

// The selection hears of the agent only when CharViewCreate succeeds, while the notification goes
// out either way. A player number of 0 marks a character that is not a player.
void ApiMakeView(AgentId agent, uint32_t key, uint8_t allegiance, uint32_t player) {
    if (CharViewCreate(agent, key, allegiance, player)) AvSelectOnViewCreated(agent);
    const uintptr_t words[1] = {agent};
    AvNotify(AvNotifyViewMade, words, 1);
}

}  // namespace

// ---- queries ----

void AvGetAgentFacing(AgentId agent, float out[2]) {
    const AgentView* v = ApiViewAsserted(agent, "AvGetAgentFacing: no view");
    out[0] = v->dir[0];
    out[1] = v->dir[1];
}

void AvGetAgentPosition(AgentId agent, Vec3* out) { *out = ApiViewAsserted(agent, "AvGetAgentPosition: no view")->pos; }

void AvGetAgentMotion(AgentId agent, Vec3* out) { AvViewGetMotion(ApiViewAsserted(agent, "AvGetAgentMotion: no view"), out); }

float AvGetAgentHeight(AgentId agent) { return ApiViewAsserted(agent, "AvGetAgentHeight: no view")->Height(); }

uint32_t AvGetViewKind(AgentId agent) {
    const AgentView* v = AvGetView(agent);
    return v ? v->kind : 0;
}

bool AvIsAgentValid(AgentId agent) { return AvGetView(agent) && AgIsIdValid(agent); }

AgentId AvGetFocus() { return AvGetFocusAgent(); }
uint32_t AvGetFocusPoint() { return AvGetFocusPointId(); }

namespace {
// Reads the view's shown copy when there is one, which can trail the record while effects are
// still queued. For a dead character the stored value and rate are passed over: a bar with
// maxUnits 480 answers 0, 480, 0, 1 and the state flags.
CharBarState ApiBar(AgentId agent, uint32_t bar) {
    const CharView* v = AvGetCharViewOf(agent);
    const IAgentView::CCharData* r = v ? &v->shown : AvFindCharData(agent);
    if (r && (r->stateFlags & CharStateDead)) {
        const CharBar& b = bar == CharBarEnergy ? r->energy : r->health;
        return {0.0f, b.maxUnits, 0.0f, 1.0f, r->stateFlags};
    }
    return CharBarStateOf(r, bar);
}
}  // namespace

CharBarState AvGetCharBar(AgentId agent) { return ApiBar(agent, CharBarEnergy); }
CharBarState AvGetCharHealth(AgentId agent) { return ApiBar(agent, CharBarHealth); }

uint8_t AvGetCharLevel(AgentId agent) {
    // The shown level comes first, so a level-up still waiting in the effect queue is not reported
    // early.
    if (const CharView* v = AvGetCharViewOf(agent)) return v->shown.level;
    return AvCharRecordLevel(agent);
}

uint32_t AvGetCharPlayerNumber(AgentId agent) {
    const CharView* v = AvGetCharViewOf(agent);
    return v ? v->playerNumber : 0;
}

bool AvIsPlayerChar(AgentId agent) { return AvGetCharPlayerNumber(agent) != 0; }

void AvGetAgentProfessions(AgentId agent, uint8_t* primary, uint8_t* secondary) {
    const CharView* v = AvGetCharViewOf(agent);
    const IAgentView::CCharData* r = v ? &v->shown : AvFindCharData(agent);
    *primary = r ? r->primaryProfession : 0;
    *secondary = r ? r->secondaryProfession : 0;
}

uint8_t AvGetCharAllegiance(AgentId agent) {
    const CharView* v = AvGetCharViewOf(agent);
    return v ? v->allegiance : CharAllegianceNone;
}

uint32_t AvGetCharFlags(AgentId agent) {
    if (const CharView* v = AvGetCharViewOf(agent)) return v->shown.stateFlags;
    return AvCharRecordState(agent);
}

// The view is only required to exist; the colour itself comes from the record, not from the view's
// shown copy.
uint8_t AvGetCharTeamColor(AgentId agent) {
    ApiCharAsserted(agent, "AvGetCharTeamColor: no character view");
    return AvGetCharData(agent)->teamColour;
}

bool AvGetCharRecordBit4(AgentId agent) {
    const CharView* v = AvGetCharViewOf(agent);
    return v && (v->appearanceFlags & 0x10);
}

// The argument works in reverse: 0 sets CharViewCapeHidden and any other value clears it. Both
// paths end by reapplying the team colours.
void AvCharSetStateBit(AgentId agent, uint32_t clear) {
    CharView* v = AvGetCharViewOf(agent);
    if (!v) return;
    if (clear)
        v->stateFlags &= ~CharViewCapeHidden;
    else
        v->stateFlags |= CharViewCapeHidden;
    CharViewApplyTeamColours(v);
}

uint8_t AvGetCharMarker(AgentId agent) { return ApiCharAsserted(agent, "AvGetCharMarker: no character view")->markerByte; }

bool AvHasCharData(AgentId agent) { return AvGetCharViewOf(agent) || AvFindCharData(agent); }

// Both outputs carry the same composite pointer as an integer, but the first is filled only for a
// view with a player number. A character without one gives 0 and the composite; no view gives two
// zeros.
void AvGetCharComposites(AgentId agent, uintptr_t* player, uintptr_t* composite) {
    *player = *composite = 0;
    if (const CharView* v = AvGetCharViewOf(agent)) {
        *player = v->playerNumber ? reinterpret_cast<uintptr_t>(v->composite) : 0;
        *composite = reinterpret_cast<uintptr_t>(v->composite);
    }
}

CharView* AvGetCharViewRaw(AgentId agent) { return AvGetCharViewOf(agent); }

const uint16_t* AvGetFootprintGridOf(uint32_t size[2]) { return AvGetFootprintGrid(size); }

// ---- character views ----

void AvCreateNpcView(AgentId agent, uint32_t key) {
    // The allegiance is read from the character client at this moment and handed to the new view.
    ApiMakeView(agent, key, static_cast<uint8_t>(ChCliGetAgentAllegiance(agent)), 0);
}

void AvCreatePlayerView(AgentId agent, uint32_t key, uint32_t player) {
    ApiMakeView(agent, key, static_cast<uint8_t>(ChCliGetAgentAllegiance(agent)), player);
}

// The notification is sent even if the agent had no character view to remove.
void AvRemoveCharView(AgentId agent) {
    if (CharView* v = AvGetCharViewOf(agent)) AvManagerRemoveView(v);
    const uintptr_t words[1] = {agent};
    AvNotify(AvNotifyViewRemoved, words, 1);
}

void AvSetShadowPrefSource(uint32_t (*source)()) { S().shadowPref = source; }

void AvEndCinematic() {
    AvClearManagerFlags(AvManagerCinematic);
    AvResumeSelection();
    TArray<AgentId> ids;
    AvCollectAgents(AvKindCharacter, &ids);
    // Works from collected ids and looks each one up again, so an id without a character view is
    // passed over.
    for (uint32_t k = 0; k < ids.Count(); ++k)
        if (CharView* v = AvGetCharViewOf(ids[k])) {
            // The cinematic's sequence ends before the equip actions are queued. A hand whose slot
            // answers 0 queues nothing.
            CharViewEndSequence(v);
            // The hands as the character client holds them now, through the equip action.
            for (uint32_t hand = 0; hand < 2; ++hand)
                if (const uint32_t item = ChCliGetAgentEquipSlot(ids[k], hand))
                    CharViewQueueAction(v, CharActEquip, hand, item);
        }
    const uint32_t quality = ApiShadowPref();
    ED_ASSERT_MSG(quality <= 3, "AvEndCinematic: shadow quality above 3");
    // The level is set only when it differs from the current one, so an unchanged preference costs
    // no switch.
    if (quality != AvShadowGetLevel()) AvShadowSetLevel(quality);
}

bool AvIsCinematic() { return AvTestManagerFlags(AvManagerCinematic) != 0; }

// ---- other entries ----

void AvSetViewAlphaLimit(AgentId agent, uint8_t limit) {
    AvViewSetAlphaLimit(ApiViewAsserted(agent, "AvSetViewAlphaLimit: no view"), limit);
}

const AvMusicCue& AvMusicCueGet(uint32_t cue) {
    // The position is the cue number, so a row inserted in the middle renumbers those after it.
    // The declared size rejects a surplus row at compile time, but a missing one would be filled
    // with zeros silently.
    static const AvMusicCue kCues[AvMusicCueCount] = {
        {4, 0x3060A72D}, {4, 0x30000644}, {4, 0xDEC204ED}, {4, 0x301455B5}, {4, 0x8F9F524F}, {4, 0x38971ACC},
        {4, 0x38AD32DA}, {4, 0x746F4345}, {4, 0x8F7126FE}, {4, 0x9CF5CEBB}, {4, 0x30028B4E}, {4, 0xF87CE8BA},
        {4, 0x36E8942E}, {4, 0x30034C44}, {4, 0x30079165}, {4, 0x300BD686}, {4, 0x36F128D3}, {4, 0x3FC40204},
        {4, 0x4896DB35}, {4, 0x5169B466}, {4, 0x5A3C8D97}, {4, 0x5443E1CD}, {0, 0x3000074B},
    };
    ED_ASSERT(cue < AvMusicCueCount);
    return kCues[cue];
}

void AvPlayMusicCue(uint32_t cue) {
    // Tested before the lookup because AvMusicCueGet asserts: cue 22 is the last that plays, and
    // 23 is ignored.
    if (cue >= AvMusicCueCount) return;
    const AvMusicCue& c = AvMusicCueGet(cue);
    AvMusicSetTheme(c.mode, c.theme);
}

// Keeps the full direction and passes the camera only its horizontal part. Eye (0,0,0) and target
// (3,4,12) give length 13 and direction (3/13, 4/13, 12/13); the flat length is 5, so the look is
// (0.6, 0.8).
void AvSetCameraAt(const Vec3& eye, const Vec3& target) {
    S().target = target;
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With eye and target at the same point there is no direction, so the previous one stays and
    // the division by zero is avoided.
    if (len > 0.0f) S().viewDirection = {dx / len, dy / len, dz / len};
    const float flat = std::sqrt(dx * dx + dy * dy);
    // Looking straight up or down leaves no horizontal part, so the camera's current look is kept.
    const Vec2 look = flat > 0.0f ? Vec2{dx / flat, dy / flat} : AvGetCameraLook();
    AvSetCamera(eye, look);
}

const Vec3& AvGetViewDirection() { return S().viewDirection; }

void AvSetFocus(AgentId agent) {
    AvSetFocusAgent(agent);
    const uintptr_t words[1] = {agent};
    AvNotify(AvNotifyFocus, words, 1);
}

void AvFocusNamedPoint(uint32_t point) {
    if (CharView* v = AvGetCharViewOf(AvGetFocusAgent())) CharViewSetFocus(v, false);
    AvSetFocusPoint(point);
    ChCliNamedPointInfo info{};
    // A point the character client does not know is still announced, with its id followed by four
    // zeros.
    uintptr_t words[5] = {point, 0, 0, 0, 0};
    if (ChCliGetNamedPoint(point, &info)) {
        // The coordinates travel as raw 32-bit patterns, so a receiver must copy the bits back and
        // not convert the number.
        uint32_t x, y;
        std::memcpy(&x, &info.x, 4);
        std::memcpy(&y, &info.y, 4);
        words[1] = x, words[2] = y, words[3] = info.plane, words[4] = info.word4;
    }
    AvNotify(AvNotifyFocusPoint, words, 5);
}

std::string AvDumpViews() {
    std::string out;
    char line[256];
    for (AgentId id = 0; id < AvViewTableCount(); ++id) {
        const AgentView* v = AvGetView(id);
        if (!v) continue;
        // 63 is what the line shows as state for a view that is not a CharView; its three queue
        // counts stay 0.
        uint32_t state = 63, pending = 0, started = 0, effects = 0, triggers = 0;
        for (const AvTrigger& t : v->triggers) triggers += (void(t), 1);
        if (const CharView* c = dynamic_cast<const CharView*>(v)) {
            state = c->animState;
            for (const auto& a : c->pendingActions) pending += (void(a), 1);
            for (const auto& a : c->startedActions) started += (void(a), 1);
            for (const auto& e : c->effects) effects += (void(e), 1);
        }
        std::snprintf(line, sizeof line,
                      "%u kind=%u pos=(%.2f,%.2f,%.2f) flags=0x%08X state=%u pending=%u started=%u effects=%u "
                      "triggers=%u\n",
                      id, v->kind, static_cast<double>(v->pos.x), static_cast<double>(v->pos.y),
                      static_cast<double>(v->pos.z), v->flags, state, pending, started, effects, triggers);
        out += line;
    }
    return out;
}

bool AvSaveLog(const std::string& folder) {
    std::string dir = folder;
    if (dir.empty()) {
        char state[4096];
        EdOsStateFolder(state, sizeof state);
        dir = state;
    }
    // The state folder may come back empty as well, hence a second test after the fallback.
    if (dir.empty()) {
        AvLogf(2, u"AvSaveLog(): no log folder, nothing written");
        return false;
    }
    const std::string path = dir + "/AgentView.log";
    const std::string text = AvDumpViews();
    // Each save replaces the earlier log, and binary mode leaves the line ends as they are.
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Buffered data may fail only when it is flushed, so the close counts towards success. It
        // stands left of the && so that it runs even after a short write.
        ok = (std::fclose(f) == 0) && ok;
    }
    if (!ok) {
        AvLogf(2, u"AvSaveLog(): writing the agent-view log failed");
        return false;
    }
    AvLogf(2, u"AgentView log saved to disk");
    return true;
}
