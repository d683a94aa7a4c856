// Expansion of shipped model streams into rebuilt and collision streams, through the
// run's archive: byte-exact round trips against hand-assembled streams, the two-call
// form of interface models, failure reports, levels of detail, merging animation
// files and the cases where expansion must not store its result.
#include "model/bloat/mdlbloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "model/bloat/mdlcode.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsource.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

using namespace mdltest;

using Bytes = std::vector<uint8_t>;

// False means the stream could not be opened. A stream that opens but yields no data gives true
// with an empty vector, and clearing first keeps bytes of an earlier read from passing as this
// one's.
bool ReadStream(uint32_t id, uint32_t stream, Bytes* out) {
    out->clear();
    HFile file = FileOpenInArchive(Archive(), id, stream, FileFlagRead, nullptr);
    if (!file) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    if (data) out->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // The buffer belongs to the file, so it is copied out above and handed back while the handle
    // is still open.
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    return true;
}

// True for an empty stream as well, since it tests opening and not content.
bool HasStream(uint32_t id, uint32_t stream) {
    Bytes ignored;
    return ReadStream(id, stream, &ignored);
}

// Gives an empty vector both for a chunk of size 0 and for one whose lock returns null, where size
// stays 0. Tests that expect an empty chunk therefore do not tell it from an absent one. The riff
// borrows the bytes of the file, so they must stay in place until the close.
Bytes ChunkOf(const Bytes& file, uint32_t chunk) {
    HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(file.size()), file.data());
    uint32_t size = 0;
    const auto* p = static_cast<const uint8_t*>(RiffLockChunk(riff, chunk, &size));
    Bytes out(p, p + size);
    if (p) RiffUnlockChunk(riff, chunk);
    HandleClose(riff);
    return out;
}

// Overwrites four bytes in host order without a bounds check; the offset plus 4 must lie within
// the vector.
void Put32(Bytes* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) b.insert(b.end(), reinterpret_cast<const uint8_t*>(&w), reinterpret_cast<const uint8_t*>(&w) + 4);
    return b;
}

// The packed form of (0, 0, -1) and what it unpacks to, worked out from the packing
// rule: a = 2^31 / 65537 and b = 2^29 / 32769 rounded, bit 15 for the negative z.
void DownNormal(float out[3]) {
    // The first product is 65537 / 65536, so x is 1 / 65536, about 0.0000153; y is 32769 / 32768 -
    // 1, about 0.0000305. The z term rounds to -1 as a float, so only x and y differ from (0, 0,
    // -1), yet that is enough to break a byte comparison.
    const double x = 32768.0 * 65537.0 / 2147483648.0 - 1.0;
    const double y = 16384.0 * 32769.0 / 536870912.0 - 1.0;
    out[0] = float(x), out[1] = float(y), out[2] = -float(std::sqrt(1.0 - (x * x + y * y)));
}

// What arm-source.mdl must expand to, assembled from the rebuilt writer.
MdlDescModel ExpectedArm() {
    // The sample has its normals and rotations as authored, while expansion stores what the packed
    // forms decode to. Both are replaced here, the normal being the 12 bytes at offset 12 of each
    // 32-byte vertex.
    MdlDescModel m = MdlSampleArm();
    float n[3];
    DownNormal(n);
    for (uint32_t v = 0; v < 3; ++v) std::memcpy(&m.geometry.geosets[0].vertices[32 * v + 12], n, 12);
    for (MdlDescBone& b : m.animation.bones) {
        // This is the identity rotation. Its dot product with the first key is simply q[3], which
        // is why the first key is judged by q[3] alone below.
        float previous[4] = {0, 0, 0, 1};
        for (size_t k = 0; k < b.rotations.size(); ++k) {
            std::array<float, 4> q;
            MdlAnglesToQuat(MdlSourceAngleWord(0), MdlSourceAngleWord(0), MdlSourceAngleWord(b.rotations[k].second),
                            q.data());
            // q and -q are the same rotation, so the sign is chosen to keep neighbouring keys on
            // the same side. A first key of (0, 0, 0.6, -0.8) has dot -0.8 and is stored as (0, 0,
            // -0.6, 0.8). The comparison uses the previous key after its own flip, so one flip can
            // carry on down the track.
            const float dot = k ? q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] : q[3];
            if (dot < 0)
                for (float& f : q) f = -f;
            std::memcpy(previous, q.data(), 16);
            b.quaternions.push_back(q);
        }
    }
    return m;
}

// Runs each test with the expansion callbacks installed in the loader, so that ModelLoad can
// expand a model that has just its source. Tests store sources in the run's shared archive under
// fresh ids, expand them with Bloat or by loading, then read the streams or the loaded data.
class MdlBloatTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first use of the archive comes before the callbacks are set, so it is there for any
        // stream a load asks for.
        Archive();
        MdlBloatFillLoadOps(&ops_);
        previous_ = MdlLoadSetOps(&ops_);
    }
    void TearDown() override {
        // Clearing the cache makes models loaded under these callbacks go before the earlier
        // callbacks return.
        ModelDataCacheClear();
        MdlLoadSetOps(previous_);
    }
    // Stores the source as stream 0 of a fresh id and expands it.
    uint32_t Source(const MdlDescSource& desc) {
        // Stream 2 does not exist yet when this returns; it comes from Bloat or from the first
        // load.
        const uint32_t id = FreshId();
        WriteStream(id, MDL_STREAM_SOURCE, MdlWriteSource(desc));
        return id;
    }
    // Reads the source back from the archive, so the bytes expanded are those stored. Without a
    // slot the whole expansion happens in one call; with one, the state in it must be passed again
    // for the second call.
    bool Bloat(uint32_t id, MdlBloatState** slot = nullptr) {
        Bytes source;
        EXPECT_TRUE(ReadStream(id, MDL_STREAM_SOURCE, &source));
        return MdlBloat(id, uint32_t(source.size()), source.data(), slot);
    }
    // Asks for the animation alone. The result stays null if the load does not set it, and most
    // callers use it without a check, so a failed load ends the test there.
    ModelAnimData* LoadAnim(uint32_t id) {
        ModelAnimData* anim = nullptr;
        ModelLoad(FileIdName(id).c_str(), nullptr, &anim, nullptr);
        return anim;
    }
    // The loader is given the address of this member, so it has to live until TearDown puts the
    // previous table back.
    MdlLoadOps ops_;
    const MdlLoadOps* previous_ = nullptr;
};

