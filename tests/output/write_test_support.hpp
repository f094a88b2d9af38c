// Helpers of the tests that interrupt writes: a folder tree as a map of its files and links, the
// check that a tree is, file by file, the old or the new one, and saving and putting back a
// private home between runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "output/files.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

namespace lingwell::testing {

// Relative path -> file content, or "-> target" for a link; folders are implied.
using Tree = std::map<std::string, std::string>;

inline Tree tree_of(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    Tree out;
    if (!fs::exists(dir)) return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(dir).generic_string();
        if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) out[rel] = read_file(it->path());
    }
    return out;
}

// The tree without the output's own record, whose text says how far an Apply got.
inline Tree without_record(Tree tree) {
    tree.erase(std::string(output::MANIFEST_NAME));
    return tree;
}

// Temporary files left in a tree (what a killed writer leaves until the next write).
inline std::vector<std::string> temporaries(const Tree& tree) {
    std::vector<std::string> found;
    for (const auto& [rel, content] : tree)
        if (platform::is_temporary_name(std::filesystem::path(rel).filename().string())) found.push_back(rel);
    return found;
}

// Every file of `now` is the old or the new version, a file that both versions hold is there,
// and nothing else is there but temporary files.
inline void expect_old_or_new(const Tree& now, const Tree& old_tree, const Tree& new_tree) {
    for (const auto& [rel, content] : now) {
        const auto o = old_tree.find(rel);
        const auto n = new_tree.find(rel);
        if (o == old_tree.end() && n == new_tree.end()) {
            EXPECT_TRUE(platform::is_temporary_name(std::filesystem::path(rel).filename().string())) << rel;
            continue;
        }
        EXPECT_TRUE((o != old_tree.end() && o->second == content) || (n != new_tree.end() && n->second == content))
            << rel << " is neither the old nor the new version (" << content.size() << " bytes)";
    }
    for (const auto& [rel, content] : old_tree)
        if (new_tree.contains(rel)) {
            EXPECT_TRUE(now.contains(rel)) << rel << " is missing";
        }
}

// Copies a folder tree as it is (links as links, times kept), replacing `to`.
inline void copy_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::remove_all(to, ec);
    std::filesystem::create_directories(to.parent_path());
    ASSERT_EQ(run("cp -a " + quoted(from) + " " + quoted(to)).status, 0) << from;
}

}  // namespace lingwell::testing
