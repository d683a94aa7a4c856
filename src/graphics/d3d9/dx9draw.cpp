/*
 * Turns a packed batch of draw commands into Direct3D 9 draws. Dx9DrawBatchWith parses the bytes
 * into records, links them by draw group and fill key, then walks the list material by material
 * and pass by pass through a Dx9DrawWalker. The records point into the batch, which must stay in
 * place until the walk ends, and the record list is shared by all devices, so one batch has to
 * finish before the next starts. A cache per device spares repeated state changes and is cleared
 * in step with the device's own bindings. Light selection, matrix and time helpers and the hooks
 * for reset, frame end and teardown follow.
 */
#include "graphics/d3d9/dx9draw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9texture.h"

namespace {

constexpr uint32_t kPerfDrawCalls = 2, kPerfPassZeroSets = 6, kPerfAllSets = 7;

// The back end's records: batches never nest, so every device shares them.
std::vector<Dx9DrawRecord> g_records;
// Head of the draw list, -1 when empty. Links are indices and not pointers because g_records may
// move its storage as it grows.
int32_t g_first = -1;

// A chain of records joined through their next fields. A first of -1 means empty, and a key of 0
// marks the bucket as free.
struct Bucket {
    uint32_t key = 0;
    int32_t first = -1, last = -1;
};

// Sorts records within a draw group so that equal keys are drawn together, using three buckets
// with a key each and a fourth that takes the overflow.
struct Parser {
    Bucket buckets[4];
    int32_t tail = -1;

