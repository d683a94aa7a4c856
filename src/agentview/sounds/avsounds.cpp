/*
 * Plays the positioned sounds of the agent view, such as impacts, weapon, reaction, swoosh and
 * status sounds, through a table of functions set with AvSetSoundOps. A play call picks an archive
 * file or one of a model's sound names and usually passes it to AvFire or AvFireNamed. Those start
 * the sound at once or, when the archive lacks the file, queue it until AvSoundPollFiles sees it
 * arrive or drops it as too late. The function table, the queue, the impact lookup and the rolling
 * impact count live in one shared state behind Sounds(). AvSoundInit must fill the lookup before
 * impacts can find their files, queued sounds start only through regular polling, and
 * AvSoundShutdown cancels the open fetches.
 */
#include "agentview/sounds/avsounds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "agentview/fetch/avfetch.h"
#include "agentview/trigger/avtrigger.h"
#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "base/time/rand.h"
#include "model/instance/mdlinstsound.h"

namespace {

// For both pairs, own adds 0x2000; the one-shot pair differs from the plain pair by 0x40. AvFlags
// chooses among the four.
constexpr uint32_t kAvFlagsOneShot = 0x41, kAvFlagsOneShotOwn = 0x2041;
constexpr uint32_t kAvFlagsPlain = 0x1, kAvFlagsPlainOwn = 0x2001;
constexpr double kAvQuarter = 1.5;

// Files per category 1..7, for the damage bits 1, 2, 4, ..., 512.
constexpr uint32_t kAvImpactFiles[7][10] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
// Indexed by impact index; a zero means no crowd sound, so only indices 2, 3, 4, 5 and 7 can add
// one.
constexpr uint32_t kAvCrowd[15] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027, 0, 0, 0, 0, 0, 0, 0};
// Used when AvImpactLookup finds no file. Indices 8 to 14 have no category in kAvImpactFiles, so
// their sound comes from here.
constexpr uint32_t kAvDefault[15] = {0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860};
// Indexed by bit position, not by mask. AvPlayImpact tries the first key, then the second, then
// kAvFallbackKey, and stops at the first one for which the model has a sound.
constexpr uint32_t kAvBitKeys[10][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D}};
constexpr uint32_t kAvFallbackKey = 0x371374D6;
constexpr uint32_t kAvModelKeys[8] = {0x300F0AA8, 0xC0933155, 0x9D240AA8, 0x4FA575C2,
                                      0x7F99CF5D, 0x3282286F, 0x301369CE, 0x314AC299};
// Given: the first key of each row of 20.
constexpr uint32_t kAvWeaponRowKeys[12] = {0xD5197425, 0x3634EAA8, 0x9F2F07C6, 0xC645F321, 0x3179E5CB, 0x4F1652C4,
                                           0x4FB099FD, 0x36EB9990, 0x5475D4DB, 0x36FB0255, 0xE5AC3288, 0x3634EAA8};
// Ours: the other 19 keys of a row step from its first by a fixed odd stride, so every
// key of the table is distinct from the given ones' neighbours and stable across runs.
constexpr uint32_t kAvWeaponStride = 0x9E3779B9u;
// Reaction files by flag (0x20, 2, 0x200, 0x40): kind 1 and kind 0.
constexpr uint32_t kAvReactFlags[4] = {0x20, 2, 0x200, 0x40};
constexpr uint32_t kAvReactFiles[2][4] = {{230139, 230040, 230106, 230073}, {230128, 230029, 230095, 230062}};

// Entry of the impact hash. The link is embedded, so a node must stay at its address while it is
// in the table. The key holds the damage bit in the low 16 bits and the category above them, which
// fits because the largest bit is 512.
struct AvImpactNode {
    THashLink<AvImpactNode> link;
    uint32_t key = 0, file = 0;
    bool operator==(uint32_t k) const { return key == k; }
};

