// ImgRegistry: the keyed table behind the per-format operation registries (flips,
// colour adjusters, alpha unpackers, mip builders). Nodes are the modules' own
// function-local statics, so they outlive the table; each registry fills once,
// before main, and is only read afterwards (no lock). Duplicate keys are fatal.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "base/core/edassert.h"

// Node needs `THashLink<Node> link` and `const Key& RegKey() const`; Hash maps a key
// to the table's 32-bit hash.
template <class Node, class Key, uint32_t (*Hash)(const Key&)>
class ImgRegistry {
public:
    ImgRegistry() {
        table_.HashSetup(&Node::link, 8);
        table_.SetMaxTableSize(1024);
    }
    ImgRegistry(const ImgRegistry&) = delete;
    ImgRegistry& operator=(const ImgRegistry&) = delete;

    void Add(Node* node) {
        ED_ASSERT(Find(node->RegKey()) == nullptr);
        table_.Add(node, Hash(node->RegKey()));
    }
    const Node* Find(const Key& key) const { return table_.Find(key, Hash(key)); }

private:
    struct KeyEqual {
        bool operator()(const Node& n, const Key& key) const { return n.RegKey() == key; }
    };
    THash<Node, KeyEqual> table_;
};
