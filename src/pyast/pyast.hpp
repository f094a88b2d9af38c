// Stable interface of the Python 3.8 parser: node schema, tree, module and failures.
// Callers (scanner, output, tools) code against this header only; additions are fine,
// renames are not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.hpp"

namespace lingwell::pyast {

// ---------------------------------------------------------------------------------------------
// Schema: Python 3.8's abstract grammar, one line per node kind, fields in field order.
// N(kind, has_positions) opens a kind; F(shape, field) adds a field to the kind before it.
// Context (Load/Store/Del), operators and comparison operators are scalar fields (see Ctx, Op),
// not nodes.
// ---------------------------------------------------------------------------------------------
#define LINGWELL_PYAST_SCHEMA(N, F)                                                              \
    N(Module, false) F(List, body) F(List, type_ignores)                                         \
    N(FunctionDef, true) F(Ident, name) F(Node, args) F(List, body) F(List, decorator_list)      \
        F(OptNode, returns) F(OptString, type_comment)                                           \
    N(AsyncFunctionDef, true) F(Ident, name) F(Node, args) F(List, body)                         \
        F(List, decorator_list) F(OptNode, returns) F(OptString, type_comment)                   \
    N(ClassDef, true) F(Ident, name) F(List, bases) F(List, keywords) F(List, body)              \
        F(List, decorator_list)                                                                  \
    N(Return, true) F(OptNode, value)                                                            \
    N(Delete, true) F(List, targets)                                                             \
    N(Assign, true) F(List, targets) F(Node, value) F(OptString, type_comment)                   \
    N(AugAssign, true) F(Node, target) F(Op, op) F(Node, value)                                  \
    N(AnnAssign, true) F(Node, target) F(Node, annotation) F(OptNode, value) F(Int, simple)      \
    N(For, true) F(Node, target) F(Node, iter) F(List, body) F(List, orelse)                     \
        F(OptString, type_comment)                                                               \
    N(AsyncFor, true) F(Node, target) F(Node, iter) F(List, body) F(List, orelse)                \
        F(OptString, type_comment)                                                               \
    N(While, true) F(Node, test) F(List, body) F(List, orelse)                                   \
    N(If, true) F(Node, test) F(List, body) F(List, orelse)                                      \
    N(With, true) F(List, items) F(List, body) F(OptString, type_comment)                        \
    N(AsyncWith, true) F(List, items) F(List, body) F(OptString, type_comment)                   \
    N(Raise, true) F(OptNode, exc) F(OptNode, cause)                                             \
    N(Try, true) F(List, body) F(List, handlers) F(List, orelse) F(List, finalbody)              \
    N(Assert, true) F(Node, test) F(OptNode, msg)                                                \
    N(Import, true) F(List, names)                                                               \
    N(ImportFrom, true) F(OptIdent, module) F(List, names) F(Int, level)                         \
    N(Global, true) F(IdentList, names)                                                          \
    N(Nonlocal, true) F(IdentList, names)                                                        \
    N(Expr, true) F(Node, value)                                                                 \
    N(Pass, true)                                                                                \
    N(Break, true)                                                                               \
    N(Continue, true)                                                                            \
    N(BoolOp, true) F(Op, op) F(List, values)                                                    \
    N(NamedExpr, true) F(Node, target) F(Node, value)                                            \
    N(BinOp, true) F(Node, left) F(Op, op) F(Node, right)                                        \
    N(UnaryOp, true) F(Op, op) F(Node, operand)                                                  \
    N(Lambda, true) F(Node, args) F(Node, body)                                                  \
    N(IfExp, true) F(Node, test) F(Node, body) F(Node, orelse)                                   \
    N(Dict, true) F(List, keys) F(List, values)                                                  \
    N(Set, true) F(List, elts)                                                                   \
    N(ListComp, true) F(Node, elt) F(List, generators)                                           \
    N(SetComp, true) F(Node, elt) F(List, generators)                                            \
    N(DictComp, true) F(Node, key) F(Node, value) F(List, generators)                            \
    N(GeneratorExp, true) F(Node, elt) F(List, generators)                                       \
    N(Await, true) F(Node, value)                                                                \
    N(Yield, true) F(OptNode, value)                                                             \
    N(YieldFrom, true) F(Node, value)                                                            \
    N(Compare, true) F(Node, left) F(OpList, ops) F(List, comparators)                           \
    N(Call, true) F(Node, func) F(List, args) F(List, keywords)                                  \
    N(FormattedValue, true) F(Node, value) F(Int, conversion) F(OptNode, format_spec)            \
    N(JoinedStr, true) F(List, values)                                                           \
    N(Constant, true) F(Constant, value) F(OptString, kind)                                      \
    N(Attribute, true) F(Node, value) F(Ident, attr) F(Ctx, ctx)                                 \
    N(Subscript, true) F(Node, value) F(Node, slice) F(Ctx, ctx)                                 \
    N(Starred, true) F(Node, value) F(Ctx, ctx)                                                  \
    N(Name, true) F(Ident, id) F(Ctx, ctx)                                                       \
    N(List, true) F(List, elts) F(Ctx, ctx)                                                      \
    N(Tuple, true) F(List, elts) F(Ctx, ctx)                                                     \
    N(Slice, false) F(OptNode, lower) F(OptNode, upper) F(OptNode, step)                         \
    N(ExtSlice, false) F(List, dims)                                                             \
    N(Index, false) F(Node, value)                                                               \
    N(comprehension, false) F(Node, target) F(Node, iter) F(List, ifs) F(Int, is_async)          \
    N(ExceptHandler, true) F(OptNode, type) F(OptIdent, name) F(List, body)                      \
    N(arguments, false) F(List, posonlyargs) F(List, args) F(OptNode, vararg)                    \
        F(List, kwonlyargs) F(List, kw_defaults) F(OptNode, kwarg) F(List, defaults)             \
    N(arg, true) F(Ident, arg) F(OptNode, annotation) F(OptString, type_comment)                 \
    N(keyword, false) F(OptIdent, arg) F(Node, value)                                            \
    N(alias, false) F(Ident, name) F(OptIdent, asname)                                           \
    N(withitem, false) F(Node, context_expr) F(OptNode, optional_vars)

// How a field holds its value.
enum class Shape : std::uint8_t {
    Node,       // one child node, always present
    OptNode,    // one child node or none (nullptr)
    List,       // ordered child nodes; Dict.keys and arguments.kw_defaults may hold nullptr
    Ident,      // identifier (NFKC-normalised UTF-8)
    OptIdent,   // identifier or none
    IdentList,  // identifiers (Global.names, Nonlocal.names)
    OptString,  // a short text or none (Constant.kind "u", type comments: always none here)
    Int,        // integer (AnnAssign.simple, ImportFrom.level, FormattedValue.conversion, ...)
    Ctx,        // expression context
    Op,         // one operator
    OpList,     // comparison operators of Compare.ops
    Constant,   // Constant.value
};

enum class Kind : std::uint8_t {
#define LINGWELL_PYAST_KIND_ENUM(kind, positions) kind,
#define LINGWELL_PYAST_FIELD_NONE(shape, field)
    LINGWELL_PYAST_SCHEMA(LINGWELL_PYAST_KIND_ENUM, LINGWELL_PYAST_FIELD_NONE)
#undef LINGWELL_PYAST_KIND_ENUM
};

struct FieldInfo {
    std::string_view name;
    Shape shape;
};

struct KindInfo {
    std::string_view name;
    bool has_positions;     // lineno, col_offset, end_lineno, end_col_offset
    std::uint8_t first;     // index of the first field in kFields
    std::uint8_t count;     // number of fields
};

namespace schema_detail {
struct Entry {
    bool opens_kind;
    bool positions;
    std::string_view name;
    Shape shape;
};
inline constexpr Entry kEntries[] = {
#define LINGWELL_PYAST_KIND_ENTRY(kind, positions) Entry{true, positions, #kind, Shape::Node},
#define LINGWELL_PYAST_FIELD_ENTRY(shape, field) Entry{false, false, #field, Shape::shape},
    LINGWELL_PYAST_SCHEMA(LINGWELL_PYAST_KIND_ENTRY, LINGWELL_PYAST_FIELD_ENTRY)
#undef LINGWELL_PYAST_KIND_ENTRY
#undef LINGWELL_PYAST_FIELD_ENTRY
};
inline constexpr std::size_t count_kinds() {
    std::size_t n = 0;
    for (const auto& e : kEntries) n += e.opens_kind ? 1 : 0;
    return n;
}
inline constexpr std::size_t kKindCount = count_kinds();
inline constexpr std::size_t kFieldCount = std::size(kEntries) - kKindCount;
inline constexpr std::array<KindInfo, kKindCount> make_kinds() {
    std::array<KindInfo, kKindCount> out{};
    std::size_t k = 0, f = 0;
    for (const auto& e : kEntries) {
        if (e.opens_kind) {
            out[k++] = KindInfo{e.name, e.positions, static_cast<std::uint8_t>(f), 0};
        } else {
            ++out[k - 1].count;
            ++f;
        }
    }
    return out;
}
inline constexpr std::array<FieldInfo, kFieldCount> make_fields() {
    std::array<FieldInfo, kFieldCount> out{};
    std::size_t f = 0;
    for (const auto& e : kEntries)
        if (!e.opens_kind) out[f++] = FieldInfo{e.name, e.shape};
    return out;
}
}  // namespace schema_detail

inline constexpr std::size_t kKindCount = schema_detail::kKindCount;
inline constexpr std::array<KindInfo, kKindCount> kKinds = schema_detail::make_kinds();
inline constexpr std::array<FieldInfo, schema_detail::kFieldCount> kFields =
    schema_detail::make_fields();
inline constexpr std::size_t kMaxFields = 7;  // arguments

constexpr const KindInfo& kind_info(Kind k) { return kKinds[static_cast<std::size_t>(k)]; }
constexpr std::string_view kind_name(Kind k) { return kind_info(k).name; }
constexpr std::span<const FieldInfo> fields_of(Kind k) {
    const KindInfo& info = kind_info(k);
    return std::span<const FieldInfo>(kFields.data() + info.first, info.count);
}
// Whether field `index` of kind `k` is kept in the node itself (Node::inline_field) rather
// than in a slot: a trailing `ctx`, and Constant.kind. Such a field has no slot.
constexpr bool is_inline_field(Kind k, std::size_t index) {
    const KindInfo& info = kind_info(k);
    if (info.count == 0 || index + 1 != info.count) return false;
    return kFields[info.first + index].shape == Shape::Ctx || info.name == "Constant";
}
// The slots a node of kind `k` stores: its fields but an inline last one.
constexpr std::size_t stored_slot_count(Kind k) {
    const std::size_t n = kind_info(k).count;
    return n > 0 && is_inline_field(k, n - 1) ? n - 1 : n;
}

namespace schema_detail {
constexpr bool every_ctx_inline() {
    for (std::size_t k = 0; k < kKindCount; ++k) {
        const auto fs = fields_of(static_cast<Kind>(k));
        for (std::size_t i = 0; i < fs.size(); ++i)
            if (fs[i].shape == Shape::Ctx && !is_inline_field(static_cast<Kind>(k), i)) return false;
    }
    return true;
}
static_assert(every_ctx_inline(), "the parser keeps every ctx in the node");
}  // namespace schema_detail

// Index of a field within its kind's fields, or -1.
constexpr int field_index(Kind k, std::string_view field) {
    auto fs = fields_of(k);
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == field) return static_cast<int>(i);
    return -1;
}
// The kind with this grammar name, if any.
std::optional<Kind> kind_from_name(std::string_view name);

