/*
 * Decides which numbers, colours, texts and models a hit or bar change shows, and holds effect
 * models back until their files can be used. A play helper or another caller fills a
 * CharPendingGhost and hands it to CharPendingSubmit, which realises it at once or queues it;
 * AvCharPollPendingGhosts has to run regularly to realise the queued ones. Realising either links
 * the model to the owner's model or makes a ghost, and then tells the observer. The queue and the
 * observer live in one static state, and the decision functions do not touch it.
 */
#include "agentview/char/avcharfeedback.h"

#include <cmath>
#include <vector>

#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avutil.h"
#include "agentview/view/avview.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/login/gclogin.h"
#include "model/instance/mdlinstance.h"
#include "model/link/mdllink.h"
#include "text/effect/consteffect.h"

namespace {

constexpr uint32_t kCharSplitLink = 0x1D0CF4FE;
constexpr uint32_t kCharLinkRightHand = 1595533979;
constexpr uint32_t kCharLinkLeftHand = 154318968;

struct CharPendingState {
    // A waiting entry may hold an open file request, so code that removes one without realising it
    // must cancel that request first.
    std::vector<CharPendingGhost> waiting;
    void (*observer)(const CharPendingResult&) = nullptr;
};

CharPendingState& CharPending() {
    static CharPendingState state;
    return state;
}

std::u16string CharPendingName(const CharPendingGhost& g) {
    // File id 0 marks a plain path; such an entry also skips the preload check in
    // CharPendingReady.
    if (g.fileId == 0) return g.name;
    char16_t name[3] = {};
    FileIdToName(g.fileId, name);
    return std::u16string(name);
}

void CharPendingReport(const CharPendingGhost& g, bool linked, bool ghost, const Vec3& at) {
    // Reached only when something was made: a model that fails to build or is not valid is not
    // reported.
    if (CharPending().observer) CharPending().observer({g.fileId, linked, ghost, at});
}

void CharPendingRealise(const CharPendingGhost& g) {
    const std::u16string name = CharPendingName(g);
    // Ghost flag 0x4 and build flag 8 lead to the same result: CharPlayEffectModel in focus passes
    // build flags 8 and no ghost flags, which gives 0xA here as well.
    const uint32_t build = g.buildFlags | ((g.ghostFlags & 0x4) ? 0xAu : 0x2u);
    HModel model = ModelCreate(name.c_str(), &g.position, build);
    if (!model) {
        AvLogf(2, u"CharViewPlayEffect(): model %u does not build", g.fileId);
        return;
    }
    // A file that could not be had builds the models' stand-in, a white column as tall
    // as a character, which would hide the character it is played on: nothing shows
    // instead (the models have logged why).
    if (!ModelIsValid(model)) {
        HandleClose(model);
        return;
    }
    ModelSetRenderGroup(model, 2);
    AgentView* owner = AvGetView(g.owner);
    // Read while the handle is open, because the placement tests below still need it after the
    // handle is closed.
    const uint32_t cls = ModelGetClassFlags(model);
    // Linking needs an owner view that has a model now. Without one, or with attach id 0 or class
    // flag 0x200, the effect becomes a ghost instead.
    if ((g.placement & CharPlaceAttach) && owner && owner->model) {
        const uint32_t attach = ModelGetAttachLinkId(model);
        if (attach != 0 && !(cls & 0x200)) {
            if (attach == kCharSplitLink) {
                // This attach id stands for both hand links, and each needs a model of its own. If
                // the second build fails, the left one is still linked.
                HModel copy = ModelCreate(name.c_str(), &g.position, build);
                if (copy) {
                    ModelSetRenderGroup(copy, 2);
                    ModelLinkHandles(owner->model, kCharLinkRightHand, copy, ModelLinkOneShot);
                    HandleClose(copy);
                }
                ModelLinkHandles(owner->model, kCharLinkLeftHand, model, ModelLinkOneShot);
            } else {
                ModelLinkHandles(owner->model, attach, model, ModelLinkOneShot);
            }
            HandleClose(model);
            CharPendingReport(g, true, false, owner->pos);
            return;
        }
    }
    const uint32_t flags = g.ghostFlags | AvGhostNoPreload;
    AvGhost* ghost = nullptr;
    // A fixed placement, or an owner whose view has gone during the wait, uses the position stored
    // at submit time.
    if ((g.placement & CharPlaceFixed) || !owner)
        ghost = AvGhostCreate(model, g.sequence, g.time, g.position, flags);
    else
        ghost = AvGhostCreateAtAgent(model, g.sequence, g.time, g.owner, flags);
    HandleClose(model);
    if (owner && ((g.placement & CharPlaceAlign) || (cls & 0x10) || (g.ghostFlags & 0x8) || (cls & 0x200)))
        AvGhostFollow(ghost, g.owner);
    // The followed agent may have lost its view by now; the ghost then stays without a target.
    // Class 0x200 is tested before 0x20, so a model with both faces and does not beam.
    if (g.followed && AvGetView(g.followed)) {
        if (cls & 0x200)
            AvGhostFace(ghost, g.followed);
        else if (cls & 0x20)
            AvGhostBeam(ghost, g.followed);
    }
    // A radius of 14 is scale 1, so an owner of radius 21 gets a ghost 1.5 times as large.
    if ((g.placement & CharPlaceRadius) && owner) AvGhostSetScale(ghost, owner->Radius() / 14.0f);
    CharPendingReport(g, false, true, ghost->position);
}

bool CharPendingReady(const CharPendingGhost& g) {
    if (g.fileId == 0) return true;
    return AvIsPreloaded(CharPendingName(g).c_str());
}

// An effect model of an owner's, following an agent, placed where the owner's view stands.
CharPendingGhost EffectGhost(AgentId owner, uint32_t fileId, AgentId followed, float time) {
    CharPendingGhost g;
    g.owner = owner;
    g.time = time;
    g.fileId = fileId;
    g.followed = followed;
    // Without a view the position stays at 0, 0, 0.
    if (AgentView* view = AvGetView(owner)) g.position = view->pos;
    return g;
}

}  // namespace