// A sound whose file the archive lacked: it plays when the file has come, unless it
// waited so long that it would no longer belong to what caused it.
struct AvWaitingSound {
    char16_t name[4] = {};  // the file's name (with its stream)
    uint32_t flags = 0;
    Vec3 at{0, 0, 0};
    float distance = 0;
    // Copied in by AvFire because its callers build these values in local arrays that are gone by
    // the time a queued sound starts.
    uint32_t vars[3][2] = {};
    uint32_t count = 0;
    bool detach = false;
    FcRequestHandle files = DnNoRequest;
    // Trigger-clock time at which the wait began; AvSoundPollFiles measures lateness from it.
    double since = 0;
    // A sound its caller keeps: the handle goes to handOver(owner) when it starts.
    AvSoundHandOver handOver = nullptr;
    // Passed back to handOver unchanged. It identifies a waiting sound only together with
    // handOver, so owners using different callbacks may share a number.
    uint32_t owner = 0;
};

struct AvSoundState {
    AvSoundOps ops{};
    std::vector<AvWaitingSound> waiting;
    THash<AvImpactNode> impacts;
    std::vector<AvImpactNode> nodes;
    AvImpactRow rows[AvImpactRowCount]{};
    // Ring of impact counts for four spans of 1.5 seconds. The slot at oldest covers the span that
    // begins at start, the following slots cover the later spans, and total is kept equal to their
    // sum.
    uint32_t quarters[4] = {};
    uint32_t oldest = 0, total = 0;
    double start = 0.0;
    double window = 6.0;
    std::vector<std::u16string> names;  // the sound-event scratch
};

// Builds the state on first use, so the hash is set up before it is touched and AvImpactRows is
// readable even before AvSoundInit. The rows run category by category: row 0 is category 1 with
// bit 1, row 10 is category 2 with bit 1.
AvSoundState& Sounds() {
    static AvSoundState state;
    static bool built = false;
    if (!built) {
        built = true;
        state.impacts.HashSetup(&AvImpactNode::link, 128);
        uint32_t n = 0;
        for (uint32_t c = 0; c < 7; ++c)
            for (uint32_t b = 0; b < 10; ++b) state.rows[n++] = {c + 1, 1u << b, kAvImpactFiles[c][b]};
    }
    return state;
}

// Gives null when no create function is installed or the name is null or empty. The other helpers
// accept that null, so callers can chain the result without a check.
HSoundRef AvCreate(const char16_t* name, uint32_t flags, const Vec3& at, float distance) {
    const AvSoundOps& ops = Sounds().ops;
    if (!ops.create3d || !name || !name[0]) return nullptr;
    const float p[3] = {at.x, at.y, at.z};
    return ops.create3d(name, flags, p, distance);
}

// Without a close function in the table the handle goes back through HandleCloseSafe, the
// counterpart of the HandleDuplicate fallback in AvSoundDuplicate.
void AvClose(HSoundRef sound) {
    if (!sound) return;
    if (Sounds().ops.close)
        Sounds().ops.close(sound);
    else
        HandleCloseSafe(sound);
}

// Script values, then the sound plays on by itself.
void AvRelease(HSoundRef sound, const uint32_t (*vars)[2], uint32_t count) {
    // The order matters: script values are set while the handle is still held, then the sound is
    // detached, and the handle is closed last.
    if (!sound) return;
    const AvSoundOps& ops = Sounds().ops;
    for (uint32_t i = 0; i < count; ++i)
        if (ops.setScriptVar) ops.setScriptVar(sound, vars[i][0], vars[i][1]);
    if (ops.detach) ops.detach(sound);
    AvClose(sound);
}

// Ends a sound's request in one of three ways. A handOver callback takes precedence and receives
// ownership of the handle, which is null if creation failed; otherwise the sound is released with
// its script values or simply closed.
void AvStartFile(const AvWaitingSound& w) {
    HSoundRef sound = AvCreate(w.name, w.flags, w.at, w.distance);
    if (w.handOver)
        w.handOver(w.owner, sound, w.flags);
    else if (w.detach)
        AvRelease(sound, w.vars, w.count);
    else
        AvClose(sound);
}

