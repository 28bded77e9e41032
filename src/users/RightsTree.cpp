/*
 * Keeps the rights tree as one flat list in catalogue order, in which a node finds its ancestors
 * by stored index. Build fills the list from the user's entries, Toggle changes ticks and repairs
 * the states above, and CommittedRights walks down from the groups to collect the entries to
 * store. Descendants come after their ancestors in the list, which Toggle and Commit rely on.
 * Indexes handed out stay valid until the next Build or Clear.
 */
#include "users/RightsTree.h"

void RightsTree::Build(const std::vector<RightRecord>& catalogue, const RightQuery& holds, const RightQuery& mayChange,
                       bool lockAll)
{
    nodes_.clear();
    nodes_.reserve(catalogue.size());
    for (const RightRecord& right : catalogue) {
        RightsTreeNode node;
        node.caption = right.caption;
        node.rightId = right.GetId();
        node.depth = RightDepth(node.rightId);
        if (node.depth == 0) {
            node.checked = true;
            nodes_.push_back(std::move(node));
            continue;
        }
        // Every right comes after its parent, so the ancestors are found among the nodes
        // made so far; the root is the first node.
        node.ancestors[0] = 0;
        int ancestorId = node.rightId;
        for (int d = node.depth - 1; d >= 1; --d) {
            ancestorId = RightParent(ancestorId);
            node.ancestors[static_cast<size_t>(d)] = FindNodeById(ancestorId);
        }
        const int parent = node.ancestors[static_cast<size_t>(node.depth - 1)];
        if (parent >= 0) nodes_[static_cast<size_t>(parent)].hasChildren = true;
        node.checked = holds(node.rightId);
        // A parent's tick covers its children without entries of their own. Groups are left out by
        // the depth test: their parent is the root, which is always checked, and every group would
        // count as granted.
        if (node.depth >= 2 && parent >= 0 && nodes_[static_cast<size_t>(parent)].checked) {
            node.checked = true;
        } else if (node.checked) {
            for (int d = node.depth - 1; d >= 1; --d)
                if (const int a = node.ancestors[static_cast<size_t>(d)]; a >= 0) nodes_[static_cast<size_t>(a)].partial = true;
        }
        node.heldBefore = node.checked;
        node.locked = lockAll || !mayChange(node.rightId);
        nodes_.push_back(std::move(node));
    }
}

bool RightsTree::IsDescendant(int candidate, int node) const
{
    const RightsTreeNode& c = nodes_[static_cast<size_t>(candidate)];
    const int depth = nodes_[static_cast<size_t>(node)].depth;
    // The depth test keeps a node from being its own descendant and the index within the four
    // ancestors.
    return c.depth > depth && c.ancestors[static_cast<size_t>(depth)] == node;
}

bool RightsTree::Toggle(int index, bool checked)
{
    if (index <= 0 || index >= static_cast<int>(nodes_.size())) return false;
    RightsTreeNode& node = nodes_[static_cast<size_t>(index)];
    if (node.locked) return false;
    node.checked = checked;
    node.partial = false;
    if (node.hasChildren)
        for (int i = index + 1; i < static_cast<int>(nodes_.size()); ++i)
            if (IsDescendant(i, index)) {
                nodes_[static_cast<size_t>(i)].checked = checked;
                nodes_[static_cast<size_t>(i)].partial = false;
            }
    // Goes from the nearest ancestor upwards, because the test for an upper node reads the
    // `checked` of the nodes between, which must be up to date by then.
    for (int d = node.depth - 1; d >= 1; --d) {
        const int a = node.ancestors[static_cast<size_t>(d)];
        if (a < 0) continue;
        const bool any = AnyDescendantChecked(a);
        const bool all = AllDescendantsChecked(a);
        nodes_[static_cast<size_t>(a)].partial = any && !all;
        nodes_[static_cast<size_t>(a)].checked = all;
    }
    return true;
}

bool RightsTree::AnyDescendantChecked(int node) const
{
    if (!nodes_[static_cast<size_t>(node)].hasChildren) return false;
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i)
        if (IsDescendant(i, node) && nodes_[static_cast<size_t>(i)].checked) return true;
    return false;
}

bool RightsTree::AllDescendantsChecked(int node) const
{
    // Without children the loop below would find nothing unticked and answer true.
    if (!nodes_[static_cast<size_t>(node)].hasChildren) return false;
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i)
        if (IsDescendant(i, node) && !nodes_[static_cast<size_t>(i)].checked) return false;
    return true;
}

int RightsTree::FindNodeById(int rightId) const
{
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i)
        if (nodes_[static_cast<size_t>(i)].rightId == rightId) return i;
    return -1;
}

void RightsTree::Commit(int index, const RightQuery& editorHolds, std::vector<int>& rights) const
{
    const RightsTreeNode& node = nodes_[static_cast<size_t>(index)];
    const bool descend = node.hasChildren && (node.partial || node.checked);
    // One entry covers the subtree, so nothing below is visited. If the user did not hold
    // OpenNCFiles and the editor holds only its four rights, ticking those stores 10010101 to
    // 10010104 one by one instead of 10010100.
    if (node.checked && (node.heldBefore || editorHolds(node.rightId))) {
        rights.push_back(node.rightId);
        return;
    }
    if (!descend) return;
    // Direct children only; the recursion reaches the deeper ones, which would otherwise be added
    // twice.
    for (int i = index + 1; i < static_cast<int>(nodes_.size()); ++i)
        if (nodes_[static_cast<size_t>(i)].depth == node.depth + 1 && IsDescendant(i, index)) Commit(i, editorHolds, rights);
}

std::vector<int> RightsTree::CommittedRights(const RightQuery& editorHolds) const
{
    std::vector<int> rights;
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i)
        if (nodes_[static_cast<size_t>(i)].depth == 1) Commit(i, editorHolds, rights);
    return rights;
}