TEST_F(MdlBloatTest, ArmSourceExpandsToTheHandAssembledStreams) {
    const uint32_t id = Source(MdlSampleArmSource());
    ASSERT_TRUE(Bloat(id));
    const MdlDescModel m = ExpectedArm();
    Bytes geometry = MdlWriteGeometry(m.geometry);
    Put32(&geometry, 8, 0x08);  // the source's section flags: geosets only
    Put32(&geometry, 40, 0), Put32(&geometry, 44, 0);  // no reduction asked
    Bytes animation = MdlWriteAnimation(m.animation);
    Put32(&animation, 8, 0x10);  // bones only
    // The chunk order matters, since the stream is compared as a whole further down and not just
    // chunk by chunk.
    const Bytes expected2 = MdlWriteChunkFile(
        2, {{MdlChunkGeometry, geometry}, {MdlChunkTexNames, MdlWriteNameList(m.texNames)}, {MdlChunkAnimation, animation}});
    // The chunk is 24 bytes: an 8-byte head and one 16-byte record made of the last word here and
    // the three floats. EverySectionSurvivesTheRoundTrip checks the same layout by size with three
    // records.
    Bytes bound = Words({1, 1, 0});
    const float b[3] = {30.0f, 10.0f, -10.0f};
    bound.insert(bound.end(), reinterpret_cast<const uint8_t*>(b), reinterpret_cast<const uint8_t*>(b) + 12);
    const Bytes expected11 =
        MdlWriteChunkFile(2, {{MdlChunkCollisionHeader, Words({1, 0, 0})}, {MdlChunkBounds, bound}});
    Bytes stream2, stream11;
    ASSERT_TRUE(ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2));
    ASSERT_TRUE(ReadStream(id, MDL_STREAM_COLLISION, &stream11));
    // The chunks are compared before the full streams so that a difference is first reported
    // against the chunk that holds it.
    EXPECT_EQ(ChunkOf(stream2, MdlChunkGeometry), geometry);
    EXPECT_EQ(ChunkOf(stream2, MdlChunkAnimation), animation);
    EXPECT_EQ(stream2, expected2);
    EXPECT_EQ(stream11, expected11);
    EXPECT_FALSE(HasStream(id, MDL_STREAM_UI_IMPOSTOR));

    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    ModelLoad(FileIdName(id).c_str(), &geom, &anim, nullptr);
    ASSERT_EQ(geom->geosets.size(), 1u);
    EXPECT_EQ(geom->geosets[0].vertexCount, 3u);
    EXPECT_EQ(anim->bones.size(), 3u);
    EXPECT_EQ(anim->sequences.size(), 1u);
}