// True when the archive lacks the file w names: w then waits for it to come.
bool AvWaitForFile(AvWaitingSound& w) {
    // A name that gives file id 0 leaves w.files at DnNoRequest, so the result is false and the
    // caller starts the sound immediately.
    const uint32_t file = FileNameToId(w.name);
    // Without anything to play it on there is nothing to fetch for.
    if (file && Sounds().ops.create3d) w.files = AvFetchFiles(&file, 1);
    if (w.files == DnNoRequest) return false;
    w.since = AvGetTriggerClock();
    // The queue holds a copy of w, including its request handle. From here on that copy is the one
    // to cancel or poll, so the caller must not start w itself.
    Sounds().waiting.push_back(w);
    return true;
}

// Fills w's name from a sound name when that names an archive file.
bool AvNameFile(const char16_t* name, AvWaitingSound* w) {
    uint32_t stream = 0;
    const uint32_t file = FileNameToIdStream(name, &stream);
    // Names that are not archive ids, or whose id is beyond FileIdMax, leave w's name untouched;
    // the caller then plays the original string directly.
    if (!file || file > FileIdMax) return false;
    FileIdStreamToName(file, stream, w->name);
    return true;
}

// A one-shot sound of an archive file: played now, or once its file has come. With
// detach its script values are set and it is let go; else the handle is closed.
void AvFire(uint32_t file, uint32_t flags, const Vec3& at, float distance, const uint32_t (*vars)[2],
            uint32_t count, bool detach) {
    AvWaitingSound w;
    FileIdToName(file, w.name);
    w.flags = flags, w.at = at, w.distance = distance, w.detach = detach;
    // The waiting record has room for three script values, so further ones would be dropped.
    w.count = std::min(count, 3u);
    for (uint32_t i = 0; i < w.count; ++i) w.vars[i][0] = vars[i][0], w.vars[i][1] = vars[i][1];
    if (!AvWaitForFile(w)) AvStartFile(w);
}

// A one-shot of a model's sound name: an archive file waits for its file as AvFire's.
void AvFireNamed(const std::u16string& name, uint32_t flags, const Vec3& at) {
    AvWaitingSound w;
    // Other names have nothing to fetch and play directly; the handle is closed because nobody
    // keeps it.
    if (!AvNameFile(name.c_str(), &w)) {
        AvClose(AvCreate(name.c_str(), flags, at, 0));
        return;
    }
    w.flags = flags, w.at = at;
    if (!AvWaitForFile(w)) AvStartFile(w);
}

// Adds one impact to the rolling count, first moving the ring forward to the current time. Old
// impacts expire only here, so between impacts AvImpactRate still returns the total as of the last
// one.
void AvCountImpact() {
    AvSoundState& s = Sounds();
    const double now = AvGetTriggerClock();
    // After 12 seconds or more the whole ring is out of date, so it restarts at the current time
    // instead of being stepped forward.
    if (now - s.start >= 8 * kAvQuarter) {
        for (uint32_t& q : s.quarters) q = 0;
        s.oldest = 0;
        s.total = 0;
        s.start = now;
    } else {
        const double passed = std::floor((now - s.start) / kAvQuarter);
        // Drops just enough old spans for the current time to fall into the newest slot. With
        // start 0 and now 7.0, passed is 4: one span is dropped, start becomes 1.5 and oldest
        // becomes 1. The impact then lands 3 spans in, at slot (1 + 3) % 4 = 0, the one just
        // emptied.
        if (passed >= 4) {
            for (uint32_t i = 0; i < uint32_t(passed) - 3; ++i) {
                s.total -= s.quarters[s.oldest];
                s.quarters[s.oldest] = 0;
                s.oldest = (s.oldest + 1) % 4;
                s.start += kAvQuarter;
            }
        }
    }
    // The clamp to 0..3 keeps the slot valid if the clock reads earlier than start or rounding
    // pushes the quotient to 4.
    const double into = std::max(0.0, std::floor((now - s.start) / kAvQuarter));
    s.quarters[(s.oldest + uint32_t(std::min(into, 3.0))) % 4] += 1;
    s.total += 1;
}

