/*
 * Holds options and triggers in two hash tables of one store, reached through S(). Setting an
 * option stores the value and then tells the installed hook if the key is the music mode or the
 * map id. Option records come from the store's pool and triggers from the heap, so each kind has
 * to be freed its own way.
 */
#include "sound/options/sndopt.h"

#include "base/containers/hash.h"
#include "base/containers/pool.h"
#include "base/core/edassert.h"

namespace {

struct KeyValue {
    uint32_t key;
    uint32_t value;
    THashLink<KeyValue> link;
    bool operator==(uint32_t k) const { return key == k; }
};

struct Trigger {
    uint32_t key;
    SndTriggerFn callback;
    void* user;
    THashLink<Trigger> link;
    bool operator==(uint32_t k) const { return key == k; }
};

struct Store {
    // The tables link records through a member inside the record, so both must learn where it is
    // before the first lookup. Removing a record only unlinks it; the caller frees it.
    Store() {
        options.HashSetup(&KeyValue::link, 0);
        triggers.HashSetup(&Trigger::link, 0);
    }
    Pool pool;
    THash<KeyValue> options;
    THash<Trigger> triggers;
    const SndOptionOps* ops = nullptr;
    uint32_t count = 0;
};

Store& S() {
    // Never deleted, so the store remains usable while other statics are being destroyed.
    static auto* store = new Store;
    return *store;
}

}  // namespace

void SndOptionSetOps(const SndOptionOps* ops) { S().ops = ops; }

void SndSetOption(uint32_t key, uint32_t value) {
    Store& s = S();
    const uint32_t hash = HashUInt32(&key);
    KeyValue* kv = s.options.Find(key, hash);
    if (!kv) {
        kv = static_cast<KeyValue*>(PoolAlloc(&s.pool, sizeof(KeyValue), "KeyValue"));
        // The pool returns raw memory, so the record and its link are constructed in place before
        // it joins the table.
        new (kv) KeyValue{key, 0, {}};
        s.options.Add(kv, hash);
        ++s.count;
    }
    // Stored before the hook runs, so a callback that reads the option sees the new value. The
    // hook is called even when the value did not change.
    kv->value = value;
    if (!s.ops) return;
    if (key == kSndOptMusicMode && s.ops->musicModeChanged) s.ops->musicModeChanged(value);
    if (key == kSndOptMapId && s.ops->mapIdChanged) s.ops->mapIdChanged(value);
}

uint32_t SndGetOption(uint32_t key) {
    const KeyValue* kv = S().options.Find(key, HashUInt32(&key));
    // A stored 0 looks the same as a missing key; SndOptionExists tells them apart.
    return kv ? kv->value : 0;
}

bool SndOptionExists(uint32_t key) { return S().options.Find(key, HashUInt32(&key)) != nullptr; }

uint32_t SndOptionCount() { return S().count; }

void SndRegisterTrigger(SndTriggerFn callback, uint32_t key, void* user) {
    ED_ASSERT_MSG(callback != nullptr, "SndRegisterTrigger(): null callback");
    // No check for an existing record: registering a key twice adds two, and it takes two
    // unregister calls to remove them.
    auto* t = new Trigger{key, callback, user, {}};
    S().triggers.Add(t, HashUInt32(&key));
}

void SndUnregisterTrigger(uint32_t key) {
    Store& s = S();
    if (Trigger* t = s.triggers.Find(key, HashUInt32(&key))) {
        s.triggers.Remove(t);
        delete t;
    }
}

void SndFireTrigger(uint32_t key) {
    // The record is read before the call: the callback may unregister it.
    const Trigger* t = S().triggers.Find(key, HashUInt32(&key));
    if (!t) return;
    const SndTriggerFn callback = t->callback;
    void* const user = t->user;
    callback(user);
}

// Drops triggers without calling them and leaves their user pointers alone. The installed hook
// stays in place.
void SndOptionsClear() {
    Store& s = S();
    while (KeyValue* kv = s.options.First()) {
        s.options.Remove(kv);
        PoolFree(&s.pool, kv);
    }
    s.count = 0;
    while (Trigger* t = s.triggers.First()) {
        s.triggers.Remove(t);
        delete t;
    }
}