// Expression context (AugLoad, AugStore and Param exist in 3.8's grammar but ast.parse never
// produces them).
enum class Ctx : std::uint8_t { Load, Store, Del };
std::string_view ctx_name(Ctx c);

// Every operator of boolop, operator, unaryop and cmpop, named as the grammar names them.
enum class Op : std::uint8_t {
    And, Or,                                                                      // boolop
    Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv,
    Invert, Not, UAdd, USub,                                                      // unaryop
    Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn,                            // cmpop
};
std::string_view op_name(Op o);

// Python type of a Constant's value.
enum class ConstType : std::uint8_t { Str, Bytes, Int, Float, Complex, Bool, None, Ellipsis };

// A Constant's value. `text` depends on the type:
//   Str: the decoded value in UTF-8; lone surrogates (from \ud800-style escapes) are written
//        as their 3-byte generalised UTF-8 form (ED A0 80 ...) and `has_surrogates` is set;
//   Bytes: the raw bytes; Int: the literal as written (e.g. "0x_FF", "1_000"; see
//   int_decimal()); Float: the literal as written ("1e3", "1_0.5"); Complex: the imaginary
//   literal without its j ("2.5" for 2.5j); Bool: "True"/"False"; None: "None";
//   Ellipsis: "...".
struct ConstantValue {
    const char* data;
    std::uint32_t size;
    ConstType type;
    bool has_surrogates;

