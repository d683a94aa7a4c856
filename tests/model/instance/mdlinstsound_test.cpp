// Sound variables and keyed sound names of an instance, and its impostor distance.
#include "model/instance/mdlinstsound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/seq/mdlseqevents.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

// A placed instance of the minimal sample, closed at the end of the scope. The model goes straight
// into the rebuilt stream of a fresh id.
struct SoundInstance {
    HModel h;
    explicit SoundInstance(uint32_t flags = 0x20) {
        const uint32_t id = FreshId();
        WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleMinimal()));
        const Vec3 p{0, 0, 0};
        h = ModelCreate(FileIdName(id).c_str(), &p, flags);
    }
    ~SoundInstance() { HandleClose(h); }
    CModelInstance* operator->() const { return ModelFromHandle(h); }
};

// One call of the script variable hook. Comparing whole vectors of these checks the order of the
// calls as well as their values.
struct Recorded {
    Handle sound;
    uint32_t key, value;
    bool operator==(const Recorded&) const = default;
};
// Global because the hook lambda captures nothing; the test empties it before use.
std::vector<Recorded> g_vars;

TEST(ModelInstanceSound, VariablesStaySortedAndOnlyChangesReachTheSounds) {
    ModelSoundOps ops;
    ops.setScriptVar = [](Handle s, uint32_t k, uint32_t v) { g_vars.push_back({s, k, v}); };
    // The new table lies on this stack frame, so the one it replaces is kept and put back before
    // the test returns.
    const ModelSoundOps* old = ModelSetSoundOps(&ops);
    g_vars.clear();
    SoundInstance m;
    Handle a = reinterpret_cast<Handle>(uintptr_t(0x10)), b = reinterpret_cast<Handle>(uintptr_t(0x20));
    m->sounds = {a, b};
    ModelSetSoundVar(m.h, 7, 1);
    ModelSetSoundVar(m.h, 3, 2);
    ModelSetSoundVar(m.h, 9, 3);
    ModelSetSoundVar(m.h, 3, 2);  // equal: nothing
    ModelSetSoundVar(m.h, 7, 4);
    // The keys were set in the order 7, 3, 9 but are kept sorted, and key 7 has changed from 1 to
    // 4 without a second entry.
    EXPECT_EQ(m->soundVars, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}, {7, 4}, {9, 3}}));
    // The calls follow the order of setting, not of the keys, and each change goes to a and then
    // b. Four changes to two sounds make eight calls.
    EXPECT_EQ(g_vars, (std::vector<Recorded>{{a, 7, 1}, {b, 7, 1}, {a, 3, 2}, {b, 3, 2}, {a, 9, 3}, {b, 9, 3},
                                             {a, 7, 4}, {b, 7, 4}}));
    // The handles are made up, so the list is emptied before the instance ends and would close the
    // sounds it still holds.
    m->sounds.clear();
    ModelSetSoundOps(old);
}

TEST(ModelInstanceSound, KeyedNamesInOrderAndBadIndexSkipped) {
    // Two sound events, then keyed records {name index, spare, key} sorted by key.
    const uint32_t keyed[][3] = {{0, 0, 1}, {1, 0, 4}, {2, 0, 4}, {9, 0, 4}, {0, 0, 6}};
    // The keyed records start behind two event records of 22 bytes, at byte 44. The 0xEE filler
    // would show up as wrong keys if the reader started too early.
    std::vector<uint8_t> bytes(2 * 22 + sizeof keyed, 0xEE);
    std::memcpy(bytes.data() + 44, keyed, sizeof keyed);
    ModelAnimData a;
    a.soundEventCount = 2;
    a.keyedSoundCount = 5;
    a.soundEvents = bytes.data();
    a.soundNames = {u"step", u"swing", u"hit"};
    // Key 4 matches name indices 1, 2 and 9; with three names, 9 is skipped with one log line.
    // Keys 0, 5 and 7 lie before, between and after the stored keys and find nothing.
    struct Case {
        uint32_t key;
        std::vector<std::u16string> want;
        int logged;
    } cases[] = {{4, {u"swing", u"hit"}, 1}, {1, {u"step"}, 0}, {6, {u"step"}, 0}, {5, {}, 0}, {0, {}, 0}, {7, {}, 0}};
    for (const Case& c : cases) {
        LogLines log(2);
        // The entry already in the list must survive, because names are appended to what the
        // caller passes.
        std::vector<std::u16string> names{u"kept"};
        ModelAnimSoundNames(&a, c.key, &names);
        EXPECT_EQ(std::vector<std::u16string>(names.begin() + 1, names.end()), c.want) << c.key;
        EXPECT_EQ(names[0], u"kept");
        EXPECT_EQ(int(log.Take().size()), c.logged) << c.key;
    }
}

