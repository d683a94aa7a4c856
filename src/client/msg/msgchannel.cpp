#include "client/msg/msgchannel.h"

#include <mutex>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/containers/list.h"
#include "base/time/prop.h"
#include "client/msg/msgdef.h"

struct MsgChannel {
    uint32_t refs = 1;  // the registry's own
    uint32_t id = 0;
    uint32_t role = 0;
    uint32_t maxRecord = 0;
    TArray<MsgOutEntry> out{32};
    TArray<MsgInEntry> in{32};
    // Each incoming row's runs (MsgChannelInRow), one word per definition word, by
    // where they start in inRuns.
    TArray<uint32_t> inRuns{256};
    TArray<uint32_t> inRunsAt{32};
    TLink<MsgChannel> link;
};

namespace {

// Constant-initialised: registrations from static initialisers find it ready.
constinit std::mutex g_registryLock;

// The registry owns its reference to every channel still registered at exit; a
// channel a connection still holds outlives it until that connection lets go.
constinit bool g_registryGone = false;

struct ChannelRegistry {
    TList<MsgChannel> list{&MsgChannel::link};
    ~ChannelRegistry() {
        std::lock_guard<std::mutex> hold(g_registryLock);
        while (MsgChannel* channel = list.First()) {
            list.Unlink(channel);
            if (--channel->refs == 0) delete channel;
        }
        g_registryGone = true;
    }
};

TList<MsgChannel>& Registry() {
    static ChannelRegistry registry;
    return registry.list;
}

MsgChannel* Find(uint32_t id, uint32_t role) {
    if (g_registryGone) return nullptr;
    TList<MsgChannel>& list = Registry();
    for (MsgChannel* c = list.First(); c; c = list.Next(c))
        if (c->id == id && c->role == role) return c;
    return nullptr;
}

// Outgoing/incoming element limits: small for what the client sends, large for what
// it receives; a channel played from the other side (another role, a high id) swaps them.
void Limits(uint32_t id, uint32_t role, uint32_t* outLimit, uint32_t* inLimit) {
    const bool clientSide = role == 0 && (id & 0x80) == 0;
    *outLimit = clientSide ? 512 : 4096;
    *inLimit = clientSide ? 4096 : 512;
}

template <class Entry>
uint32_t Place(TArray<Entry>* table, const Entry& row, uint32_t limit) {
    ED_ASSERT_MSG(row.words != 0 && row.definition, "Message row without definition");
    const uint32_t id = row.definition[0];
    ED_ASSERT_MSG(id <= 0xFFFF, "Message id beyond 16 bits");
    if (table->Count() <= id) table->SetCount(id + 1, true);
    Entry* slot = table->At(id);
    ED_ASSERT_MSG(slot->words == 0, "Message id registered twice");
    const uint32_t bound = MsgDescSize(row.definition, row.words, limit);
    ED_ASSERT_MSG(bound <= MsgMaxRecord, "Message bound over 8192 bytes");
    *slot = row;
    return bound;
}

// Record words of a field whose wire form is its record form, else 0.
uint32_t ChannelPlainWords(uint32_t desc) {
    switch (MsgDescCode(desc)) {
    case MsgCodeTag:
    case MsgCodeFloat: return 1;
    case MsgCodeVec2: return 2;
    case MsgCodeVec3: return 3;
    case MsgCodeInt:
    case MsgCodeInt2: return MsgDescN(desc) == 4 ? 1 : 0;
    default: return 0;
    }
}

// Runs are read from the back, so each field knows what follows it.
void ChannelFoldRuns(MsgChannel* channel, const MsgInEntry& row) {
    const uint32_t id = row.definition[0];
    if (channel->inRunsAt.Count() <= id) channel->inRunsAt.SetCount(id + 1, true);
    *channel->inRunsAt.At(id) = channel->inRuns.Count();
    uint32_t* runs = channel->inRuns.AddSpace(row.words);
    uint32_t fields = 0, bytes = 0;
    for (uint32_t k = row.words; k-- > 0;) {
        const uint32_t words = k ? ChannelPlainWords(row.definition[k]) : 0;
        fields = words ? fields + 1 : 0;
        bytes = words ? bytes + 4 * words : 0;
        runs[k] = fields >= 2 ? (fields << 16) | bytes : 0;
    }
}

void DestroyChannel(MsgChannel* channel) { delete channel; }

// Property slot 9: the message layer's array of connections per context.
void* CreateConnArray() { return new TArray<void*>(64); }
void DestroyConnArray(void* value) { delete static_cast<TArray<void*>*>(value); }
const bool g_slotRegistered = [] {
    PropSetCreateFn(PropSlotMsgConn, CreateConnArray);
    PropSetDestroyFn(PropSlotMsgConn, DestroyConnArray);
    return true;
}();

}  // namespace

