#pragma once

// The rights of one user as the rights editor shows them: one node per right of the
// catalogue, in its order, each checked (granted, by an entry of its own or through an
// ancestor), partial (not granted itself, but some right below it is) or neither, and
// locked where the editing operator may not change it. Ticking or unticking a node
// carries the state down its subtree and recomputes its ancestors; committing turns the
// tree back into the smallest set of entries that grants the same rights.
//
// Committing never grants a right that neither the edited user held nor the editing
// operator holds: a node that became checked only because all the rights below it were
// ticked is stored as its ticked rights when the operator lacks the node itself (an
// entry for the node would grant more, the ids below it that no catalogue entry names).
//
// Engine code without a window: the user dialog draws the nodes and hands the clicks
// back. GUI thread only, like the user management that owns it.

#include "users/RightsCatalogue.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

struct RightsTreeNode {
    std::string caption;
    int rightId = 0;
    int depth = 0;
    // ancestors[k]: the index of the ancestor of depth k (0 the root), -1 where none; the
    // parent is ancestors[depth - 1].
    std::array<int, 4> ancestors{-1, -1, -1, -1};
    bool locked = false;
    bool checked = false;
    bool partial = false;
    bool hasChildren = false;
    // Checked when the tree was built: the edited user held the right.
    bool heldBefore = false;
};

class RightsTree {
public:
    // Whether a right id answers yes; used for the edited user's own entries (an entry for
    // exactly this id) and for what the editing operator may change.
    using RightQuery = std::function<bool(int rightId)>;

    // Builds the nodes of the catalogue for a user who holds `holds`; a node is locked
    // when `lockAll` is set or `mayChange` refuses its right. The root is never locked.
    void Build(const std::vector<RightRecord>& catalogue, const RightQuery& holds, const RightQuery& mayChange,
               bool lockAll);
    void Clear() { nodes_.clear(); }

    // The operator set the node to `checked`: it and its subtree take the state, and the
    // ancestors below the root are recomputed (checked when all their descendants are,
    // partial when some are). False, nothing changed, for a locked or unknown node.
    bool Toggle(int node, bool checked);

    bool AnyDescendantChecked(int node) const;
    bool AllDescendantsChecked(int node) const;
    int FindNodeById(int rightId) const;

    // The rights to store for the tree: a checked node of depth 1 as itself, else the same
    // for the nodes below a partial node, down to the leaves; the root never. A node
    // stands for itself only where the edited user held it or `editorHolds` grants it.
    std::vector<int> CommittedRights(const RightQuery& editorHolds) const;

    const std::vector<RightsTreeNode>& Nodes() const { return nodes_; }
    bool Empty() const { return nodes_.empty(); }

private:
    bool IsDescendant(int candidate, int node) const;
    void Commit(int node, const RightQuery& editorHolds, std::vector<int>& rights) const;

    std::vector<RightsTreeNode> nodes_;
};