// Every section of both chunks, the name lists, collision lines and surfaces.
TEST_F(MdlBloatTest, EverySectionSurvivesTheRoundTrip) {
    MdlDescSource desc = MdlSampleArmSource();
    MdlDescModel& m = desc.model;
    m.geometry = FullGeometry();
    // Cloth is taken out because ClothIsExpandedIntoTheGeometry covers it; the sound event counts
    // are cleared further down because SoundEventsFollowTheMergedSequences covers those.
    m.geometry.clothSection = false;
    m.geometry.cloth.clear();
    m.geometry.classFlags = 0x1234;
    m.animation = FullAnimation();
    m.animation.soundEvents = m.animation.keyedSounds = 0;
    m.animation.fileFlags = 0x77;
    m.animation.flags = 0x1;
    m.soundNames = {u"a.wav", u"b.wav"};
    m.matNames = {u"stone"};
    m.attachNames = {u"hat"};
    desc.collisionLines = 2;
    desc.surfaceGroups = {1, 3};
    const uint32_t id = Source(desc);
    ASSERT_TRUE(Bloat(id));

    MdlDescModel expected = ExpectedArm();
    // This assignment also brings back the authored normals, so the unpacked one has to be written
    // again, at byte 12 for vertex 0 and at bytes 44 and 76 for vertices 1 and 2.
    expected.geometry = m.geometry;
    float n[3];
    DownNormal(n);
    std::memcpy(&expected.geometry.geosets[0].vertices[12], n, 12);
    for (uint32_t v = 1; v < 3; ++v) std::memcpy(&expected.geometry.geosets[0].vertices[32 * v + 12], n, 12);
    // The quaternions worked out by ExpectedArm are saved before the animation is replaced, then
    // put back bone by bone. This relies on the full animation having at least as many bones as
    // the arm, with the same rotation keys.
    const std::vector<MdlDescBone> bones = expected.animation.bones;
    expected.animation = m.animation;
    for (size_t b = 0; b < bones.size(); ++b) expected.animation.bones[b].quaternions = bones[b].quaternions;
    Bytes geometry = MdlWriteGeometry(expected.geometry);
    // The flags add up to 0x3DE, leaving 0x01 and 0x20 clear.
    Put32(&geometry, 8, 0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200);
    Put32(&geometry, 40, 0), Put32(&geometry, 44, 0);
    Bytes animation = MdlWriteAnimation(expected.animation);
    // This comes to 0xFDF9: the low 16 bits without 0x200, 0x04 and 0x02.
    Put32(&animation, 8, 0xFFFF & ~0x200 & ~0x6);
    Bytes stream2, stream11;
    ASSERT_TRUE(ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2));
    ASSERT_TRUE(ReadStream(id, MDL_STREAM_COLLISION, &stream11));
    EXPECT_EQ(ChunkOf(stream2, MdlChunkGeometry), geometry);
    EXPECT_EQ(ChunkOf(stream2, MdlChunkAnimation), animation);
    EXPECT_EQ(ChunkOf(stream2, MdlChunkSoundNames), MdlWriteNameList(m.soundNames));
    EXPECT_EQ(ChunkOf(stream2, MdlChunkMatNames), MdlWriteNameList(m.matNames));
    EXPECT_EQ(ChunkOf(stream2, MdlChunkAttachNames), MdlWriteNameList(m.attachNames));
    // The second and third words are the class flags and file flags set above, carried from the
    // two model chunks into the collision stream.
    EXPECT_EQ(ChunkOf(stream11, MdlChunkCollisionHeader), Words({1, 0x1234, 0x77}));
    // Sizes follow from the counts: two lines give 8 + 32 = 40 bytes. The surface groups of 1 and
    // 3 give two 8-byte entries and 1 + 3 = 4 surfaces of 16 bytes, so 8 + 16 + 64 = 88.
    EXPECT_EQ(ChunkOf(stream11, MdlChunkCollisionLines).size(), 8u + 2 * 16);
    EXPECT_EQ(ChunkOf(stream11, MdlChunkSurfaces).size(), 8u + 2 * 8 + 4 * 16);
    EXPECT_EQ(ChunkOf(stream11, MdlChunkBounds).size(), 8u + 3 * 16);

    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    ModelLoad(FileIdName(id).c_str(), &geom, &anim, nullptr);
    EXPECT_EQ(geom->geosets.size(), 1u);
    EXPECT_EQ(geom->emitterCount, 1u);
    EXPECT_EQ(anim->bones.size(), 3u);
    EXPECT_EQ(anim->attachEventCount, 1u);
    EXPECT_EQ(anim->soundNames.size(), 2u);
}

TEST_F(MdlBloatTest, ClothIsExpandedIntoTheGeometry) {
    MdlDescSource desc = MdlSampleArmSource();
    // The cloth sits on the source description and not in its geometry, so what the loader finds
    // below was produced by the expansion.
    desc.cloth = {LockedClothSource()};
    const uint32_t id = Source(desc);
    ASSERT_TRUE(Bloat(id));
    ModelGeomData* geom = nullptr;
    ModelLoad(FileIdName(id).c_str(), &geom, nullptr, nullptr);
    ASSERT_EQ(geom->clothCount, 1u);
    ASSERT_NE(geom->cloth, nullptr);
    EXPECT_EQ(geom->cloth[12] & 0x02, 0x02);  // all locked: no coarse mesh
    EXPECT_EQ(geom->geosets.size(), 1u);
}

TEST_F(MdlBloatTest, LoaderExpandsAModelThatHasOnlyItsSource) {
    const uint32_t id = Source(MdlSampleArmSource());
    // Bloat is not called here. The load finds no rebuilt stream, expands through the callbacks
    // from SetUp and leaves both streams in the archive, as the checks below confirm.
    ModelAnimData* anim = LoadAnim(id);
    EXPECT_EQ(anim->bones.size(), 3u);
    EXPECT_TRUE(HasStream(id, MDL_STREAM_BLOATED_MODEL));
    EXPECT_TRUE(HasStream(id, MDL_STREAM_COLLISION));
}

// The world flag as the local server ships it: expanded on first load, and an instance
// of it builds its drawn model with the flag's texture and its one looping sequence.
TEST_F(MdlBloatTest, WorldFlagSourceLoadsAndBuilds) {
    LogLines faults(2);
    const uint32_t texture = FreshId();
    // The texture gets its id and is stored first, because the flag's source refers to it by that
    // name.
    WriteStream(texture, 0, MdlSampleFlagTexture());
    const uint32_t id = Source(MdlSampleFlagSource(FileIdName(texture)));
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    ModelLoad(FileIdName(id).c_str(), &geom, &anim, nullptr);
    ASSERT_TRUE(geom && anim);
    EXPECT_EQ(geom->geosets.size(), 2u);
    EXPECT_EQ(anim->bones.size(), 2u);
    ASSERT_EQ(anim->sequences.size(), 1u);
    EXPECT_EQ(anim->sequences[0].id, MdlFlagSequenceId);
    const Vec3 at{5, 6, 0};
    const HModel flag = ModelCreate(FileIdName(id).c_str(), &at);
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(ModelIsValid(flag));
    EXPECT_NE(ModelFromHandle(flag)->mainModel, nullptr);
    float radius = 0, top = 0, bottom = 0;
    ModelGetBounds(flag, 0, &radius, &top, &bottom);
    EXPECT_EQ(radius, MdlFlagBannerX);
    EXPECT_EQ(top, MdlFlagPoleTop);
    // The flag is closed before the log is read, so a message from tearing the instance down fails
    // the test too.
    HandleClose(flag);
    EXPECT_EQ(faults.Take(), std::vector<std::string>{});
}