    std::string_view text() const { return {data, size}; }
    bool is_str() const { return type == ConstType::Str; }
    bool is_bytes() const { return type == ConstType::Bytes; }
    bool bool_value() const { return type == ConstType::Bool && size == 4; }  // "True"
    // Int: the value in decimal digits (any size), "-"-free; empty for other types.
    std::string int_decimal() const;
    // Float / Complex: the value (imaginary part for Complex); inf for overflow, as Python.
    double float_value() const;
    // Python's repr() of the value: 'a\n' / b'\x00' / 12 / 1.5 / 2j / True / None / Ellipsis.
    std::string repr() const;
};

struct Node;

// Child-node list of a List field (elements may be nullptr where the grammar allows none).
using NodeList = std::span<Node* const>;

// One field's storage; which member is live follows the field's Shape.
struct StrRef {
    const char* data;
    std::uint32_t size;
    bool present;
    std::string_view view() const { return {data, size}; }
};
struct NodeSpan {
    Node* const* data;
    std::uint32_t size;
};
struct IdentSpan {
    const StrRef* data;
    std::uint32_t size;
};
struct OpSpan {
    const Op* data;
    std::uint32_t size;
};
union Slot {
    Node* node;              // Node, OptNode
    NodeSpan list;           // List
    StrRef str;              // Ident, OptIdent, OptString
    IdentSpan idents;        // IdentList
    std::int64_t integer;    // Int
    Ctx ctx;                 // Ctx
    Op op;                   // Op
    OpSpan ops;              // OpList
    ConstantValue constant;  // Constant
};

