/*
 * Installs and removes the path subsystem's registry rows, build sources and layer table members
 * as one unit. Removal runs in the reverse order of installation, so a part is taken away before
 * those it was layered on. The map-row pair wraps the same unit with the terrain, zones,
 * environment and water rows, which go in first and come out last.
 */
#include "path/start/pathstart.h"

#include "map/env/envmap.h"
#include "map/terrain/trnstart.h"
#include "map/water/watermap.h"
#include "map/zones/znrow.h"
#include "path/coll/collrow.h"
#include "path/loc/loc.h"
#include "path/mapsound/mapsound.h"
#include "path/occluders/occluders.h"
#include "path/pathbuild/pathsources.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathlayer.h"
#include "path/pe/pe.h"
#include "path/props/propoverlay.h"
#include "path/props/proprow.h"
#include "path/shore/shore.h"
#include "path/sight/strow.h"
#include "path/start/mapsources.h"

void PathStartInstall() {
    CollInstallRow();
    PrInstallRow();
    PathInstallRow();
    // Also supplies the prop source, without which the sight component's bloat fails.
    PathMapSourcesInstall();
    // The bridge keeps the path map's members of the layer table and adds its own.
    PathInstallLayerOps();
    PrInstallLayerOps();
    PrInstallOverlayOps();
    PeInstall();
    LocInstallRow();
    OccludersInstallRow();
    StInstallRow();
    // This copies the current layer table and replaces just the sight members, so the path and
    // prop members installed above are kept.
    StInstallLayerOps();
    MapSoundInstallRow();
    ShrInstallRow();
}

void PathStartRemove() {
    ShrRemoveRow();
    MapSoundRemoveRow();
    // Puts neutral sight members back and leaves the rest of the table for the removals below.
    StRemoveLayerOps();
    StRemoveRow();
    OccludersRemoveRow();
    LocRemoveRow();
    PeRemove();
    PrRemoveOverlayOps();
    PrRemoveLayerOps();
    PathRemoveLayerOps();
    PathMapSourcesRemove();
    PathBuildRemove();
    PathRemoveRow();
    PrRemoveRow();
    CollRemoveRow();
}

void PathStartInstallMapRows() {
    TrnStartInstall();
    ZnInstallRow();
    EnvInstallRows();
    WaterInstallRows();
    PathStartInstall();
}

void PathStartRemoveMapRows() {
    PathStartRemove();
    WaterRemoveRows();
    EnvRemoveRows();
    ZnRemoveRow();
    TrnStartRemove();
}
