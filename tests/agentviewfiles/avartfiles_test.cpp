// The views' own art over the download path, with the file server played by the
// loopback peer: starting the views asks the server for the selection rings' textures,
// the shadow blob's and the footprint atlases, and once they have arrived the textures
// the views hold load them (before, a ring drew from a texture that never loaded:
// transparent black).
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>
#include <thread>

#include "agentview/footprint/avfootprint.h"
#include "agentview/footprint/avgroundart.h"
#include "agentview/manager/avmanager.h"
#include "agentview/select/avringart.h"
#include "agentview/select/avselect.h"
#include "agentview/shadow/avshadow.h"
#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/download/dnapi.h"
#include "client/fcclient/fcctest.h"
#include "game/agent/agent.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "platform/file/file.h"

namespace fctest {
namespace {

// What the views draw with: the texture under the art's name, as they open it.
GrTextureState RfArtTexture(uint32_t file) {
    char16_t name[3];
    FileIdToName(file, name);
    const HGrTexture t = GrTextureOpen(name, GrTexFlagSingleLevel);
    const GrTextureState state = GrTextureInspect(t);
    HandleClose(t);
    return state;
}

class AvArtFilesTest : public FcClientTest {
protected:
    void SetUp() override {
        FcClientTest::SetUp();
        PutList({0, AvRingTextureA, AvRingTextureA, 0, AvRingTextureB, AvRingTextureB, 0, AvShadowBlobFileId,
                 AvShadowBlobFileId, 0, AvFootprintPlainTextureId, AvFootprintPlainTextureId, 0,
                 AvFootprintLitTextureId, AvFootprintLitTextureId, 0});
        ArchiveSetDefault(archive_);
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
    }
    void TearDown() override {
        if (started_) AvShutdown();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        DnShutdown();  // the fixture stops the file-content client
        DnEnable(true);
        FcClientTest::TearDown();
    }
    void Start() {
        AvInitialize();
        started_ = true;
    }

    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
    bool started_ = false;
};

TEST_F(AvArtFilesTest, TheViewsOwnArtIsAskedForAndLoadsOnceItHasArrived) {
    struct Art {
        uint32_t file;
        std::vector<uint8_t> bytes;
        uint32_t side;
    };
    const std::vector<Art> arts = {{AvRingTextureA, AvRingArtFiles().at(AvRingTextureA), 64},
                                   {AvRingTextureB, AvRingArtFiles().at(AvRingTextureB), 64},
                                   {AvShadowBlobFileId, AvGroundArtBlob(), 64},
                                   {AvFootprintPlainTextureId, AvGroundArtPlainPrints(), 0},
                                   {AvFootprintLitTextureId, AvGroundArtLitPrints(), 0}};
    Begin();
    DnEnable(true);
    DnSetMode(0);
    Start();
    Settle();  // the dependency list, then the request
    std::set<uint32_t> asked;
    for (const auto& packet : RequestPackets())
        for (const FcRequestPair& pair : packet) asked.insert(pair.fileId);
    for (const Art& a : arts) {
        EXPECT_TRUE(asked.count(a.file)) << a.file;
        EXPECT_FALSE(RfArtTexture(a.file).loaded) << a.file << ": the art has not arrived yet";
    }

    // The footprints open their atlases with flags of their own: a texture held here
    // under the read-back's flags lives across the frames, as the rings' and blob's do.
    std::vector<HGrTexture> held;
    for (const Art& a : arts) {
        char16_t name[3];
        FileIdToName(a.file, name);
        held.push_back(GrTextureOpen(name, GrTexFlagSingleLevel));
    }
    for (const Art& a : arts) {
        Serve(a.file, a.bytes);
        Peer().SendFile(a.file);
    }
    Settle();
    // The views' frames move the arrived files into the archive; the textures' upkeep
    // tries an unloaded file again every tenth frame, and reads it when the file layer
    // has it ready: frames until all are in, within a generous bound.
    auto allLoaded = [&arts] {
        for (const Art& a : arts)
            if (!RfArtTexture(a.file).loaded) return false;
        return true;
    };
    for (int frame = 0; frame < 4000 && !allLoaded(); ++frame) {
        AvSelectUpdate(0.05f);
        AvShadowCompleteSwitches();
        TArray<HGrModel> prints{4};
        AvFootprintDraw(&prints);
        GrTextureUpkeep();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const Art& a : arts) {
        SCOPED_TRACE(a.file);
        const GrTextureState state = RfArtTexture(a.file);
        EXPECT_TRUE(state.loaded);
        if (a.side) {
            EXPECT_EQ(state.size.width, a.side);
            EXPECT_EQ(state.size.height, a.side);
        }
    }
    for (HGrTexture t : held) HandleClose(t);
}

}  // namespace
}  // namespace fctest
