#include "path/props/proprow.h"

#include "base/diag/log.h"
#include "map/layer/maplayer.h"
#include "map/progress/msprogress.h"
#include "model/instance/mdlinstance.h"
#include "path/props/props.h"

namespace {
PropsComponent* Held(Map* map) { return static_cast<PropsComponent*>(map->components[MapCompProps]); }

void Hold(Map* map, PropsComponent* props) {
    if (PropsComponent* old = Held(map)) PrDestroy(old);
    map->components[MapCompProps] = props;
}

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { Hold(map, PrCreate(map->params.rect)); }

void Destroy(uint32_t, Map* map) { Hold(map, nullptr); }

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
            MsProgress*, Map* map) {
    if (form != MapFormBloated || !data || !size) {
        LogPrintfA(2, "PrImport: no Bloated data (form %u, %u bytes)", form, size);
        return false;
    }
    PropsComponent* props = PrImport(map->params.rect, data, size, deps, 0);
    if (!props) return false;
    Hold(map, props);
    return true;
}

// The bloat takes 0.9 of the component's share; the import of its output (keeping
// the path data for the path build) stays in the scratch map.
bool Bloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t* deps, MapBloatContext* context,
           MsProgress* progress, TArray<uint8_t>* out) {
    if (!data || !size) {
        LogPrintfA(2, "PrBloat: no source data");
        return false;
    }
    const uint32_t start = out->Count();
    if (progress) MsProgressPushShare(progress, 0.9f);
    const bool bloated = PrBloat(data, size, deps, progress, out);
    if (progress) {
        if (bloated) {
            MsProgressPop(progress);
        } else {
            progress->ranges.Pop();
        }
    }
    if (!bloated) return false;
    PropsComponent* props =
        PrImport(context->params.rect, out->Data() + start, out->Count() - start, deps, 1);
    if (!props) {
        out->Truncate(start);
        return false;
    }
    if (context->scratch)
        Hold(context->scratch, props);
    else
        PrDestroy(props);
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};

uint32_t Count(void* props) { return props ? PrGetCount(static_cast<PropsComponent*>(props)) : 0; }

// The game's keys are 8 bytes; the props keep the low 32 bits.
int32_t FindByKey(void* props, const uint8_t key[8]) {
    if (!props) return -1;
    const uint32_t k = uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
    return PrFindByKey(static_cast<PropsComponent*>(props), k);
}

bool ClassFlags(void* props, uint32_t prop, uint32_t* flags) {
    if (!props) return false;
    HModel model = PrGetPropModel(static_cast<PropsComponent*>(props), prop);
    if (!model) return false;
    *flags = ModelGetClassFlags(model);
    HandleClose(model);
    return true;
}

MapLayerOps g_layer{};
}  // namespace

void PrInstallRow() { MapRegistrySetRow(MapCompProps, &kRow); }
void PrRemoveRow() { MapRegistrySetRow(MapCompProps, nullptr); }

void PrPathSource(MapBloatContext* context, TArray<PathSourcePoint>* points, TArray<float>* lines,
                  TArray<uint16_t>* owners) {
    const PropsComponent* props = context && context->scratch ? Held(context->scratch) : nullptr;
    if (!props) return;
    PrGetPathSource(props, points, lines);
    uint32_t count = 0;
    const uint16_t* list = PrGetPlaneOwners(props, &count);
    owners->Truncate(0);
    for (uint32_t i = 0; i < count; ++i) owners->Add(list[i]);
}

void PrInstallLayerOps() {
    g_layer = MapLayer();
    g_layer.propCount = &Count;
    g_layer.propFindByKey = &FindByKey;
    g_layer.propClassFlags = &ClassFlags;
    MapSetLayerOps(&g_layer);
}

void PrRemoveLayerOps() {
    g_layer = MapLayer();
    g_layer.propCount = nullptr;
    g_layer.propFindByKey = nullptr;
    g_layer.propClassFlags = nullptr;
    MapSetLayerOps(&g_layer);
}
