/*
 * Ties two embedded sentinels together as the empty list; the destructor unlinks each node before
 * calling OnListDestroyed and doesn't touch it afterwards.
 */
#include "core/LinkedList.h"

LinkedList::LinkedList()
{
    head_.next_ = &tail_;
    tail_.prev_ = &head_;
}

LinkedList::~LinkedList()
{
    while (LinkedNode* node = RemoveFirst()) node->OnListDestroyed();
    head_.next_ = nullptr;
    tail_.prev_ = nullptr;
}

LinkedNode* LinkedList::RemoveFirst()
{
    LinkedNode* node = GetFirst();
    if (node) node->Remove();
    return node;
}

LinkedNode* LinkedList::RemoveLast()
{
    LinkedNode* node = GetLast();
    if (node) node->Remove();
    return node;
}