    // Splices a whole chain onto the list in one step, since the links inside it are already made.
    void Append(int32_t first, int32_t last) {
        if (g_first == -1)
            g_first = first;
        else
            g_records[tail].next = first;
        tail = last;
    }
    // Empties the buckets in index order and frees their keys. Parse calls it when the draw group
    // changes, so no record moves across a group boundary.
    void Flush() {
        for (Bucket& b : buckets) {
            if (b.first != -1) Append(b.first, b.last);
            b = Bucket{};
        }
    }
    // Keys arriving as 5, 7, 5, 9, 4, 6, 7 fill the buckets as 5 5, 7 7, 9 and 4 6, and are drawn
    // in that order. The overflow bucket keeps arrival order whatever the keys are.
    void Place(int32_t index, uint32_t key) {
        Bucket* chosen = &buckets[3];
        for (uint32_t i = 0; i < 3; ++i)
            if (buckets[i].key == key || buckets[i].key == 0) {
                chosen = &buckets[i];
                break;
            }
        // Writing a key to the overflow bucket has no effect on later choices, as the search looks
        // at the first three alone.
        chosen->key = key;
        if (chosen->first == -1)
            chosen->first = index;
        else
            g_records[chosen->last].next = index;
        chosen->last = index;
    }
};

// Material and texture set commands draw nothing; each stays current for the draws after it until
// replaced, and every record keeps the pointers that were current when it was read.
void Parse(Dx9Device* dev, const uint8_t* batch, uint32_t bytes, Dx9DrawWalker& walker) {
    g_records.clear();
    g_first = -1;
    Parser parser;
    const DdiSetStagesCmd* material = nullptr;
    const DdiSetTextureSetCmd* textureSet = nullptr;
    uint32_t group = 0;
    for (uint32_t pos = sizeof(DdiDrawBatchCmd); pos + sizeof(DdiCmdHeader) <= bytes;) {
        const auto* header = reinterpret_cast<const DdiCmdHeader*>(batch + pos);
        // The loop relies on this: a size of at least one header keeps pos moving forward, and the
        // upper bound keeps the command inside the batch.
        ED_ASSERT(header->size >= sizeof(DdiCmdHeader) && header->size <= bytes - pos);
        if (header->code == DdiCmdSetMaterial) {
            ED_ASSERT(header->size >= sizeof(DdiSetStagesCmd));
            material = reinterpret_cast<const DdiSetStagesCmd*>(header);
        } else if (header->code == DdiCmdSetTextureSet) {
            ED_ASSERT(header->size >= sizeof(DdiSetTextureSetCmd));
            textureSet = reinterpret_cast<const DdiSetTextureSetCmd*>(header);
        } else {
            ED_ASSERT(header->code == DdiCmdDrawDynaset || header->code == DdiCmdDrawGeoset);
            ED_ASSERT(header->size >= sizeof(DdiDrawPartCmd));
            const auto* draw = reinterpret_cast<const DdiDrawPartCmd*>(header);
            if (draw->drawGroup != group) {
                parser.Flush();
                group = draw->drawGroup;
            }
            // Grows by at least 256 records at a time. Clearing the vector keeps its capacity, so
            // later batches of similar size need no allocation.
            if (g_records.size() == g_records.capacity()) g_records.reserve(g_records.size() + 256);
            Dx9DrawRecord rec;
            rec.draw = draw;
            rec.textureSet = textureSet;
            rec.material = material;
            if (header->code == DdiCmdDrawGeoset)
                Dx9FillGeoset(dev, material ? material->stagesFlags : 0, draw, &rec.fill);
            else
                Dx9FillDynaset(dev, draw, &rec.fill);
            rec.vertexShader = walker.Wanted(dev, rec);
            g_records.push_back(rec);
            parser.Place(static_cast<int32_t>(g_records.size() - 1), rec.fill.key);
        }
        pos += header->size;
    }
    parser.Flush();
    // The last record's link is closed here; Walk stops on this -1.
    if (parser.tail != -1) g_records[parser.tail].next = -1;
}

bool Stopped(const Dx9Device* dev) { return dev->lost || dev->driverErrorPending; }

// Draws each run of neighbouring records with one material completely for pass 0, then returns to
// its start for pass 1, and so on until ApplyPass reports the last pass. Records A1, A2, B, where
// A has two passes, are drawn as A1, A2, A1, A2, B. A lost device or pending driver error ends the
// walk before the next step.
void Walk(Dx9Device* dev, Dx9DrawWalker& walker) {
    const DdiSetStagesCmd* m = nullptr;
    uint32_t pass = 0;
    int32_t runStart = -1;
    bool lastReached = true;
    int32_t r = g_first;
    while (!Stopped(dev)) {
        // Compares command pointers, not stagesId, so two commands that set the same material
        // start separate runs.
        if (r != -1 && m && g_records[r].material == m) {
            bool first = false;
            if (!walker.SamePass(g_records[r])) {
                // The same pass set up again for the record's path.
                bool last = true;
                // The local last is dropped on purpose: the run's first record decides whether
                // another pass follows. A failure here skips just this record.
                if (!walker.ApplyPass(dev, g_records[r], m->stagesId, pass, &last)) {
                    r = g_records[r].next;
                    continue;
                }
                first = true;
            }
            walker.Draw(dev, g_records[r], pass, first);
            r = g_records[r].next;
            continue;
        }
        if (!lastReached) {
            r = runStart;
            ++pass;
        } else {
            // The end of the list is tested only after the last pass, because the final run may
            // still have passes to replay once r is -1.
            if (r == -1) break;
            m = g_records[r].material;
            pass = 0;
            runStart = r;
        }
        bool last = true;
        if (!m || !walker.ApplyPass(dev, g_records[r], m->stagesId, pass, &last)) {
            // Forgetting the material makes the next record open a new run at pass 0.
            m = nullptr;
            lastReached = true;
            r = g_records[r].next;
            continue;
        }
        lastReached = last;
        walker.Draw(dev, g_records[r], pass, true);
        r = g_records[r].next;
    }
}

// The Direct3D 9 stage passes and record drawing.
class Walker9 final : public Dx9DrawWalker {
public:
    // Fills out_, which Draw then hands on, so a draw depends on the latest successful ApplyPass
    // of the same walker.
    bool ApplyPass(Dx9Device* dev, const Dx9DrawRecord&, uint32_t materialId, uint32_t pass, bool* last) override {
        return Dx9ShaderApplyPass(dev, materialId, pass, &out_, last);
    }
    void Draw(Dx9Device* dev, const Dx9DrawRecord& rec, uint32_t pass, bool firstOfPass) override {
        Dx9DrawRecordNow(dev, rec, pass, firstOfPass, out_);
    }
    // Device state and its remembered copy are cleared together; otherwise the next batch could
    // take the shader for still bound.
    void End(Dx9Device* dev) override {
        Dx9Check(dev->device->SetVertexShader(nullptr));
        dev->states.vertexShader = nullptr;
    }

private:
    Dx9PassOut out_;
};

}  // namespace

