// The facts the value flow gathers of one module: written by the collector during the module's
// visit, read by the project's resolution once every module is in. Holds no tree node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/data_flow.hpp"
#include "scanner/word_set.hpp"

namespace lingwell::scanner {

namespace flow {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

enum class RefKind : std::uint8_t { Literal, Symbol, Attr, Call, Data, Iface };
struct Ref {
    RefKind kind;
    std::uint32_t index;
};
struct Edge {
    Ref from;
    Ref to;
};

struct CallSite {
    std::uint32_t name;      // callee name (a plain name, or the attribute of `x.m`)
    std::uint32_t receiver;  // the plain name `x` of `x.m(...)`, else kNone
    std::uint32_t keyword;   // the keyword the value is passed through, else kNone
    std::int32_t position;   // the positional index, else -1
    bool method;             // called as `x.m(...)`
};

struct FunctionFacts {
    std::uint32_t name;
    std::uint32_t class_name;  // kNone outside a class body
    bool skip_first;           // a method called through its instance or class
    std::uint32_t first_param;  // its parameters in the module's parameter lists
    std::uint32_t params;
    std::uint32_t positional;  // how many of them take positional arguments
};

struct ImportFacts {
    std::uint32_t scope;
    std::uint32_t local;
    std::uint32_t module;  // kNone for a relative import of the package itself
    std::uint32_t name;    // kNone: the module itself
    std::int32_t level;
};

struct LiteralFacts {
    std::uint32_t finding;
    std::uint32_t edges_begin = 0, edges_end = 0;
    std::uint32_t group = kNone;       // the display it is an element of
    std::uint32_t seed_label = kNone;  // the use where it stands, when the rule found one there
    bool open = false;                 // the data-use rule found no use where it stands
    bool passed_on = false;            // an argument of a call that is no widget or dialog
    bool beside_own_label = false;     // beside a `_()` of the same text in one display
};

struct DataText {
    std::string_view text;
    std::uint32_t label;
};

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return short_hash(s); }
};

}  // namespace flow

// Made once a module's visit is over and read only after: every list and text lies in one
// block, so a module's facts cost one allocation to keep and one to free.
struct FileFlowFacts {
    std::unique_ptr<std::byte[]> block;
    std::span<const std::string_view> names;        // the identifiers the facts name
    std::span<const std::uint32_t> param_ids;       // every function's parameters in turn, by name id
    std::span<const std::uint32_t> param_symbols;   // kNone for the instance or class of a method
    std::span<const std::string_view> labels;       // data uses, in the interface language
    std::uint32_t symbols = 0;
    std::span<const flow::Edge> edges;  // from Literal, Symbol or Attr to Symbol, Attr, Call, Data or Iface
    std::span<const flow::CallSite> calls;
    std::span<const flow::FunctionFacts> functions;
    std::span<const flow::ImportFacts> imports;
    std::span<const flow::LiteralFacts> literals;
    std::span<const flow::DataText> data_texts;
    // Functions by name: the first module-level function (or class, through its __init__) of
    // each name id, each chained to the next of its name.
    std::span<const std::uint32_t> function_head, constructor_head, function_next;
    // short_hash of each name, and the library's hash of each data text, worked out by the
    // file's worker.
    std::span<const std::size_t> name_hashes, data_text_hashes;
    std::string_view module;  // dotted module name
    bool package = false;     // an __init__ module
    // The hash of each literal's finding text where its text may be used elsewhere (see
    // hash_literal_texts), worked out by the file's worker; empty until then.
    std::vector<std::size_t> text_hashes;
};

// Works out `facts.text_hashes` from the module's findings.
void hash_literal_texts(FileFlowFacts& facts, std::span<const StringFinding> findings);

}  // namespace lingwell::scanner
