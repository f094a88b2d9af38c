// Helpers shared by the parser tests: reading fixtures and describing a parse result in the
// one-line form that tests/tools/ast_dump.py prints.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pyast/pyast.hpp"

namespace lingwell::pyast::testing {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// "JSON tree" or "error CLASS LINE: MESSAGE", as the reference script prints it.
inline std::string describe(std::string_view text) {
    try {
        Module m = parse_module(text);
        return to_json(m.root());
    } catch (const SyntaxError& e) {
        return "error " + std::string(e.class_name()) + " " + std::to_string(e.line()) + ": " +
               e.message();
    } catch (const ValueError& e) {
        return std::string("error ValueError 0: ") + e.what();
    }
}

// Every node but the root links to the node whose field holds it.
inline bool parents_consistent(const Module& m) {
    bool ok = m.root().parent == nullptr;
    for (Node* n : m.walk()) n->for_each_child([&](const Node& c) { ok = ok && c.parent == n; });
    return ok;
}

// "JSON tree" or "error ...", after checking the parent links of a tree.
inline std::string describe_checked(std::string_view text) {
    try {
        Module m = parse_module(text);
        if (!parents_consistent(m)) return "broken parent links";
        return to_json(m.root());
    } catch (const SyntaxError& e) {
        return "error " + std::string(e.class_name()) + " " + std::to_string(e.line()) + ": " +
               e.message();
    } catch (const ValueError& e) {
        return std::string("error ValueError 0: ") + e.what();
    }
}

// The error class of a described result ("tree" for a tree).
inline std::string result_class(const std::string& r) {
    if (r.rfind("error ", 0) == 0) return r.substr(6, r.find(' ', 6) - 6);
    if (r.rfind("skip", 0) == 0) return "skip";
    return "tree";
}

// A short window around the first difference of two results.
inline std::string first_difference(const std::string& expected, const std::string& actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    const std::size_t from = i > 160 ? i - 160 : 0;
    return "at byte " + std::to_string(i) + "\n  expected: ..." + expected.substr(from, 260) +
           "\n  actual:   ..." + actual.substr(from, 260);
}

}  // namespace lingwell::pyast::testing