TEST_F(MdlBloatTest, InterfaceModelsTakeTwoCallsThroughASlot) {
    MdlDescSource desc = MdlSampleArmSource();
    desc.model.type = MdlFileTypeUi;
    desc.uiImpostor = {'I', 'M', 'G', '1'};
    // Five bytes, not a multiple of four, so any padding added on the way into the archive would
    // show in the comparison.
    desc.uiImpostor2 = {'I', 'M', 'G', '2', '!'};
    const uint32_t id = Source(desc);
    MdlBloatState* slot = nullptr;
    // The first call stores the model and collision streams and leaves its state in the slot; the
    // impostor streams must still be absent. The second call stores the images and sets the slot
    // back to null, which is how a caller knows the work is done.
    ASSERT_TRUE(Bloat(id, &slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(HasStream(id, MDL_STREAM_BLOATED_MODEL));
    EXPECT_TRUE(HasStream(id, MDL_STREAM_COLLISION));
    EXPECT_FALSE(HasStream(id, MDL_STREAM_UI_IMPOSTOR));
    Bytes stream2;
    ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2);
    // The rebuilt file keeps the interface type of its source; the other expected streams in these
    // tests have type 2.
    EXPECT_EQ(RiffGetType(uint32_t(stream2.size()), stream2.data()), MdlFileTypeUi);
    ASSERT_TRUE(Bloat(id, &slot));
    EXPECT_EQ(slot, nullptr);
    Bytes one, twelve;
    ASSERT_TRUE(ReadStream(id, MDL_STREAM_UI_IMPOSTOR, &one));
    ASSERT_TRUE(ReadStream(id, MDL_STREAM_UI_IMPOSTOR2, &twelve));
    EXPECT_EQ(one, desc.uiImpostor);
    EXPECT_EQ(twelve, desc.uiImpostor2);

    // The download store's form: the context slot is the same two-call state; without
    // one, everything happens at once.
    const uint32_t other = Source(desc);
    Bytes source;
    ReadStream(other, MDL_STREAM_SOURCE, &source);
    void* context = nullptr;
    EXPECT_TRUE(MdlBloatExpander(other, uint32_t(source.size()), source.data(), nullptr, &context));
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(MdlBloatExpander(other, uint32_t(source.size()), source.data(), nullptr, &context));
    EXPECT_EQ(context, nullptr);
    const uint32_t third = Source(desc);
    ASSERT_TRUE(Bloat(third));
    EXPECT_TRUE(ReadStream(third, MDL_STREAM_UI_IMPOSTOR2, &twelve));
    EXPECT_EQ(twelve, desc.uiImpostor2);
    // The images of this id were stored by the call above, so this also shows that unpacking them
    // again succeeds. The arm has no images, and for it the answer is false.
    EXPECT_TRUE(IMdlDecompUnpackUiImpostor(third));
    EXPECT_FALSE(IMdlDecompUnpackUiImpostor(Source(MdlSampleArmSource())));
}

TEST_F(MdlBloatTest, AFailedChunkIsReportedWithItsChecksumAndLeftEmpty) {
    MdlDescSource desc = MdlSampleArmSource();
    desc.opaque = true;
    desc.opaqueData = {1, 2, 3, 4, 5};
    const uint32_t good = Source(desc);
    ASSERT_TRUE(Bloat(good));
    Bytes stream2;
    ReadStream(good, MDL_STREAM_BLOATED_MODEL, &stream2);
    // The chunk is the word 1 followed by the five data bytes. These nine bytes are also the
    // pattern searched for below to find the chunk inside the source.
    EXPECT_EQ(ChunkOf(stream2, MdlChunkOpaque), (Bytes{1, 0, 0, 0, 1, 2, 3, 4, 5}));

    const uint32_t id = FreshId();
    Bytes source = MdlWriteSource(desc);
    const Bytes opaque = {1, 0, 0, 0, 1, 2, 3, 4, 5};
    const auto at = std::search(source.begin(), source.end(), opaque.begin(), opaque.end());
    ASSERT_NE(at, source.end());
    *at = 2;
    WriteStream(id, MDL_STREAM_SOURCE, source);
    // h = (h ^ k ^ (k << 2)) << 1 over the chunk's bytes, from 0xA20B56F5.
    uint32_t h = 0xA20B56F5u;
    // The sum covers the changed bytes, so it starts with 2. In that first step 2 ^ 8 = 0x0A turns
    // 0xA20B56F5 into 0xA20B56FF, and the shift drops the top bit and leaves 0x4416ADFE.
    for (uint8_t k : Bytes{2, 0, 0, 0, 1, 2, 3, 4, 5}) h = (h ^ k ^ (uint32_t(k) << 2)) << 1;
    char expected[64];
    std::snprintf(expected, sizeof expected, "checksum %x", h);
    char16_t shown[260];
    MdlDisplayName(FileIdName(id).c_str(), shown);
    std::string name(shown, shown + std::char_traits<char16_t>::length(shown));
    LogLines log(2);
    EXPECT_FALSE(Bloat(id));
    const std::vector<std::string> lines = log.Take();
    // Size 9 is the 4-byte word plus the five data bytes. The report is two lines, this one and
    // the checksum, in that order.
    const std::vector<std::string> report = {"Model Decomp failed on '" + name + "' chunk 3006 size 9 flags 0", expected};
    EXPECT_EQ(lines, report);
    ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2);
    EXPECT_TRUE(ChunkOf(stream2, MdlChunkOpaque).empty());
    // The failure stays within its chunk: the rest of the model was stored and still loads with
    // its three bones.
    EXPECT_EQ(LoadAnim(id)->bones.size(), 3u);

    // Through a slot the failure comes with the second call; the images are still stored.
    desc.model.type = MdlFileTypeUi;
    desc.uiImpostor = {9, 9};
    // New bytes replace the vector, so the earlier iterator is no longer valid and the chunk must
    // be found and changed again.
    source = MdlWriteSource(desc);
    *std::search(source.begin(), source.end(), opaque.begin(), opaque.end()) = 2;
    const uint32_t ui = FreshId();
    WriteStream(ui, MDL_STREAM_SOURCE, source);
    MdlBloatState* slot = nullptr;
    // The first call returns true although the bad chunk has already been stored empty or is about
    // to be; a caller that stops here would miss the failure, which only the second call returns.
    EXPECT_TRUE(Bloat(ui, &slot));
    EXPECT_NE(slot, nullptr);
    EXPECT_FALSE(Bloat(ui, &slot));
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(HasStream(ui, MDL_STREAM_UI_IMPOSTOR));
}

