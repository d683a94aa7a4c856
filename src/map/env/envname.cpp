/*
 * Keeps one counted copy of each texture name and supplies the default settings. EnvInternName
 * finds or creates a node and adds a reference, and EnvReleaseName drops one and deletes the node
 * at zero. The record functions apply the same steps to every name EnvEachName visits, so taking
 * and releasing always cover the same fields.
 */
#include <cmath>
#include <numbers>
#include <string>

#include "base/containers/hash.h"
#include "base/core/edassert.h"
#include "base/core/str.h"
#include "map/env/envsettings.h"

namespace {

// Each node is allocated on its own and its text never changes, so the pointer handed out stays
// valid until the last reference is released.
struct EnvNameNode {
    std::u16string text;
    uint32_t refs = 0;
    THashLink<EnvNameNode> link;
};

// Case-blind over ASCII letters, as the names hash.
struct EnvNameEqual {
    bool operator()(const EnvNameNode& node, const char16_t* name) const {
        return StrCmpIN(node.text.c_str(), name, 0xFFFFFFFFu) == 0;
    }
};

struct EnvNameTable {
    THash<EnvNameNode, EnvNameEqual> hash;
    uint32_t count = 0;
    EnvNameTable() { hash.HashSetup(&EnvNameNode::link, 64); }
};
EnvNameTable& Names() {
    static EnvNameTable table;
    return table;
}

// Must ignore case just as EnvNameEqual does, or two spellings of one name could land in different
// buckets and get separate nodes.
uint32_t EnvNameHash(const char16_t* name) { return StrHashI(name, 0xFFFFFFFFu); }

EnvNameNode* EnvNameFind(const char16_t* name) { return Names().hash.Find(name, EnvNameHash(name)); }

}  // namespace

const char16_t* EnvInternName(const char16_t* name) {
    if (!name) return nullptr;
    EnvNameNode* node = EnvNameFind(name);
    if (!node) {
        node = new EnvNameNode;
        // The first spelling is the one kept: interning "Sky" and then "SKY" returns the "Sky"
        // pointer twice, with refs at 2.
        node->text = name;
        Names().hash.Add(node, EnvNameHash(name));
        ++Names().count;
    }
    ++node->refs;
    return node->text.c_str();
}

void EnvReleaseName(const char16_t* name) {
    if (!name) return;
    // Found by its text rather than its address, so any equal spelling releases the shared copy.
    EnvNameNode* node = EnvNameFind(name);
    ED_ASSERT_MSG(node, "EnvReleaseName: name not interned");
    ED_ASSERT_MSG(node->refs > 0, "EnvReleaseName: name has no references");
    if (--node->refs) return;
    // Unlinked before deletion, so the table never points at a freed node.
    Names().hash.Remove(node);
    --Names().count;
    delete node;
}

uint32_t EnvNameCount() { return Names().count; }

uint32_t EnvNameRefs(const char16_t* name) {
    if (!name) return 0;
    const EnvNameNode* node = EnvNameFind(name);
    return node ? node->refs : 0;
}

namespace {
// The nine names in the order references are taken and released.
template <class S, class F>
void EnvEachName(S& s, F f) {
    f(s.water.colorTexture);
    f(s.water.bumpTexture);
    f(s.cloud.texture);
    f(s.ground);
    f(s.sky.sunTexture);
    for (auto& t : s.sky.textures) f(t);
}
}  // namespace

void EnvSettingsAddNameRefs(const EnvSettings& s) {
    EnvEachName(s, [](const char16_t* n) {
        if (n) EnvInternName(n);
    });
}

void EnvSettingsReleaseNames(EnvSettings* s) {
    // The record keeps its pointers; they must not be read afterwards unless other references keep
    // the names alive.
    EnvEachName(*s, [](const char16_t* n) { EnvReleaseName(n); });
}

EnvSettings EnvDefaultSettings() {
    EnvSettings s{};
    s.flags = 0xFFFFFFFFu;
    s.cloud = {1.0f, 0.0f, 1600.0f, 4.0f, 0.5f, nullptr};
    s.post = {0.0f, 1.0f, 0.0f, {255, 255, 255}};
    s.fog = {{128, 128, 96}, 5000.0f, 15000.0f, -1000.0f, -1000.0f};
    s.light = {{255, 200, 200}, 0.7f, {128, 255, 255}, 0.8f, std::numbers::pi_v<float> / 4};
    s.sky = {1.0f, 0.0f, 0.0f, {nullptr, nullptr, nullptr}, 0.0f, 0.0f, 0.0f, nullptr};
    s.water = {1,    7,    0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f, {208, 176, 128, 192},
               {128, 128, 128, 96}, nullptr, nullptr};
    s.wind = {0, 0, 0, 0};
    return s;
}

void EnvSettingsInternNames(EnvSettings* s) {
    // The parameter is a reference to the pointer, so the record's own field is replaced.
    EnvEachName(*s, [](const char16_t*& n) { n = EnvInternName(n); });
}
