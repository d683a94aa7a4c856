// The seeded mutation loop over the loader: the sample models and a model with every
// section, with bytes changed, inserted, removed or cut off, must come back parsed or
// refused, never past a chunk, never at a fatal check.
#include <gtest/gtest.h>

#include <random>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"

using namespace mdltest;

namespace {

TEST(ModelMutationTest, HundredThousandMutationsParseOrFail) {
    Archive();  // dependent names that happen to be ids resolve in the run's archive
    MdlDescModel full = MdlSampleArm();
    full.geometry = FullGeometry();
    full.animation = FullAnimation();
    full.animFiles = {u"dep.mdl"};
    const std::vector<uint8_t> seeds[] = {MdlWriteModel(MdlSampleMinimal()), MdlWriteModel(MdlSampleArm()),
                                          MdlWriteModel(full)};
    char16_t name[3];
    FileIdToName(0xFFF0, name);
    std::mt19937 rng(94);
    uint32_t parsed = 0;
    for (uint32_t i = 0; i < 100000; ++i) {
        const std::vector<uint8_t> bytes = MutateBytes(seeds[i % 3], &rng);
        if (!RiffGetType(uint32_t(bytes.size()), bytes.data())) continue;
        HRiff riff = RiffOpen(RiffModeBorrow, uint32_t(bytes.size()), bytes.data());
        {
            ModelGeomData geom;
            ModelAnimData anim;
            const uint32_t g = ModelParseGeometry(&geom, i % 2 ? name : u"m/t.mdl", riff);
            const uint32_t a = ModelParseChunks(&anim, i % 2 ? name : u"m/t.mdl", riff);
            parsed += (g == 0 && a == 0);
            for (ModelAnimData* d : anim.animFiles)
                if (d) ModelDataRelease(d);
        }
        HandleClose(riff);
        ModelDataCacheClear();
    }
    EXPECT_GT(parsed, 100u);  // the loop reaches beyond the first refusal
}

}  // namespace
