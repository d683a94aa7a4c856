// What walking in the local run stands on, installed as the program installs it: the
// file seam, the received models' expansion and the loader's collision streams, the
// map's terrain and path map (the routes), the character views, and the agent views'
// hosts over no map table of their own. Remove puts every table back.
// Before the client starts and after it stops.
#pragma once
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/mapops/avmapops.h"
#include "base/file/fileseam.h"
#include "client/bloat/dnbloat.h"
#include "game/host/viewops.h"
#include "map/terrain/trnstart.h"
#include "model/bloat/mdlbloat.h"
#include "model/collision/mdlcollision.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/matset/mdlmatset.h"
#include "model/preload/mdlpreload.h"
#include "path/start/pathstart.h"
#include "ui/avhost/uiavhost.h"

struct WalkInstalls {
    void Install() {
        FileInstallSeam();
        // Without these every served model would load as the white stand-in, and the
        // props would stand without their walk hulls.
        DnBloatRegister(DnBloatModel, MdlBloatExpander);
        DnBloatRegister(DnBloatModel5, MdlBloatExpander);
        MdlBloatFillLoadOps(&modelOps);
        ModelCollisionFillLoadOps(&modelOps);
        savedModelOps = MdlLoadSetOps(&modelOps);
        ClearModels();
        TrnStartInstall();
        PathStartInstall();
        saved = GameViews();
        GameViewOps views = saved;
        CpsFillViewOps(&views);
        CharFillViewOps(&views);
        GameSetViewOps(&views);
        AvSetMapOps(nullptr);
        UiInstallAgentViewHosts();
    }
    void Remove() {
        CpsDataClear();
        AvSetMapOps(nullptr);
        GameSetViewOps(&saved);
        PathStartRemove();
        TrnStartRemove();
        // Another test's archive holds other bytes under the same names.
        ClearModels();
        MdlLoadSetOps(savedModelOps);
        DnBloatRegister(DnBloatModel5, nullptr);
        DnBloatRegister(DnBloatModel, nullptr);
        FileSeamInstall(nullptr);
    }
    // The cached models go, with the preloaded ones (a process-wide table). A model an
    // earlier user left alive keeps what it holds (destroying its materials under it is
    // fatal) and is remembered, so a test can fail naming the fault (the benchmark that
    // shares these installs has no test framework).
    void ClearModels() {
        ModelPreloadFlush();
        if (ModelLiveCount() == 0) {
            ModelDataCacheClear();
            return;
        }
        modelsOutlived = true;
        ModelMaterialSetFlushIdle();
        ModelDataPurgeUnreferenced();
    }
    bool modelsOutlived = false;
    GameViewOps saved{};
    MdlLoadOps modelOps{};
    const MdlLoadOps* savedModelOps = nullptr;
};