// A source geoset without bone runs or palette has no rebuilt form the loader takes:
// its expansion fails the chunk, with the report, instead of storing what loads as nothing.
TEST_F(MdlBloatTest, AGeosetWithoutBoneRunsFailsTheGeometryChunk) {
    for (const bool runs : {true, false}) {
        SCOPED_TRACE(runs ? "no bone runs" : "no palette");
        MdlDescSource desc = MdlSampleArmSource();
        if (runs) desc.model.geometry.geosets[0].runs.clear();
        else desc.model.geometry.geosets[0].palette.clear();
        const uint32_t id = Source(desc);
        // The log is opened anew for each case, so the count of 1 holds for each of them and not
        // for the pair.
        LogLines log(2);
        EXPECT_FALSE(Bloat(id));
        EXPECT_EQ(log.Count("Model Decomp failed on"), 1);
    }
}

TEST_F(MdlBloatTest, LevelsOfDetailFollowTheTenPercentRuleAndTheFlags) {
    // The two errors belong to levels 1 and 2, and the flags go to the model's single geoset,
    // where 0x06 turns both levels off whatever the errors say.
    struct Case {
        float e1, e2;
        uint32_t flags;
        bool reduced;
    } cases[] = {
        {0.0f, 0.0f, 0, false},       // both errors 0
        {10.0f, 10.0f, 0x06, false},  // both levels switched off
        {10.0f, 0.0f, 0, true},
        {0.0f, 10.0f, 0, true},
    };
    for (const Case& c : cases) {
        MdlDescSource desc = MdlSampleArmSource();
        desc.model.geometry.geosets[0] = MdlSampleGrid(8, 0.0f, 1);
        desc.error1 = c.e1, desc.error2 = c.e2;
        desc.geosetFlags = {c.flags};
        const uint32_t id = Source(desc);
        ASSERT_TRUE(Bloat(id));
        ModelGeomData* geom = nullptr;
        ModelLoad(FileIdName(id).c_str(), &geom, nullptr, nullptr);
        ASSERT_EQ(geom->geosets.size(), 1u);
        const ModelGeoset& g = geom->geosets[0];
        // The grid has 8 x 8 cells of two triangles, so level 0 has 384 indices.
        EXPECT_EQ(g.indexCount[0], 8u * 8u * 6u);
        if (!c.reduced) {
            // A level that is not reduced repeats the one before it; it does not come out empty.
            EXPECT_EQ(g.indexCount[1], g.indexCount[0]) << c.e1 << " " << c.flags;
            EXPECT_EQ(g.indexCount[2], g.indexCount[1]);
        } else {
            // Looks at the level whose error is set: level 1 for the third case, level 2 for the
            // fourth. 90 % of 384 is 345.6, so at most 345 indices, 115 triangles, may remain.
            EXPECT_LT(double(g.indexCount[c.e1 ? 1 : 2]), 0.9 * g.indexCount[0]);
        }
    }
    // Whatever an error removes, a level is kept only below 90 % of the indices.
    for (float e : {1e-7f, 1e-5f, 1e-3f, 0.05f, 0.3f}) {
        MdlDescSource desc = MdlSampleArmSource();
        desc.model.geometry.geosets[0] = MdlSampleGrid(8, 1.0f, 3);
        desc.error1 = e;
        const uint32_t id = Source(desc);
        ASSERT_TRUE(Bloat(id));
        ModelGeomData* geom = nullptr;
        ModelLoad(FileIdName(id).c_str(), &geom, nullptr, nullptr);
        const ModelGeoset& g = geom->geosets[0];
        // There is no middle ground: a result of 360 indices, 93.75 % of the full 384, must be
        // dropped in favour of the full list.
        EXPECT_TRUE(g.indexCount[1] == g.indexCount[0] || double(g.indexCount[1]) < 0.9 * g.indexCount[0]) << e;
        if (g.indexCount[1] == g.indexCount[0]) {
            EXPECT_EQ(g.indices[1], g.indices[0]);
        }
    }
}

// A skeleton of `bones` key-less bones with the given sequences (one event each).
MdlDescSource Skeleton(std::vector<uint32_t> ids, uint32_t bones = 2, uint32_t eventsPerSequence = 1) {
    MdlDescSource s = MdlSampleArmSource();
    MdlDescAnimation& a = s.model.animation;
    // Fixed signatures let any two skeletons with the same number of bones combine;
    // FilesOfAnotherSkeletonAreLeftOut changes one at a time to break that.
    a.modelSignature = 0x5151, a.visualSignature = 0x7171;
    a.bones.assign(bones, MdlDescBone{});
    a.sequences.clear();
    for (uint32_t id : ids) {
        MdlDescSequence q;
        q.id = id;
        // Each sequence owns the events from firstEvent up to but not including endEvent. Starting
        // from none, ids 5 and 7 with one event each get 0 to 1 and 1 to 2. Both ends are bytes,
        // so a skeleton must stay within 255 events in total.
        q.firstEvent = uint8_t(a.events.size());
        // The event code is the low byte of the sequence id, which lets a test tell which sequence
        // a merged event came from.
        for (uint32_t e = 0; e < eventsPerSequence; ++e) a.events.push_back({e * 100, uint8_t(id)});
        q.endEvent = uint8_t(a.events.size());
        a.sequences.push_back(q);
    }
    return s;
}

