// `scan ROOT [--single-file] [--wrapped-only] [--threads N]`: prints the project scan result
// (`files` and `findings`) as the review cache writes them. `--threads` sets how many workers
// scan (default: one per hardware thread), so results can be compared across thread counts.
#include <iostream>
#include <string>

#include "harness.hpp"
#include "model/records_json.hpp"
#include "scanner/scanner.hpp"
#include "text/json.hpp"

namespace {

int run_scan(const harness::Args& args) {
    std::string root;
    bool single_file = false;
    bool wrapped_only = false;
    unsigned threads = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--single-file") single_file = true;
        else if (a == "--threads" && i + 1 < args.size()) threads = static_cast<unsigned>(std::stoul(args[++i]));
        else if (a == "--wrapped-only") wrapped_only = true;
        else if (root.empty() && !a.starts_with("--")) root = a;
        else {
            std::cerr << "scan: unexpected argument " << a << "\n";
            return 2;
        }
    }
    if (root.empty()) {
        std::cerr << "usage: lingwell-harness scan ROOT [--single-file] [--wrapped-only] [--threads N]\n";
        return 2;
    }
    const std::filesystem::path root_path(std::u8string(root.begin(), root.end()));
    lingwell::scanner::ProjectScanResult result =
        lingwell::scanner::scan_project_with_threads(threads, root_path, single_file, wrapped_only);

    lingwell::json::Object files;
    files.reserve(result.files.size());
    for (auto& [rel, text] : result.files) files.insert_or_assign(rel, lingwell::json::Value(std::move(text)));
    lingwell::json::Array findings;
    findings.reserve(result.findings.size());
    for (const lingwell::StringFinding& f : result.findings) findings.push_back(lingwell::to_json(f));
    lingwell::json::Object out;
    out.insert_or_assign("files", std::move(files));
    out.insert_or_assign("findings", std::move(findings));
    std::cout << lingwell::json::dump(lingwell::json::Value(std::move(out))) << "\n";
    return 0;
}

const harness::Registration reg("scan", "ROOT [--single-file] [--wrapped-only] [--threads N]", run_scan);

}  // namespace