TEST(ModelInstanceSound, ImpostorDistance) {
    SoundInstance m;
    ASSERT_TRUE(ModelIsValid(m.h));
    // The test edits the animation data behind the instance, so its flags and distance are saved
    // here and restored at the end.
    ModelAnimData* anim = m->anim;
    const uint32_t oldFlags = anim->flags;
    const float oldDistance = anim->impostorDistance;
    anim->flags &= ~ModelAnimImpostor;
    ModelSetImpostorDistance(m.h, 5);
    EXPECT_TRUE(std::isinf(m->impostorDistance));  // the data has no impostor: never one
    anim->flags |= ModelAnimImpostor;
    anim->impostorDistance = 50;
    // Zero takes the distance of the data, and the instance stores it squared: 50 * 50 = 2500.
    ModelSetImpostorDistance(m.h, 0);
    EXPECT_EQ(m->impostorDistance, 2500.0f);
    // The square keeps the sign of its input, so -3 gives -9 and not 9.
    ModelSetImpostorDistance(m.h, -3);
    EXPECT_EQ(m->impostorDistance, -9.0f);
    // Set by hand, with no impostor built, to reach the branch that switches the flag. Infinity
    // must clear the impostor flag and mark the instance dirty; a finite distance sets the flag
    // again.
    m->hasImpostor = true;
    m->flags = (m->flags | ModelFlagImpostor) & ~ModelFlagDirty;
    ModelSetImpostorDistance(m.h, std::numeric_limits<float>::infinity());
    EXPECT_EQ(m->flags & (ModelFlagImpostor | ModelFlagDirty), ModelFlagDirty);
    ModelSetImpostorDistance(m.h, 10);
    EXPECT_EQ(m->flags & ModelFlagImpostor, ModelFlagImpostor);
    m->hasImpostor = false;
    anim->flags = oldFlags;
    anim->impostorDistance = oldDistance;
}

}  // namespace

namespace {

struct Started {
    std::u16string name;
    uint32_t flags;
};
std::vector<Started> g_started;
std::vector<std::pair<Handle, Vec3>> g_moved;
// The one handle the ended hook reports as finished.
Handle g_ended = nullptr;
std::vector<Handle> g_closed;

TEST(ModelInstanceSound, EventSoundsStartFollowAndEnd) {
    ModelSoundOps ops;
    // The list has grown before the handle is made, so the handles are 0x100, 0x200 and so on:
    // distinct and not null.
    ops.create3d = [](const char16_t* name, uint32_t flags) {
        g_started.push_back({name, flags});
        return reinterpret_cast<Handle>(uintptr_t(0x100 * g_started.size()));
    };
    ops.setPosition = [](Handle s, const Vec3* p) { g_moved.push_back({s, *p}); };
    ops.ended = [](Handle s) { return s == g_ended; };
    ops.close = [](Handle s) { g_closed.push_back(s); };
    const ModelSoundOps* old = ModelSetSoundOps(&ops);
    g_started.clear();
    g_moved.clear();
    g_closed.clear();
    {
        // The instance lives in an inner block so that it ends while the recording hooks are still
        // installed.
        MdlDescModel desc = MdlSampleArm();
        desc.soundNames = {u"step.wav"};
        TestInstance m(WriteModel(desc));
        ModelAnimData* a = m->anim;
        // Two events: sequence 0 at 500 ticks, and one of the model itself (index 0x10000).
        std::vector<uint8_t> events(2 * 22, 0);
        // Both indices come first, in 8 bytes, then 18 bytes for each event with the time at 0 and
        // the position at 12: 8 + 2 * 18 = 44. The second event keeps time and position 0.
        const uint32_t indices[2] = {0, 0x10000};
        std::memcpy(events.data(), indices, 8);
        const int32_t time = 500;
        std::memcpy(events.data() + 8, &time, 4);
        const int16_t at[3] = {10, 0, 0};
        std::memcpy(events.data() + 8 + 12, at, 6);
        const uint8_t* keepEvents = a->soundEvents;
        const uint32_t keepCount = a->soundEventCount;
        a->soundEvents = events.data();
        a->soundEventCount = 2;
        ModelSeqRunSounds(m.operator->(), 0, 0, 500);  // [0, 500): not yet
        EXPECT_TRUE(g_started.empty());
        // The start of a range counts and its end does not, so an event on the border of two
        // ranges starts once.
        ModelSeqRunSounds(m.operator->(), 0, 500, 1000);
        ModelStartModelSounds(m.operator->());
        ASSERT_EQ(g_started.size(), 2u);
        EXPECT_EQ(g_started[0].flags, 0x801u);
        EXPECT_EQ(g_started[1].flags, 0x811u);
        EXPECT_EQ(g_started[0].name, u"step.wav");  // archive-id models keep the name
        // The instance moves: its live sounds follow; an ended one is dropped.
        const Vec3 p{100, 0, 0};
        ModelSetPosition(m.h, &p);
        // Forgets any moves made so far, so that the count below is that of ModelMoveSounds alone.
        g_moved.clear();
        g_ended = m->sounds[1];
        ModelMoveSounds(m.operator->());
        ASSERT_EQ(m->sounds.size(), 1u);
        EXPECT_EQ(g_closed, std::vector<Handle>{g_ended});
        ASSERT_EQ(g_moved.size(), 1u);
        // The instance at x = 100 plus the event's own offset of 10.
        EXPECT_FLOAT_EQ(g_moved[0].second.x, 110);
        EXPECT_TRUE(m->flags & ModelFlagLiveSounds);
        // The data must stop pointing at the local buffer before that buffer goes out of scope.
        a->soundEvents = keepEvents;
        a->soundEventCount = keepCount;
    }
    // The instance closes the sound still playing.
    EXPECT_EQ(g_closed.size(), 2u);
    ModelSetSoundOps(old);
}

}  // namespace
