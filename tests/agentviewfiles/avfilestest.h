// What the view file tests share: the file-content fixture, with models loading from
// the archive the downloads fill (received sources rebuilt on first use, as the
// client's start-up arranges), a property set of their own for the game's contexts,
// kind-1 agents that hear nothing, and the views started around each test.
#pragma once
#include "agentview/manager/avmanager.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/download/dnapi.h"
#include "client/fcclient/fcctest.h"
#include "game/agent/agent.h"
#include "model/bloat/mdlbloat.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"

namespace fctest {

class AvFilesTest : public FcClientTest {
protected:
    void SetUp() override {
        FcClientTest::SetUp();
        ArchiveSetDefault(archive_);
        MdlBloatFillLoadOps(&loadOps_);
        previousOps_ = MdlLoadSetOps(&loadOps_);
        ModelDataCacheClear();
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        AgRegisterKind(1, [](AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
            *handler = [](const AgentNotification&) {};
            *object = nullptr;
        });
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        AvInitialize();
    }
    void TearDown() override {
        AvShutdown();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        DnShutdown();  // the fixture stops the file-content client
        DnEnable(true);
        ModelDataCacheClear();  // the next test's archive holds other bytes under the same name
        MdlLoadSetOps(previousOps_);
        FcClientTest::TearDown();
    }
    // Starts the file-content client with downloads on.
    void Start() {
        Begin();
        DnEnable(true);
        DnSetMode(0);
    }

    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
    MdlLoadOps loadOps_{};
    const MdlLoadOps* previousOps_ = nullptr;
};

}  // namespace fctest
