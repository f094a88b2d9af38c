// The project scan and the wrapped-strings probe: read, parse and visit each source file.
#include "scanner/gettext_calls.hpp"
#include "scanner/scanner.hpp"

namespace lingwell::scanner {

namespace fs = std::filesystem;

namespace {

fs::path base_folder(const fs::path& root, bool single_file_mode) {
    return single_file_mode ? root.parent_path() : root;
}

FileScanResult scan_file(const fs::path& path, std::string rel, bool wrapped_only) {
    std::string text = read_source_text(path);
    pyast::Module module = pyast::parse_module(text);
    pyast::Node& root = module.root();
    // The parser links each node to its parent already; the links are set here only for a
    // tree that lacks them.
    bool linked = true;
    root.for_each_child([&](const pyast::Node& child) { linked = linked && child.parent == &root; });
    if (!linked) set_parent_links(root);
    const BindingNodes bindings = gather_binding_nodes(root);
    StringScanner scanner(std::move(rel), detect_gettext_call_names(bindings), text, wrapped_only);
    scanner.visit(module.root());
    return FileScanResult{std::move(text), std::move(scanner.findings)};
}

}  // namespace

FileScanResult scan_python_file(const fs::path& path, const fs::path& base, bool wrapped_only, PathRules rules) {
    return scan_file(path, relative_to_base(path, base, rules), wrapped_only);
}

ProjectScanResult scan_project(const fs::path& root, bool single_file_mode, bool wrapped_only, PathRules rules,
                               CancelFlag cancel) {
    const fs::path base = base_folder(root, single_file_mode);
    ProjectScanResult result;
    std::int64_t next_id = 1;
    for (const fs::path& path : iter_python_files(root, single_file_mode, rules)) {
        if (cancel_requested(cancel)) throw Cancelled();
        std::string rel = relative_to_base(path, base, rules);
        FileScanResult file;
        try {
            file = scan_file(path, rel, wrapped_only);
        } catch (const pyast::SyntaxError&) {
            continue;
        }
        result.files.insert_or_assign(rel, std::move(file.source_text));
        for (StringFinding& f : file.findings) {
            f.id = next_id++;
            result.findings.push_back(std::move(f));
        }
    }
    return result;
}

bool source_has_wrapped_gettext(const fs::path& path, bool single_file_mode, PathRules rules) {
    const fs::path base = base_folder(path, single_file_mode);
    for (const fs::path& file : iter_python_files(path, single_file_mode, rules)) {
        try {
            if (!scan_file(file, relative_to_base(file, base, rules), true).findings.empty()) return true;
        } catch (const std::exception&) {
            // Any file that cannot be read, decoded or parsed is passed over.
        }
    }
    return false;
}

}  // namespace lingwell::scanner