// An animation file stored in rebuilt form (and its source when asked).
uint32_t AnimFile(const MdlDescSource& s, bool rebuilt = true, bool source = false) {
    // The rebuilt stream is written from the model alone, so names in animFiles reach the archive
    // only with the source. A file that names further files therefore needs both.
    const uint32_t id = FreshId();
    if (rebuilt) WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(s.model));
    if (source) WriteStream(id, MDL_STREAM_SOURCE, MdlWriteSource(s));
    return id;
}

// Pairs each sequence id with its file index: 0 for the model itself, n for the nth name in
// animFileNames.
std::vector<std::pair<uint32_t, uint32_t>> Sequences(const ModelAnimData* anim) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const ModelSequence& s : anim->sequences) out.push_back({s.id, s.fileIndex});
    return out;
}

std::vector<std::u16string> Names(std::initializer_list<uint32_t> ids) {
    std::vector<std::u16string> out;
    for (uint32_t id : ids) out.push_back(FileIdName(id));
    return out;
}

TEST_F(MdlBloatTest, AnimationFilesMergeByIdWithTheFirstFileWinning) {
    const uint32_t file = AnimFile(Skeleton({5, 7}));
    MdlDescSource model = Skeleton({5, 9});
    model.animFiles = Names({file});
    const uint32_t id = Source(model);
    ASSERT_TRUE(Bloat(id));
    const ModelAnimData* anim = LoadAnim(id);
    // Sequence 5 is in both; the model's own is kept, since the model counts as the first file.
    // The merged list is ordered by id.
    EXPECT_EQ(Sequences(anim), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {7, 1}, {9, 0}}));
    EXPECT_EQ(anim->animFileNames, Names({file}));
    // Two events from the model and two from the file make four, less the one that went with the
    // file's dropped sequence 5.
    ASSERT_EQ(anim->events.size(), 3u);
    EXPECT_EQ(anim->sequences[1].events->code, 7u);  // the file's own event

    // P and Q named by the model, R by P: depth first.
    const uint32_t r = AnimFile(Skeleton({30}));
    MdlDescSource p = Skeleton({10});
    p.animFiles = Names({r});
    // Stored with its source as well, because that is where the name of R is found.
    const uint32_t pid = AnimFile(p, true, true);
    const uint32_t q = AnimFile(Skeleton({40}));
    MdlDescSource top = Skeleton({1});
    top.animFiles = Names({pid, q});
    const uint32_t topId = Source(top);
    ASSERT_TRUE(Bloat(topId));
    anim = LoadAnim(topId);
    // R comes straight after P, which names it, and before Q, so Q moves to index 3.
    EXPECT_EQ(anim->animFileNames, Names({pid, r, q}));
    EXPECT_EQ(Sequences(anim), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {10, 1}, {30, 2}, {40, 3}}));
}

TEST_F(MdlBloatTest, FilesOfAnotherSkeletonAreLeftOut) {
    // Each of the three files differs from the model in one respect only: here three bones instead
    // of two, then the model signature, then the visual signature.
    MdlDescSource other = Skeleton({7}, 3);
    const uint32_t bones = AnimFile(other);
    other = Skeleton({8});
    other.model.animation.modelSignature = 1;
    const uint32_t signature = AnimFile(other);
    other = Skeleton({9});
    other.model.animation.visualSignature = 1;
    const uint32_t visual = AnimFile(other);
    MdlDescSource model = Skeleton({5});
    model.animFiles = Names({bones, signature, visual});
    const uint32_t id = Source(model);
    LogLines log(2);
    // Leaving out an unsuitable file is not a failure. The expansion succeeds and logs two lines
    // for each file, the reason and the name, in the order the model lists them.
    ASSERT_TRUE(Bloat(id));
    const std::vector<std::string> lines = log.Take();
    auto shown = [](uint32_t fid) {
        char16_t text[260];
        MdlDisplayName(FileIdName(fid).c_str(), text);
        return "failed to combine skeleton " + std::string(text, text + std::char_traits<char16_t>::length(text));
    };
    const std::vector<std::string> expected = {"MdlBloat: Animation counts differ", shown(bones),
                                               "MdlBloat: Model signatures differ", shown(signature),
                                               "MdlBloat: Vis signatures differ", shown(visual)};
    EXPECT_EQ(lines, expected);
    Bytes stream2;
    ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2);
    EXPECT_TRUE(ChunkOf(stream2, MdlChunkAnimFiles).empty());
    EXPECT_EQ(Sequences(LoadAnim(id)), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}));
}

TEST_F(MdlBloatTest, WithoutAnimationFilesSequencesKeepSourceOrder) {
    const uint32_t id = Source(Skeleton({9, 5, 7}));
    ASSERT_TRUE(Bloat(id));
    Bytes stream2;
    ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2);
    EXPECT_TRUE(ChunkOf(stream2, MdlChunkAnimFiles).empty());
    // Without a merge the ids stay as 9, 5, 7; sorting by id takes place only when files are
    // combined.
    EXPECT_EQ(Sequences(LoadAnim(id)), (std::vector<std::pair<uint32_t, uint32_t>>{{9, 0}, {5, 0}, {7, 0}}));
}

