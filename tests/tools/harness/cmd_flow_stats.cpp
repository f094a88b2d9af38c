// `flow-stats ROOT`: the findings of a folder scan that only the value's flow over the project
// rates "used as data" (through names, loop targets, parameters, attributes, the text's use
// elsewhere, a display), counted by use, each use with ten examples spread evenly over its
// findings and how many of them a scan without the flow starts enabled.
#include <algorithm>
#include <iostream>
#include <map>

#include "harness.hpp"
#include "scanner/scanner.hpp"

namespace {

// The text on one line and cut short, as an example in a report.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 70) {
            out += "...";
            break;
        }
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

int run_flow_stats(const harness::Args& args) {
    if (args.size() != 1) {
        std::cerr << "usage: lingwell-harness flow-stats ROOT\n";
        return 2;
    }
    namespace sc = lingwell::scanner;
    const std::filesystem::path root(std::u8string(args[0].begin(), args[0].end()));
    const sc::ProjectScanResult with = sc::scan_project_with_threads(0, root, false, false, sc::host_path_rules(),
                                                                      nullptr, true);
    const sc::ProjectScanResult without = sc::scan_project_with_threads(0, root, false, false, sc::host_path_rules(),
                                                                         nullptr, false);
    if (with.findings.size() != without.findings.size()) {
        std::cerr << "flow-stats: the two scans differ in their findings\n";
        return 1;
    }
    const std::string prefix = "used as data: ";
    std::map<std::string, std::vector<std::size_t>> by_use;
    std::size_t total = 0, enabled_before = 0;
    for (std::size_t i = 0; i < with.findings.size(); ++i) {
        const lingwell::StringFinding& f = with.findings[i];
        if (f.confidence_reason == without.findings[i].confidence_reason || !f.confidence_reason.starts_with(prefix))
            continue;
        by_use[f.confidence_reason.substr(prefix.size())].push_back(i);
        ++total;
        enabled_before += without.findings[i].enabled ? 1 : 0;
    }
    std::vector<std::pair<std::string, std::vector<std::size_t>>> uses(by_use.begin(), by_use.end());
    std::stable_sort(uses.begin(), uses.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    std::cout << with.findings.size() << " findings; " << total << " rated used as data through the flow only, "
              << enabled_before << " of them enabled without it\n";
    for (const auto& [use, indexes] : uses) {
        std::size_t before = 0;
        for (std::size_t i : indexes) before += without.findings[i].enabled ? 1 : 0;
        std::cout << "\n" << use << ": " << indexes.size() << " findings, " << before << " enabled without the flow\n";
        const std::size_t n = indexes.size(), shown_count = std::min<std::size_t>(10, n);
        for (std::size_t k = 0; k < shown_count; ++k) {
            const lingwell::StringFinding& f = with.findings[indexes[k * n / shown_count]];
            std::cout << "  " << f.file_path << ":" << f.line << ": " << shown(f.text) << "\n";
        }
    }
    return 0;
}

const harness::Registration registration("flow-stats", "ROOT", run_flow_stats);

}  // namespace