Dx9DrawCache* Dx9DrawCacheOf(Dx9Device* dev) {
    if (!dev->drawCache) Dx9DrawCacheReset(dev);
    return dev->drawCache;
}

// Resets the contents in place, so a pointer from Dx9DrawCacheOf stays valid. Needed after a
// device reset, when the remembered states no longer match the device.
void Dx9DrawCacheReset(Dx9Device* dev) {
    if (!dev->drawCache) dev->drawCache = new Dx9DrawCache;
    *dev->drawCache = Dx9DrawCache{};
    for (int32_t& reg : dev->drawCache->registers) reg = -1;
}

uint32_t Dx9DrawBatch(Dx9Device* dev, const uint8_t* batch, uint32_t bytes) {
    Walker9 walker;
    return Dx9DrawBatchWith(dev, batch, bytes, walker);
}

// Opens a scene if none is open and leaves it open. The light word is applied even if the batch
// turns out to hold no draws.
uint32_t Dx9DrawBatchWith(Dx9Device* dev, const uint8_t* batch, uint32_t bytes, Dx9DrawWalker& walker) {
    ED_ASSERT(dev->device);
    if (!dev->device) return DdiNoDevice;
    if (!dev->sceneOpen && Dx9BeginScene(dev) != DdiOk) return DdiDeviceLost;
    // An already open scene skips Dx9BeginScene, so a device lost in the meantime has to be caught
    // here.
    if (dev->lost) return DdiDeviceLost;
    Dx9DrawCache* cache = Dx9DrawCacheOf(dev);
    const auto* head = reinterpret_cast<const DdiDrawBatchCmd*>(batch);
    // ambientKnown is needed because after a cache reset the stored colour says nothing about the
    // device, even if it happens to match.
    if (!cache->ambientKnown || cache->ambientColour != head->lightWord) {
        Dx9Check(dev->device->SetRenderState(D3dRsAmbient, head->lightWord));
        cache->ambientColour = head->lightWord;
        cache->ambientKnown = true;
    }
    Parse(dev, batch, bytes, walker);
    if (g_records.empty()) return DdiOk;
    if (dev->driverErrorPending) return DdiDriverError;
    dev->insideBatch = true;
    cache->drawCalls = cache->passZeroSets = cache->allSets = 0;
    Walk(dev, walker);
    // Direct3D 9 keeps references to bound buffers, textures and shaders, so all are unbound after
    // the walk. The cached bindings below are dropped too, or the next batch would skip a bind it
    // needs.
    Dx9Check(dev->device->SetStreamSource(0, nullptr, 0, 0));
    Dx9Check(dev->device->SetIndices(nullptr));
    dev->insideBatch = false;
    Dx9TextureUnbindAll(dev);
    Dx9Check(dev->device->SetPixelShader(nullptr));
    dev->states.pixelShaderSet = false;
    walker.End(dev);
    Dx9BufferForgetBindings(dev);
    cache->boundSet = nullptr;
    cache->material = nullptr;
    cache->draw = nullptr;
    cache->viewId = -1;
    if (auto add = Dx9Callbacks().GrPerfAddCounter) {
        add(kPerfDrawCalls, cache->drawCalls);
        add(kPerfPassZeroSets, cache->passZeroSets);
        add(kPerfAllSets, cache->allSets);
    }
    return dev->driverErrorPending ? DdiDriverError : DdiOk;
}