TEST_F(MdlBloatTest, SoundEventsFollowTheMergedSequences) {
    const uint32_t file = AnimFile(Skeleton({5, 7}));
    MdlDescSource model = Skeleton({5, 9});
    model.animFiles = Names({file});
    model.keyedSounds = 1;
    MdlDescSoundEvent e;
    e.time = 50, e.sequence = 9, e.name = 3;
    MdlDescSoundEvent own = e;
    // This sequence value matches no sequence in the model or the file. The event is kept, but
    // comes out last with index 0x10000 and time 0 instead of 777.
    own.sequence = 0xD3BDF2C9, own.time = 777;
    MdlDescSoundEvent past = e;
    // Asks for a second sequence with id 9 where there is just one, so the event is dropped and
    // the log names it as 9:1.
    past.instance = 1;
    MdlDescSoundEvent seven = e;
    seven.sequence = 7, seven.time = -5;
    model.sounds = {e, own, past, seven};
    const uint32_t id = Source(model);
    LogLines log(2);
    ASSERT_TRUE(Bloat(id));
    char16_t shown[260];
    MdlDisplayName(FileIdName(id).c_str(), shown);
    const std::string expected =
        "Model (" + std::string(shown, shown + std::char_traits<char16_t>::length(shown)) +
        "): Sound effect missing sequence 9:1";
    EXPECT_EQ(log.Take(), std::vector<std::string>{expected});
    const ModelAnimData* anim = LoadAnim(id);
    ASSERT_EQ(anim->soundEventCount, 3u);
    EXPECT_EQ(anim->keyedSoundCount, 1u);
    uint32_t index[3];
    int32_t time[3];
    std::memcpy(index, anim->soundEvents, 12);
    // The three 4-byte indices come first, then records of 18 bytes that begin with the time, so
    // the times are read at bytes 12, 30 and 48. The records are not aligned, hence the memcpy.
    for (int k = 0; k < 3; ++k) std::memcpy(&time[k], anim->soundEvents + 12 + 18 * k, 4);
    // The merged order is 5, 7, 9, so sequence 7 has index 1 and sequence 9 index 2. The events
    // are sorted by that index and not kept in source order.
    EXPECT_EQ(std::vector<uint32_t>(index, index + 3), (std::vector<uint32_t>{1, 2, 0x10000}));
    EXPECT_EQ(std::vector<int32_t>(time, time + 3), (std::vector<int32_t>{-5, 50, 0}));
}

TEST_F(MdlBloatTest, CyclesAndSelfReferencesGatherEachFileOnce) {
    // A names B, B names A and itself.
    const uint32_t a = FreshId(), b = FreshId();
    MdlDescSource sb = Skeleton({20});
    sb.animFiles = Names({a, b});
    WriteStream(b, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(sb.model));
    WriteStream(b, MDL_STREAM_SOURCE, MdlWriteSource(sb));
    MdlDescSource sa = Skeleton({10});
    sa.animFiles = Names({b, a, b});
    WriteStream(a, MDL_STREAM_SOURCE, MdlWriteSource(sa));
    ASSERT_TRUE(Bloat(a));
    const ModelAnimData* anim = LoadAnim(a);
    // B is listed once although A names it twice, and A is not listed as a file of itself although
    // both name it.
    EXPECT_EQ(anim->animFileNames, Names({b}));
    EXPECT_EQ(Sequences(anim), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 0}, {20, 1}}));
}

TEST_F(MdlBloatTest, AListClaimingMoreNamesThanItHoldsEndsWithItsBytes) {
    const uint32_t file = AnimFile(Skeleton({7}));
    MdlDescSource model = Skeleton({5});
    model.animFiles = Names({file});
    Bytes source = MdlWriteSource(model);
    // The list chunk: {3005, size, 1, count, names}; the count becomes 2^32 - 1.
    const Bytes head = Words({MdlChunkAnimFilesSource});
    const auto at = std::search(source.begin(), source.end(), head.begin(), head.end());
    ASSERT_NE(at, source.end());
    Put32(&source, size_t(at - source.begin()) + 12, 0xFFFFFFFFu);
    const uint32_t id = FreshId();
    WriteStream(id, MDL_STREAM_SOURCE, source);
    ASSERT_TRUE(Bloat(id));
    // The one name that is present is still merged, and the false count does not fail the
    // expansion.
    EXPECT_EQ(Sequences(LoadAnim(id)), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {7, 1}}));
}

TEST_F(MdlBloatTest, AnAnimationFileWithOnlyItsSourceIsExpandedFirst) {
    const uint32_t file = AnimFile(Skeleton({7}), false, true);
    MdlDescSource model = Skeleton({5});
    model.animFiles = Names({file});
    const uint32_t id = Source(model);
    ASSERT_TRUE(Bloat(id));
    // Expanding the file is a lasting side effect: its rebuilt stream is stored under its own id.
    EXPECT_TRUE(HasStream(file, MDL_STREAM_BLOATED_MODEL));
    EXPECT_EQ(Sequences(LoadAnim(id)), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {7, 1}}));

    // Two models naming each other, neither expanded yet: both finish.
    const uint32_t x = FreshId(), y = FreshId();
    MdlDescSource sx = Skeleton({1}), sy = Skeleton({2});
    sx.animFiles = Names({y});
    sy.animFiles = Names({x});
    WriteStream(x, MDL_STREAM_SOURCE, MdlWriteSource(sx));
    WriteStream(y, MDL_STREAM_SOURCE, MdlWriteSource(sy));
    // Expanding x needs y, and y names x while x has no rebuilt stream yet. If that inner
    // expansion started x over again, the two would never end.
    ASSERT_TRUE(Bloat(x));
    EXPECT_EQ(Sequences(LoadAnim(x)), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 1}}));
}

