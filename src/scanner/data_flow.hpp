// Following a literal's value to where the program uses it as data, across a whole project:
// the facts of each module are gathered while the scanner visits it (on the scan's workers),
// resolved once over the project in discovery order, then applied to the findings that the
// data-use rule left open where they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"
#include "pyast/pyast.hpp"
#include "scanner/ancestry.hpp"
#include "scanner/confidence.hpp"

namespace lingwell::scanner {

// One module's facts: what its literals, names and parameters flow into. Holds no tree node,
// so it outlives the module's tree.
struct FileFlowFacts;
struct FileFlowFactsDeleter {
    void operator()(FileFlowFacts* facts) const noexcept;
};
using FileFlowFactsPtr = std::unique_ptr<FileFlowFacts, FileFlowFactsDeleter>;

// Gathers one module's facts during the scanner's visit of it.
class FlowCollector {
public:
    FlowCollector(std::string rel_file, const std::set<std::string, std::less<>>& translation_call_names);
    ~FlowCollector();
    FlowCollector(const FlowCollector&) = delete;
    FlowCollector& operator=(const FlowCollector&) = delete;

    // A finding the visitor records for `literal`, `index` its place in the module's findings,
    // `rating` the confidence rule's, which reached the data-use rule: that rule found a use
    // where the literal stands (the reason names it), or left it open. Called before see() of
    // the same node.
    void finding(std::size_t index, const pyast::Node& literal, const Confidence& rating);
    // The node kinds see() reads; the visitor passes it no others.
    static constexpr bool wants(pyast::Kind k) {
        using K = pyast::Kind;
        return k == K::Name || k == K::Attribute || k == K::Constant || k == K::JoinedStr || k == K::FunctionDef ||
               k == K::AsyncFunctionDef || k == K::Import || k == K::ImportFrom || k == K::Global || k == K::Nonlocal;
    }
    // Each node the visitor stands at whose kind it wants, after the visitor's own handling.
    void see(const pyast::Node& node, const AncestorFacts& facts);
    // The fields of an f-string whose inside the visitor does not enter.
    void see_fields(const pyast::Node& joined_str, const AncestorFacts& facts);
    // The module's facts, once its visit is over (its tree still alive).
    FileFlowFactsPtr finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The project's value flow: each module's facts join it in discovery order, as the scan merges
// the module (on whichever worker merges, while later modules are still being scanned), and are
// taken apart then into the project's lists, so the module's facts go at once; apply() resolves
// what needs every module once all are in. What it holds goes with the flow itself.
class ProjectFlow {
public:
    ProjectFlow();
    ~ProjectFlow();
    ProjectFlow(const ProjectFlow&) = delete;
    ProjectFlow& operator=(const ProjectFlow&) = delete;

    // Runs `task(i)` for each i below `count` on whatever threads the caller has to spare, and
    // returns once every task is done.
    using ShareOut = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

    // Room for the flow of a project of `source_bytes` of sources, before the first module joins.
    void reserve(std::uintmax_t source_bytes) noexcept;

    // The next module in discovery order, whose findings (`findings`, as the module's scan made
    // them) begin at `first` in the project's.
    // The facts are read only here: the caller may free them once this returns.
    void add(const FileFlowFacts& facts, std::size_t first, std::span<const StringFinding> findings);

    // Rates "Low", used as data, each open finding whose value reaches a data use through names,
    // parameters of project functions, attributes, its text's use elsewhere or its display, and
    // no widget or dialog. The same facts added in the same order give the same result whatever
    // the order the files were scanned in and however `share` shares out the work at the end
    // (without it, all is done on the calling thread).
    void apply(std::vector<StringFinding>& findings, const ShareOut& share = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lingwell::scanner
