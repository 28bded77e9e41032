#pragma once

#include "core/LinkedNode.h"

// An intrusive doubly linked list of LinkedNode objects between two embedded sentinels.
// The list never owns its nodes: destroying it unlinks the nodes still in it (first to
// last, telling each through LinkedNode::OnListDestroyed) but neither destroys nor frees
// them.
class LinkedList {
public:
    LinkedList();
    virtual ~LinkedList();
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    // Link an unlinked node as the new first / last node.
    void AddHead(LinkedNode* node) { node->AddBehind(&head_); }
    void AddTail(LinkedNode* node) { node->AddBefore(&tail_); }

    // The first / last node, or null when the list is empty.
    LinkedNode* GetFirst() const { return head_.GetNext(); }
    LinkedNode* GetLast() const { return tail_.GetPrev(); }

    // Unlink and return the first / last node; null, and no change, when empty.
    LinkedNode* RemoveFirst();
    LinkedNode* RemoveLast();

private:
    LinkedNode head_;
    LinkedNode tail_;
};
