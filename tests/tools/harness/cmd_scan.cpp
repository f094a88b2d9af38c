// `scan ROOT [--single-file] [--wrapped-only]`: prints the project scan result (`files` and
// `findings`) as the review cache writes them.
#include <iostream>

#include "harness.hpp"
#include "model/records_json.hpp"
#include "scanner/scanner.hpp"
#include "text/json.hpp"

namespace {

// Turns the command's arguments into one project scan and prints the result as a single line of
// JSON. Bad arguments end with status 2 before anything is scanned; the static registration at the
// end makes the function reachable by name.
int run_scan(const harness::Args& args) {
    std::string root;
    bool single_file = false;
    bool wrapped_only = false;
    // Flags may stand before or after ROOT. A second plain word or an unknown flag is refused,
    // while an empty argument leaves root empty and so ends in the usage message.
    for (const std::string& a : args) {
        if (a == "--single-file") single_file = true;
        else if (a == "--wrapped-only") wrapped_only = true;
        else if (root.empty() && !a.starts_with("--")) root = a;
        else {
            std::cerr << "scan: unexpected argument " << a << "\n";
            return 2;
        }
    }
    if (root.empty()) {
        std::cerr << "usage: lingwell-harness scan ROOT [--single-file] [--wrapped-only]\n";
        return 2;
    }
    // Going through u8string makes the path read the bytes as UTF-8 on every platform.
    const std::filesystem::path root_path(std::u8string(root.begin(), root.end()));
    lingwell::scanner::ProjectScanResult result = lingwell::scanner::scan_project(root_path, single_file, wrapped_only);

    lingwell::json::Object files;
    files.reserve(result.files.size());
    // The texts are moved out to avoid copying whole sources; afterwards only the keys of
    // result.files are usable.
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

const harness::Registration reg("scan", "ROOT [--single-file] [--wrapped-only]", run_scan);

}  // namespace
