/*
 * Gives the model tests a shared archive and ready-made input. The archive sits in a temporary
 * folder and is opened and made the default on first use; models are written into it under ids
 * from a running counter and then created by the names those ids give. The parse helpers skip the
 * archive and run the loader on bytes in memory. The full descriptions extend small samples, and
 * the full source builds on both of them. Mutated bytes come from a generator the caller owns, so
 * the same seed repeats the same damage.
 */
#include "model/modeltest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "support/tempdir.h"
#include "support/fileidname.h"

namespace mdltest {

namespace {

struct Run {
    TempDir dir;
    Handle archive = nullptr;
    // Counts up from 100. The material set tests write fixed ids from 0x500 (1280), so the two
    // ranges stay apart for the first 1180 ids.
    uint32_t nextId = 100;
};

Run& TheRun() {
    static Run* run = new Run;  // lives to the end of the process, as the default archive does
    return *run;
}

}  // namespace

// Copies char by char without decoding UTF-8, so the text should be ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Folder() { return TheRun().dir.path; }

Handle Archive() {
    Run& run = TheRun();
    // A failed open leaves the handle null, so the next call tries again.
    if (!run.archive) {
        uint32_t error = 0;
        run.archive = ArchiveOpen(Wide(run.dir.Native("models.dat")).c_str(), FileFlagWrite, &error, nullptr);
        EXPECT_NE(run.archive, nullptr) << error;
        ArchiveSetDefault(run.archive);
    }
    return run.archive;
}

uint32_t FreshId() {
    Archive();
    return TheRun().nextId++;
}

void WriteStream(uint32_t id, uint32_t stream, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenInArchive(Archive(), id, stream, FileFlagWrite | FileFlagWaitWrite, nullptr);
    // Leaves only this function on failure; the calling test carries on.
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
    HandleClose(file);
}

std::vector<uint8_t> OneChunk(uint32_t id, const std::vector<uint8_t>& bytes, uint8_t type) {
    return MdlWriteChunkFile(type, {{id, bytes}});
}

uint32_t ParseGeom(const std::vector<uint8_t>& file, ModelGeomData* out, const char16_t* name) {
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    // The result is held so that the reader is closed on failure as well as on success.
    const uint32_t r = ModelParseGeometry(out, name, riff);
    HandleClose(riff);
    return r;
}

uint32_t ParseAnim(const std::vector<uint8_t>& file, ModelAnimData* out, const char16_t* name) {
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    const uint32_t r = ModelParseChunks(out, name, riff);
    HandleClose(riff);
    return r;
}

MdlDescGeometry FullGeometry() {
    MdlDescGeometry g = MdlSampleMinimal().geometry;
    g.lights = 2;
    g.lightAnims = {{1, 1, 1, 1, 1, 0.5f}};
    MdlDescFileMaterial fm;
    fm.texRefs = {{0x1, 0, 0}};
    fm.constants = {{0, 1, "ModelTestConst"}};
    fm.params = {{1, 2}};
    g.fileMaterials = {fm};
    // The cloth and lightning sections each have a switch beside their data, and both parts are
    // set.
    g.clothSection = true;
    g.cloth = {46};
    g.lightningSection = true;
    g.lightning = {{1, 1}};
    g.collisionMeshes = {{{0, 1, 2}, 3}};
    g.streakBones = {0};
    g.segments = 1;
    g.visGroups = {{{0, 0}}};
    g.emitters = {{0, 0, {1}}};
    g.shapeCodes = {1};
    return g;
}

MdlDescAnimation FullAnimation() {
    MdlDescAnimation a = MdlSampleArm().animation;
    a.bounds = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 7, 8, 9}};
    a.links = 1;
    a.bones[0].positionTimes = {0};
    a.bones[0].scaleTimes = {0};
    a.visTracks = {2};
    a.events = {{0, 1}};
    a.sequences[0].endEvent = 1;
    a.deformers = {1};
    a.soundEvents = 1;
    a.keyedSounds = 1;
    a.uvAnims = {{1, 1}};
    a.colorTracks = {1};
    a.group2 = {1};
    a.group3 = {1};
    a.byteTracks = {1};
    a.vec16Tracks = {1};
    a.attachEvents = 1;
    return a;
}

