// Cluster models: one texture per distinct resolved name, the cluster test and its
// log lines, the flags, and the geometry released at once.
#include "model/cluster/mdlcluster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "model/write/mdlsample.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

// A single-part model drawable by clusters: one plain material (stored flag bit 0 for
// material flag 0x80 unless `culled`), one stage of stored op 4 (op 7).
MdlDescModel ClusterDesc(const std::u16string& texture, bool culled = false) {
    MdlDescModel m = MdlSampleMinimal();
    m.geometry.plainMaterials[0].flags = culled ? 0 : 0x1;
    // GetClusterInfo refuses the minimal sample as it comes, as the "plain, op 0" case below
    // shows, so the stage op has to be set here.
    m.geometry.plainMaterials[0].stages[0].texOp = 4;
    m.texNames = {texture};
    return m;
}

// Unlike WriteModel, this puts the file at a chosen path under the test folder, so that two models
// can share a folder or a file name.
std::u16string ClusterWritePath(const std::string& relative, const MdlDescModel& desc) {
    const std::filesystem::path path = std::filesystem::path(Folder()) / relative;
    std::filesystem::create_directories(path.parent_path());
    const std::vector<uint8_t> bytes = MdlWriteModel(desc);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return Wide(path.string());
}

// The loader fills plain arrays, which this type sizes and passes on in its constructor and
// releases in its destructor. The starting values 77 and 99 are ones no test expects, so an entry
// the loader left alone shows up.
struct ClusterResult {
    std::vector<HGrGeoset> geosets;
    std::vector<uint32_t> textureIndex, flags;
    std::vector<HGrTexture> textures;
    uint32_t unique = 99;
    explicit ClusterResult(const std::vector<std::u16string>& names)
        : geosets(names.size()), textureIndex(names.size(), 77), flags(names.size()), textures(names.size()) {
        std::vector<const char16_t*> list;
        // The list borrows the strings' buffers, so the names have to live until the load call
        // below returns.
        for (const auto& n : names) list.push_back(n.c_str());
        const ModelClusterOutput out{geosets.data(), textureIndex.data(), textures.data(), &unique, flags.data()};
        ModelClusterLoad(uint32_t(names.size()), list.data(), &out);
    }
    // Refused models leave null geosets and spare texture slots stay null, so the closing call has
    // to take null handles.
    ~ClusterResult() {
        for (Handle h : geosets) HandleCloseSafe(h);
        for (Handle h : textures) HandleCloseSafe(h);
    }
};

TEST(ModelCluster, TexturesOpenedOncePerFolderAndName) {
    // The first two names differ in case alone within one folder and share texture 0. The same
    // name in clusterB gets texture 1, and the model from WriteModel gets texture 2.
    const auto a1 = ClusterWritePath("clusterA/one.mdl", ClusterDesc(u"leaf.dds"));
    const auto a2 = ClusterWritePath("clusterA/two.mdl", ClusterDesc(u"LEAF.dds"));
    const auto b1 = ClusterWritePath("clusterB/one.mdl", ClusterDesc(u"leaf.dds"));
    const auto id = WriteModel(ClusterDesc(u"leaf.dds"));
    const uint32_t cachedBefore = ModelDataCacheCount();
    {
        // The inner block ends the result's life, and so closes its handles, before the cache
        // count is compared.
        ClusterResult r({a1, a2, b1, id});
        EXPECT_EQ(r.unique, 3u);
        EXPECT_EQ(r.textureIndex, (std::vector<uint32_t>{0, 0, 1, 2}));
        for (uint32_t k = 0; k < 3; ++k) EXPECT_NE(r.textures[k], nullptr);
        // There is one texture slot per model, four here, so three distinct textures leave the
        // last slot null.
        EXPECT_EQ(r.textures[3], nullptr);
        for (HGrGeoset g : r.geosets) EXPECT_NE(g, nullptr);
        // Sharing a texture does not merge the models: each keeps a geoset of its own.
        EXPECT_NE(r.geosets[0], r.geosets[1]);
    }
    // Released at once, not kept for reuse.
    EXPECT_EQ(ModelDataCacheCount(), cachedBefore);
}

TEST(ModelCluster, RejectedModelsAreLoggedAndKeepTheirEntries) {
    MdlDescModel two = ClusterDesc(u"leaf.dds");
    // A second geoset is enough for GetClusterInfo to refuse the model.
    two.geometry.geosets.push_back(two.geometry.geosets[0]);
    const auto twoName = WriteModel(two);
    const auto culled = WriteModel(ClusterDesc(u"bark.dds", true));
    const auto missing = FileIdName(FreshId());
    char16_t shown[260], shownCulled[260];
    MdlDisplayName(twoName.c_str(), shown);
    MdlDisplayName(culled.c_str(), shownCulled);
    // Narrows by plain cast, which keeps the text intact for ASCII names.
    auto narrow = [](const char16_t* s) {
        std::string out;
        for (; *s; ++s) out += char(*s);
        return out;
    };
    // Capture has to start before the ClusterResult is built, because the load, and with it the
    // logging, happens in that constructor.
    LogLines log;
    ClusterResult r({twoName, culled, missing});
    const std::vector<std::string> lines = log.Take();
    auto has = [&lines](const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Model: GetClusterInfo failed on '" + narrow(shown) + "' (undefined)"));
    EXPECT_TRUE(has("ClusterModel '" + narrow(shownCulled) + "' doesn't use GR_MATERIAL_DISABLE_CULLING"));
    EXPECT_EQ(r.geosets[0], nullptr);
    // The index started at 77, so 0 shows that the loader writes the entry of a refused model too.
    EXPECT_EQ(r.textureIndex[0], 0u);
    EXPECT_NE(r.geosets[1], nullptr);  // logged, still used
    EXPECT_EQ(r.geosets[2], nullptr);  // could not be loaded
    // The one texture counted belongs to the culled model; the refused and the missing model add
    // none.
    EXPECT_EQ(r.unique, 1u);
}

TEST(ModelCluster, InfoAnswersForSingleMaterialModelsOnly) {
    struct Case {
        const char* what;
        MdlDescModel desc;
        bool ok;
    } cases[] = {
        {"plain, op 7, no culling", ClusterDesc(u"t.dds"), true},
        {"the served ground-cover tuft", MdlSampleTuftSource(u"t.dds").model, true},
        {"the served deck", MdlSampleDeckSource(u"t.dds").model, false},
        {"plain, op 0", MdlSampleMinimal(), false},
        {"two materials", [] {
             MdlDescModel m = ClusterDesc(u"t.dds");
             m.geometry.plainMaterials.push_back(m.geometry.plainMaterials[0]);
             return m;
         }(), false},
        {"stage flags beyond 0x40000", [] {
             MdlDescModel m = ClusterDesc(u"t.dds");
             m.geometry.plainMaterials[0].stages[0].flags = 0x80;
             return m;
         }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelGeomData g;
        ASSERT_EQ(ParseGeom(MdlWriteModel(c.desc), &g), 0u);
        // Both names start non-null, so the null checks below prove that a refusal clears them.
        const char16_t *model = u"x", *texture = u"x";
        EXPECT_EQ(GetClusterInfo(&g, &model, &texture), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::u16string(texture), u"t.dds");
        } else {
            EXPECT_EQ(model, nullptr);
            EXPECT_EQ(texture, nullptr);
        }
    }
}

}  // namespace
