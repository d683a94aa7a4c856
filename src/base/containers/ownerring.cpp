/*
 * Both functions walk next once round the ring from the given node.
 */
#include "base/containers/ownerring.h"

void OwnerRingSetOwner(OwnerRingNode* node, void* owner) {
    OwnerRingNode* at = node;
    do {
        at->owner = owner;
        at = at->next;
    } while (at != node);
}

void OwnerRingDissolve(OwnerRingNode* node) {
    OwnerRingNode* at = node;
    do {
        // Read first, since self-linking would stop the walk here.
        OwnerRingNode* next = at->next;
        at->prev = at;
        at->next = at;
        at->owner = nullptr;
        at = next;
    } while (at != node);
}