std::vector<uint8_t> LockedClothSource() {
    // {N0, N1, word}, flags, word 2, byte, bend, S, V = 3, I = 3, L = 3, A = 0, W = 0.
    const uint8_t head[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0};
    // Three little-endian 32-bit values: 1, 2 and 3. Like the positions and the indices in the
    // tail, they must match the counts of 3 in the head.
    const uint8_t words[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint8_t tail[] = {0, 0, 1, 0, 2, 0};
    // Sized once and copied into: GCC 12 at -O3 reports false out-of-bounds copies inside
    // vector::insert when it inlines the growth of a small vector.
    std::vector<uint8_t> c(sizeof head + sizeof words + sizeof positions + sizeof tail);
    uint8_t* at = c.data();
    std::memcpy(at, head, sizeof head);
    // The pointer moves past the previous piece before each copy. The pieces start at 0, 31, 43
    // and 79 and end at 85, the size of the vector.
    std::memcpy(at += sizeof head, words, sizeof words);
    std::memcpy(at += sizeof words, positions, sizeof positions);
    std::memcpy(at += sizeof positions, tail, sizeof tail);
    return c;
}

MdlDescSource FullSource() {
    MdlDescSource s = MdlSampleArmSource();
    s.model.geometry = FullGeometry();
    // Here the cloth comes from the source records in s.cloth, so the geometry's own section is
    // taken out.
    s.model.geometry.clothSection = false;
    s.model.geometry.cloth.clear();
    s.model.animation = FullAnimation();
    // Has to follow the assignment above, which sets both counts to 1. The sounds are given
    // through s.sounds and s.keyedSounds instead.
    s.model.animation.soundEvents = s.model.animation.keyedSounds = 0;
    s.model.soundNames = {u"a.wav"};
    s.model.matNames = {u"stone"};
    s.model.attachNames = {u"hat"};
    s.cloth = {LockedClothSource()};
    MdlDescSoundEvent e;
    e.sequence = 1;
    MdlDescSoundEvent own = e;
    own.sequence = 0xD3BDF2C9;
    s.sounds = {e, own};
    s.keyedSounds = 1;
    s.opaque = true;
    s.opaqueData = {1, 2, 3};
    s.collisionLines = 1;
    s.surfaceGroups = {2};
    return s;
}

std::vector<uint8_t> MutateBytes(std::vector<uint8_t> b, std::mt19937* rng) {
    const uint32_t edits = 1 + (*rng)() % 4;
    // Above 6 bytes the modulus below is at least 2, so it cannot be zero. With 7 bytes the
    // position is 5 or 6. Removing bytes or cutting the tail can end the loop early, but the first
    // five bytes remain.
    for (uint32_t e = 0; e < edits && b.size() > 6; ++e) {
        // The header stays: a file whose magic is broken never reaches the parsers.
        const size_t at = 5 + (*rng)() % (b.size() - 5);
        switch ((*rng)() % 6) {
            case 0: b[at] = uint8_t((*rng)()); break;
            case 1: b[at] ^= uint8_t(1u << ((*rng)() % 8)); break;
            case 2: b[at] = (*rng)() % 2 ? 0xFF : 0; break;
            case 3: b.insert(b.begin() + at, uint8_t((*rng)())); break;
            case 4: b.erase(b.begin() + at); break;
            case 5: b.resize(at); break;
        }
    }
    return b;
}

std::u16string WriteModel(const MdlDescModel& desc) {
    const uint32_t id = FreshId();
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(desc));
    // The name is made from the id, so it finds the model through the default archive.
    return FileIdName(id);
}

TestInstance::TestInstance(const std::u16string& name, uint32_t flags) {
    const Vec3 p{1, 2, 3};
    h = ModelCreate(name.c_str(), &p, flags);
}
TestInstance::~TestInstance() { HandleClose(h); }
// Looks the instance up from the handle on every use, so no pointer is kept here.
CModelInstance* TestInstance::operator->() const { return ModelFromHandle(h); }

}  // namespace mdltest