CharDamageOutput CharDamageDecide(const CharDamageInput& in) {
    CharDamageOutput out;
    // Needs both flags. It forces the display and, for damage, the hurt colour even when the
    // allegiance is 3.
    out.focusCase = in.viewFocus && in.instanceFlag;
    out.display = in.viewLocal || out.focusCase || in.attackerLocal;
    if (!out.display) return out;
    // The server sends damage as 0 or below; a rise that is no heal shows as nothing.
    const float f = (!in.heal && in.fraction > 0.0f) ? 0.0f : in.fraction;
    // A maximum of 480 and a fraction of -0.25 give -120. Halves round away from zero.
    out.number = static_cast<int32_t>(std::lround(static_cast<double>(in.maxUnits) * f));
    if (in.heal)
        out.colour = CharNumberHeal;
    else if (out.focusCase || in.allegiance != 3)
        out.colour = CharNumberHurt;
    else
        out.colour = CharNumberDealt;
    // Damage reports a loss at 0 too, so a rise clamped to 0 above still sends one; a heal reports
    // only when its number is negative.
    if (out.focusCase || out.colour == CharNumberHurt) out.notifyLoss = in.heal ? out.number < 0 : out.number <= 0;
    // The floating number and the hidden notification exclude each other. A heal or dealt damage
    // on an invisible view produces neither.
    if (in.visible)
        out.post = true;
    else
        out.notifyHidden = !out.focusCase && out.colour == CharNumberHurt;
    return out;
}

uint32_t CharEffectModelFor(uint32_t effect, int32_t territory) {
    // Effect ids come with server messages: one beyond the table plays no model.
    if (effect >= ConstEffectCount) {
        LogPrintfA(2, "CharView::EffectModel(): effect %u is outside the table; no model", effect);
        return 0;
    }
    const EffectRow* row = ConstGetEffect(effect);
    if ((territory == 5 || territory == 6) && row->value != 0) return row->value;
    return row->model;
}

uint32_t AvCharEffectModel(uint32_t effect) { return CharEffectModelFor(effect, GcGetTerritory()); }

