#include "path/start/pathstart.h"

#include "path/coll/collrow.h"
#include "path/pathbuild/pathsources.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathlayer.h"
#include "path/pe/pe.h"
#include "path/props/proprow.h"

void PathStartInstall() {
    CollInstallRow();
    PrInstallRow();
    PathInstallRow();
    static const PathBuildSources kSources{nullptr, &PrPathSource, nullptr};
    PathBuildInstall(&kSources);
    // The bridge keeps the path map's members of the layer table and adds its own.
    PathInstallLayerOps();
    PrInstallLayerOps();
    PeInstall();
}

void PathStartRemove() {
    PeRemove();
    PrRemoveLayerOps();
    PathRemoveLayerOps();
    PathBuildRemove();
    PathRemoveRow();
    PrRemoveRow();
    CollRemoveRow();
}