void MsgChannelRegister(uint32_t channelId, uint32_t role, const MsgOutEntry* out, uint32_t outCount,
                        const MsgInEntry* in, uint32_t inCount) {
    ED_ASSERT((out || !outCount) && (in || !inCount));
    std::lock_guard<std::mutex> hold(g_registryLock);
    MsgChannel* channel = Find(channelId, role);
    if (!channel) {
        channel = new MsgChannel;
        channel->id = channelId;
        channel->role = role;
        Registry().LinkTail(channel);
    }
    ED_ASSERT_MSG(channel->refs == 1, "Channel registered while a connection holds it");
    uint32_t outLimit, inLimit;
    Limits(channelId, role, &outLimit, &inLimit);
    for (uint32_t k = 0; k < outCount; ++k) Place(&channel->out, out[k], outLimit);
    for (uint32_t k = 0; k < inCount; ++k) {
        ED_ASSERT_MSG(in[k].handler, "Message row without handler");
        const uint32_t bound = Place(&channel->in, in[k], inLimit);
        if (bound > channel->maxRecord) channel->maxRecord = bound;
        ChannelFoldRuns(channel, in[k]);
    }
}

MsgChannel* MsgChannelAcquire(uint32_t channelId, uint32_t role, uint32_t* maxRecord) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    MsgChannel* channel = Find(channelId, role);
    if (channel) ++channel->refs;
    if (maxRecord) *maxRecord = channel ? channel->maxRecord : 0;
    return channel;
}

void MsgChannelReleaseRef(MsgChannel* channel) {
    ED_ASSERT(channel);
    std::unique_lock<std::mutex> hold(g_registryLock);
    ED_ASSERT(channel->refs > 0);
    if (--channel->refs) return;
    if (!g_registryGone) Registry().Unlink(channel);
    hold.unlock();
    DestroyChannel(channel);
}

void MsgChannelRelease(uint32_t channelId, uint32_t role) {
    MsgChannel* channel;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        channel = Find(channelId, role);
        if (!channel) return;
        // Gone from the registry at once; connections keep the record until they end.
        Registry().Unlink(channel);
    }
    MsgChannelReleaseRef(channel);
}

const MsgOutEntry* MsgChannelOutFormat(MsgChannel* channel, uint32_t id) {
    ED_ASSERT(channel);
    ED_ASSERT_MSG(id < channel->out.Count() && channel->out.At(id)->words, "Message id not defined");
    return channel->out.At(id);
}

const MsgOutEntry* MsgChannelOutFind(MsgChannel* channel, uint32_t id) {
    ED_ASSERT(channel);
    if (id >= channel->out.Count()) return nullptr;
    const MsgOutEntry* entry = channel->out.At(id);
    return entry->words ? entry : nullptr;
}

const MsgInEntry* MsgChannelInFormat(MsgChannel* channel, uint32_t id) {
    ED_ASSERT(channel);
    if (id >= channel->in.Count()) return nullptr;
    const MsgInEntry* entry = channel->in.At(id);
    return entry->words ? entry : nullptr;
}

const MsgInEntry* MsgChannelInRow(MsgChannel* channel, uint32_t id, const uint32_t** runs) {
    const MsgInEntry* entry = MsgChannelInFormat(channel, id);
    if (entry) *runs = channel->inRuns.At(*channel->inRunsAt.At(id));
    return entry;
}
