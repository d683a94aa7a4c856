#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "map/data/mapdata.h"
#include "map/data/mappath.h"
#include "map/data/maprecord.h"
#include "map/terrain/trnfiles.h"
#include "map/terrain/trngenmap.h"
#include "support/fileidname.h"

namespace {

// A name list as map files store it: each name ended by a zero, then an empty name.
std::u16string TrnFilesList(const std::vector<std::u16string>& names) {
    std::u16string packed;
    for (const std::u16string& name : names) packed += name + u'\0';
    return packed + u'\0';
}

struct TrnFilesDeps {
    uint32_t component, form;
    std::vector<std::u16string> names;
};

std::vector<uint8_t> TrnFilesMap(uint8_t type, const std::vector<TrnFilesDeps>& lists) {
    const HRiff file = RiffCreate(type);
    for (const TrnFilesDeps& d : lists) {
        const uint32_t id = MapChunkId(d.component, d.form, true);
        MapPathWrite(TrnFilesList(d.names).c_str(), RiffBeginChunk(file, id));
        RiffEndChunk(file, id);
    }
    TArray<uint8_t> out;
    RiffWrite(file, &out);
    HandleClose(file);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

std::vector<uint32_t> TrnFilesOf(const std::vector<uint8_t>& bytes) {
    TArray<uint32_t> ids;
    TrnFileIdsOfMap(uint32_t(bytes.size()), bytes.data(), &ids);
    return std::vector<uint32_t>(ids.Data(), ids.Data() + ids.Count());
}

}  // namespace

TEST(TrnFiles, TheGeneratedMapNamesItsThreeTiles) {
    char16_t name[3];
    FileIdToName(0x2B000, name);
    EXPECT_EQ(TrnFilesOf(TrnGenMapFile(2, 3, name)),
              std::vector<uint32_t>(std::begin(TrnGenTileFileIds), std::end(TrnGenTileFileIds)));
}

// Only the terrain's list counts, the loaded form's first; names that are not archive
// file ids are left to the terrain, a name listed twice is asked for once.
TEST(TrnFiles, TheTerrainsOwnListInTheLoadedFormFirst) {
    const std::u16string a = FileIdName(0x325E6), b = FileIdName(0x325E7), c = FileIdName(0x40000);
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<TrnFilesDeps> lists;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"stripped", 3, {{MapCompTerrain, MapFormStripped, {a, u"tiles/rock.tex", b, a}}}, {0x325E6, 0x325E7}},
        {"bloated over stripped", 1,
         {{MapCompTerrain, MapFormStripped, {a}}, {MapCompTerrain, MapFormBloated, {b, c}}},
         {0x325E7, 0x40000}},
        {"raw", 3, {{MapCompTerrain, MapFormRaw, {c}}}, {0x40000}},
        {"another component's list", 3, {{MapCompTerrain + 1, MapFormStripped, {a}}}, {}},
        {"no list", 3, {}, {}},
    };
    for (const Case& k : cases) EXPECT_EQ(TrnFilesOf(TrnFilesMap(k.type, k.lists)), k.want) << k.what;
}

TEST(TrnFiles, ABadFileNamesNothing) {
    const std::vector<uint8_t> good = TrnFilesMap(3, {{MapCompTerrain, MapFormStripped, {FileIdName(0x325E6)}}});
    // Not a chunk file, a chunk file of another type, and every truncation.
    EXPECT_TRUE(TrnFilesOf({1, 2, 3, 4, 5, 6, 7, 8}).empty());
    std::vector<uint8_t> otherType = good;
    otherType[4] = 5;
    EXPECT_TRUE(TrnFilesOf(otherType).empty());
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_TRUE(TrnFilesOf(std::vector<uint8_t>(good.begin(), good.begin() + long(n))).empty()) << n;
    // A list whose header is wrong names nothing.
    std::vector<uint8_t> badList = good;
    badList[RiffHeaderSize + 8] ^= 0xFF;
    EXPECT_TRUE(TrnFilesOf(badList).empty());
    TArray<uint32_t> ids;
    TrnFileIdsOfMap(0, nullptr, &ids);
    EXPECT_TRUE(ids.Empty());
}
