// A ring of nodes that all point to one owner (the graphics back ends group buffers
// with it). A new node is a ring of one. Users join and leave rings by ordinary
// doubly-linked splicing. No lock: the owner of the ring guards it.
#pragma once

struct OwnerRingNode {
    OwnerRingNode* prev = this;
    OwnerRingNode* next = this;
    void* owner = nullptr;

    OwnerRingNode() = default;
    OwnerRingNode(const OwnerRingNode&) = delete;
    OwnerRingNode& operator=(const OwnerRingNode&) = delete;
};

// Stores the owner (possibly none) in every node of the node's ring.
void OwnerRingSetOwner(OwnerRingNode* node, void* owner);
// Turns every node of the ring into a ring of one with no owner.
void OwnerRingDissolve(OwnerRingNode* node);