TEST_F(MdlBloatTest, AMissingAnimationFileStoresNoRebuiltStream) {
    const uint32_t absent = FreshId();
    MdlDescSource model = Skeleton({5});
    model.animFiles = Names({absent});
    const uint32_t id = Source(model);
    LogLines log(2);
    // Nothing may be stored here. A rebuilt stream without the file's sequences would be found by
    // later loads, which would then have no cause to expand the model again.
    EXPECT_FALSE(Bloat(id));
    EXPECT_EQ(log.Count("not in the archive yet; not stored"), 1);
    EXPECT_FALSE(HasStream(id, MDL_STREAM_BLOATED_MODEL));
    // Once the file arrives, the next load expands the model with it.
    WriteStream(absent, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(Skeleton({6}).model));
    EXPECT_EQ(Sequences(LoadAnim(id)), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}, {6, 1}}));
}

TEST_F(MdlBloatTest, MergedEventsBeyondAByteFailTheAnimationChunk) {
    // Each input fits by itself, with 100 and 200 events; the merged 300 do not fit the byte that
    // gives a sequence its event range.
    const uint32_t file = AnimFile(Skeleton({7}, 2, 100));
    MdlDescSource model = Skeleton({5}, 2, 200);
    model.animFiles = Names({file});
    const uint32_t id = Source(model);
    LogLines log(2);
    EXPECT_FALSE(Bloat(id));
    EXPECT_EQ(log.Count("chunk 3001"), 1);
    Bytes stream2;
    ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2);
    // The failed chunk is left empty while the geometry is still written.
    EXPECT_TRUE(ChunkOf(stream2, MdlChunkAnimation).empty());
    EXPECT_FALSE(ChunkOf(stream2, MdlChunkGeometry).empty());
}

TEST_F(MdlBloatTest, MoreFilesThanAByteIndexFailTheAnimationChunk) {
    // The 256th file cannot get a file index.
    constexpr uint32_t Files = 256;
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < Files; ++k) {
        // File indices run from 1 to 255 because 0 is the model, so the last of these 256 files
        // has none left. Ids from 100 to 355 are distinct and keep any file from being merged away
        // as a duplicate.
        const uint32_t id = AnimFile(Skeleton({100 + k}, 2, 0));  // no events: 256 sequences stay addressable
        names.push_back(FileIdName(id));
    }
    MdlDescSource model = Skeleton({5});
    model.animFiles = names;
    const uint32_t id = Source(model);
    LogLines log(2);
    EXPECT_FALSE(Bloat(id));
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "MdlBloat: more than 255 animation files");
    EXPECT_NE(lines[1].find("chunk 3001"), std::string::npos);
    Bytes stream2;
    ReadStream(id, MDL_STREAM_BLOATED_MODEL, &stream2);
    EXPECT_TRUE(ChunkOf(stream2, MdlChunkAnimation).empty());

    // 255 files fit.
    names.pop_back();
    model.animFiles = names;
    const uint32_t fits = Source(model);
    ASSERT_TRUE(Bloat(fits));
    const ModelAnimData* anim = LoadAnim(fits);
    // One sequence of the model and one from each of the 255 files. The last by id is 354, from
    // the last file, so it carries the highest index a byte can hold.
    ASSERT_EQ(anim->sequences.size(), 256u);
    EXPECT_EQ(anim->sequences.back().fileIndex, 255u);
}

TEST_F(MdlBloatTest, NothingIsWrittenWhereItCannotBe) {
    LogLines log(2);
    const Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'};
    EXPECT_FALSE(MdlBloat(FreshId(), uint32_t(junk.size()), junk.data(), nullptr));
    // Unlike the junk above, this is a proper chunk file, but of type 3. Both are refused with the
    // same message.
    const Bytes map = MdlWriteChunkFile(3, {});
    EXPECT_FALSE(MdlBloat(FreshId(), uint32_t(map.size()), map.data(), nullptr));
    EXPECT_EQ(log.Count("is not a model file"), 2);

    // A read-only archive: the streams cannot be opened for writing.
    TempDir dir;
    const std::u16string path = Wide(dir.Native("ro.dat"));
    HArchive made = ArchiveOpen(path.c_str(), FileFlagWrite, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    const Bytes source = MdlWriteSource(MdlSampleArmSource());
    HFile file = FileOpenInArchive(made, 9, MDL_STREAM_SOURCE, FileFlagWrite | FileFlagWaitWrite, nullptr);
    ASSERT_TRUE(FileWrite(file, source.data(), uint32_t(source.size())));
    HandleClose(file);
    HandleClose(made);
    // The writing handle has to be fully closed before the same path is opened again without the
    // write flag.
    ExeFileWaitClosed(path.c_str());
    HArchive readOnly = ArchiveOpen(path.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(readOnly, nullptr);
    // MdlBloat takes no archive, so the read-only one has to become the default for the call. The
    // check that follows is an EXPECT, which lets the test go on to restore the run's archive even
    // when it fails; otherwise later tests would write to the wrong one.
    ArchiveSetDefault(readOnly);
    EXPECT_FALSE(MdlBloat(9, uint32_t(source.size()), source.data(), nullptr));
    ArchiveSetDefault(Archive());
    EXPECT_FALSE(FileArchiveHasStream(readOnly, 9, MDL_STREAM_BLOATED_MODEL));
    HandleClose(readOnly);
    // One message for the whole expansion, although a model normally stores two streams.
    EXPECT_EQ(log.Count("cannot be written"), 1);
}

}  // namespace
