// What walking in the local run stands on, installed as the program installs it: the
// file seam, the map's terrain and path map (the routes), the character views, and the
// agent views' hosts over no map table of their own. Remove puts every table back.
// Before the client starts and after it stops.
#pragma once
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpshost.h"
#include "agentview/mapops/avmapops.h"
#include "base/file/fileseam.h"
#include "game/host/viewops.h"
#include "map/terrain/trnstart.h"
#include "path/start/pathstart.h"
#include "ui/avhost/uiavhost.h"

struct WalkInstalls {
    void Install() {
        FileInstallSeam();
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
        FileSeamInstall(nullptr);
    }
    GameViewOps saved{};
};
