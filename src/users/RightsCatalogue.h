#pragma once

// The catalogue of access rights: every guarded action of the program has a right id made
// of a group and three levels (group × 1000000 + level1 × 10000 + level2 × 100 + level3),
// and the rights form a fixed tree in which a right's parent is the id with its last
// non-zero level cleared. The user management builds the catalogue once at start (the
// captions translated then) and keeps it; the rights editor draws its tree from it.
//
// Two exports of the catalogue serve the program's developers (no menu offers them): the
// header of the id constants and a plain list of the tree.
//
// Plain data and functions; any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// group × 1000000 + level1 × 10000 + level2 × 100 + level3.
int MakeRightId(int group, int level1, int level2, int level3);

// 0 for the root (id 0), 1 for a group, 2 to 4 for the levels below it.
int RightDepth(int rightId);
// The id of the right's parent: the last non-zero level cleared; 0 for a group and for
// the root.
int RightParent(int rightId);

// One right of the catalogue.
struct RightRecord {
    std::string caption; // shown in the rights editor (translated)
    std::string key;     // the name of its constant in the exported header
    std::uint16_t group = 0;
    std::uint16_t level1 = 0;
    std::uint16_t level2 = 0;
    std::uint16_t level3 = 0;

    int GetId() const { return MakeRightId(group, level1, level2, level3); }
};

// The whole catalogue in its fixed order, every right after its parent; the captions
// passed through the language catalog.
std::vector<RightRecord> BuildRightsCatalogue();

// The exports: "secure_ids.h" with one constant per right, and "secureID.txt", one line
// per right with its id, key and place in the tree. Each replaces the file of that name in
// the folder; false only when it cannot be written.
[[nodiscard]] bool WriteRightsHeaderFile(const std::vector<RightRecord>& catalogue, const std::filesystem::path& folder);
[[nodiscard]] bool WriteRightsListFile(const std::vector<RightRecord>& catalogue, const std::filesystem::path& folder);
