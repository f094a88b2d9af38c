// Helpers shared by the scanner tests: a temporary project folder that removes itself, and
// parsing a module with parent links set.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "pyast/pyast.hpp"
#include "scanner/scanner.hpp"

namespace lingwell::scanner::testing {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("lingwell-scanner-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `content` byte for byte to the relative path, creating its folders.
    std::filesystem::path write(const std::string& rel, std::string_view content) const {
        const std::filesystem::path p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

// A parsed module whose nodes carry their parent links.
struct Parsed {
    pyast::Module module;
    explicit Parsed(std::string_view text) : module(pyast::parse_module(text)) {
        ParentAnnotator{}.visit(module.root());
    }
    const pyast::Node& root() const { return module.root(); }
};

}  // namespace lingwell::scanner::testing

namespace lingwell::scanner::testing {

// The first node in walk order that is a str Constant with this value (or, for a JoinedStr,
// whose first literal piece has it).
inline const pyast::Node* find_literal(const pyast::Module& module, std::string_view value) {
    for (const pyast::Node* n : module.walk()) {
        if (n->kind == pyast::Kind::Constant && n->constant()->is_str() && n->constant()->text() == value) {
            if (n->parent && n->parent->kind == pyast::Kind::JoinedStr) return n->parent;
            return n;
        }
    }
    return nullptr;
}

}  // namespace lingwell::scanner::testing

namespace lingwell::scanner::testing {

// The findings of one module text, scanned as the project scan scans a file.
inline std::vector<StringFinding> scan_source(const std::string& text, bool wrapped_only = false,
                                              const std::string& rel = "mod.py") {
    Parsed parsed(text);
    StringScanner scanner(rel, detect_gettext_call_names(parsed.root()), text, wrapped_only);
    scanner.visit(parsed.root());
    return scanner.findings;
}

inline std::vector<std::string> texts_of(const std::vector<StringFinding>& findings) {
    std::vector<std::string> out;
    for (const StringFinding& f : findings) out.push_back(f.text);
    return out;
}

}  // namespace lingwell::scanner::testing