// A tree node. Lives in its Module's arena; identity is its address. Field storage follows the
// node (slots()[i] is field i of fields_of(kind)).
struct Node {
    Kind kind;
    bool has_position;  // kind_info(kind).has_positions
    std::uint8_t field_count;
    // The inline last field (see is_inline_field): a Ctx, or 1 when a Constant's kind is "u".
    // It sits in what would be padding, so the commonest nodes (names, constants, tuples) are a
    // slot smaller.
    std::uint8_t inline_field = 0;
    std::int32_t lineno = 0;          // from 1
    std::int32_t col_offset = 0;      // UTF-8 bytes from the line start
    std::int32_t end_lineno = 0;
    std::int32_t end_col_offset = 0;  // just past the node
    Node* parent = nullptr;           // none for the Module root

    std::string_view kind_name() const { return pyast::kind_name(kind); }
    bool is(Kind k) const { return kind == k; }

    Slot* slots() { return reinterpret_cast<Slot*>(this + 1); }
    const Slot* slots() const { return reinterpret_cast<const Slot*>(this + 1); }
    // Field by position; the Shape decides which Slot member is live. Inline fields have no
    // slot: read them through ctx() and str_field().
    const Slot& slot(int index) const { return slots()[index]; }

    // Typed access by field name. Asking for a field the kind lacks, or with another shape,
    // gives the empty answer (nullptr, empty list, nullopt, 0), never undefined behaviour.
    Node* child(std::string_view field) const;            // Node, OptNode
    NodeList list(std::string_view field) const;          // List
    std::optional<std::string_view> str_field(std::string_view field) const;  // Ident, OptIdent, OptString
    std::vector<std::string_view> ident_list(std::string_view field) const;   // IdentList
    std::int64_t int_field(std::string_view field) const;                     // Int
    std::optional<Ctx> ctx() const;                        // the `ctx` field
    std::optional<Op> op() const;                          // the `op` field
    std::span<const Op> ops() const;                       // Compare.ops
    const ConstantValue* constant() const;                 // Constant.value, else nullptr

