#pragma once

// What a folder holds, for tests that check that nothing changed there: every entry below
// it by its relative path, with a file's bytes, a link's target ("-> target") or
// "(folder)". Links are not followed.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline std::map<std::string, std::string> FolderTree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[name] = "(folder)";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            tree[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    return tree;
}
