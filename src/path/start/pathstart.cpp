#include "path/start/pathstart.h"

#include "path/coll/collrow.h"
#include "path/pathbuild/pathsources.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathlayer.h"
#include "path/pe/pe.h"

void PathStartInstall() {
    CollInstallRow();
    PathInstallRow();
    PathBuildInstall(nullptr);
    // The bridge keeps the path map's members of the layer table and adds its own.
    PathInstallLayerOps();
    PeInstall();
}

void PathStartRemove() {
    PeRemove();
    PathRemoveLayerOps();
    PathBuildRemove();
    PathRemoveRow();
    CollRemoveRow();
}