// Chooses up to eight directional and eight point lights, going from slot 31 down, so higher slots
// win when there are too many. A mask of 0x5 yields slot 2, then slot 0. Draw flag 0x1000 leaves
// out the directional ones.
void Dx9SelectLights(const Dx9Device* dev, uint32_t mask, uint32_t drawFlags, Dx9DrawCache* cache) {
    cache->directional = cache->point = 0;
    for (float& a : cache->ambient) a = 0;
    for (uint32_t slot = 32; slot-- > 0;) {
        if (!((mask >> slot) & 1)) continue;
        const Dx9Light& light = dev->lights[slot];
        ED_ASSERT(light.type <= 1);
        if (light.type == 0) {
            if (cache->directional < 8 && !(drawFlags & 0x1000))
                cache->directionalSlots[cache->directional++] = static_cast<int32_t>(slot);
        } else if (cache->point < 8) {
            cache->pointSlots[cache->point++] = static_cast<int32_t>(slot);
        }
        // Outside the limits above, so lights that were left out still add their ambient part.
        for (uint32_t c = 0; c < 3; ++c) cache->ambient[c] += light.ambient[c];
    }
}

// Wraps every 288000000000 units of 100 ns, which is 28800 seconds or eight hours. The remainder
// is taken in integers before the conversion; near the top of that range a float still resolves
// about 2 ms.
float Dx9TimeSeconds(uint64_t fileTime) { return static_cast<float>(double(fileTime % 288000000000ull) * 1e-7); }

// Row-major product a times b. The output must not overlap an input, because entries are written
// while later ones are still being read.
void Dx9Mul4(float out[16], const float a[16], const float b[16]) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            float sum = 0;
            for (uint32_t k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
}