uint32_t AvFlags(bool own, bool plain) {
    return plain ? (own ? kAvFlagsPlainOwn : kAvFlagsPlain) : (own ? kAvFlagsOneShotOwn : kAvFlagsOneShot);
}

bool AvPickInto(HModel model, uint32_t key, std::u16string* out) {
    char16_t name[260];
    if (!AvPickModelSound(model, key, name, 260)) return false;
    *out = name;
    return true;
}

}  // namespace

// The table is copied, so the caller's may go away afterwards. Null installs an empty table: new
// sounds are then not created and no new files are fetched.
void AvSetSoundOps(const AvSoundOps* ops) { Sounds().ops = ops ? *ops : AvSoundOps{}; }

const AvImpactRow* AvImpactRows() { return Sounds().rows; }

uint32_t AvModelSoundKey(uint32_t index) {
    ED_ASSERT_MSG(index < 8, "AvModelSoundKey: index outside 0..7");
    return kAvModelKeys[index];
}

// Row index / 20 gives the first key and index % 20 the number of strides, with unsigned
// wrap-around. Index 45 is row 2, step 5: 0x9F2F07C6 + 5 x 0x9E3779B9 gives 0xB6446863.
uint32_t AvWeaponKey(uint32_t index) {
    ED_ASSERT_MSG(index < AvWeaponKeyCount, "AvWeaponKey: index outside the table");
    return kAvWeaponRowKeys[index / 20] + (index % 20) * kAvWeaponStride;
}

void AvSoundInit() {
    AvSoundState& s = Sounds();
    // Unlink before the vector is reassigned, since the hash points into its elements. For the
    // same reason nodes must not be resized once the loop has linked them.
    s.impacts.UnlinkAll();
    s.nodes.assign(AvImpactRowCount, AvImpactNode{});
    for (uint32_t i = 0; i < AvImpactRowCount; ++i) {
        AvImpactNode& n = s.nodes[i];
        n.key = s.rows[i].bit | (s.rows[i].category << 16);
        n.file = s.rows[i].file;
        s.impacts.Add(&n, HashUInt32(&n.key));
    }
    s.window = 4 * kAvQuarter;
    for (uint32_t& q : s.quarters) q = 0;
    s.oldest = s.total = 0;
    // The module start sets the trigger clock to 0 right after.
    s.start = 0.0;
}

void AvSoundShutdown() {
    AvSoundState& s = Sounds();
    s.impacts.UnlinkAll();
    s.nodes.clear();
    s.names.clear();
    // Cancel before clearing; the queue holds the request handles, and dropping the entries first
    // would leave nothing to cancel with.
    for (AvWaitingSound& w : s.waiting) AvFetchCancel(&w.files);
    s.waiting.clear();
}

uint32_t AvImpactCrowdFile(uint32_t index) { return index < 15 ? kAvCrowd[index] : 0; }
uint32_t AvImpactDefaultFile(uint32_t index) { return index < 15 ? kAvDefault[index] : 0; }

// The listed types map to 8..14, which play from the default table. Other types become index 3,
// which has its own files per damage bit.
uint32_t AvImpactIndexForType(uint32_t type) {
    switch (type) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}

// Packs the key exactly as AvSoundInit does. Bit 4 in category 2 gives 0x20004 and finds file
// 78332. An unknown pair, or a call before the table is filled, gives 0.
uint32_t AvImpactLookup(uint32_t category, uint32_t bit) {
    const uint32_t key = bit | (category << 16);
    const AvImpactNode* n = Sounds().impacts.Find(key, HashUInt32(&key));
    return n ? n->file : 0;
}

