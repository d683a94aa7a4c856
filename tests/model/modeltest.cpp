#include "model/modeltest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "support/tempdir.h"

namespace mdltest {

namespace {

struct Run {
    TempDir dir;
    Handle archive = nullptr;
    uint32_t nextId = 100;
};

Run& TheRun() {
    static Run* run = new Run;  // lives to the end of the process, as the default archive does
    return *run;
}

}  // namespace

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Folder() { return TheRun().dir.path; }

Handle Archive() {
    Run& run = TheRun();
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
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
    HandleClose(file);
}

std::u16string IdName(uint32_t id) {
    char16_t name[3];
    FileIdToName(id, name);
    return name;
}

std::vector<uint8_t> OneChunk(uint32_t id, const std::vector<uint8_t>& bytes, uint8_t type) {
    return MdlWriteChunkFile(type, {{id, bytes}});
}

uint32_t ParseGeom(const std::vector<uint8_t>& file, ModelGeomData* out, const char16_t* name) {
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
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

}  // namespace mdltest
