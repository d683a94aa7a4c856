// The selection rings' art over the download path, with the file server played by the
// loopback peer: starting the views asks the server for both textures, and once they
// have arrived the rings' textures load them (before, a ring drew from a texture that
// never loaded: transparent black).
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "agentview/manager/avmanager.h"
#include "agentview/select/avringart.h"
#include "agentview/select/avselect.h"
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

// What the rings draw with: the texture under the art's name, as the selection opens it.
GrTextureState RfRingTexture(uint32_t file) {
    char16_t name[3];
    FileIdToName(file, name);
    const HGrTexture t = GrTextureOpen(name, GrTexFlagSingleLevel);
    const GrTextureState state = GrTextureInspect(t);
    HandleClose(t);
    return state;
}

class AvRingFilesTest : public FcClientTest {
protected:
    void SetUp() override {
        FcClientTest::SetUp();
        PutList({0, AvRingTextureA, AvRingTextureA, 0, AvRingTextureB, AvRingTextureB, 0});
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

TEST_F(AvRingFilesTest, TheRingsArtIsAskedForAndLoadsOnceItHasArrived) {
    Begin();
    DnEnable(true);
    DnSetMode(0);
    Start();
    Settle();  // the dependency list, then the request
    std::set<uint32_t> asked;
    for (const auto& packet : RequestPackets())
        for (const FcRequestPair& pair : packet) asked.insert(pair.fileId);
    EXPECT_TRUE(asked.count(AvRingTextureA));
    EXPECT_TRUE(asked.count(AvRingTextureB));
    EXPECT_FALSE(RfRingTexture(AvRingTextureA).loaded) << "the art has not arrived yet";

    for (const auto& [file, bytes] : AvRingArtFiles()) {
        Serve(file, bytes);
        Peer().SendFile(file);
    }
    Settle();
    // The selection's frame moves the arrived files into the archive; the textures'
    // upkeep tries an unloaded file again every tenth frame, and reads it when the file
    // layer has it ready: frames until both are in, within a generous bound.
    for (int frame = 0; frame < 4000; ++frame) {
        AvSelectUpdate(0.05f);
        GrTextureUpkeep();
        if (RfRingTexture(AvRingTextureA).loaded && RfRingTexture(AvRingTextureB).loaded) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const uint32_t file : {AvRingTextureA, AvRingTextureB}) {
        SCOPED_TRACE(file);
        const GrTextureState state = RfRingTexture(file);
        EXPECT_TRUE(state.loaded);
        EXPECT_EQ(state.size.width, 64u);
        EXPECT_EQ(state.size.height, 64u);
    }
}

}  // namespace
}  // namespace fctest