Vec3 CharImpactPoint(const Vec3& target, float radius, float height, const Vec3& attacker) {
    float dx = attacker.x - target.x, dy = attacker.y - target.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Normalises in the ground plane and avoids dividing by zero. With the target at the origin,
    // radius 20, height 80 and the attacker at (30, 40), the direction is (0.6, 0.8) and the
    // result (6, 8, -36).
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
    } else {
        dx = 1.0f;
        dy = 0.0f;
    }
    return {target.x + dx * radius * 0.5f, target.y + dy * radius * 0.5f, target.z - height * 0.45f};
}

uint32_t CharHitResultText(uint32_t kind) {
    static const uint32_t texts[5] = {471, 473, 475, 476, 478};
    return kind < 5 ? texts[kind] : 480u;
}

uint32_t CharBarChangeModel(uint32_t bar, float change) {
    // Tested before the sign, so an energy loss or a change of 0 gets this model as well; for
    // health a change of 0 gives no model.
    if (bar == 0) return 9185;
    if (change > 0.0f) return 9185;
    if (change < 0.0f) return 9182;
    return 0;
}

void CharPendingSubmit(const CharPendingGhost& ghost) {
    CharPendingGhost waiting = ghost;
    // Works on a copy because the request handle is written into the entry that goes to the queue.
    waiting.files = AvFetchFiles(&waiting.fileId, 1);
    // Both tests are needed: a file that needs no request may still not be preloaded.
    if (waiting.files == DnNoRequest && CharPendingReady(waiting)) {
        CharPendingRealise(waiting);
        return;
    }
    waiting.name.clear();
    CharPending().waiting.push_back(std::move(waiting));
}

void AvCharPollPendingGhosts() {
    std::vector<CharPendingGhost>& w = CharPending().waiting;
    bool pumped = false;
    for (size_t i = 0; i < w.size();) {
        // Pumps at most once per poll however many entries wait, and not at all when none has a
        // request open.
        if (w[i].files != DnNoRequest && !pumped) {
            AvFetchPump();
            pumped = true;
        }
        if (!AvFetchArrived(&w[i].files) || !CharPendingReady(w[i])) {
            ++i;
            continue;
        }
        // Copied out and erased before realising, because the observer may submit or drop entries
        // and so move the vector's storage. The index stays, since the next entry has slid into
        // this slot.
        const CharPendingGhost ready = w[i];
        w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
        CharPendingRealise(ready);
    }
}

void CharPendingDropAgent(AgentId agent) {
    std::vector<CharPendingGhost>& w = CharPending().waiting;
    std::erase_if(w, [agent](CharPendingGhost& g) {
        // An effect is dropped when either end goes, owner or followed agent.
        const bool drop = g.owner == agent || g.followed == agent;
        if (drop) AvFetchCancel(&g.files);
        return drop;
    });
}

void CharPendingDropOnWater(AgentId agent) {
    std::erase_if(CharPending().waiting, [agent](CharPendingGhost& g) {
        const bool drop = g.owner == agent && (g.ghostFlags & AvGhostOnWater);
        if (drop) AvFetchCancel(&g.files);
        return drop;
    });
}

void CharPendingDropAll() {
    for (CharPendingGhost& g : CharPending().waiting) AvFetchCancel(&g.files);
    CharPending().waiting.clear();
}
uint32_t CharPendingCount() { return static_cast<uint32_t>(CharPending().waiting.size()); }
void CharPendingSetObserver(void (*observer)(const CharPendingResult&)) { CharPending().observer = observer; }

void CharPlayEffectModel(AgentId owner, uint32_t fileId, AgentId agent, bool focus) {
    CharPendingGhost g = EffectGhost(owner, fileId, agent, INFINITY);
    // Asks to be linked to the owner's model. CharPlayEffectSequence leaves placement at 0, so its
    // model always becomes a ghost that plays the given sequence.
    g.placement = CharPlaceAttach;
    g.buildFlags = focus ? 8u : 0u;
    CharPendingSubmit(g);
}

void CharPlayEffectSequence(AgentId owner, uint32_t fileId, AgentId agent, uint32_t sequence, float time,
                            uint32_t ghostFlags, bool focus) {
    CharPendingGhost g = EffectGhost(owner, fileId, agent, time);
    g.sequence = sequence;
    g.ghostFlags = ghostFlags;
    g.buildFlags = focus ? 10u : 2u;
    CharPendingSubmit(g);
}
