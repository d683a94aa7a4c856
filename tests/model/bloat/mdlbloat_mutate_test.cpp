// The seeded mutation loop over model expansion: shipped sources with every section,
// interface models and models naming animation files (a cycle, a file naming itself)
// with bytes changed, inserted, removed or cut off must expand or be refused, never
// read past a chunk or reach a fatal check.
#include <gtest/gtest.h>

#include <random>

#include "base/data/riff.h"
#include "model/bloat/mdlbloat.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "support/loglines.h"

using namespace mdltest;

namespace {

TEST(MdlBloatMutationTest, MutatedSourcesExpandOrFail) {
    // Two animation files naming each other and themselves.
    const uint32_t a = FreshId(), b = FreshId();
    for (uint32_t id : {a, b}) {
        MdlDescSource f = MdlSampleArmSource();
        f.animFiles = {FileIdName(a), FileIdName(b)};
        WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(f.model));
        WriteStream(id, MDL_STREAM_SOURCE, MdlWriteSource(f));
    }
    MdlDescSource full = FullSource();
    full.animFiles = {FileIdName(a), u"relative.mdl"};
    MdlDescSource ui = MdlSampleArmSource();
    ui.model.type = MdlFileTypeUi;
    ui.uiImpostor = {1, 2, 3};
    const std::vector<uint8_t> seeds[] = {MdlWriteSource(full), MdlWriteSource(MdlSampleArmSource()),
                                          MdlWriteSource(ui)};
    std::mt19937 rng(95);
    LogLines quiet;
    const uint32_t stored = FreshId();
    for (uint32_t i = 0; i < 1000; ++i) {
        const std::vector<uint8_t> bytes = MutateBytes(seeds[i % 3], &rng);
        if (i % 50 == 0) {
            // The whole way through the archive now and then.
            MdlBloat(stored, uint32_t(bytes.size()), bytes.data(), nullptr);
        } else {
            HRiff in = RiffOpen(RiffModeBorrow, uint32_t(bytes.size()), bytes.data());
            HRiff rebuilt = RiffCreate(2), collision = RiffCreate(2);
            bool missing = false;
            MdlDecompModel(FileIdName(stored).c_str(), u"mutated", in, rebuilt, collision, &missing);
            HandleClose(collision);
            HandleClose(rebuilt);
            HandleClose(in);
        }
        quiet.Take();
    }
    SUCCEED();
}

}  // namespace
