// The trapezoid map of a plane build: location, the split at a point, the insertion
// of a piece (climb, split, thread, link, merge) and the zero-height pass.
#include <cmath>

#include "base/diag/log.h"
#include "path/pathbuild/pathbuild_internal.h"

namespace pathbuild {
namespace {
bool Match(double a, double b) { return std::fabs(a - b) <= kTol; }

// The two ends return their stored x exactly, without rounding. In between, a segment from (0, 10)
// to (10, 0) gives x 5 at y 5. A level segment would divide by zero, so callers rule it out first.
double XAt(const PathBuildSegment& s, double y) {
    if (y == s.uy) return s.ux;
    if (y != s.ly) return s.ux + (y - s.uy) / s.dy * s.dx;
    return s.lx;
}

// A level wall has no single x at a height, so the trapezoid's own top or bottom point supplies
// it; a missing wall gives the infinity passed as none.
double SideX(const PathBuildSegment* s, double y, double pointX, double none) {
    if (!s) return none;
    return std::fabs(s->uy - s->ly) > kTol ? XAt(*s, y) : pointX;
}

// Positive on the larger-x side, zero on the line: for (0, 10) to (0, 0) the point (3, 5) gives
// 30. For a level segment, whose upper end is the one with larger x, positive means below.
double SideValue(const PathBuildSegment& s, double x, double y) { return (y - s.uy) * s.dx - (x - s.ux) * s.dy; }

// Keeps a neighbour pair packed: a lone neighbour is in slot 0 and none appears twice. Code
// elsewhere relies on this when it reads an empty slot 1 as "at most one neighbour".
void Norm(Trap** s) {
    if (!s[0]) {
        s[0] = s[1];
        s[1] = nullptr;
    }
    if (s[1] == s[0]) s[1] = nullptr;
}
void Set(Trap** s, Trap* a, Trap* b) {
    s[0] = a;
    s[1] = b;
    Norm(s);
}
// Passing null as the new neighbour drops the old one, and Norm closes the gap.
void Replace(Trap** s, Trap* from, Trap* to) {
    if (s[0] == from) s[0] = to;
    if (s[1] == from) s[1] = to;
    Norm(s);
}

bool FlatPiece(const PathBuildSegment& p) { return Match(p.uy, p.ly); }

bool CrossesTop(const PathBuildSegment& p, const Trap* t) {
    if (FlatPiece(p)) return false;
    const bool c1 = Match(p.ly, t->ty) ? p.lx < t->tx : p.uy >= t->ty;
    const bool c2 = Match(p.uy, t->ty) ? p.lx > t->tx : p.ly <= t->ty;
    if (!c1 || !c2) return false;
    const double x = XAt(p, t->ty);
    return x >= t->xtl - kTol && x <= t->xtr + kTol;
}

// Points are ordered by y, then by x. When an end of the piece is level with the bottom point, x
// decides: the upper end must lie to its right and the lower end to its left for the piece to pass
// through.
bool CrossesBottom(const PathBuildSegment& p, const Trap* t) {
    if (FlatPiece(p)) return false;
    const bool c1 = Match(p.uy, t->by) ? p.ux > t->bx : p.uy >= t->by;
    const bool c2 = Match(p.ly, t->by) ? p.lx < t->bx : p.ly <= t->by;
    if (!c1 || !c2) return false;
    const double x = XAt(p, t->by);
    return x >= t->xbl - kTol && x <= t->xbr + kTol;
}

// The upper end must be strictly below the top and not before the bottom point in the y-then-x
// order. An end lying on a side wall counts as inside.
bool HoldsUpper(const PathBuildSegment& p, const Trap* t) {
    if (FlatPiece(p) || !(p.uy < t->ty)) return false;
    if (!(Match(p.uy, t->by) ? p.ux >= t->bx : p.uy >= t->by)) return false;
    if (t->left && SideValue(*t->left, p.ux, p.uy) < 0) return false;
    if (t->right && SideValue(*t->right, p.ux, p.uy) > 0) return false;
    return true;
}

// Appends to the plane's list, so a walk in progress can still meet the new trapezoid. The live
// count kept here bounds the loops that follow neighbour links.
Trap* NewTrap(Builder* b) {
    Trap* t = b->traps.New();
    t->serial = b->trapSerial++;
    t->leftPortal = t->rightPortal = kPathBuildNoPortal;
    t->prev = b->last;
    if (b->last) b->last->next = t;
    else b->first = t;
    b->last = t;
    ++b->liveTraps;
    return t;
}

Node* NewLeaf(Builder* b, Trap* t) {
    Node* n = b->nodes.New();
    n->kind = NodeLeaf;
    n->serial = ++b->nodeSerial;
    n->trap = t;
    t->leaf = n;
    return n;
}

bool Wide(double l, double r) { return std::fabs(r - l) > kTol; }

struct Record {
    Trap* o;
    Trap* l;
    Trap* r;
};

// The new trapezoids' links at the top record (the piece starts at O's top point)
// or, mirrored, at the bottom record (the piece ends at O's bottom point).
void LinkEnd(const Record& rec, bool top) {
    // out is the direction away from the piece and back the opposite one, so the same code serves
    // both ends.
    Trap *o = rec.o, *l = rec.l, *r = rec.r;
    const auto out = [top](Trap* t) { return top ? t->up : t->down; };
    const auto back = [top](Trap* t) { return top ? t->down : t->up; };
    const bool lw = top ? Wide(l->xtl, l->xtr) : Wide(l->xbl, l->xbr);
    const bool rw = top ? Wide(r->xtl, r->xtr) : Wide(r->xbl, r->xbr);
    Trap *n0 = out(o)[0], *n1 = out(o)[1];
    // If the piece's end touches a side wall, the half on that side has no width at this edge and
    // gets no neighbour there; the other half takes them all.
    if (!lw) {
        Set(out(l), nullptr, nullptr);
        if (rw) Set(out(r), n0, n1);
        else Set(out(r), nullptr, nullptr);
    } else if (!rw) {
        Set(out(l), n0, n1);
        Set(out(r), nullptr, nullptr);
    } else {
        // Both halves have width: with two neighbours each half gets one, with a single neighbour
        // both share it.
        Set(out(l), n0, nullptr);
        Set(out(r), n1 ? n1 : n0, nullptr);
    }
    if (n1) {
        for (Trap* t : {l, r})
            for (Trap* x : {out(t)[0], out(t)[1]})
                if (x) Set(back(x), t, back(x)[1]);
    } else if (n0) {
        // The lone neighbour may also border another trapezoid. Only the slot that held o is
        // rewritten, and the other entry is kept.
        Trap** b = back(n0);
        if (b[0] == o && !b[1]) Set(b, lw ? l : nullptr, rw ? r : nullptr);
        else if (b[1] == o) Set(b, b[0], rw ? r : nullptr);
        else if (b[0] == o) Set(b, lw ? l : nullptr, b[1]);
    }
}

bool IsFlat(const Trap* t) {
    const auto portal = [](const PathBuildSegment* s) { return s && s->portal != kPathBuildNoPortal; };
    // Beside a horizontal piece with neighbours above and below, the trapezoid's x
    // range is the only record of where the line may be crossed: removing it would
    // link the two across the whole wall.
    const auto level = [](const PathBuildSegment* s) { return s && FlatPiece(*s); };
    const bool crossing = t->up[0] && t->down[0] && (level(t->left) || level(t->right));
    // The heights must be equal exactly, not within kTol. At most one neighbour each way is
    // allowed because RemoveFlat joins just up[0] to down[0], and portal walls are kept so that
    // the portal stage can still tag them.
    return t->ty == t->by && !t->up[1] && !t->down[1] && !portal(t->left) && !portal(t->right) && !crossing;
}
}  // namespace

// Must run after the walls and the top and bottom points are set, since the four corners are
// derived from them.
void SetX(Trap* t) {
    t->xtl = SideX(t->left, t->ty, t->tx, -kInf);
    t->xtr = SideX(t->right, t->ty, t->tx, kInf);
    t->xbl = SideX(t->left, t->by, t->bx, -kInf);
    t->xbr = SideX(t->right, t->by, t->bx, kInf);
}

// Only takes t off the list. Neighbours and the leaf still point at it, so the caller has to
// relink or drop those itself.
void FreeTrap(Builder* b, Trap* t) {
    if (t->prev) t->prev->next = t->next;
    else b->first = t->next;
    if (t->next) t->next->prev = t->prev;
    else b->last = t->prev;
    --b->liveTraps;
    b->traps.Free(t);
}

void FreeNode(Builder* b, Node* n) { b->nodes.Free(n); }

void MapReset(Builder* b) {
    Trap* t = NewTrap(b);
    t->tx = t->ty = kInf;
    t->bx = t->by = -kInf;
    t->xtl = t->xbl = -kInf;
    t->xtr = t->xbr = kInf;
    b->root = NewLeaf(b, t);
}

// Child 0 of a point node is above, child 1 below. With the node at (5, 10), the query (7, 10)
// goes above and (3, 10) below. A point exactly on a segment goes to child 0. The result is null
// where RemoveFlat or the prune has cut a branch.
Trap* Locate(Builder* b, double x, double y) {
    for (Node* n = b->root; n;) {
        if (n->kind == NodeLeaf) return n->trap;
        if (n->kind == NodePoint) {
            n = (y > n->py || (y == n->py && x >= n->px)) ? n->c[0] : n->c[1];
        } else {
            n = SideValue(n->seg, x, y) > 0 ? n->c[1] : n->c[0];
        }
    }
    return nullptr;
}

// Frees t and returns the upper half; the lower one is its down[0]. The point must lie within t,
// and callers must not use t afterwards.
Trap* SplitAtPoint(Builder* b, Trap* t, double x, double y) {
    Trap* u = NewTrap(b);
    Trap* w = NewTrap(b);
    for (Trap* p : {u, w}) {
        p->left = t->left;
        p->right = t->right;
        p->stripped = t->stripped;
    }
    u->tx = t->tx, u->ty = t->ty, u->bx = x, u->by = y;
    w->tx = x, w->ty = y, w->bx = t->bx, w->by = t->by;
    SetX(u);
    SetX(w);
    Set(u->up, t->up[0], t->up[1]);
    Set(u->down, w, nullptr);
    Set(w->up, u, nullptr);
    Set(w->down, t->down[0], t->down[1]);
    for (Trap* n : t->up)
        if (n) Replace(n->down, t, u);
    for (Trap* n : t->down)
        if (n) Replace(n->up, t, w);
    // The old leaf is turned into the point node in place. Merging lets several parents share one
    // leaf, and this way they all see the split without being found.
    Node* node = t->leaf;
    node->kind = NodePoint;
    node->trap = nullptr;
    node->px = x;
    node->py = y;
    node->c[0] = NewLeaf(b, u);
    node->c[1] = NewLeaf(b, w);
    FreeTrap(b, t);
    return u;
}

// Cuts the map along one piece: find and split at both ends, collect the trapezoids between them
// from bottom to top, halve each one, relink, then merge. The piece is kept by pointer as a wall,
// so it must outlive the trapezoids.
void InsertPiece(Builder* b, PathBuildSegment* pp, const PathBuildSegment& clipped) {
    if (b->failed) return;
    const PathBuildSegment& p = *pp;
    // The end itself may be a corner shared by several trapezoids, so the search starts a tenth of
    // the way along the piece and climbs from there.
    Trap* t = Locate(b, p.ux + 0.1 * p.dx, p.uy + 0.1 * p.dy);
    if (!t) {
        Fail(b, "no trapezoid holds a piece's upper end");
        return;
    }
    for (uint32_t guard = 0;; ++guard) {
        // A path without repeats cannot be longer than the number of live trapezoids, so a higher
        // count means the links form a loop.
        if (guard > b->liveTraps) {
            Fail(b, "the climb to a piece's upper end does not end");
            return;
        }
        Trap *u0 = t->up[0], *u1 = t->up[1], *c = nullptr;
        if (u1) {
            if (CrossesBottom(p, u0)) c = u0;
            else if (CrossesBottom(p, u1)) c = u1;
            else if (CrossesTop(p, u0)) c = u0;
            else if (CrossesTop(p, u1)) c = u1;
            else if (HoldsUpper(p, u0)) c = u0;
            else if (HoldsUpper(p, u1)) c = u1;
        } else if (u0 && (CrossesTop(p, u0) || CrossesBottom(p, u0) || HoldsUpper(p, u0))) {
            c = u0;
        }
        // Stops before a step that would go past the upper end; at equal height the bottom point
        // must lie to the left of that end.
        if (!c || !(Match(c->by, p.uy) ? c->bx < p.ux : c->by <= p.uy)) break;
        t = c;
    }
    // Compared exactly: a piece that starts at an existing top point needs no split there, as when
    // two pieces share a corner.
    if (t->tx != p.ux || t->ty != p.uy) SplitAtPoint(b, t, p.ux, p.uy);

    // Searched afresh because the split above may have freed t.
    t = Locate(b, p.lx - 0.1 * p.dx, p.ly - 0.1 * p.dy);
    if (!t) {
        Fail(b, "no trapezoid holds a piece's lower end");
        return;
    }
    for (uint32_t guard = 0;; ++guard) {
        if (guard > b->liveTraps) {
            Fail(b, "the descent to a piece's lower end does not end");
            return;
        }
        Trap *d0 = t->down[0], *d1 = t->down[1], *c = nullptr;
        if (d1) {
            if (CrossesTop(p, d0)) c = d0;
            else if (CrossesTop(p, d1)) c = d1;
            else if (CrossesBottom(p, d0)) c = d0;
            else if (CrossesBottom(p, d1)) c = d1;
            else if (HoldsUpper(p, d0)) c = d0;
            else if (HoldsUpper(p, d1)) c = d1;
        } else if (d0 && (CrossesTop(p, d0) || CrossesBottom(p, d0) || HoldsUpper(p, d0))) {
            c = d0;
        }
        if (!c || !(Match(c->ty, p.ly) ? c->tx > p.lx : c->ty >= p.ly)) break;
        t = c;
    }
    // The upper half is kept, so the thread starts at a trapezoid whose bottom point is the
    // piece's lower end.
    if (t->bx != p.lx || t->by != p.ly) t = SplitAtPoint(b, t, p.lx, p.ly);

    // Thread upwards from the bottom trapezoid to the one whose top point is A.
    TArray<Record> recs(16);
    // Taken before the halves are made, because they raise the live count and would loosen the
    // limit on the chain.
    const uint32_t before = b->liveTraps;
    for (Trap* o = t;;) {
        if (recs.Count() > before) {
            Fail(b, "a piece's trapezoid chain does not reach its upper end");
            return;
        }
        Trap* l = NewTrap(b);
        Trap* r = NewTrap(b);
        recs.Add(Record{o, l, r});
        if (Match(o->ty, p.uy) && !(p.ux > o->tx)) break;
        if (!o->up[0]) {
            Fail(b, "missing first upper neighbour while threading a piece");
            return;
        }
        // The choice between two upper neighbours uses the clipped segment rather than the piece,
        // the same one the search nodes store below.
        o = CrossesBottom(clipped, o->up[0]) ? o->up[0] : o->up[1];
        if (!o) {
            Fail(b, "missing upper neighbour while threading a piece");
            return;
        }
    }
    const uint32_t m = recs.Count();
    for (Record& rec : recs) {
        Trap *o = rec.o, *l = rec.l, *r = rec.r;
        l->left = o->left;
        l->right = pp;
        r->left = pp;
        r->right = o->right;
        // Bit 1 belongs to the left wall and bit 2 to the right, so each half inherits the bit of
        // the wall it keeps, and the new wall starts unstripped.
        l->stripped = o->stripped & 1;
        r->stripped = o->stripped & 2;
        for (Trap* n : {l, r}) {
            n->tx = o->tx, n->ty = o->ty, n->bx = o->bx, n->by = o->by;
            SetX(n);
        }
    }
    for (uint32_t i = 0; i < m; ++i) {
        const Record& rec = recs[i];
        Trap *o = rec.o, *l = rec.l, *r = rec.r;
        if (i + 1 < m) {
            const Record& up = recs[i + 1];
            // The piece goes on through the left upper neighbour, so the right half also lies
            // under the other one and takes o's place in its links. The next case is the mirror
            // image, with the left half under up[0].
            if (up.o == o->up[0]) {
                Set(l->up, up.l, nullptr);
                Set(r->up, up.r, o->up[1]);
                if (o->up[1]) Set(o->up[1]->down, r, o->up[1]->down[1]);
            } else if (up.o == o->up[1]) {
                Set(l->up, o->up[0], up.l);
                Set(r->up, up.r, nullptr);
                Set(o->up[0]->down, l, o->up[0]->down[1]);
            } else {
                Fail(b, "a threaded trapezoid is not below the next one");
                return;
            }
        } else {
            LinkEnd(rec, true);
        }
        if (i > 0) {
            const Record& dn = recs[i - 1];
            if (dn.o == o->down[0]) {
                Set(l->down, dn.l, nullptr);
                Set(r->down, dn.r, o->down[1]);
                if (o->down[1]) Set(o->down[1]->up, r, o->down[1]->up[1]);
            } else if (dn.o == o->down[1]) {
                Set(l->down, o->down[0], dn.l);
                Set(r->down, dn.r, nullptr);
                Set(o->down[0]->up, l, o->down[0]->up[1]);
            } else {
                Fail(b, "a threaded trapezoid is not above the previous one");
                return;
            }
        } else {
            LinkEnd(rec, false);
        }
    }
    // Links the rules did not rewrite would point at freed trapezoids.
    for (const Record& rec : recs) {
        for (Trap* n : rec.o->up)
            if (n) Replace(n->down, rec.o, nullptr);
        for (Trap* n : rec.o->down)
            if (n) Replace(n->up, rec.o, nullptr);
    }
    for (Record& rec : recs) {
        NewLeaf(b, rec.l);
        NewLeaf(b, rec.r);
    }
    // The lowest halves start as current. Each old leaf becomes a segment node for the current
    // pair, and a half directly above with the same walls is merged into the one below. If the
    // left wall is the same through three records, one left trapezoid remains and three nodes
    // share its leaf, so the search structure is a graph and not a tree.
    Trap *curL = recs[0].l, *curR = recs[0].r;
    for (uint32_t i = 0; i < m; ++i) {
        Trap* o = recs[i].o;
        Node* node = o->leaf;
        FreeTrap(b, o);
        node->kind = NodeSegment;
        node->trap = nullptr;
        node->seg = clipped;
        node->c[0] = curL->leaf;
        node->c[1] = curR->leaf;
        if (i + 1 == m) break;
        Trap** cur[2] = {&curL, &curR};
        Trap* next[2] = {recs[i + 1].l, recs[i + 1].r};
        for (int k = 0; k < 2; ++k) {
            Trap* c = *cur[k];
            Trap* n = next[k];
            if (n->left == c->left && n->right == c->right && n->down[0] == c && !n->down[1]) {
                // The lower trapezoid grows upwards: it takes the upper one's top edge, top point
                // and upper links, and its own bottom stays valid.
                Set(c->up, n->up[0], n->up[1]);
                c->xtl = n->xtl, c->xtr = n->xtr, c->tx = n->tx, c->ty = n->ty;
                for (Trap* x : c->up)
                    if (x) Replace(x->down, n, c);
                // This leaf can go because no search node refers to it yet; the node for its
                // record is only filled on the next turn.
                FreeNode(b, n->leaf);
                FreeTrap(b, n);
            } else {
                *cur[k] = n;
            }
        }
    }
}

// One pass over the search structure; the return value tells the caller whether to run another.
// Leaves are first unhooked from their parents, and the trapezoids are freed only after the walk,
// while the links between them are still whole.
bool RemoveFlat(Builder* b) {
    if (!b->root) return false;
    TArray<Node*> visited(64);
    TArray<Trap*> queue(16);
    b->stack.Truncate(0);
    b->stack.Add(b->root);
    while (!b->stack.Empty()) {
        Node* n = b->stack.Pop();
        if (n->flags & NodeFlatVisit) continue;
        n->flags |= NodeFlatVisit;
        visited.Add(n);
        if (n->kind == NodeLeaf) continue;
        for (int k = 0; k < 2; ++k) {
            Node* c = n->c[k];
            if (!c) continue;
            if (c->kind != NodeLeaf || !IsFlat(c->trap)) {
                b->stack.Add(c);
                continue;
            }
            Trap* f = c->trap;
            // A shared leaf is met once per parent, so the mark keeps it from being queued and
            // freed twice.
            if (!f->queued) {
                f->queued = 1;
                queue.Add(f);
            }
            if (n->kind == NodePoint) {
                // A point node's empty strip is replaced by the nearest trapezoid with height
                // towards the point: downwards for the upper child, upwards for the lower. Under a
                // segment node the child becomes null, and Locate finds nothing there.
                Trap* r = f;
                for (uint32_t guard = 0; r && IsFlat(r) && guard <= b->liveTraps; ++guard)
                    r = k == 0 ? r->down[0] : r->up[0];
                n->c[k] = r && !IsFlat(r) ? r->leaf : nullptr;
            } else {
                n->c[k] = nullptr;
            }
        }
    }
    if (queue.Empty()) return false;
    for (Node* n : visited) n->flags &= ~NodeFlatVisit;
    bool removed = false;
    for (Trap* f : queue) {
        // A root that is itself the leaf has nothing to replace it and is kept.
        if (b->root->kind == NodeLeaf && b->root->trap == f) continue;
        // Joins the neighbours across the strip. For strips f and g stacked between A and B,
        // removing f links A to g, and removing g then links A to B, so the queue's order does not
        // matter.
        Trap *u = f->up[0], *d = f->down[0];
        if (u) Replace(u->down, f, d);
        if (d) Replace(d->up, f, u);
        FreeNode(b, f->leaf);
        FreeTrap(b, f);
        removed = true;
    }
    return removed;
}

}  // namespace pathbuild
