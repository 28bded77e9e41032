#pragma once

// A node of an intrusive doubly linked list (LinkedList): the links live in the object
// itself, so linking and unlinking never allocate. A node is in at most one list at a
// time and counts as linked exactly while it has a following node.
//
// A list has no lock of its own; whoever shares one between threads locks around it.
class LinkedNode {
public:
    LinkedNode() = default;
    // A copy starts unlinked and assignment keeps the target's place: the links belong to
    // a position in a list, never to the node's value.
    LinkedNode(const LinkedNode&) {}
    LinkedNode& operator=(const LinkedNode&) { return *this; }
    // A node must be removed from its list before it goes: destroying it does not unlink
    // it, and the list would be left pointing at freed memory.
    virtual ~LinkedNode() = default;

    // Called by a list's destructor on every node it still held, after unlinking it.
    virtual void OnListDestroyed() {}

    // Link this node directly before / after `other`, which must be linked (or be a
    // list's sentinel). This node must be unlinked; linking it twice ends the process.
    void AddBefore(LinkedNode* other);
    void AddBehind(LinkedNode* other);
    // Unlinks this node; it must be linked. Afterwards it may be linked again anywhere.
    void Remove();

    // The following / preceding node, or null at either end of the list or when unlinked.
    LinkedNode* GetNext() const;
    LinkedNode* GetPrev() const;
    bool IsLinked() const { return next_ != nullptr; }

private:
    friend class LinkedList;

    LinkedNode* next_ = nullptr;
    LinkedNode* prev_ = nullptr;
};