uint32_t AvImpactRate() { return Sounds().total; }

// Counts the impact, may add a crowd sound, then plays one sound for a damage bit chosen from the
// mask. Index 0 prefers the model's own sounds; other indices, and models without a match, use the
// file tables.
void AvPlayImpact(HModel model, uint32_t index, uint32_t mask, const Vec3& at, float distance, bool flag1,
                  bool flag2, bool own) {
    ED_ASSERT_MSG(index < 15, "AvPlayImpact: impact index outside 0..14");
    ED_ASSERT_MSG(mask & 0x3FF, "AvPlayImpact: an empty damage mask");
    AvCountImpact();
    // The current impact is already counted, so the sixteenth in the window is the first that can
    // add a crowd sound, with a chance of one in six. It plays in addition to the impact sound,
    // not in its place.
    if (Sounds().total > 15 && kAvCrowd[index] && RandUIntThread() % 6 == 0)
        AvFire(kAvCrowd[index], kAvFlagsOneShot, at, distance, nullptr, 0, false);

    uint32_t bits[10], count = 0;
    for (uint32_t b = 0; b < 10; ++b)
        if (mask & (1u << b)) bits[count++] = b;
    // The mask check above ensures at least one usable bit, so the modulo does not divide by zero.
    // Mask 0x5 chooses evenly between positions 0 and 2.
    const uint32_t bit = count == 1 ? bits[0] : bits[RandUIntThread() % count];

    const uint32_t flags = own ? kAvFlagsPlainOwn : kAvFlagsPlain;
    uint32_t vars[2][2], n = 0;
    // Set flags are packed from the front, so flag2 alone occupies entry 0 and n is 1.
    if (flag1) vars[n][0] = 0xD2064289, vars[n++][1] = 1;
    if (flag2) vars[n][0] = 0xD204D98E, vars[n++][1] = 1;
    std::u16string name;
    if (index == 0 && model &&
        (AvPickInto(model, kAvBitKeys[bit][0], &name) || AvPickInto(model, kAvBitKeys[bit][1], &name) ||
         AvPickInto(model, kAvFallbackKey, &name))) {
        AvRelease(AvCreate(name.c_str(), flags, at, distance), vars, n);
        return;
    }
    // Index 0 has no category of its own and borrows the files of category 3.
    uint32_t file = AvImpactLookup(index == 0 ? 3 : index, 1u << bit);
    if (!file) file = kAvDefault[index];
    if (file) AvFire(file, flags, at, distance, vars, n, true);
}

// Picks one of the model's names for the key at random and copies it to out. The size includes the
// terminator; a name that does not fit is refused rather than cut short, leaving out empty and the
// result false.
bool AvPickModelSound(HModel model, uint32_t key, char16_t* out, uint32_t size) {
    AvSoundState& s = Sounds();
    // The name list is shared to reuse its memory, so it must be empty on entry and is cleared
    // before returning. A nested call while it is filled would trip this check.
    ED_ASSERT_MSG(s.names.empty(), "AvPickModelSound: the scratch is in use");
    if (size) out[0] = 0;
    if (!model || !size) return false;
    ModelGetSoundNames(model, key, &s.names);
    bool found = false;
    if (!s.names.empty()) {
        const uint32_t count = uint32_t(s.names.size());
        const std::u16string& pick = s.names[count == 1 ? 0 : RandUIntThread() % count];
        if (pick.size() < size) {
            pick.copy(out, pick.size());
            out[pick.size()] = 0;
            found = !pick.empty();
        }
    }
    s.names.clear();
    return found;
}

void AvPlayModelSound(HModel model, uint32_t index, const Vec3& at, bool own) {
    ED_ASSERT_MSG(index < 8, "AvPlayModelSound: index outside 0..7");
    if (!model) return;
    std::u16string name;
    if (AvPickInto(model, kAvModelKeys[index], &name)) AvFireNamed(name, AvFlags(own, false), at);
}

