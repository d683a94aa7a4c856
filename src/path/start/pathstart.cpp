#include "path/start/pathstart.h"

#include "path/coll/collrow.h"
#include "path/loc/loc.h"
#include "path/occluders/occluders.h"
#include "path/pathbuild/pathsources.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathlayer.h"
#include "path/pe/pe.h"
#include "path/sight/strow.h"
#include "path/start/mapsources.h"

void PathStartInstall() {
    CollInstallRow();
    PathInstallRow();
    PathMapSourcesInstall();
    // The bridge keeps the path map's members of the layer table and adds its own.
    PathInstallLayerOps();
    PeInstall();
    LocInstallRow();
    OccludersInstallRow();
    StInstallRow();
    StInstallLayerOps();
}

void PathStartRemove() {
    StRemoveLayerOps();
    StRemoveRow();
    OccludersRemoveRow();
    LocRemoveRow();
    PeRemove();
    PathRemoveLayerOps();
    PathMapSourcesRemove();
    PathBuildRemove();
    PathRemoveRow();
    CollRemoveRow();
}
