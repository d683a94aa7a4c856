// The builder of one path plane, shared by the files of the path build only: the
// trapezoid map with its search structure, the segment store, the vertex table,
// the plane's seeds and portal records. Everything comes from typed pools that die
// with the builder. Broken invariants (reachable only from hostile data) fail the
// plane with a level-2 line instead of stopping the program.
#pragma once
#include <cstdint>
#include <limits>
#include <new>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/containers/pool.h"
#include "path/pathbuild/pathbuild.h"
#include "path/pathbuild/pathsource.h"

namespace pathbuild {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kTol = 0.01;

template <class T>
struct TypedPool {
    Pool pool;
    const char* name;
    explicit TypedPool(const char* n) : name(n) {}
    T* New() {
        return new (PoolAlloc(&pool, sizeof(T), name)) T{};
    }
    void Free(T* p) {
        p->~T();
        PoolFree(&pool, p);
    }
};

struct Node;

struct Trap {
    uint32_t serial, out;
    Trap* up[2];
    Trap* down[2];
    uint16_t leftPortal, rightPortal;
    PathBuildSegment* left;
    PathBuildSegment* right;
    double xtl, xtr, tx, ty;
    double xbl, xbr, bx, by;
    Node* leaf;
    Trap* prev;
    Trap* next;
    uint8_t stripped;  // bit 0 left, bit 1 right: the side lost its portal to a span trim
    uint8_t queued;
};

enum NodeKind : uint8_t { NodeSegment = 0, NodePoint = 1, NodeLeaf = 2 };
enum NodeFlag : uint8_t {
    NodeReached = 1,
    NodeUnreached = 2,
    NodeFlatVisit = 4,
    NodeNumbered = 8,
    NodePruneVisit = 16,
    NodeDecided = 32,
};

// Point node: c[0] upper, c[1] lower. Segment node: c[0] left, c[1] right.
struct Node {
    uint8_t kind, flags;
    uint32_t serial;
    Trap* trap;
    double px, py;
    PathBuildSegment seg;
    Node* c[2];
};

struct Vertex {
    double x, y;
    double qx, qy;
    uint32_t index;
    THashLink<Vertex> link;
    bool operator==(const Vertex& o) const { return qx == o.qx && qy == o.qy; }
};

struct TrapTag {
    Trap* trap;
    TrapTag* next;
};

struct Portal {
    uint16_t target, id;
    uint8_t sides;
    uint32_t count[2];
    TrapTag* head[2];
    TrapTag* tail[2];
    uint32_t first[2];
};

struct Span {
    uint32_t key;
    double topX, topY, botX, botY;
    THashLink<Span> link;
    bool operator==(uint32_t k) const { return key == k; }
};

struct Builder {
    uint16_t plane = 0;
    bool failed = false;
    PathBuildStats* stats = nullptr;
    TypedPool<Trap> traps{"PathBuildTrapezoid"};
    TypedPool<Node> nodes{"PathBuildNode"};
    TypedPool<TrapTag> tags{"PathBuildTag"};
    TypedPool<Vertex> vertexPool{"PathBuildVertex"};
    TypedPool<PathBuildSegment> pieces{"PathBuildSegment"};  // the segment store
    Trap* first = nullptr;
    Trap* last = nullptr;
    uint32_t liveTraps = 0, trapSerial = 0, nodeSerial = 0;
    Node* root = nullptr;
    THash<Vertex> vertexTable;
    TArray<Vertex*> vertices;  // creation order
    TArray<PathSeed> seeds;
    TArray<Portal> portals;
    TArray<Trap*> portalList;
    PathSpanTable* spans = nullptr;
    TArray<Node*> stack{64};

    Builder();
    ~Builder();
};

// Logs at level 2 and fails the plane; false so callers can return it.
bool Fail(Builder* b, const char* what);

// Trapezoid map.
void MapReset(Builder* b);
Trap* Locate(Builder* b, double x, double y);
Trap* SplitAtPoint(Builder* b, Trap* t, double x, double y);
void InsertPiece(Builder* b, PathBuildSegment* piece, const PathBuildSegment& clipped);
bool RemoveFlat(Builder* b);
void FreeTrap(Builder* b, Trap* t);
void FreeNode(Builder* b, Node* n);
void SetX(Trap* t);

// Vertex table: the vertex at the quantised position, made when absent.
Vertex* VertexGet(Builder* b, double x, double y, bool create);

// Stages.
void InsertAll(Builder* b, const PathBuildSegment* segments, uint32_t count, MsProgress* progress);
void KeepReachable(Builder* b);
void Portals(Builder* b, const PathPortalSource* portals, uint32_t count);
bool Write(Builder* b, TArray<uint8_t>* out);

}  // namespace pathbuild

struct PathSpanTable {
    THash<pathbuild::Span> table;
    pathbuild::TypedPool<pathbuild::Span> pool{"PathPortalSpan"};
};