    // Direct child nodes in field order (a list field element by element, skipping nullptr).
    template <class F>
    void for_each_child(F&& f) const {
        auto fs = fields_of(kind);
        const Slot* s = slots();
        for (std::size_t i = 0; i < fs.size(); ++i) {
            switch (fs[i].shape) {
            case Shape::Node:
            case Shape::OptNode:
                if (s[i].node) f(*s[i].node);
                break;
            case Shape::List:
                for (std::uint32_t j = 0; j < s[i].list.size; ++j)
                    if (s[i].list.data[j]) f(*s[i].list.data[j]);
                break;
            default:
                break;
            }
        }
    }
    std::vector<Node*> children() const;
};

class Module;
namespace detail {
class BlockCache;
}

// Memory for parsing module after module, on one thread or several: the large blocks of each
// tree, once it is destroyed, serve the next tree, so its nodes land on pages already mapped
// instead of fresh ones the system must fault in page by page. Every Module parsed with it
// must be destroyed before it.
class ParseMemory {
public:
    ParseMemory();
    ParseMemory(const ParseMemory&) = delete;
    ParseMemory& operator=(const ParseMemory&) = delete;
    ~ParseMemory();
    // Gives back what it keeps and keeps nothing more: for when the last modules are being
    // parsed, so their trees go straight back to the system.
    void stop_keeping() noexcept;

private:
    friend Module parse_module(std::string_view text, ParseMemory* memory);
    std::unique_ptr<detail::BlockCache> cache_;
};

// One parsed module: owns the text, the node arena and the line-start table. Movable, not
// copyable; nodes stay at their addresses for the Module's lifetime.
class Module {
public:
    Module(Module&&) noexcept;
    Module& operator=(Module&&) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    Node& root();
    const Node& root() const;
    // The parsed text (a CR LF or lone CR already turned into LF); positions refer to it.
    std::string_view text() const;

    // Every node, in the order of Python's ast.walk: breadth-first from the root, each node's
    // children in field order (contexts and operators are scalar fields here, so ast.walk's
    // Load/Store/Add/... singletons do not appear). Iterative, so any depth is fine.
    std::vector<Node*> walk() const;
    template <class F>
    void walk(F&& f) const {
        for (Node* n : walk()) f(*n);
    }
    std::size_t node_count() const;  // the number of nodes walk() gives
    // Bytes in use by this Module: its text, the nodes and strings of its arena, its line table.
    std::size_t memory_bytes() const;

    // Byte offset in text() of (line from 1, column in UTF-8 bytes); nullopt when the position
    // lies outside the text or beyond its line's end.
    std::optional<std::size_t> offset_of(int line, int col) const;
    // The exact text between the node's start and end; nullopt for a node without positions,
    // positions out of range, reversed, or falling inside a UTF-8 character.
    std::optional<std::string> source_segment(const Node& node) const;

    struct Impl;

private:
    friend Module parse_module(std::string_view text, ParseMemory* memory);
    explicit Module(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Parses `text` (UTF-8, line ends already normalised to LF) as ast.parse(text) of CPython 3.8
// does in "exec" mode. Throws SyntaxError (IndentationError, TabError) for anything 3.8
// rejects, including nesting limits; ValueError for a NUL character. Re-entrant. With
// `memory`, the tree's blocks come from it (see ParseMemory).
Module parse_module(std::string_view text, ParseMemory* memory = nullptr);

enum class SyntaxErrorKind : std::uint8_t { SyntaxError, IndentationError, TabError };

class SyntaxError : public lingwell::Error {
public:
    SyntaxError(SyntaxErrorKind kind, std::string message, int line, int column);
    SyntaxErrorKind kind() const { return kind_; }
    // "SyntaxError", "IndentationError" or "TabError".
    std::string_view class_name() const;
    const std::string& message() const { return message_; }
    int line() const { return line_; }      // from 1
    int column() const { return column_; }  // from 1, in UTF-8 bytes of the line; 0 if unknown

private:
    SyntaxErrorKind kind_;
    std::string message_;
    int line_;
    int column_;
};

// The text holds a NUL character (Python raises ValueError there, not SyntaxError).
class ValueError : public lingwell::Error {
public:
    using lingwell::Error::Error;
};

// The tree as JSON, one object per node: {"_type": kind, fields in field order, then
// "lineno", "col_offset", "end_lineno", "end_col_offset" where the kind has positions}.
// Shared by the dump tool and the differential tests; matches tests/tools/ast_dump.py.
std::string to_json(const Node& node);

}  // namespace lingwell::pyast
