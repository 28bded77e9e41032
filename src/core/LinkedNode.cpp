#include "core/LinkedNode.h"

#include "core/Assert.h"

void LinkedNode::AddBefore(LinkedNode* other)
{
    CORVA_VERIFY_MSG(!IsLinked(), "AddBefore: node already linked");
    next_ = other;
    prev_ = other->prev_;
    prev_->next_ = this;
    other->prev_ = this;
}

void LinkedNode::AddBehind(LinkedNode* other)
{
    CORVA_VERIFY_MSG(!IsLinked(), "AddBehind: node already linked");
    next_ = other->next_;
    prev_ = other;
    next_->prev_ = this;
    other->next_ = this;
}

void LinkedNode::Remove()
{
    CORVA_VERIFY_MSG(IsLinked(), "Remove: node is not linked");
    next_->prev_ = prev_;
    prev_->next_ = next_;
    next_ = nullptr;
    prev_ = nullptr;
}

// The sentinels are the only nodes without an outer neighbour: the head has no `prev`,
// the tail no `next`. Callers never see them.
LinkedNode* LinkedNode::GetNext() const
{
    return next_ && next_->next_ ? next_ : nullptr;
}

LinkedNode* LinkedNode::GetPrev() const
{
    return prev_ && prev_->prev_ ? prev_ : nullptr;
}