// Inverts through cofactors in double precision. All of them are finished before the first write,
// so out may be the same array as m.
void Dx9Inverse4(float out[16], const float m[16]) {
    double inv[16];
    const auto a = [m](int i) { return double{m[i]}; };
    inv[0] = a(5) * a(10) * a(15) - a(5) * a(11) * a(14) - a(9) * a(6) * a(15) + a(9) * a(7) * a(14) +
             a(13) * a(6) * a(11) - a(13) * a(7) * a(10);
    inv[4] = -a(4) * a(10) * a(15) + a(4) * a(11) * a(14) + a(8) * a(6) * a(15) - a(8) * a(7) * a(14) -
             a(12) * a(6) * a(11) + a(12) * a(7) * a(10);
    inv[8] = a(4) * a(9) * a(15) - a(4) * a(11) * a(13) - a(8) * a(5) * a(15) + a(8) * a(7) * a(13) +
             a(12) * a(5) * a(11) - a(12) * a(7) * a(9);
    inv[12] = -a(4) * a(9) * a(14) + a(4) * a(10) * a(13) + a(8) * a(5) * a(14) - a(8) * a(6) * a(13) -
              a(12) * a(5) * a(10) + a(12) * a(6) * a(9);
    inv[1] = -a(1) * a(10) * a(15) + a(1) * a(11) * a(14) + a(9) * a(2) * a(15) - a(9) * a(3) * a(14) -
             a(13) * a(2) * a(11) + a(13) * a(3) * a(10);
    inv[5] = a(0) * a(10) * a(15) - a(0) * a(11) * a(14) - a(8) * a(2) * a(15) + a(8) * a(3) * a(14) +
             a(12) * a(2) * a(11) - a(12) * a(3) * a(10);
    inv[9] = -a(0) * a(9) * a(15) + a(0) * a(11) * a(13) + a(8) * a(1) * a(15) - a(8) * a(3) * a(13) -
             a(12) * a(1) * a(11) + a(12) * a(3) * a(9);
    inv[13] = a(0) * a(9) * a(14) - a(0) * a(10) * a(13) - a(8) * a(1) * a(14) + a(8) * a(2) * a(13) +
              a(12) * a(1) * a(10) - a(12) * a(2) * a(9);
    inv[2] = a(1) * a(6) * a(15) - a(1) * a(7) * a(14) - a(5) * a(2) * a(15) + a(5) * a(3) * a(14) +
             a(13) * a(2) * a(7) - a(13) * a(3) * a(6);
    inv[6] = -a(0) * a(6) * a(15) + a(0) * a(7) * a(14) + a(4) * a(2) * a(15) - a(4) * a(3) * a(14) -
             a(12) * a(2) * a(7) + a(12) * a(3) * a(6);
    inv[10] = a(0) * a(5) * a(15) - a(0) * a(7) * a(13) - a(4) * a(1) * a(15) + a(4) * a(3) * a(13) +
              a(12) * a(1) * a(7) - a(12) * a(3) * a(5);
    inv[14] = -a(0) * a(5) * a(14) + a(0) * a(6) * a(13) + a(4) * a(1) * a(14) - a(4) * a(2) * a(13) -
              a(12) * a(1) * a(6) + a(12) * a(2) * a(5);
    inv[3] = -a(1) * a(6) * a(11) + a(1) * a(7) * a(10) + a(5) * a(2) * a(11) - a(5) * a(3) * a(10) -
             a(9) * a(2) * a(7) + a(9) * a(3) * a(6);
    inv[7] = a(0) * a(6) * a(11) - a(0) * a(7) * a(10) - a(4) * a(2) * a(11) + a(4) * a(3) * a(10) +
             a(8) * a(2) * a(7) - a(8) * a(3) * a(6);
    inv[11] = -a(0) * a(5) * a(11) + a(0) * a(7) * a(9) + a(4) * a(1) * a(11) - a(4) * a(3) * a(9) -
              a(8) * a(1) * a(7) + a(8) * a(3) * a(5);
    inv[15] = a(0) * a(5) * a(10) - a(0) * a(6) * a(9) - a(4) * a(1) * a(10) + a(4) * a(2) * a(9) +
              a(8) * a(1) * a(6) - a(8) * a(2) * a(5);
    const double det = a(0) * inv[0] + a(1) * inv[4] + a(2) * inv[8] + a(3) * inv[12];
    // A determinant of 1e-8 or less in size gives an all-zero matrix instead of a division. A
    // uniform scale of 0.01 has determinant 1e-6 and is inverted; 0.001 has 1e-9 and gives zeros.
    for (uint32_t i = 0; i < 16; ++i) out[i] = std::fabs(det) <= 1e-8 ? 0.0f : static_cast<float>(inv[i] / det);
}

// Counterpart of Dx9DrawRestore: this one belongs before a device reset, the other after it.
void Dx9DrawReleaseDefault(Dx9Device* dev) {
    Dx9BufferDestroyAll(dev);
    Dx9TextureReleaseDefault(dev);
}

void Dx9DrawRestore(Dx9Device* dev) {
    // The cache goes first because it describes the state of the device before the reset.
    Dx9DrawCacheReset(dev);
    Dx9TextureProbeFormats(dev);
    Dx9TextureRecreate(dev);
}

void Dx9DrawEndFrame(Dx9Device* dev, uint32_t frameBufferBytes) {
    Dx9BufferUpkeep(dev);
    Dx9TextureBudget(dev, frameBufferBytes);
    // Cleared after Dx9TextureBudget, so the finished frame's count is still in place while the
    // budget runs.
    if (dev->textures) dev->textures->frameBytes = 0;
}

// The pointer is set to null after the delete, so a later Dx9DrawCacheOf would allocate a new
// cache and not return freed memory.
void Dx9DrawDestroyMembers(Dx9Device* dev) {
    Dx9ShaderShutdown(dev);
    Dx9BufferDestroyAll(dev);
    Dx9TextureDestroyAll(dev);
    delete dev->drawCache;
    dev->drawCache = nullptr;
}
