/*
 * Loads maps from a temporary archive, from a plain file and from no file at all, and checks what
 * is left current and what was logged. In the archive, stream 0 holds the stripped source and
 * stream 1 the bloated form that is loaded. When stream 1 fails, the loader rebuilds it from
 * stream 0 and stores the result. If that fails too, MapLoad keeps the map it had, while MapOpen
 * falls back to the default map.
 */
#include <string>
#include <vector>

#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/mapfixture.h"
#include "map/write/mapwrite.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kMapId = 0x2B000;

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A data archive in a fresh folder, the default archive while the test runs.
class MapLoadTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        uint32_t error = 0;
        archive_ = ArchiveOpen(Wide(dir_.Native("data.dat")).c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr) << error;
        // The maps are opened by name alone, so the loader finds the streams through the default
        // archive.
        ArchiveSetDefault(archive_);
    }
    void TearDown() override {
        MapTest::TearDown();
        HandleClose(archive_);
        // The folder is a member and is removed after this method returns, so the archive is
        // closed and waited for first.
        ExeFileWaitClosed(nullptr);
    }
    // A fatal assertion needs a function returning void, and it leaves just this helper, not the
    // test that called it.
    void Put(uint32_t stream, const Bytes& bytes) {
        uint32_t error = 0;
        HFile file = FileOpenInArchive(archive_, kMapId, stream, FileFlagWrite | FileFlagWaitWrite, &error);
        ASSERT_NE(file, nullptr) << error;
        EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
        HandleClose(file);
    }
    // A stream that cannot be opened gives an empty result, so a comparison with expected bytes
    // fails plainly. The bytes are copied out before the buffer is freed and the file closed.
    Bytes Get(uint32_t stream) {
        HFile file = FileOpenInArchive(archive_, kMapId, stream, FileFlagRead, nullptr);
        if (!file) return {};
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        Bytes out(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        FileFreeBuffer(file, data);
        HandleClose(file);
        return out;
    }
    const std::u16string name_ = FileIdName(kMapId);
    TempDir dir_;
    HArchive archive_ = nullptr;
};

TEST_F(MapLoadTest, TheNullNameMakesTheDefaultMapWithoutAFile) {
    LogLines log;
    ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
    EXPECT_TRUE(MapIsLoaded());
    const MapRect r = MapGetRect();
    EXPECT_EQ(r.minX, -3072.0f);
    EXPECT_EQ(r.maxY, 3072.0f);
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
    MapUnload();
    EXPECT_FALSE(MapIsLoaded());
}

TEST_F(MapLoadTest, ABrokenLoadedFormIsRebloatedFromTheSourceAndStored) {
    Put(0, MapWriteMinimal(3, MapFormStripped, name_.c_str()));
    // The signature and type are good but the rest is too short for a chunk header, so the failure
    // comes from the missing header chunk and not from the file type.
    Put(1, Bytes{'f', 'f', 'v', 'c', 3, 1, 2});
    LogLines log;
    ASSERT_TRUE(MapOpen(name_.c_str(), nullptr, 0));
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Map '0x02b000' missing chunk 'Header Bloated Data'",
                                                    "Map file '0x02b000' failed to load.  Attempting to re-bloat."}));
    EXPECT_EQ(Get(1), MapWriteMinimal(3, MapFormBloated, name_.c_str()));
    EXPECT_EQ(MapGetCurrent()->params.pathId[3], 4u);
    // Stream 1 missing altogether: the same re-bloat.
    MapUnload();
    // Deleting by id takes the source away along with the rebuilt stream, so the source is put
    // back before the second attempt.
    FileArchiveDeleteId(archive_, kMapId);
    Put(0, MapWriteMinimal(3, MapFormStripped, name_.c_str()));
    ASSERT_TRUE(MapOpen(name_.c_str(), nullptr, 0));
    EXPECT_EQ(Get(1), MapWriteMinimal(3, MapFormBloated, name_.c_str()));
}

TEST_F(MapLoadTest, ASecondFailureKeepsTheOldMapOrMakesTheDefault) {
    ASSERT_TRUE(MapOpen(u"(null)", nullptr, 0));
    // The id marks the old map, so the test can tell whether it survived the failed load.
    MapSetId(77);
    Put(0, Bytes{'f', 'f', 'v', 'c', 2});
    Put(1, Bytes{'x'});
    LogLines log(2);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    EXPECT_FALSE(MapLoad(name_.c_str(), 0, false, &progress));
    // The type is refused twice, once for the loaded form and once for the source, before the load
    // gives up.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Map '0x02b000' is not a valid riff type",
                                                    "Map '0x02b000' is not a valid riff type",
                                                    "Map '0x02b000' failed to load"}));
    EXPECT_EQ(MapGetId(), 77u);
    // Opening reports success even here, because the default map takes the place of the broken one
    // and the id goes back to 0.
    EXPECT_TRUE(MapOpen(name_.c_str(), nullptr, 0));
    EXPECT_EQ(log.Take().back(), "Creating default map");
    EXPECT_EQ(MapGetId(), 0u);
    EXPECT_EQ(MapGetRect().maxX, 3072.0f);
}

TEST_F(MapLoadTest, AnOrdinaryPathLoadsWithoutARebloat) {
    const std::string path = dir_.Native("plain.map");
    const Bytes bytes = MapWriteMinimal(3, MapFormBloated, nullptr);
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(MapLoad(Wide(path).c_str(), 0, false, nullptr));
    EXPECT_EQ(MapGetRect().minY, -3072.0f);
    LogLines log;
    const std::u16string missing = Wide(dir_.Native("missing.map"));
    EXPECT_FALSE(MapLoad(missing.c_str(), 0, false, nullptr));
    // An ordinary path has no source stream to fall back on, so a single failure line is expected
    // and no attempt to rebuild.
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Map '" + dir_.Native("missing.map") + "' failed to load"});
}

// The progress callback is a plain function pointer and cannot capture, so the fractions are
// gathered in a global that the test clears first.
std::vector<float> g_progress;
void Record(uint32_t code, uint32_t user, float fraction) {
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(user, 9u);
    g_progress.push_back(fraction);
}

TEST_F(MapLoadTest, ProgressRisesToOneAcrossTheComponents) {
    Put(1, MapWriteMinimal(3, MapFormBloated, name_.c_str()));
    g_progress.clear();
    ASSERT_TRUE(MapOpen(name_.c_str(), &Record, 9));
    ASSERT_EQ(g_progress.size(), 19u);
    // Each report has to be strictly above the one before; a component that added nothing to the
    // fraction would fail here.
    for (size_t i = 1; i < g_progress.size(); ++i) EXPECT_GT(g_progress[i], g_progress[i - 1]);
    // The tolerance leaves room for rounding in the summed float fractions.
    EXPECT_NEAR(g_progress.back(), 1.0f, 1e-5f);
}

}  // namespace