// Each b selects a block of 20, and a and hand select within it: hand 1, a 3, b 2 gives 20 + 4 + 1
// = 25. An a of 0 counts as 2. With hand 0 or 1, a must stay within 1..10 or the index runs into
// the next block. The 64-bit arithmetic keeps results below zero recognisable, so they become -1.
int32_t AvWeaponSoundIndex(uint32_t hand, uint32_t a, uint32_t b) {
    if (a == 0) a = 2;
    const int64_t index = 20 * (int64_t(b) - 1) + 2 * (int64_t(a) - 1) + int64_t(hand);
    return index < 0 || index >= int64_t(AvWeaponKeyCount) ? -1 : int32_t(index);
}

void AvPlayWeaponSound(HModel model, uint32_t hand, uint32_t a, uint32_t b, const Vec3& at, bool own) {
    ED_ASSERT_MSG(b != 0, "AvPlayWeaponSound: b is 0");
    const int32_t index = AvWeaponSoundIndex(hand, a, b);
    if (index < 0 || !model) return;
    std::u16string name;
    if (AvPickInto(model, AvWeaponKey(uint32_t(index)), &name)) AvFireNamed(name, AvFlags(own, false), at);
}

void AvPlayReactionSound(uint32_t kind, uint32_t flags, const Vec3& at, bool own) {
    // Without a quality function the level counts as 3. Level 0 silences these sounds and level 1
    // keeps just those with own set.
    const uint32_t quality = Sounds().ops.quality ? Sounds().ops.quality() : 3;
    if (quality == 0 || (!own && quality < 2)) return;
    if (kind > 1) return;
    // The first match in table order wins, so flags 0x42 play the sound for 2 and not the one for
    // 0x40.
    for (uint32_t i = 0; i < 4; ++i)
        if (flags & kAvReactFlags[i]) {
            AvFire(kAvReactFiles[kind][i], AvFlags(own, false), at, 0, nullptr, 0, false);
            return;
        }
}

void AvPlaySwoosh(const Vec3& from, const Vec3& to, float duration, bool own) {
    // The sound sits nine tenths of the way along the path, close to its end.
    const Vec3 at{from.x + 0.9f * (to.x - from.x), from.y + 0.9f * (to.y - from.y), from.z + 0.9f * (to.z - from.z)};
    // Script value in milliseconds: a duration of 0.5 gives 280, while 0.3 gives 80 and is raised
    // to 100. The upper limit keeps the conversion to 32 bits in range.
    const double ms = std::trunc((double(duration) - double(0.22f)) * 1000.0);
    const uint32_t vars[1][2] = {{0xF604410C, uint32_t(std::max(100.0, std::min(ms, 4.0e9)))}};
    AvFire(AvSwooshFile, AvFlags(own, true), at, 0, vars, 1, true);
}

void AvPlayStatusSound(uint32_t a, uint32_t mask, uint32_t c, const Vec3& at, bool own) {
    uint32_t high = 0;
    // Keeps the position of the highest set bit: mask 0x14 gives 4. An empty mask gives 0, the
    // same as mask 1.
    for (uint32_t b = 0; b < 32; ++b)
        if (mask & (1u << b)) high = b;
    const uint32_t vars[3][2] = {{0x590BA63D, a}, {0x590BC47E, c}, {0x590BC668, high}};
    AvFire(AvStatusFile, AvFlags(own, true), at, 0, vars, 3, true);
}

void AvPlayReactionAt(uint32_t index, const Vec3& at, bool own) {
    ED_ASSERT_MSG(index == 0, "AvPlayReactionAt: index is not 0");
    AvFire(AvReactionAtFile, AvFlags(own, false), at, 0, nullptr, 0, false);
}

void AvCloseSound(HSoundRef sound) { AvClose(sound); }

// Does not wait for a file to arrive. The caller owns the returned handle and gives it back with
// AvCloseSound.
HSoundRef AvPlayNamedAt(const char16_t* name, uint32_t flags, const Vec3& at) { return AvCreate(name, flags, at, 0); }

// Returns the handle directly when the sound can be created now, and handOver is then not called.
// Null means either that the sound is queued, with the handle coming later through handOver, or
// that creation failed; AvSoundWaitsFor tells the two apart.
HSoundRef AvPlayNamedFor(const char16_t* name, uint32_t flags, const Vec3& at, uint32_t owner,
                         AvSoundHandOver handOver) {
    AvWaitingSound w;
    if (!name || !AvNameFile(name, &w)) return AvCreate(name, flags, at, 0);
    w.flags = flags, w.at = at, w.owner = owner, w.handOver = handOver;
    return AvWaitForFile(w) ? nullptr : AvCreate(name, flags, at, 0);
}

bool AvSoundWaitsFor(uint32_t owner, AvSoundHandOver handOver) {
    for (const AvWaitingSound& w : Sounds().waiting)
        if (w.handOver == handOver && w.owner == owner) return true;
    return false;
}

// Call this before the owner goes away, or a queued sound could still be handed to it. Sounds
// already handed over are not affected.
void AvSoundForget(uint32_t owner, AvSoundHandOver handOver) {
    std::vector<AvWaitingSound>& all = Sounds().waiting;
    // The index advances only when nothing was erased, because the next entry moves into the freed
    // place.
    for (size_t i = 0; i < all.size();) {
        if (all[i].handOver == handOver && all[i].owner == owner) {
            AvFetchCancel(&all[i].files);
            all.erase(all.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

bool AvSoundPlaying(HSoundRef sound) {
    const AvSoundOps& ops = Sounds().ops;
    return sound && ops.isPlaying && ops.isPlaying(sound) != 0;
}

void AvSoundMove(HSoundRef sound, const Vec3& at) {
    const AvSoundOps& ops = Sounds().ops;
    const float p[3] = {at.x, at.y, at.z};
    if (sound && ops.setPosition) ops.setPosition(sound, p);
}

float AvSoundAmplitude(HSoundRef sound) {
    const AvSoundOps& ops = Sounds().ops;
    return sound && ops.amplitude ? ops.amplitude(sound) : 0.0f;
}

void AvSoundStop(HSoundRef sound) {
    const AvSoundOps& ops = Sounds().ops;
    if (sound && ops.stop) ops.stop(sound, 0);
}

HSoundRef AvSoundDuplicate(HSoundRef sound) {
    if (!sound) return nullptr;
    const AvSoundOps& ops = Sounds().ops;
    return ops.duplicate ? ops.duplicate(sound) : HandleDuplicate(sound);
}

void AvPlaySoundAt(uint32_t file, const Vec3& at, bool own) {
    AvFire(file, AvFlags(own, false), at, 0, nullptr, 0, false);
}

void AvSoundPollFiles() {
    std::vector<AvWaitingSound>& w = Sounds().waiting;
    if (w.empty()) return;
    AvFetchPump();
    const double now = AvGetTriggerClock();
    for (size_t i = 0; i < w.size();) {
        // Lateness is tested first, so an overdue sound is dropped even if its file has just
        // arrived. Its handOver is not called, and AvSoundWaitsFor then no longer reports it.
        const bool late = now - w[i].since > AvSoundWaitLimit;
        if (late)
            AvFetchCancel(&w[i].files);
        else if (!AvFetchArrived(&w[i].files)) {
            ++i;
            continue;
        }
        // Copied and erased before starting, because the handOver callback may itself queue or
        // forget sounds and so change this vector.
        const AvWaitingSound ready = w[i];
        w.erase(w.begin() + std::ptrdiff_t(i));
        if (!late) AvStartFile(ready);
    }
}

uint32_t AvSoundWaitingCount() { return uint32_t(Sounds().waiting.size()); }
