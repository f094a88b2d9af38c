// Recursive-descent parser for Python 3.8: one parse_<rule> per rule of CPython 3.8's
// Grammar/Grammar, in that file's order, building the abstract tree directly with the checks
// and positions of CPython 3.8's ast.c. Errors that 3.8 raises only while building the tree are
// deferred, so a later tokenizer or grammar error wins as it does in CPython.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "pyast/module_impl.hpp"
#include "pyast/pyast.hpp"
#include "pyast/strings.hpp"
#include "pyast/tokenizer.hpp"

namespace lingwell::pyast {

namespace {

using detail::Tok;
using detail::Token;
using detail::Tokenizer;

// Recursion guard: deeper expressions than this are rejected as a syntax error (CPython 3.8's
// own parser stack gives up far earlier, at about 90 nested brackets).
constexpr int kMaxDepth = 400;

// Wrapping the lookup in integral_constant forces it to be a constant expression, so FI(Call,
// func) costs nothing at run time: it is the plain index of the slot that holds func, and a lookup
// that cannot be evaluated at compile time does not build.
#define FI(K, name) (std::integral_constant<int, field_index(Kind::K, #name)>::value)

// A place in the module text. Lines count from 1 and columns from 0, which is why the errors built
// from a Pos add 1 to the column.
struct Pos {
    std::int32_t line;
    std::int32_t col;
};

// State shared by the parser of a module and the parsers of its f-string fields.
struct Shared {
    Module::Impl& m;
    // Used as a stack by all list builders. A builder notes the height with mark(), pushes its
    // items and removes them with take(), so nested builders leave it as they found it.
    std::vector<Node*> scratch;
    // The same stack scheme as scratch, for the names of a global or nonlocal statement.
    std::vector<StrRef> idents;
    // The operators of a comparison chain, stacked like scratch because an operand in parentheses
    // can hold a comparison of its own.
    std::vector<Op> ops;
    std::vector<Node*> pending;  // nodes whose children still need their parent link
    // The first error found while building the tree. parse_module throws it only once the whole
    // text has parsed, so any error thrown directly before that takes its place.
    std::optional<SyntaxError> deferred;
    // Shared with the parsers of f-string fields, so nesting inside a field adds to the nesting
    // around the string instead of starting again at zero.
    int depth = 0;
    // ICU's own shared instance, borrowed and not to be deleted. parse_module sets it before the
    // first token is read, since ident() uses it without a check.
    const icu::Normalizer2* nfkc = nullptr;
};

// Tells a trailing comma from one with another item behind it. In "for x, in y" the token after
// the comma is "in", which is not listed here, so the target list ends with one element. The star
// of a starred item is left out, and callers that allow one test for it themselves.
bool starts_expr(Tok t) {
    switch (t) {
    case Tok::Name: case Tok::Number: case Tok::String: case Tok::LPar: case Tok::LSqb:
    case Tok::LBrace: case Tok::Minus: case Tok::Plus: case Tok::Tilde: case Tok::KwAwait:
    case Tok::KwNone: case Tok::KwTrue: case Tok::KwFalse: case Tok::Ellipsis:
        return true;
    default:
        return false;
    }
}
// A test may also open with "not" or "lambda", which the tighter expr rule does not accept.
bool starts_test(Tok t) { return starts_expr(t) || t == Tok::KwNot || t == Tok::KwLambda; }

// No value means that the token is not an augmented assignment, and parse_expr_stmt then goes on
// to try a plain "=".
std::optional<Op> augassign_op(Tok t) {
    switch (t) {
    case Tok::PlusEqual: return Op::Add;
    case Tok::MinEqual: return Op::Sub;
    case Tok::StarEqual: return Op::Mult;
    case Tok::AtEqual: return Op::MatMult;
    case Tok::SlashEqual: return Op::Div;
    case Tok::PercentEqual: return Op::Mod;
    case Tok::AmperEqual: return Op::BitAnd;
    case Tok::VBarEqual: return Op::BitOr;
    case Tok::CircumflexEqual: return Op::BitXor;
    case Tok::LeftShiftEqual: return Op::LShift;
    case Tok::RightShiftEqual: return Op::RShift;
    case Tok::DoubleStarEqual: return Op::Pow;
    case Tok::DoubleSlashEqual: return Op::FloorDiv;
    default: return std::nullopt;
    }
}

// The kind name used in "cannot assign to ..." messages, or nullptr for assignable kinds.
const char* expr_name(const Node* e) {
    // set_context handles the assignable kinds and constants before it asks for a name, but the
    // check of ":=" takes any kind except Name. That is where "(a.b := 1)" gets "cannot use
    // assignment expressions with attribute".
    switch (e->kind) {
    case Kind::Attribute: return "attribute";
    case Kind::Subscript: return "subscript";
    case Kind::Starred: return "starred";
    case Kind::Name: return "name";
    case Kind::List: return "list";
    case Kind::Tuple: return "tuple";
    case Kind::Lambda: return "lambda";
    case Kind::Call: return "function call";
    case Kind::BoolOp: case Kind::BinOp: case Kind::UnaryOp: return "operator";
    case Kind::GeneratorExp: return "generator expression";
    case Kind::Yield: case Kind::YieldFrom: return "yield expression";
    case Kind::Await: return "await expression";
    case Kind::ListComp: return "list comprehension";
    case Kind::SetComp: return "set comprehension";
    case Kind::DictComp: return "dict comprehension";
    case Kind::Dict: return "dict display";
    case Kind::Set: return "set display";
    case Kind::JoinedStr: case Kind::FormattedValue: return "f-string expression";
    case Kind::Constant: return "literal";
    case Kind::Compare: return "comparison";
    case Kind::IfExp: return "conditional expression";
    case Kind::NamedExpr: return "named expression";
    default: return "expression";
    }
}

// Per kind, the fields that hold child nodes, from the schema table.
struct ChildFields {
    std::uint8_t count = 0;
    // Slot numbers of the child fields; only the first `count` entries mean anything.
    std::uint8_t index[kMaxFields] = {};
    // Runs parallel to index: true when the slot holds a list of nodes, false when it holds one
    // node that may be null.
    bool is_list[kMaxFields] = {};
};
// Runs at compile time over the schema and keeps just the fields shaped as a node, an optional
// node or a list. A BinOp, for instance, contributes left and right but not its operator.
// adopt_pending can then visit the children of any kind without a switch.
constexpr std::array<ChildFields, kKindCount> make_child_fields() {
    std::array<ChildFields, kKindCount> out{};
    for (std::size_t k = 0; k < kKindCount; ++k) {
        auto fs = fields_of(static_cast<Kind>(k));
        for (std::size_t i = 0; i < fs.size(); ++i) {
            const Shape sh = fs[i].shape;
            if (sh == Shape::Node || sh == Shape::OptNode || sh == Shape::List) {
                out[k].index[out[k].count] = static_cast<std::uint8_t>(i);
                out[k].is_list[out[k].count] = sh == Shape::List;
                ++out[k].count;
            }
        }
    }
    return out;
}
constexpr std::array<ChildFields, kKindCount> kChildFields = make_child_fields();

// Sets the parent link of every child of the pending nodes.
void adopt_pending(Shared& sh) {
    // Nodes are handled in the order they were made, so when two of them hold the same child the
    // later one becomes its parent; parse_subscriptlist relies on that. Slots must be filled by
    // the time this runs, because a child stored afterwards gets no link. As it runs after every
    // simple statement, a node must not be made before a suite is parsed and filled after it.
    for (Node* p : sh.pending) {
        const ChildFields& cf = kChildFields[static_cast<std::size_t>(p->kind)];
        Slot* slots = p->slots();
        for (std::uint8_t i = 0; i < cf.count; ++i) {
            const Slot& s = slots[cf.index[i]];
            if (cf.is_list[i]) {
                // List entries can be null: the key of a "**x" item in a dict, or the missing
                // default of a keyword-only parameter.
                for (std::uint32_t j = 0; j < s.list.size; ++j)
                    if (Node* c = s.list.data[j]) c->parent = p;
            } else if (s.node) {
                s.node->parent = p;
            }
        }
    }
    // Each node is linked once. Clearing keeps the vector's capacity for the next statement.
    sh.pending.clear();
}

// Decides each rule on one token of look-ahead. tok_ is the token not yet consumed and prev_ the
// last one consumed, from which node ends are taken. Nodes and their arrays go to the module's
// arena, while lists still growing sit on the stacks in Shared. A module is parsed through
// parse_file_input; each f-string field gets a second Parser with its own tokenizer but the same
// Shared, so its nodes, depth and deferred error join those of the module.
class Parser {
public:
    Parser(Shared& sh, Tokenizer& tz) : sh_(sh), m_(sh.m), tz_(tz) {
        // The first token is read here, so the constructor can already throw a tokenizer error;
        // parse_module therefore builds the parser inside its try block.
        tok_ = tz_.next();
        prev_ = tok_;
    }

    Node* parse_file_input();
    Node* parse_fstring_field(Pos open, Pos close);

private:
    // ---- tokens ---------------------------------------------------------------------------
    void advance() {
        // Kept because a node's end is known only after its last token has been consumed;
        // end_prev() reads it from here.
        prev_ = tok_;
        tok_ = tz_.next();
        ++ntok_;
    }
    bool at(Tok t) const { return tok_.type == t; }
    bool accept(Tok t) {
        if (!at(t)) return false;
        advance();
        return true;
    }
    void expect(Tok t) {
        if (!accept(t)) fail();
    }
    Pos here() const { return {tok_.line, tok_.col}; }
    // The end of the last consumed token. It must be read before anything further is consumed:
    // after the ")" of a call it includes the parenthesis, one token later it would be too far
    // right.
    Pos end_prev() const { return {prev_.end_line, prev_.end_col}; }
    static Pos start_of(const Token& t) { return {t.line, t.col}; }
    static Pos end_of(const Token& t) { return {t.end_line, t.end_col}; }
    static Pos start_of(const Node* n) { return {n->lineno, n->col_offset}; }
    static Pos end_of(const Node* n) { return {n->end_lineno, n->end_col_offset}; }
    // Token offsets count from the start of the module buffer, also for tokens of an f-string
    // field, whose tokenizer is given the whole buffer and a range in it. The view stays valid as
    // long as the module's arena.
    std::string_view text_of(const Token& t) const {
        return std::string_view(m_.buf).substr(t.start, t.end - t.start);
    }

    [[noreturn]] void fail() const {
        if (tok_.eof)
            throw SyntaxError(SyntaxErrorKind::SyntaxError, "unexpected EOF while parsing",
                              tok_.line > 1 ? tok_.line - 1 : 1, 0);
        if (at(Tok::Indent))
            throw SyntaxError(SyntaxErrorKind::IndentationError, "unexpected indent", tok_.line,
                              tok_.col + 1);
        if (at(Tok::Dedent))
            throw SyntaxError(SyntaxErrorKind::IndentationError, "unexpected unindent",
                              tok_.line, tok_.col + 1);
        throw SyntaxError(SyntaxErrorKind::SyntaxError, "invalid syntax", tok_.line,
                          tok_.col + 1);
    }
    // An error 3.8 raises while building the tree: kept until the parse is complete.
    void ast_error(std::string message, Pos p) {
        // Only the first error is kept, and nothing is thrown: the caller goes on and must still
        // build a node that the rest of the parse can use. With "1 = x" on one line and a stray
        // ")" on the next, the module fails with the error for the ")".
        if (!sh_.deferred)
            sh_.deferred.emplace(SyntaxErrorKind::SyntaxError, std::move(message), p.line,
                                 p.col + 1);
    }

    // Counts one level for as long as it lives. It sits in the rules that can recurse without
    // bound: tests, brackets, "not", unary operators and "**". Without it, deeply nested input
    // would exhaust the machine stack.
    struct DepthGuard {
        Shared& sh;
        DepthGuard(Shared& s, const Token& t) : sh(s) {
            if (++sh.depth > kMaxDepth) {
                // The destructor does not run for an object whose constructor throws, so the count
                // is taken back by hand. This matters because parse_strings catches errors from
                // f-string fields and parses on with the same counter. Depth 400 is accepted; the
                // 401st level throws.
                --sh.depth;
                throw SyntaxError(SyntaxErrorKind::SyntaxError, "too many nested parentheses",
                                  t.line, t.col + 1);
            }
        }
        ~DepthGuard() { --sh.depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    };

    // ---- nodes ----------------------------------------------------------------------------
    Node* node(Kind k) {
        // Header and slots are one arena allocation sized by the kind, so a node is never freed by
        // itself. The node is also put on the pending list when its kind has child fields, which
        // is what later gives those children their parent link.
        const KindInfo& info = kind_info(k);
        const std::size_t stored = stored_slot_count(k);
        void* mem = m_.arena.allocate(sizeof(Node) + stored * sizeof(Slot));
        Node* n = new (mem) Node{};
        n->kind = k;
        n->has_position = info.has_positions;
        n->field_count = info.count;
        // Zeroed slots read as null nodes, absent strings and empty lists. Builders depend on this
        // and leave out what the source does not have, such as the elements of "[]" or the name of
        // a "**" argument.
        std::memset(static_cast<void*>(n->slots()), 0, stored * sizeof(Slot));
        ++m_.node_count;
        // Leaves (constants, names, ...) have no child to link, and are most of a literal table.
        if (kChildFields[static_cast<std::size_t>(k)].count != 0) sh_.pending.push_back(n);
        return n;
    }
    Node* node(Kind k, Pos s, Pos e) {
        Node* n = node(k);
        set_pos(n, s, e);
        return n;
    }
    // Also called a second time on finished nodes, to widen a tuple, list or comprehension to its
    // brackets once the closing one has been read.
    static void set_pos(Node* n, Pos s, Pos e) {
        n->lineno = s.line;
        n->col_offset = s.col;
        n->end_lineno = e.line;
        n->end_col_offset = e.col;
    }
    static Slot& slot(Node* n, int i) { return n->slots()[i]; }
    // Every ctx field is its kind's last and lives in the node (checked in pyast.hpp).
    static void set_ctx(Node* n, Ctx ctx) { n->inline_field = static_cast<std::uint8_t>(ctx); }
    // The stack height to hand to take() later. Everything pushed between the two calls becomes
    // the list.
    std::size_t mark() const { return sh_.scratch.size(); }
    void push(Node* n) { sh_.scratch.push_back(n); }
    // Moves what was pushed since `mark` into an arena array and pops it. With the mark at 3 and
    // the stack at 6, three entries are copied and the height returns to 3. When nothing was
    // pushed, copy_array gives a null pointer and the span is empty.
    NodeSpan take(std::size_t mark) {
        auto& v = sh_.scratch;
        const std::size_t count = v.size() - mark;
        NodeSpan span{m_.arena.copy_array(v.data() + mark, count),
                      static_cast<std::uint32_t>(count)};
        v.resize(mark);
        return span;
    }
    static NodeSpan one(Node* n, detail::Arena& a) {
        return {a.copy_array(&n, 1), 1};
    }
    StrRef ident(const Token& t) {
        std::string_view raw = text_of(t);
        // An ASCII name is a view into the module text and costs no copy. Other names are
        // normalised to NFKC, as Python does with identifiers, so that a name spelled with the
        // single "fi" ligature character equals one spelled with the letters f and i.
        if (!t.non_ascii) return {raw.data(), static_cast<std::uint32_t>(raw.size()), true};
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(
            icu::StringPiece(raw.data(), static_cast<std::int32_t>(raw.size())));
        // ICU does nothing when handed a status that already holds a failure, so it has to start
        // at zero.
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString norm = sh_.nfkc->normalize(u, status);
        std::string out;
        // When normalising fails the name keeps the spelling of the source; no error is raised.
        if (U_SUCCESS(status)) norm.toUTF8String(out);
        else out = std::string(raw);
        // The converted text is in a local string, so it is copied into the arena, where it lives
        // as long as the node that refers to it.
        std::string_view stored = m_.arena.copy_string(out);
        return {stored.data(), static_cast<std::uint32_t>(stored.size()), true};
    }
    // Makes no copy, so the characters must outlive the module's nodes: callers pass a string
    // already in the arena or a string literal.
    static StrRef str_ref(std::string_view s) {
        return {s.data(), static_cast<std::uint32_t>(s.size()), true};
    }
    // Reads the token but does not consume it; the caller advances. The context starts as Load,
    // and set_context changes it when the name turns out to be a target.
    Node* name_node(const Token& t, Ctx ctx = Ctx::Load) {
        Node* n = node(Kind::Name, start_of(t), end_of(t));
        slot(n, FI(Name, id)).str = ident(t);
        set_ctx(n, ctx);
        return n;
    }
    // Stores a view of `text`, not a copy. The text must lie in the module buffer, in the arena or
    // in a string literal.
    Node* constant(ConstType type, std::string_view text, Pos s, Pos e, bool surrogates = false) {
        Node* n = node(Kind::Constant, s, e);
        ConstantValue& v = slot(n, FI(Constant, value)).constant;
        v.data = text.data();
        v.size = static_cast<std::uint32_t>(text.size());
        v.type = type;
        v.has_surrogates = surrogates;
        return n;
    }
    Node* tuple(NodeSpan elts, Pos s, Pos e, Ctx ctx = Ctx::Load) {
        Node* n = node(Kind::Tuple, s, e);
        slot(n, FI(Tuple, elts)).list = elts;
        set_ctx(n, ctx);
        return n;
    }
    // The start is the place noted before the left operand was parsed, not the start of the left
    // node. In "(a) + b" the operation therefore begins at the parenthesis although the name a
    // begins one column later.
    Node* binop(Node* l, Op op, Node* r, Pos s, Pos e) {
        Node* n = node(Kind::BinOp, s, e);
        slot(n, FI(BinOp, left)).node = l;
        slot(n, FI(BinOp, op)).op = op;
        slot(n, FI(BinOp, right)).node = r;
        return n;
    }
    // Needs at least one element. Bodies meet this because parse_suite does not return an empty
    // list.
    static Pos last_end(NodeSpan body) { return end_of(body.data[body.size - 1]); }

    // The expression was written as a single NAME token (True/False/None included).
    bool single_name_token(const Token& first, long long tokens) const {
        // The token count is what tells "a" from "(a)". Both give the same Name node, but the
        // second took three tokens. Annotated assignments and keyword arguments treat the two
        // forms differently.
        return tokens == 1 && (first.type == Tok::Name || first.type == Tok::KwTrue ||
                               first.type == Tok::KwFalse || first.type == Tok::KwNone);
    }

    // Records an error for a name that may not be bound and says whether it did. Without `full`
    // just __debug__ is refused; with it, None, True and False are refused too. The error is
    // deferred, so the caller goes on building its node either way.
    bool forbidden_name(std::string_view name, Pos p, bool full) {
        if (name == "__debug__") {
            ast_error("cannot assign to __debug__", p);
            return true;
        }
        if (full && (name == "None" || name == "True" || name == "False")) {
            ast_error("cannot assign to " + std::string(name), p);
            return true;
        }
        return false;
    }

    // set_context of ast.c: marks an assignment or deletion target, rejecting what cannot be one.
    void set_context(Node* e, Ctx ctx, Pos p) {
        // Targets nest, so the context is passed down through stars, lists and tuples to the names
        // inside. Each level reports `p`, the place of the outermost target: in "a, 1 = x" the
        // error for the 1 is reported at the a.
        switch (e->kind) {
        case Kind::Attribute:
            set_ctx(e, ctx);
            if (ctx == Ctx::Store)
                forbidden_name(slot(e, FI(Attribute, attr)).str.view(), p, true);
            return;
        case Kind::Subscript: set_ctx(e, ctx); return;
        case Kind::Starred:
            set_ctx(e, ctx);
            // The starred value is a target as well; without this step the b in "a, *b = x" would
            // stay marked as a load.
            set_context(slot(e, FI(Starred, value)).node, ctx, p);
            return;
        case Kind::Name:
            // Deleting a name is not checked here, only storing to it.
            if (ctx == Ctx::Store) forbidden_name(slot(e, FI(Name, id)).str.view(), p, false);
            set_ctx(e, ctx);
            return;
        case Kind::List:
        case Kind::Tuple: {
            const int ef = e->kind == Kind::List ? FI(List, elts) : FI(Tuple, elts);
            set_ctx(e, ctx);
            NodeSpan elts = slot(e, ef).list;
            for (std::uint32_t i = 0; i < elts.size; ++i) set_context(elts.data[i], ctx, p);
            return;
        }
        case Kind::Constant: {
            // None, True, False and the ellipsis are named in the message and any other constant
            // is just a literal: "None = 1" gives "cannot assign to None", "del 1" gives "cannot
            // delete literal".
            const ConstantValue& v = slot(e, FI(Constant, value)).constant;
            const char* verb = ctx == Ctx::Store ? "cannot assign to " : "cannot delete ";
            if (v.type == ConstType::None || v.type == ConstType::Bool ||
                v.type == ConstType::Ellipsis) {
                ast_error(std::string(verb) + std::string(v.type == ConstType::Ellipsis
                                                              ? "Ellipsis"
                                                              : v.text()),
                          p);
                return;
            }
            ast_error(std::string(verb) + "literal", p);
            return;
        }
        default:
            ast_error(std::string(ctx == Ctx::Store ? "cannot assign to " : "cannot delete ") +
                          expr_name(e),
                      p);
            return;
        }
    }

    // ---- grammar --------------------------------------------------------------------------
    Node* parse_decorated();
    void parse_decorators();
    Node* parse_decorator();
    Node* parse_async_funcdef(std::size_t decorators_mark, bool has_decorators, Pos start);
    Node* parse_funcdef(std::size_t decorators_mark, bool has_decorators, Pos start,
                        bool is_async);
    Node* parse_parameters();
    Node* parse_typedargslist(bool typed, Tok closer);
    Node* parse_tfpdef(bool typed);
    void parse_stmt();
    void parse_simple_stmt();
    Node* parse_small_stmt();
    Node* parse_expr_stmt();
    Node* parse_testlist_star_expr();
    Node* parse_del_stmt();
    Node* parse_return_stmt();
    Node* parse_raise_stmt();
    Node* parse_import_name();
    Node* parse_import_from();
    Node* parse_dotted_as_name();
    Node* parse_import_as_name();
    StrRef parse_dotted_name();
    Node* parse_global_stmt(Kind k);
    Node* parse_assert_stmt();
    Node* parse_async_stmt();
    Node* parse_if_stmt();
    Node* parse_while_stmt();
    Node* parse_for_stmt(Pos start, bool is_async);
    Node* parse_try_stmt();
    Node* parse_with_stmt(Pos start, bool is_async);
    Node* parse_with_item();
    Node* parse_except_clause_and_suite();
    NodeSpan parse_suite();
    Node* parse_namedexpr_test();
    Node* parse_test();
    Node* parse_test_nocond();
    Node* parse_lambdef(bool nocond);
    Node* parse_or_test();
    Node* parse_and_test();
    Node* parse_not_test();
    Node* parse_comparison();
    Node* parse_star_expr();
    Node* parse_expr();
    Node* parse_xor_expr();
    Node* parse_and_expr();
    Node* parse_shift_expr();
    Node* parse_arith_expr();
    Node* parse_term();
    Node* parse_factor();
    Node* parse_power();
    Node* parse_atom_expr();
    Node* parse_atom();
    Node* parse_testlist_comp_tail(Node* first, Pos open, Kind seq_kind);
    Node* parse_trailer(Node* left, Pos start);
    Node* parse_subscriptlist();
    Node* parse_subscript();
    Node* parse_exprlist_target(Ctx ctx);
    void parse_exprlist_items(std::size_t& count, bool& comma);
    Node* parse_testlist();
    Node* parse_dictorsetmaker(Pos open);
    Node* parse_classdef(std::size_t decorators_mark, bool has_decorators, Pos start);
    Node* parse_arglist(NodeSpan& args, NodeSpan& keywords, bool allowgen);
    NodeSpan parse_comp_for();
    Node* parse_yield_expr();

    // Strings and f-strings.
    Node* parse_strings();
    struct FStringState;
    // In the f-string methods `str` is a cursor into the module text, passed by reference: each
    // method leaves it where the next one has to go on, while `end` stays at the end of the
    // literal's body. The text is not copied first, because fstring_compile_expr works out source
    // positions from these pointers.
    void fstring_concat(FStringState& st, const char*& str, const char* end, bool raw,
                        int recurse_lvl, Pos s, Pos e, bool kind_u);
    Node* fstring_finish(FStringState& st, Pos s, Pos e, bool kind_u);
    int fstring_find_literal(const char*& str, const char* end, bool raw, std::string& literal,
                             bool& have_literal, int recurse_lvl);
    Node* fstring_find_expr(const char*& str, const char* end, bool raw, int recurse_lvl,
                            std::string& expr_text, bool& have_expr_text, Pos s, Pos e,
                            bool kind_u);
    Node* fstring_compile_expr(const char* expr_start, const char* expr_end);
    void decode_literal(std::string_view body, bool raw, std::string& out, bool& surrogates);
    [[noreturn]] void string_error(std::string message) const {
        // The place is the start of the whole run of adjacent literals, which parse_strings must
        // have stored in string_pos_ first. parse_strings also catches this error and turns it
        // into the deferred one.
        throw SyntaxError(SyntaxErrorKind::SyntaxError, std::move(message), string_pos_.line,
                          string_pos_.col + 1);
    }

    Shared& sh_;
    Module::Impl& m_;
    Tokenizer& tz_;
    Token tok_;
    Token prev_;
    // Tokens consumed so far. The count itself means nothing; the difference between two readings
    // tells how many tokens an expression took.
    long long ntok_ = 0;
    Pos string_pos_{0, 0};
    // Carries the surrogate flag of the piece that fstring_find_literal has just decoded to
    // fstring_concat, which reads it and resets it.
    bool string_surrogates_ = false;
};

// ---- file_input -------------------------------------------------------------------------------

Node* Parser::parse_file_input() {
    const std::size_t mk = mark();
    for (;;) {
        // Newline tokens between statements are skipped, so a text of blank lines, or an empty
        // one, gives a Module with an empty body. parse_stmt pushes the statements and take()
        // gathers them at the end.
        if (accept(Tok::Newline)) continue;
        if (at(Tok::EndMarker)) break;
        parse_stmt();
    }
    Node* mod = node(Kind::Module);
    slot(mod, FI(Module, body)).list = take(mk);
    return mod;
}

// ---- decorators and definitions ------------------------------------------------------------

Node* Parser::parse_decorator() {
    // decorator: '@' dotted_name [ '(' [arglist] ')' ] NEWLINE
    expect(Tok::At);
    // The position starts after the "@". Only a dotted name with at most one call fits this rule:
    // "@a[0]" stops at the "[" because a line end is expected there.
    const Pos s = here();
    if (!at(Tok::Name)) fail();
    Node* e = name_node(tok_);
    advance();
    while (accept(Tok::Dot)) {
        if (!at(Tok::Name)) fail();
        // Each dot wraps what came before, so "a.b.c" becomes an attribute c of an attribute b of
        // the name a, and all three start at the a.
        Node* a = node(Kind::Attribute, s, end_of(tok_));
        slot(a, FI(Attribute, value)).node = e;
        slot(a, FI(Attribute, attr)).str = ident(tok_);
        set_ctx(a, Ctx::Load);
        advance();
        e = a;
    }
    if (at(Tok::LPar)) {
        const Pos open = here();
        advance();
        NodeSpan args{}, keywords{};
        Node* lone = parse_arglist(args, keywords, true);
        expect(Tok::RPar);
        // The single generator argument in "@f(x for x in y)" has no parentheses of its own, so
        // its span is set to those of the call, which are known only now.
        if (lone) set_pos(lone, open, end_prev());
        Node* call = node(Kind::Call, s, end_prev());
        slot(call, FI(Call, func)).node = e;
        slot(call, FI(Call, args)).list = args;
        slot(call, FI(Call, keywords)).list = keywords;
        e = call;
    }
    expect(Tok::Newline);
    return e;
}

void Parser::parse_decorators() {
    // decorators: decorator+
    do push(parse_decorator());
    while (at(Tok::At));
}

Node* Parser::parse_decorated() {
    // decorated: decorators (classdef | funcdef | async_funcdef)
    const std::size_t mk = mark();
    // The decorators stay on the scratch stack from mk on. The definition parsed below takes them
    // off with that mark.
    parse_decorators();
    // Taken after the decorators, so a decorated definition starts at its "class", "def" or
    // "async" keyword and not at the first "@".
    const Pos s = here();
    if (at(Tok::KwClass)) return parse_classdef(mk, true, s);
    if (at(Tok::KwDef)) return parse_funcdef(mk, true, s, false);
    if (at(Tok::KwAsync)) return parse_async_funcdef(mk, true, s);
    fail();
}

Node* Parser::parse_async_funcdef(std::size_t decorators_mark, bool has_decorators, Pos start) {
    // async_funcdef: ASYNC funcdef
    expect(Tok::KwAsync);
    if (!at(Tok::KwDef)) fail();
    return parse_funcdef(decorators_mark, has_decorators, start, true);
}

Node* Parser::parse_funcdef(std::size_t decorators_mark, bool has_decorators, Pos start,
                            bool is_async) {
    // funcdef: 'def' NAME parameters ['->' test] ':' [TYPE_COMMENT] func_body_suite
    NodeSpan decorators{};
    // The mark counts only when there are decorators. Callers without any pass 0, and taking from
    // 0 would strip the statements of the enclosing bodies off the stack.
    if (has_decorators) decorators = take(decorators_mark);
    expect(Tok::KwDef);
    if (!at(Tok::Name)) fail();
    StrRef name = ident(tok_);
    forbidden_name(name.view(), here(), false);
    advance();
    Node* args = parse_parameters();
    Node* returns = nullptr;
    if (accept(Tok::RArrow)) returns = parse_test();
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    Kind k = is_async ? Kind::AsyncFunctionDef : Kind::FunctionDef;
    // Made after the body, when the end is known and the links set by the body's own statements
    // can no longer miss a slot of this node. The fields of an async definition are filled through
    // the indexes of FunctionDef, so both kinds must keep the same field layout.
    Node* f = node(k, start, last_end(body));
    slot(f, FI(FunctionDef, name)).str = name;
    slot(f, FI(FunctionDef, args)).node = args;
    slot(f, FI(FunctionDef, body)).list = body;
    slot(f, FI(FunctionDef, decorator_list)).list = decorators;
    slot(f, FI(FunctionDef, returns)).node = returns;
    return f;
}

Node* Parser::parse_parameters() {
    // parameters: '(' [typedargslist] ')'
    expect(Tok::LPar);
    Node* args = parse_typedargslist(true, Tok::RPar);
    expect(Tok::RPar);
    return args;
}

Node* Parser::parse_tfpdef(bool typed) {
    // tfpdef: NAME [':' test]     vfpdef: NAME
    if (!at(Tok::Name)) fail();
    const Token name = tok_;
    Node* a = node(Kind::arg);
    slot(a, FI(arg, arg)).str = ident(name);
    forbidden_name(slot(a, FI(arg, arg)).str.view(), start_of(name), false);
    advance();
    // The colon is consumed only in the typed form. In a lambda it ends the parameter list, and
    // taking it here would swallow the start of the body.
    if (typed && accept(Tok::Colon)) slot(a, FI(arg, annotation)).node = parse_test();
    set_pos(a, start_of(name), end_prev());
    return a;
}

// typedargslist and varargslist: the same shape, with annotations only in the typed form.
Node* Parser::parse_typedargslist(bool typed, Tok closer) {
    // `closer` is the token that ends the list, ")" for a def and ":" for a lambda; it is left for
    // the caller. The parameters pass through three phases, changed by "/" and "*", and `params`
    // holds those that can be given both by position and by name.
    std::vector<Node*> posonly, params, defaults, kwonly, kw_defaults;
    Node* vararg = nullptr;
    Node* kwarg = nullptr;
    bool seen_default = false;
    bool seen_slash = false;
    bool seen_star = false;
    bool bare_star = false;
    Pos star_pos{0, 0};
    while (!at(closer)) {
        if (at(Tok::Star)) {
            // One star at most, whether bare or with a name. What follows it is keyword-only,
            // which the seen_star branch below sorts out.
            if (seen_star) fail();
            seen_star = true;
            star_pos = here();
            advance();
            if (at(Tok::Name)) vararg = parse_tfpdef(typed);
            else bare_star = true;
        } else if (at(Tok::DoubleStar)) {
            advance();
            kwarg = parse_tfpdef(typed);
            // Nothing may follow "**name" but one trailing comma.
            accept(Tok::Comma);
            if (!at(closer)) fail();
            break;
        } else if (at(Tok::Slash)) {
            // The slash needs at least one parameter before it and must come before any star.
            if (seen_slash || seen_star || params.empty()) fail();
            seen_slash = true;
            advance();
            // All parameters read so far turn positional-only and params starts again empty. The
            // defaults are not split: "def f(a, b=1, /, c=2)" gives posonly a and b, params c, and
            // one defaults list of 1 and 2 that belongs to the last parameters of both together.
            posonly.swap(params);
        } else {
            const Token name_tok = tok_;
            Node* a = parse_tfpdef(typed);
            Node* def = nullptr;
            if (accept(Tok::Equal)) def = parse_test();
            if (seen_star) {
                // 3.8 gives keyword-only parameters the span of their name alone.
                set_pos(a, start_of(name_tok), end_of(name_tok));
                kwonly.push_back(a);
                // A missing default is stored as null to keep this list parallel to kwonly: "*, a,
                // b=1" gives null and 1.
                kw_defaults.push_back(def);
            } else {
                params.push_back(a);
                if (def) {
                    defaults.push_back(def);
                    seen_default = true;
                } else if (seen_default) {
                    ast_error("non-default argument follows default argument", start_of(a));
                }
            }
        }
        if (!accept(Tok::Comma)) break;
    }
    if (!at(closer)) fail();
    // The grammar accepts a star with nothing after it, as in "def f(*, **kw)", so the complaint
    // is a deferred one, placed at the star.
    if (bare_star && kwonly.empty()) ast_error("named arguments must follow bare *", star_pos);
    auto span = [&](const std::vector<Node*>& v) {
        return NodeSpan{m_.arena.copy_array(v.data(), v.size()),
                        static_cast<std::uint32_t>(v.size())};
    };
    Node* a = node(Kind::arguments);
    slot(a, FI(arguments, posonlyargs)).list = span(posonly);
    slot(a, FI(arguments, args)).list = span(params);
    slot(a, FI(arguments, vararg)).node = vararg;
    slot(a, FI(arguments, kwonlyargs)).list = span(kwonly);
    slot(a, FI(arguments, kw_defaults)).list = span(kw_defaults);
    slot(a, FI(arguments, kwarg)).node = kwarg;
    slot(a, FI(arguments, defaults)).list = span(defaults);
    return a;
}

// ---- statements ------------------------------------------------------------------------------

void Parser::parse_stmt() {
    // stmt: simple_stmt | compound_stmt
    switch (tok_.type) {
    // Statements are pushed instead of returned because one source line can hold several: "a; b"
    // adds two. The caller takes the mark and gathers them.
    case Tok::KwIf: push(parse_if_stmt()); return;
    case Tok::KwWhile: push(parse_while_stmt()); return;
    case Tok::KwFor: push(parse_for_stmt(here(), false)); return;
    case Tok::KwTry: push(parse_try_stmt()); return;
    case Tok::KwWith: push(parse_with_stmt(here(), false)); return;
    case Tok::KwDef: push(parse_funcdef(0, false, here(), false)); return;
    case Tok::KwClass: push(parse_classdef(0, false, here())); return;
    case Tok::At: push(parse_decorated()); return;
    case Tok::KwAsync: push(parse_async_stmt()); return;
    default: parse_simple_stmt(); return;
    }
}

void Parser::parse_simple_stmt() {
    // simple_stmt: small_stmt (';' small_stmt)* [';'] NEWLINE
    push(parse_small_stmt());
    while (accept(Tok::Semi)) {
        // A semicolon may end the line, so a line end after it closes the statement instead of
        // starting another.
        if (at(Tok::Newline)) break;
        push(parse_small_stmt());
    }
    expect(Tok::Newline);
    // Every node made so far is complete: link its children while they are still in cache.
    adopt_pending(sh_);
}

Node* Parser::parse_small_stmt() {
    const Pos s = here();
    switch (tok_.type) {
    case Tok::KwDel: return parse_del_stmt();
    case Tok::KwPass: advance(); return node(Kind::Pass, s, end_prev());
    case Tok::KwBreak: advance(); return node(Kind::Break, s, end_prev());
    case Tok::KwContinue: advance(); return node(Kind::Continue, s, end_prev());
    case Tok::KwReturn: return parse_return_stmt();
    case Tok::KwRaise: return parse_raise_stmt();
    case Tok::KwYield: {
        // The yield is wrapped in an Expr like any other expression used as a statement.
        Node* y = parse_yield_expr();
        Node* e = node(Kind::Expr, s, end_prev());
        slot(e, FI(Expr, value)).node = y;
        return e;
    }
    case Tok::KwImport: return parse_import_name();
    case Tok::KwFrom: return parse_import_from();
    case Tok::KwGlobal: return parse_global_stmt(Kind::Global);
    case Tok::KwNonlocal: return parse_global_stmt(Kind::Nonlocal);
    case Tok::KwAssert: return parse_assert_stmt();
    default: return parse_expr_stmt();
    }
}

Node* Parser::parse_expr_stmt() {
    // expr_stmt: testlist_star_expr (annassign | augassign (yield_expr|testlist) |
    //                      [('=' (yield_expr|testlist_star_expr))+ [TYPE_COMMENT]] )
    const Pos s = here();
    // Kept along with the token count so that it can be told afterwards whether the target was one
    // bare name.
    const Token first = tok_;
    const long long n0 = ntok_;
    if (!starts_test(tok_.type) && !at(Tok::Star)) fail();
    Node* e = parse_testlist_star_expr();
    const bool bare = single_name_token(first, ntok_ - n0);
    if (at(Tok::Colon)) {
        // annassign: ':' test ['=' (yield_expr|testlist_star_expr)]
        advance();
        Node* ann = parse_test();
        Node* value = nullptr;
        if (accept(Tok::Equal))
            value = at(Tok::KwYield) ? parse_yield_expr() : parse_testlist_star_expr();
        // Only a name, an attribute or a subscript can be annotated. The other kinds leave a
        // deferred error, and the node is still built with the target as it is.
        switch (e->kind) {
        case Kind::Name:
            forbidden_name(slot(e, FI(Name, id)).str.view(), s, false);
            set_ctx(e, Ctx::Store);
            break;
        case Kind::Attribute:
            forbidden_name(slot(e, FI(Attribute, attr)).str.view(), s, true);
            set_ctx(e, Ctx::Store);
            break;
        case Kind::Subscript: set_ctx(e, Ctx::Store); break;
        case Kind::List: ast_error("only single target (not list) can be annotated", s); break;
        case Kind::Tuple: ast_error("only single target (not tuple) can be annotated", s); break;
        default: ast_error("illegal target for annotation", s); break;
        }
        Node* a = node(Kind::AnnAssign, s, end_prev());
        slot(a, FI(AnnAssign, target)).node = e;
        slot(a, FI(AnnAssign, annotation)).node = ann;
        slot(a, FI(AnnAssign, value)).node = value;
        // 1 marks a bare name: "x: int" gives 1, while "(x): int" and "a.b: int" give 0. The
        // parentheses leave no node, which is why the token count is needed.
        slot(a, FI(AnnAssign, simple)).integer = (e->kind == Kind::Name && bare) ? 1 : 0;
        return a;
    }
    if (auto op = augassign_op(tok_.type)) {
        advance();
        // This runs before the check on the next line so that its message is the one kept: "1 +=
        // x" reports "cannot assign to literal". Lists and tuples pass here as ordinary targets,
        // and the next check refuses them.
        set_context(e, Ctx::Store, s);
        if (e->kind != Kind::Name && e->kind != Kind::Attribute && e->kind != Kind::Subscript)
            ast_error("illegal expression for augmented assignment", s);
        // The right side takes no starred item, unlike that of a plain assignment.
        Node* value = at(Tok::KwYield) ? parse_yield_expr() : parse_testlist();
        Node* a = node(Kind::AugAssign, s, end_prev());
        slot(a, FI(AugAssign, target)).node = e;
        slot(a, FI(AugAssign, op)).op = *op;
        slot(a, FI(AugAssign, value)).node = value;
        return a;
    }
    if (at(Tok::Equal)) {
        const std::size_t mk = mark();
        Node* value = e;
        Pos value_pos = s;
        // What was read last is a target as soon as another "=" follows. In "a = b = c" the first
        // round pushes a and reads b, the second pushes b and reads c; the targets are a and b,
        // and c is left over as the value.
        while (accept(Tok::Equal)) {
            if (value->kind == Kind::Yield || value->kind == Kind::YieldFrom) {
                if (value_pos.line != 0)
                    ast_error("assignment to yield expression not possible", value_pos);
            } else {
                set_context(value, Ctx::Store, value_pos);
            }
            push(value);
            value_pos = here();
            value = at(Tok::KwYield) ? parse_yield_expr() : parse_testlist_star_expr();
        }
        NodeSpan targets = take(mk);
        Node* a = node(Kind::Assign, s, end_prev());
        slot(a, FI(Assign, targets)).list = targets;
        slot(a, FI(Assign, value)).node = value;
        return a;
    }
    Node* x = node(Kind::Expr, s, end_prev());
    slot(x, FI(Expr, value)).node = e;
    return x;
}

Node* Parser::parse_testlist_star_expr() {
    // testlist_star_expr: (test|star_expr) (',' (test|star_expr))* [',']
    const Pos s = here();
    Node* first = at(Tok::Star) ? parse_star_expr() : parse_test();
    // It is the comma that makes a tuple: "a," gives a tuple of one, while "a" comes back as
    // itself.
    if (!at(Tok::Comma)) return first;
    const std::size_t mk = mark();
    push(first);
    while (accept(Tok::Comma)) {
        if (at(Tok::Star)) push(parse_star_expr());
        else if (starts_test(tok_.type)) push(parse_test());
        else break;
    }
    return tuple(take(mk), s, end_prev());
}

Node* Parser::parse_del_stmt() {
    // del_stmt: 'del' exprlist
    const Pos s = here();
    expect(Tok::KwDel);
    const std::size_t mk = mark();
    std::size_t count = 0;
    bool comma = false;
    parse_exprlist_items(count, comma);
    // The targets are marked while still on the stack, each with its own start, so an error points
    // at the item that cannot be deleted.
    for (std::size_t i = mk; i < sh_.scratch.size(); ++i)
        set_context(sh_.scratch[i], Ctx::Del, start_of(sh_.scratch[i]));
    NodeSpan targets = take(mk);
    Node* d = node(Kind::Delete, s, end_prev());
    slot(d, FI(Delete, targets)).list = targets;
    return d;
}

Node* Parser::parse_return_stmt() {
    // return_stmt: 'return' [testlist_star_expr]
    const Pos s = here();
    expect(Tok::KwReturn);
    Node* value = nullptr;
    // A bare "return" is followed by a token that starts no expression, and its value stays null.
    if (starts_test(tok_.type) || at(Tok::Star)) value = parse_testlist_star_expr();
    Node* r = node(Kind::Return, s, end_prev());
    slot(r, FI(Return, value)).node = value;
    return r;
}

Node* Parser::parse_raise_stmt() {
    // raise_stmt: 'raise' [test ['from' test]]
    const Pos s = here();
    expect(Tok::KwRaise);
    Node* exc = nullptr;
    Node* cause = nullptr;
    if (starts_test(tok_.type)) {
        exc = parse_test();
        if (accept(Tok::KwFrom)) cause = parse_test();
    }
    Node* r = node(Kind::Raise, s, end_prev());
    slot(r, FI(Raise, exc)).node = exc;
    slot(r, FI(Raise, cause)).node = cause;
    return r;
}

StrRef Parser::parse_dotted_name() {
    // dotted_name: NAME ('.' NAME)*
    if (!at(Tok::Name)) fail();
    StrRef first = ident(tok_);
    advance();
    // An undotted name is returned without a copy. A dotted one is joined from its tokens, so "a .
    // b" and "a.b" both store "a.b".
    if (!at(Tok::Dot)) return first;
    std::string joined(first.view());
    while (accept(Tok::Dot)) {
        if (!at(Tok::Name)) fail();
        joined += '.';
        joined += ident(tok_).view();
        advance();
    }
    return str_ref(m_.arena.copy_string(joined));
}

Node* Parser::parse_dotted_as_name() {
    // dotted_as_name: dotted_name ['as' NAME]
    Node* a = node(Kind::alias);
    slot(a, FI(alias, name)).str = parse_dotted_name();
    if (accept(Tok::KwAs)) {
        if (!at(Tok::Name)) fail();
        // Without "as" this slot keeps its zeroed value, which stands for no alias.
        slot(a, FI(alias, asname)).str = ident(tok_);
        forbidden_name(slot(a, FI(alias, asname)).str.view(), here(), false);
        advance();
    }
    return a;
}

Node* Parser::parse_import_as_name() {
    // import_as_name: NAME ['as' NAME]
    if (!at(Tok::Name)) fail();
    Node* a = node(Kind::alias);
    slot(a, FI(alias, name)).str = ident(tok_);
    advance();
    if (accept(Tok::KwAs)) {
        if (!at(Tok::Name)) fail();
        slot(a, FI(alias, asname)).str = ident(tok_);
        forbidden_name(slot(a, FI(alias, asname)).str.view(), here(), false);
        advance();
    }
    return a;
}

Node* Parser::parse_import_name() {
    // import_name: 'import' dotted_as_names;  dotted_as_names: dotted_as_name (',' dotted_as_name)*
    const Pos s = here();
    expect(Tok::KwImport);
    const std::size_t mk = mark();
    push(parse_dotted_as_name());
    while (accept(Tok::Comma)) push(parse_dotted_as_name());
    NodeSpan names = take(mk);
    Node* i = node(Kind::Import, s, end_prev());
    slot(i, FI(Import, names)).list = names;
    return i;
}

Node* Parser::parse_import_from() {
    // import_from: ('from' (('.' | '...')* dotted_name | ('.' | '...')+)
    //               'import' ('*' | '(' import_as_names ')' | import_as_names))
    const Pos s = here();
    expect(Tok::KwFrom);
    int level = 0;
    for (;;) {
        if (accept(Tok::Dot)) ++level;
        else if (accept(Tok::Ellipsis)) level += 3;
        else break;
    }
    // Absent rather than empty, for "from . import x". With no dots a module name is required.
    StrRef module{nullptr, 0, false};
    if (at(Tok::Name)) module = parse_dotted_name();
    else if (level == 0) fail();
    expect(Tok::KwImport);
    const std::size_t mk = mark();
    if (at(Tok::Star)) {
        advance();
        Node* a = node(Kind::alias);
        slot(a, FI(alias, name)).str = str_ref("*");
        push(a);
    } else if (accept(Tok::LPar)) {
        // import_as_names: import_as_name (',' import_as_name)* [',']
        push(parse_import_as_name());
        while (accept(Tok::Comma)) {
            // A trailing comma is allowed within parentheses.
            if (at(Tok::RPar)) break;
            push(parse_import_as_name());
        }
        expect(Tok::RPar);
    } else {
        const Pos names_pos = here();
        push(parse_import_as_name());
        while (accept(Tok::Comma)) {
            if (!at(Tok::Name)) {
                // Without parentheses the trailing comma gives a deferred error at the first
                // imported name, so an error thrown further on still comes first.
                ast_error("trailing comma not allowed without surrounding parentheses",
                          names_pos);
                break;
            }
            push(parse_import_as_name());
        }
    }
    NodeSpan names = take(mk);
    Node* i = node(Kind::ImportFrom, s, end_prev());
    slot(i, FI(ImportFrom, module)).str = module;
    slot(i, FI(ImportFrom, names)).list = names;
    slot(i, FI(ImportFrom, level)).integer = level;
    return i;
}

Node* Parser::parse_global_stmt(Kind k) {
    // global_stmt: 'global' NAME (',' NAME)*    nonlocal_stmt: 'nonlocal' NAME (',' NAME)*
    const Pos s = here();
    advance();
    const std::size_t mk = sh_.idents.size();
    do {
        if (!at(Tok::Name)) fail();
        sh_.idents.push_back(ident(tok_));
        advance();
    } while (accept(Tok::Comma));
    const std::size_t count = sh_.idents.size() - mk;
    IdentSpan names{m_.arena.copy_array(sh_.idents.data() + mk, count),
                    static_cast<std::uint32_t>(count)};
    sh_.idents.resize(mk);
    Node* g = node(k, s, end_prev());
    // Slot 0 is used directly because this method builds both Global and Nonlocal, whose single
    // field holds the names.
    slot(g, 0).idents = names;
    return g;
}

Node* Parser::parse_assert_stmt() {
    // assert_stmt: 'assert' test [',' test]
    const Pos s = here();
    expect(Tok::KwAssert);
    Node* test = parse_test();
    Node* msg = nullptr;
    if (accept(Tok::Comma)) msg = parse_test();
    Node* a = node(Kind::Assert, s, end_prev());
    slot(a, FI(Assert, test)).node = test;
    slot(a, FI(Assert, msg)).node = msg;
    return a;
}

Node* Parser::parse_async_stmt() {
    // async_stmt: ASYNC (funcdef | with_stmt | for_stmt)
    const Pos s = here();
    expect(Tok::KwAsync);
    // All three forms get the position of "async", so the node starts there and not at the keyword
    // after it.
    if (at(Tok::KwDef)) return parse_funcdef(0, false, s, true);
    if (at(Tok::KwWith)) return parse_with_stmt(s, true);
    if (at(Tok::KwFor)) return parse_for_stmt(s, true);
    fail();
}

Node* Parser::parse_if_stmt() {
    // if_stmt: 'if' namedexpr_test ':' suite ('elif' namedexpr_test ':' suite)* ['else' ':' suite]
    struct Branch {
        Pos start;
        Node* test;
        NodeSpan body;
    };
    std::vector<Branch> branches;
    {
        const Pos s = here();
        expect(Tok::KwIf);
        Node* test = parse_namedexpr_test();
        expect(Tok::Colon);
        NodeSpan body = parse_suite();
        branches.push_back({s, test, body});
    }
    while (at(Tok::KwElif)) {
        const Pos s = here();
        advance();
        Node* test = parse_namedexpr_test();
        expect(Tok::Colon);
        NodeSpan body = parse_suite();
        branches.push_back({s, test, body});
    }
    NodeSpan orelse{};
    if (accept(Tok::KwElse)) {
        expect(Tok::Colon);
        orelse = parse_suite();
    }
    Node* result = nullptr;
    // Works from the last branch to the first, and each finished If becomes the whole else part of
    // the one before it. For "if a / elif b / else c", the node for b gets c as its orelse, then
    // the node for a gets a list holding just the node for b. The branches are gathered in a loop,
    // so a long elif chain does not deepen the recursion here.
    for (std::size_t i = branches.size(); i-- > 0;) {
        const Branch& b = branches[i];
        // Every If of the chain ends where the last suite ends, since an outer one contains all
        // that follow it.
        Pos e = orelse.size ? last_end(orelse) : last_end(b.body);
        Node* n = node(Kind::If, b.start, e);
        slot(n, FI(If, test)).node = b.test;
        slot(n, FI(If, body)).list = b.body;
        slot(n, FI(If, orelse)).list = orelse;
        result = n;
        orelse = one(n, m_.arena);
    }
    return result;
}

Node* Parser::parse_while_stmt() {
    // while_stmt: 'while' namedexpr_test ':' suite ['else' ':' suite]
    const Pos s = here();
    expect(Tok::KwWhile);
    Node* test = parse_namedexpr_test();
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    NodeSpan orelse{};
    if (accept(Tok::KwElse)) {
        expect(Tok::Colon);
        orelse = parse_suite();
    }
    Node* w = node(Kind::While, s, orelse.size ? last_end(orelse) : last_end(body));
    slot(w, FI(While, test)).node = test;
    slot(w, FI(While, body)).list = body;
    slot(w, FI(While, orelse)).list = orelse;
    return w;
}

Node* Parser::parse_for_stmt(Pos start, bool is_async) {
    // for_stmt: 'for' exprlist 'in' testlist ':' [TYPE_COMMENT] suite ['else' ':' suite]
    expect(Tok::KwFor);
    Node* target = parse_exprlist_target(Ctx::Store);
    expect(Tok::KwIn);
    // The iterable may be an unparenthesised tuple, as in "for x in 1, 2:".
    Node* iter = parse_testlist();
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    NodeSpan orelse{};
    if (accept(Tok::KwElse)) {
        expect(Tok::Colon);
        orelse = parse_suite();
    }
    // Like AsyncWith further on, the async kind is filled through the indexes of the plain one, so
    // the two must keep the same field order.
    Node* f = node(is_async ? Kind::AsyncFor : Kind::For, start,
                   orelse.size ? last_end(orelse) : last_end(body));
    slot(f, FI(For, target)).node = target;
    slot(f, FI(For, iter)).node = iter;
    slot(f, FI(For, body)).list = body;
    slot(f, FI(For, orelse)).list = orelse;
    return f;
}

Node* Parser::parse_except_clause_and_suite() {
    // except_clause: 'except' [test ['as' NAME]]
    const Pos s = here();
    expect(Tok::KwExcept);
    Node* type = nullptr;
    // The bound name is kept as text and not as a Name node. It starts absent, for "except:" and
    // "except E:".
    StrRef name{nullptr, 0, false};
    if (starts_test(tok_.type)) {
        type = parse_test();
        if (accept(Tok::KwAs)) {
            if (!at(Tok::Name)) fail();
            name = ident(tok_);
            forbidden_name(name.view(), here(), false);
            advance();
        }
    }
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    Node* h = node(Kind::ExceptHandler, s, last_end(body));
    slot(h, FI(ExceptHandler, type)).node = type;
    slot(h, FI(ExceptHandler, name)).str = name;
    slot(h, FI(ExceptHandler, body)).list = body;
    return h;
}

Node* Parser::parse_try_stmt() {
    // try_stmt: ('try' ':' suite ((except_clause ':' suite)+ ['else' ':' suite]
    //            ['finally' ':' suite] | 'finally' ':' suite))
    const Pos s = here();
    expect(Tok::KwTry);
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    NodeSpan handlers{}, orelse{}, finalbody{};
    if (at(Tok::KwExcept)) {
        const std::size_t mk = mark();
        while (at(Tok::KwExcept)) push(parse_except_clause_and_suite());
        handlers = take(mk);
        if (accept(Tok::KwElse)) {
            expect(Tok::Colon);
            orelse = parse_suite();
        }
        if (accept(Tok::KwFinally)) {
            expect(Tok::Colon);
            finalbody = parse_suite();
        }
    } else {
        // Without an except clause "finally" is required, and there can be no else part.
        expect(Tok::KwFinally);
        expect(Tok::Colon);
        finalbody = parse_suite();
    }
    // Takes the last part that is present. handlers cannot be empty when it is reached, because a
    // try without handlers must have a finally part.
    Pos e = finalbody.size ? last_end(finalbody)
            : orelse.size  ? last_end(orelse)
                           : last_end(handlers);
    Node* t = node(Kind::Try, s, e);
    slot(t, FI(Try, body)).list = body;
    slot(t, FI(Try, handlers)).list = handlers;
    slot(t, FI(Try, orelse)).list = orelse;
    slot(t, FI(Try, finalbody)).list = finalbody;
    return t;
}

Node* Parser::parse_with_stmt(Pos start, bool is_async) {
    // with_stmt: 'with' with_item (',' with_item)*  ':' [TYPE_COMMENT] suite
    expect(Tok::KwWith);
    const std::size_t mk = mark();
    push(parse_with_item());
    while (accept(Tok::Comma)) push(parse_with_item());
    NodeSpan items = take(mk);
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    Node* w = node(is_async ? Kind::AsyncWith : Kind::With, start, last_end(body));
    slot(w, FI(With, items)).list = items;
    slot(w, FI(With, body)).list = body;
    return w;
}

Node* Parser::parse_with_item() {
    // with_item: test ['as' expr]
    Node* item = node(Kind::withitem);
    slot(item, FI(withitem, context_expr)).node = parse_test();
    if (accept(Tok::KwAs)) {
        const Pos p = here();
        // The target is an expr and not a list, so in "with a as b, c:" the comma starts a second
        // item. A tuple target needs parentheses.
        Node* target = parse_expr();
        set_context(target, Ctx::Store, p);
        slot(item, FI(withitem, optional_vars)).node = target;
    }
    return item;
}

NodeSpan Parser::parse_suite() {
    // suite: simple_stmt | NEWLINE INDENT stmt+ DEDENT
    const std::size_t mk = mark();
    // A body on the same line as the colon is one line of simple statements and has no indent.
    if (!at(Tok::Newline)) {
        parse_simple_stmt();
        return take(mk);
    }
    advance();
    if (!at(Tok::Indent)) {
        // At the end of the text the end-of-file message applies; otherwise the missing indent is
        // reported at the token found in its place.
        if (tok_.eof) fail();
        throw SyntaxError(SyntaxErrorKind::IndentationError, "expected an indented block",
                          tok_.line, tok_.col + 1);
    }
    advance();
    // The body runs at least once, so a suite has one statement or more. last_end() and the
    // positions of all compound statements rely on this.
    do parse_stmt();
    while (!at(Tok::Dedent));
    advance();
    return take(mk);
}

// ---- expressions -----------------------------------------------------------------------------

Node* Parser::parse_namedexpr_test() {
    // namedexpr_test: test [':=' test]
    const Pos s = here();
    Node* target = parse_test();
    if (!at(Tok::ColonEqual)) return target;
    advance();
    Node* value = parse_test();
    // Only a plain name can stand left of ":=", so even kinds that "=" accepts, such as
    // attributes, are refused here with a message of their own.
    if (target->kind != Kind::Name)
        ast_error(std::string("cannot use assignment expressions with ") + expr_name(target), s);
    else
        set_context(target, Ctx::Store, s);
    Node* n = node(Kind::NamedExpr, s, end_prev());
    slot(n, FI(NamedExpr, target)).node = target;
    slot(n, FI(NamedExpr, value)).node = value;
    return n;
}

Node* Parser::parse_test() {
    // test: or_test ['if' or_test 'else' test] | lambdef
    DepthGuard guard(sh_, tok_);
    // A lambda is recognised before anything else, since its body is a whole test and reaches as
    // far right as it can.
    if (at(Tok::KwLambda)) return parse_lambdef(false);
    const Pos s = here();
    Node* body = parse_or_test();
    if (!at(Tok::KwIf)) return body;
    advance();
    Node* test = parse_or_test();
    expect(Tok::KwElse);
    // The else part is a full test, which makes the operator group to the right: "a if b else c if
    // d else e" has the second conditional as the else part of the first.
    Node* orelse = parse_test();
    Node* n = node(Kind::IfExp, s, end_prev());
    slot(n, FI(IfExp, test)).node = test;
    slot(n, FI(IfExp, body)).node = body;
    slot(n, FI(IfExp, orelse)).node = orelse;
    return n;
}

Node* Parser::parse_test_nocond() {
    // test_nocond: or_test | lambdef_nocond
    DepthGuard guard(sh_, tok_);
    // This form is used for the filters of a comprehension and never takes an "if" itself. In "[x
    // for x in xs if a if b]" the second "if" is thereby left to start another filter.
    if (at(Tok::KwLambda)) return parse_lambdef(true);
    return parse_or_test();
}

Node* Parser::parse_lambdef(bool nocond) {
    // lambdef: 'lambda' [varargslist] ':' test    lambdef_nocond: ... ':' test_nocond
    const Pos s = here();
    expect(Tok::KwLambda);
    Node* args = parse_typedargslist(false, Tok::Colon);
    expect(Tok::Colon);
    Node* body = nocond ? parse_test_nocond() : parse_test();
    Node* n = node(Kind::Lambda, s, end_prev());
    slot(n, FI(Lambda, args)).node = args;
    slot(n, FI(Lambda, body)).node = body;
    return n;
}

Node* Parser::parse_or_test() {
    // or_test: and_test ('or' and_test)*
    const Pos s = here();
    Node* first = parse_and_test();
    // A chain of the same operator becomes one node with a flat list: "a or b or c" holds three
    // values. Parentheses still nest, since "(a or b)" arrives here as a single finished operand.
    if (!at(Tok::KwOr)) return first;
    const std::size_t mk = mark();
    push(first);
    while (accept(Tok::KwOr)) push(parse_and_test());
    Node* n = node(Kind::BoolOp, s, end_prev());
    slot(n, FI(BoolOp, op)).op = Op::Or;
    slot(n, FI(BoolOp, values)).list = take(mk);
    return n;
}

Node* Parser::parse_and_test() {
    // and_test: not_test ('and' not_test)*
    const Pos s = here();
    Node* first = parse_not_test();
    if (!at(Tok::KwAnd)) return first;
    const std::size_t mk = mark();
    push(first);
    while (accept(Tok::KwAnd)) push(parse_not_test());
    Node* n = node(Kind::BoolOp, s, end_prev());
    slot(n, FI(BoolOp, op)).op = Op::And;
    slot(n, FI(BoolOp, values)).list = take(mk);
    return n;
}

Node* Parser::parse_not_test() {
    // not_test: 'not' not_test | comparison
    if (!at(Tok::KwNot)) return parse_comparison();
    // "not not x" recurses straight back into this method without passing parse_test, so the depth
    // has to be counted here as well.
    DepthGuard guard(sh_, tok_);
    const Pos s = here();
    advance();
    Node* operand = parse_not_test();
    Node* n = node(Kind::UnaryOp, s, end_prev());
    slot(n, FI(UnaryOp, op)).op = Op::Not;
    slot(n, FI(UnaryOp, operand)).node = operand;
    return n;
}

Node* Parser::parse_comparison() {
    // comparison: expr (comp_op expr)*
    // comp_op: '<'|'>'|'=='|'>='|'<='|'<>'|'!='|'in'|'not' 'in'|'is'|'is' 'not'
    const Pos s = here();
    Node* left = parse_expr();
    // Consumes the operator at hand, if any. "not in" and "is not" take two tokens; a "not" in
    // this place without "in" after it is a syntax error.
    auto comp_op = [&]() -> std::optional<Op> {
        switch (tok_.type) {
        case Tok::Less: advance(); return Op::Lt;
        case Tok::Greater: advance(); return Op::Gt;
        case Tok::EqEqual: advance(); return Op::Eq;
        case Tok::GreaterEqual: advance(); return Op::GtE;
        case Tok::LessEqual: advance(); return Op::LtE;
        case Tok::NotEqual: advance(); return Op::NotEq;
        case Tok::KwIn: advance(); return Op::In;
        case Tok::KwNot: advance(); expect(Tok::KwIn); return Op::NotIn;
        case Tok::KwIs:
            advance();
            if (accept(Tok::KwNot)) return Op::IsNot;
            return Op::Is;
        default: return std::nullopt;
        }
    };
    auto op = comp_op();
    if (!op) return left;
    const std::size_t mk = mark();
    const std::size_t omk = sh_.ops.size();
    // Chains stay flat: "a < b <= c" gives left a, the operators Lt and LtE, and the comparators b
    // and c. The two lists have the same length because each round adds to both.
    do {
        sh_.ops.push_back(*op);
        push(parse_expr());
    } while ((op = comp_op()));
    Node* n = node(Kind::Compare, s, end_prev());
    slot(n, FI(Compare, left)).node = left;
    const std::size_t count = sh_.ops.size() - omk;
    slot(n, FI(Compare, ops)).ops = OpSpan{m_.arena.copy_array(sh_.ops.data() + omk, count),
                                           static_cast<std::uint32_t>(count)};
    // Drops this chain's operators, so that an enclosing comparison finds its own ones on top
    // again.
    sh_.ops.resize(omk);
    slot(n, FI(Compare, comparators)).list = take(mk);
    return n;
}

Node* Parser::parse_star_expr() {
    // star_expr: '*' expr
    const Pos s = here();
    expect(Tok::Star);
    Node* value = parse_expr();
    Node* n = node(Kind::Starred, s, end_prev());
    slot(n, FI(Starred, value)).node = value;
    set_ctx(n, Ctx::Load);
    return n;
}

Node* Parser::parse_expr() {
    // expr: xor_expr ('|' xor_expr)*
    const Pos s = here();
    Node* left = parse_xor_expr();
    // Each binary level has this form: read an operand from the next tighter level, then fold to
    // the left for as long as its operator follows, so "a | b | c" becomes "(a | b) | c". The
    // order in which the levels call each other is the operator precedence. A long chain runs in
    // this loop and does not deepen the recursion.
    while (accept(Tok::VBar)) {
        Node* right = parse_xor_expr();
        left = binop(left, Op::BitOr, right, s, end_prev());
    }
    return left;
}

Node* Parser::parse_xor_expr() {
    // xor_expr: and_expr ('^' and_expr)*
    const Pos s = here();
    Node* left = parse_and_expr();
    while (accept(Tok::Circumflex)) {
        Node* right = parse_and_expr();
        left = binop(left, Op::BitXor, right, s, end_prev());
    }
    return left;
}

Node* Parser::parse_and_expr() {
    // and_expr: shift_expr ('&' shift_expr)*
    const Pos s = here();
    Node* left = parse_shift_expr();
    while (accept(Tok::Amper)) {
        Node* right = parse_shift_expr();
        left = binop(left, Op::BitAnd, right, s, end_prev());
    }
    return left;
}

Node* Parser::parse_shift_expr() {
    // shift_expr: arith_expr (('<<'|'>>') arith_expr)*
    const Pos s = here();
    Node* left = parse_arith_expr();
    for (;;) {
        Op op;
        if (accept(Tok::LeftShift)) op = Op::LShift;
        else if (accept(Tok::RightShift)) op = Op::RShift;
        else break;
        Node* right = parse_arith_expr();
        left = binop(left, op, right, s, end_prev());
    }
    return left;
}

Node* Parser::parse_arith_expr() {
    // arith_expr: term (('+'|'-') term)*
    const Pos s = here();
    Node* left = parse_term();
    // The two operators share one level and group to the left, so "a - b + c" is "(a - b) + c".
    for (;;) {
        Op op;
        if (accept(Tok::Plus)) op = Op::Add;
        else if (accept(Tok::Minus)) op = Op::Sub;
        else break;
        Node* right = parse_term();
        left = binop(left, op, right, s, end_prev());
    }
    return left;
}

Node* Parser::parse_term() {
    // term: factor (('*'|'@'|'/'|'%'|'//') factor)*
    const Pos s = here();
    Node* left = parse_factor();
    for (;;) {
        Op op;
        if (accept(Tok::Star)) op = Op::Mult;
        else if (accept(Tok::At)) op = Op::MatMult;
        else if (accept(Tok::Slash)) op = Op::Div;
        else if (accept(Tok::Percent)) op = Op::Mod;
        else if (accept(Tok::DoubleSlash)) op = Op::FloorDiv;
        else break;
        Node* right = parse_factor();
        left = binop(left, op, right, s, end_prev());
    }
    return left;
}

Node* Parser::parse_factor() {
    // factor: ('+'|'-'|'~') factor | power
    Op op;
    // A sign binds looser than "**" but tighter than the binary operators: in "-a ** b" the
    // operand read below is the whole power, which gives "-(a ** b)".
    if (at(Tok::Plus)) op = Op::UAdd;
    else if (at(Tok::Minus)) op = Op::USub;
    else if (at(Tok::Tilde)) op = Op::Invert;
    else return parse_power();
    DepthGuard guard(sh_, tok_);
    const Pos s = here();
    advance();
    Node* operand = parse_factor();
    Node* n = node(Kind::UnaryOp, s, end_prev());
    slot(n, FI(UnaryOp, op)).op = op;
    slot(n, FI(UnaryOp, operand)).node = operand;
    return n;
}

Node* Parser::parse_power() {
    // power: atom_expr ['**' factor]
    const Pos s = here();
    Node* left = parse_atom_expr();
    if (!accept(Tok::DoubleStar)) return left;
    DepthGuard guard(sh_, tok_);
    // The exponent is a factor, which allows "2 ** -1" and, since a factor can again be a power,
    // makes "a ** b ** c" group to the right.
    Node* right = parse_factor();
    return binop(left, Op::Pow, right, s, end_prev());
}

Node* Parser::parse_atom_expr() {
    // atom_expr: [AWAIT] atom trailer*
    const Pos s = here();
    // The await is wrapped around the atom with all its trailers, so "await f(x).y" waits for the
    // value of y. The inner nodes start after the keyword and only the Await node starts at it.
    const bool is_await = accept(Tok::KwAwait);
    const Pos atom_start = here();
    Node* e = parse_atom();
    while (at(Tok::LPar) || at(Tok::LSqb) || at(Tok::Dot)) e = parse_trailer(e, atom_start);
    if (!is_await) return e;
    Node* n = node(Kind::Await, s, end_prev());
    slot(n, FI(Await, value)).node = e;
    return n;
}

Node* Parser::parse_atom() {
    // atom: ('(' [yield_expr|testlist_comp] ')' | '[' [testlist_comp] ']' |
    //        '{' [dictorsetmaker] '}' | NAME | NUMBER | STRING+ | '...' | 'None' | 'True' | 'False')
    const Pos s = here();
    switch (tok_.type) {
    case Tok::LPar: {
        DepthGuard guard(sh_, tok_);
        advance();
        // "()" is the one tuple written without a comma.
        if (accept(Tok::RPar)) return tuple({}, s, end_prev());
        if (at(Tok::KwYield)) {
            Node* y = parse_yield_expr();
            expect(Tok::RPar);
            return y;
        }
        Node* first = at(Tok::Star) ? parse_star_expr() : parse_namedexpr_test();
        Node* r = parse_testlist_comp_tail(first, s, Kind::Tuple);
        expect(Tok::RPar);
        // A lone expression in parentheses comes back as itself and keeps its own position: in
        // "(a)" the name starts at column 1. A tuple or generator is a new node and takes the span
        // of the parentheses.
        if (r != first) set_pos(r, s, end_prev());
        return r;
    }
    case Tok::LSqb: {
        DepthGuard guard(sh_, tok_);
        advance();
        if (accept(Tok::RSqb)) {
            Node* l = node(Kind::List, s, end_prev());
            set_ctx(l, Ctx::Load);
            return l;
        }
        Node* first = at(Tok::Star) ? parse_star_expr() : parse_namedexpr_test();
        Node* r = parse_testlist_comp_tail(first, s, Kind::List);
        expect(Tok::RSqb);
        // One element without a comma comes back bare, but in square brackets it still is a list,
        // so it is wrapped here.
        if (r == first) {
            Node* l = node(Kind::List, s, end_prev());
            slot(l, FI(List, elts)).list = one(first, m_.arena);
            set_ctx(l, Ctx::Load);
            return l;
        }
        set_pos(r, s, end_prev());
        return r;
    }
    case Tok::LBrace: {
        DepthGuard guard(sh_, tok_);
        advance();
        if (accept(Tok::RBrace)) return node(Kind::Dict, s, end_prev());
        Node* r = parse_dictorsetmaker(s);
        expect(Tok::RBrace);
        // parse_dictorsetmaker makes its nodes without a position, since the closing brace has not
        // been read by then.
        set_pos(r, s, end_prev());
        return r;
    }
    case Tok::Name: {
        Node* n = name_node(tok_);
        advance();
        return n;
    }
    case Tok::Number: {
        std::string_view t = text_of(tok_);
        ConstType type = ConstType::Int;
        // Hex digits include e, so "0x1E" must not be taken for a float because of that letter.
        const bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        if (t.back() == 'j' || t.back() == 'J') {
            type = ConstType::Complex;
            // The stored text of an imaginary number leaves out the j: "2.5j" is a Complex
            // constant with the text "2.5". Numbers are kept as written and not converted.
            t.remove_suffix(1);
        } else if (!hex && t.find_first_of(".eE") != std::string_view::npos) {
            type = ConstType::Float;
        }
        advance();
        return constant(type, t, s, end_prev());
    }
    case Tok::String: return parse_strings();
    case Tok::Ellipsis: advance(); return constant(ConstType::Ellipsis, "...", s, end_prev());
    case Tok::KwNone: advance(); return constant(ConstType::None, "None", s, end_prev());
    case Tok::KwTrue: advance(); return constant(ConstType::Bool, "True", s, end_prev());
    case Tok::KwFalse: advance(); return constant(ConstType::Bool, "False", s, end_prev());
    default: fail();
    }
}

// testlist_comp: (namedexpr_test|star_expr) ( comp_for | (',' (namedexpr_test|star_expr))* [','] )
// Returns `first` itself when it stands alone; positions of a new node are set by the caller.
Node* Parser::parse_testlist_comp_tail(Node* first, Pos open, Kind seq_kind) {
    if (at(Tok::KwFor) || at(Tok::KwAsync)) {
        if (first->kind == Kind::Starred)
            ast_error("iterable unpacking cannot be used in comprehension", start_of(first));
        NodeSpan gens = parse_comp_for();
        // The end is not known yet, so both ends are set to the opening bracket for now. Slots 0
        // and 1 serve both kinds: the element, then the generators.
        Node* n = node(seq_kind == Kind::List ? Kind::ListComp : Kind::GeneratorExp, open, open);
        slot(n, 0).node = first;
        slot(n, 1).list = gens;
        return n;
    }
    // Callers compare the result with `first` to see whether a node was made, so an expression on
    // its own must be handed back unchanged.
    if (!at(Tok::Comma)) return first;
    const std::size_t mk = mark();
    push(first);
    while (accept(Tok::Comma)) {
        if (at(Tok::Star)) push(parse_star_expr());
        else if (starts_test(tok_.type)) push(parse_namedexpr_test());
        else break;
    }
    Node* n = node(seq_kind, open, open);
    slot(n, 0).list = take(mk);
    set_ctx(n, Ctx::Load);
    return n;
}

Node* Parser::parse_trailer(Node* left, Pos start) {
    // trailer: '(' [arglist] ')' | '[' subscriptlist ']' | '.' NAME
    if (at(Tok::LPar)) {
        const Pos open = here();
        advance();
        NodeSpan args{}, keywords{};
        Node* lone = parse_arglist(args, keywords, true);
        expect(Tok::RPar);
        if (lone) set_pos(lone, open, end_prev());
        // `start` is where the atom began, so in "a.b(c)[d]" the attribute, the call and the
        // subscript all start at the a and differ only in their ends.
        Node* n = node(Kind::Call, start, end_prev());
        slot(n, FI(Call, func)).node = left;
        slot(n, FI(Call, args)).list = args;
        slot(n, FI(Call, keywords)).list = keywords;
        return n;
    }
    if (accept(Tok::LSqb)) {
        Node* slice = parse_subscriptlist();
        expect(Tok::RSqb);
        Node* n = node(Kind::Subscript, start, end_prev());
        slot(n, FI(Subscript, value)).node = left;
        slot(n, FI(Subscript, slice)).node = slice;
        set_ctx(n, Ctx::Load);
        return n;
    }
    expect(Tok::Dot);
    if (!at(Tok::Name)) fail();
    Node* n = node(Kind::Attribute, start, end_of(tok_));
    slot(n, FI(Attribute, value)).node = left;
    slot(n, FI(Attribute, attr)).str = ident(tok_);
    set_ctx(n, Ctx::Load);
    advance();
    return n;
}

Node* Parser::parse_subscriptlist() {
    // subscriptlist: subscript (',' subscript)* [',']
    const Pos s = here();
    Node* first = parse_subscript();
    if (!at(Tok::Comma)) return first;
    const std::size_t mk = mark();
    push(first);
    bool simple = first->kind == Kind::Index;
    while (accept(Tok::Comma)) {
        // Allows a trailing comma: "a[1,]" is an index by a tuple of one.
        if (!starts_test(tok_.type) && !at(Tok::Colon)) break;
        Node* sl = parse_subscript();
        if (sl->kind != Kind::Index) simple = false;
        push(sl);
    }
    // One slice among the items is enough to make an ExtSlice, whose entries keep their Index or
    // Slice nodes: "a[1, 2:3]" holds an Index and a Slice. Only when there is no slice at all do
    // the items turn into an ordinary tuple.
    if (!simple) {
        Node* n = node(Kind::ExtSlice);
        slot(n, FI(ExtSlice, dims)).list = take(mk);
        return n;
    }
    // The Index wrappers give way to one Index around a Tuple (the later node's link wins).
    for (std::size_t i = mk; i < sh_.scratch.size(); ++i) {
        // Swaps the wrapper for the value inside it. The wrapper stays in the arena and on the
        // pending list, where it links itself to the value first; the tuple is made later, so its
        // link replaces that one. The count goes down because the wrapper is not part of the tree.
        sh_.scratch[i] = slot(sh_.scratch[i], FI(Index, value)).node;
        --m_.node_count;
    }
    Node* t = tuple(take(mk), s, end_prev());
    Node* idx = node(Kind::Index);
    slot(idx, FI(Index, value)).node = t;
    return idx;
}

Node* Parser::parse_subscript() {
    // subscript: test | [test] ':' [test] [sliceop];  sliceop: ':' [test]
    Node* lower = nullptr;
    // Any of the three parts may be missing and then stays null: "a[::2]" has just a step and
    // "a[:]" none of them. Without a colon the expression is a plain index.
    if (!at(Tok::Colon)) {
        lower = parse_test();
        if (!at(Tok::Colon)) {
            Node* idx = node(Kind::Index);
            slot(idx, FI(Index, value)).node = lower;
            return idx;
        }
    }
    expect(Tok::Colon);
    Node* upper = nullptr;
    Node* step = nullptr;
    if (starts_test(tok_.type)) upper = parse_test();
    if (accept(Tok::Colon)) {
        if (starts_test(tok_.type)) step = parse_test();
    }
    Node* sl = node(Kind::Slice);
    slot(sl, FI(Slice, lower)).node = lower;
    slot(sl, FI(Slice, upper)).node = upper;
    slot(sl, FI(Slice, step)).node = step;
    return sl;
}

void Parser::parse_exprlist_items(std::size_t& count, bool& comma) {
    // exprlist: (expr|star_expr) (',' (expr|star_expr))* [',']
    push(at(Tok::Star) ? parse_star_expr() : parse_expr());
    count = 1;
    comma = false;
    while (accept(Tok::Comma)) {
        comma = true;
        if (at(Tok::Star)) push(parse_star_expr());
        else if (starts_expr(tok_.type)) push(parse_expr());
        else break;
        ++count;
    }
}

// The target of a for loop or comprehension: one expression, or a Tuple that starts at its
// first element (not at a parenthesis before it) and ends with the exprlist.
Node* Parser::parse_exprlist_target(Ctx ctx) {
    const std::size_t mk = mark();
    std::size_t count = 0;
    bool comma = false;
    parse_exprlist_items(count, comma);
    Node* target;
    // The test is for a comma and not for the number of items, because "for x, in y" has a single
    // item and still unpacks into a tuple.
    if (!comma) {
        target = sh_.scratch.back();
        sh_.scratch.pop_back();
    } else {
        Node* first = sh_.scratch[mk];
        const Pos s = start_of(first);
        target = tuple(take(mk), s, end_prev());
    }
    // The names were parsed as loads. Only here do they become stores, and only here is a target
    // such as a call refused.
    set_context(target, ctx, start_of(target));
    return target;
}

Node* Parser::parse_testlist() {
    // testlist: test (',' test)* [',']
    const Pos s = here();
    Node* first = parse_test();
    if (!at(Tok::Comma)) return first;
    const std::size_t mk = mark();
    push(first);
    while (accept(Tok::Comma)) {
        if (!starts_test(tok_.type)) break;
        push(parse_test());
    }
    return tuple(take(mk), s, end_prev());
}

Node* Parser::parse_dictorsetmaker(Pos open) {
    // dictorsetmaker: ( ((test ':' test | '**' expr) (comp_for | (',' (test ':' test | '**' expr))* [','])) |
    //                   ((test | star_expr) (comp_for | (',' (test | star_expr))* [','])) )
    bool is_dict;
    bool first_unpack = false;
    Node* key = nullptr;
    Node* value = nullptr;
    // The first item decides between dict and set: "**x" or "key: value" makes a dict, anything
    // else a set. Later items have to be of the same form; "{a: 1, b}" fails where the colon is
    // missing.
    if (at(Tok::DoubleStar)) {
        advance();
        value = parse_expr();
        is_dict = true;
        first_unpack = true;
    } else if (at(Tok::Star)) {
        value = parse_star_expr();
        is_dict = false;
    } else {
        Node* t = parse_test();
        if (accept(Tok::Colon)) {
            key = t;
            value = parse_test();
            is_dict = true;
        } else {
            value = t;
            is_dict = false;
        }
    }
    if (at(Tok::KwFor) || at(Tok::KwAsync)) {
        if (is_dict && first_unpack)
            ast_error("dict unpacking cannot be used in dict comprehension", open);
        if (!is_dict && value->kind == Kind::Starred)
            ast_error("iterable unpacking cannot be used in comprehension", start_of(value));
        NodeSpan gens = parse_comp_for();
        if (is_dict) {
            // The comprehension nodes are made without a position; parse_atom sets it once it has
            // read the closing brace.
            Node* n = node(Kind::DictComp);
            slot(n, FI(DictComp, key)).node = key ? key : value;
            slot(n, FI(DictComp, value)).node = value;
            slot(n, FI(DictComp, generators)).list = gens;
            return n;
        }
        Node* n = node(Kind::SetComp);
        slot(n, FI(SetComp, elt)).node = value;
        slot(n, FI(SetComp, generators)).list = gens;
        return n;
    }
    if (!is_dict) {
        const std::size_t mk = mark();
        push(value);
        while (accept(Tok::Comma)) {
            if (at(Tok::Star)) push(parse_star_expr());
            else if (starts_test(tok_.type)) push(parse_test());
            else break;
        }
        Node* n = node(Kind::Set);
        slot(n, FI(Set, elts)).list = take(mk);
        return n;
    }
    std::vector<Node*> keys{key}, values{value};
    while (accept(Tok::Comma)) {
        if (accept(Tok::DoubleStar)) {
            // A null key marks the value as unpacked with "**". It must be pushed all the same,
            // since keys and values are matched by index: "{**a, 'k': 1}" has the keys null and
            // 'k'.
            keys.push_back(nullptr);
            values.push_back(parse_expr());
        } else if (starts_test(tok_.type)) {
            keys.push_back(parse_test());
            expect(Tok::Colon);
            values.push_back(parse_test());
        } else {
            break;
        }
    }
    Node* n = node(Kind::Dict);
    slot(n, FI(Dict, keys)).list =
        NodeSpan{m_.arena.copy_array(keys.data(), keys.size()), static_cast<std::uint32_t>(keys.size())};
    slot(n, FI(Dict, values)).list = NodeSpan{m_.arena.copy_array(values.data(), values.size()),
                                             static_cast<std::uint32_t>(values.size())};
    return n;
}

Node* Parser::parse_classdef(std::size_t decorators_mark, bool has_decorators, Pos start) {
    // classdef: 'class' NAME ['(' [arglist] ')'] ':' suite
    NodeSpan decorators{};
    if (has_decorators) decorators = take(decorators_mark);
    expect(Tok::KwClass);
    if (!at(Tok::Name)) fail();
    StrRef name = ident(tok_);
    forbidden_name(name.view(), here(), false);
    advance();
    NodeSpan bases{}, keywords{};
    if (at(Tok::LPar)) {
        advance();
        // The result can be ignored: with allowgen false a bare generator is a deferred error and
        // never comes back as the lone argument.
        parse_arglist(bases, keywords, false);
        expect(Tok::RPar);
    }
    expect(Tok::Colon);
    NodeSpan body = parse_suite();
    Node* c = node(Kind::ClassDef, start, last_end(body));
    slot(c, FI(ClassDef, name)).str = name;
    slot(c, FI(ClassDef, bases)).list = bases;
    slot(c, FI(ClassDef, keywords)).list = keywords;
    slot(c, FI(ClassDef, body)).list = body;
    slot(c, FI(ClassDef, decorator_list)).list = decorators;
    return c;
}

// arglist: argument (',' argument)*  [',']
// argument: ( test [comp_for] | test ':=' test | test '=' test | '**' test | '*' test )
// Stops before the closing parenthesis; applies ast_for_call's checks.
Node* Parser::parse_arglist(NodeSpan& args_out, NodeSpan& keywords_out, bool allowgen) {
    // Positional arguments go on the scratch stack and keywords into a vector of their own,
    // because the source may mix them: in "f(a, k=1, *b)" both lists grow in turn and each has to
    // end up in one piece.
    const std::size_t amk = mark();
    std::vector<Node*> keywords;
    std::unordered_set<std::string_view> keyword_names;  // a hash set keeps huge calls linear
    int nkeywords = 0, ndoublestars = 0, count = 0;
    bool comma = false;
    Node* genexp = nullptr;
    Pos genexp_pos{0, 0};
    while (!at(Tok::RPar)) {
        ++count;
        const Pos s = here();
        if (at(Tok::Star)) {
            advance();
            Node* e = parse_test();
            if (ndoublestars)
                ast_error("iterable argument unpacking follows keyword argument unpacking", s);
            Node* st = node(Kind::Starred, s, end_of(e));
            slot(st, FI(Starred, value)).node = e;
            set_ctx(st, Ctx::Load);
            push(st);
        } else if (at(Tok::DoubleStar)) {
            advance();
            Node* e = parse_test();
            Node* kw = node(Kind::keyword);
            // The keyword's name slot stays zeroed, which is how "**x" differs from "k=x" in the
            // tree.
            slot(kw, FI(keyword, value)).node = e;
            keywords.push_back(kw);
            ++nkeywords;
            ++ndoublestars;
        } else {
            // The first token and the token count show below whether what stands before an "=" was
            // a single name.
            const Token first = tok_;
            const long long n0 = ntok_;
            Node* e = parse_test();
            if (at(Tok::KwFor) || at(Tok::KwAsync)) {
                if (e->kind == Kind::Starred)
                    ast_error("iterable unpacking cannot be used in comprehension", s);
                NodeSpan gens = parse_comp_for();
                Node* g = node(Kind::GeneratorExp, s, end_prev());
                slot(g, FI(GeneratorExp, elt)).node = e;
                slot(g, FI(GeneratorExp, generators)).list = gens;
                // Only the first bare generator is remembered, as its place is the one to report.
                if (!genexp) {
                    genexp = g;
                    genexp_pos = s;
                }
                push(g);
            } else if (at(Tok::ColonEqual)) {
                advance();
                Node* value = parse_test();
                // After a "name=" or "**" argument only starred, "**" or further named arguments
                // may follow, so a positional one is refused here. The message depends on whether
                // a "**" has been seen.
                if (nkeywords)
                    ast_error(ndoublestars
                                  ? "positional argument follows keyword argument unpacking"
                                  : "positional argument follows keyword argument",
                              s);
                if (e->kind != Kind::Name)
                    ast_error(std::string("cannot use assignment expressions with ") + expr_name(e), s);
                else
                    set_context(e, Ctx::Store, s);
                Node* ne = node(Kind::NamedExpr, s, end_prev());
                slot(ne, FI(NamedExpr, target)).node = e;
                slot(ne, FI(NamedExpr, value)).node = value;
                push(ne);
            } else if (at(Tok::Equal)) {
                // Has to be read before the "=" is consumed, or the "=" would be counted as part
                // of the name.
                const long long key_tokens = ntok_ - n0;
                advance();
                Node* kw = node(Kind::keyword);
                // "f(a=1)" passes. "f((a)=1)" took three tokens and is reported as an expression,
                // and "f(True=1)" has a message that names the constant.
                if (single_name_token(first, key_tokens) && first.type == Tok::Name) {
                    StrRef k = slot(e, FI(Name, id)).str;
                    slot(kw, FI(keyword, arg)).str = k;
                    forbidden_name(k.view(), s, true);
                    // The set holds views into the module text or the arena, both of which outlive
                    // it. insert() reports false for a name that is already there.
                    if (!keyword_names.insert(k.view()).second)
                        ast_error("keyword argument repeated", s);
                } else if (single_name_token(first, key_tokens)) {
                    ast_error("cannot assign to " + std::string(text_of(first)), s);
                } else {
                    ast_error("expression cannot contain assignment, perhaps you meant \"==\"?", s);
                }
                slot(kw, FI(keyword, value)).node = parse_test();
                keywords.push_back(kw);
                ++nkeywords;
            } else {
                if (nkeywords)
                    ast_error(ndoublestars
                                  ? "positional argument follows keyword argument unpacking"
                                  : "positional argument follows keyword argument",
                              s);
                push(e);
            }
        }
        if (!accept(Tok::Comma)) break;
        comma = true;
    }
    Node* lone = nullptr;
    // A generator may go without its own parentheses only as the sole argument of a call: "f(x for
    // x in y)" passes, while a second argument or even a trailing comma gives the error. In a
    // class header it is refused in any case.
    if (genexp) {
        if (!allowgen) ast_error("invalid syntax", genexp_pos);
        else if (count > 1 || comma)
            ast_error("Generator expression must be parenthesized", genexp_pos);
        else
            lone = genexp;
    }
    args_out = take(amk);
    keywords_out = NodeSpan{m_.arena.copy_array(keywords.data(), keywords.size()),
                            static_cast<std::uint32_t>(keywords.size())};
    // The lone generator argument takes the call's parentheses; the caller sets them.
    return lone;
}

NodeSpan Parser::parse_comp_for() {
    // comp_iter: comp_for | comp_if
    // sync_comp_for: 'for' exprlist 'in' or_test [comp_iter]
    // comp_for: [ASYNC] sync_comp_for
    // comp_if: 'if' test_nocond [comp_iter]
    const std::size_t mk = mark();
    std::vector<Node*> ifs;
    Node* current = nullptr;
    // Hands the filters gathered so far to the generator they follow. It runs when another "for"
    // begins and once more at the end. In "for x in a if p if q for y in b" the first generator
    // gets p and q and the second gets none.
    auto close_current = [&]() {
        if (!current) return;
        slot(current, FI(comprehension, ifs)).list =
            NodeSpan{m_.arena.copy_array(ifs.data(), ifs.size()), static_cast<std::uint32_t>(ifs.size())};
        ifs.clear();
    };
    for (;;) {
        if (at(Tok::KwFor) || at(Tok::KwAsync)) {
            const bool is_async = accept(Tok::KwAsync);
            expect(Tok::KwFor);
            close_current();
            Node* target = parse_exprlist_target(Ctx::Store);
            expect(Tok::KwIn);
            // An or_test and not a full test, so that an "if" after the iterable starts a filter
            // instead of a conditional expression.
            Node* iter = parse_or_test();
            current = node(Kind::comprehension);
            slot(current, FI(comprehension, target)).node = target;
            slot(current, FI(comprehension, iter)).node = iter;
            slot(current, FI(comprehension, is_async)).integer = is_async ? 1 : 0;
            push(current);
        } else if (current && at(Tok::KwIf)) {
            // Filters need a generator before them, which the test of `current` ensures.
            advance();
            ifs.push_back(parse_test_nocond());
        } else {
            break;
        }
    }
    close_current();
    return take(mk);
}

Node* Parser::parse_yield_expr() {
    // yield_expr: 'yield' [yield_arg];  yield_arg: 'from' test | testlist_star_expr
    const Pos s = here();
    expect(Tok::KwYield);
    // "yield from" takes exactly one test, whereas a plain yield may have nothing after it, or a
    // tuple with starred items.
    if (accept(Tok::KwFrom)) {
        Node* value = parse_test();
        Node* n = node(Kind::YieldFrom, s, end_prev());
        slot(n, FI(YieldFrom, value)).node = value;
        return n;
    }
    Node* value = nullptr;
    if (starts_test(tok_.type) || at(Tok::Star)) value = parse_testlist_star_expr();
    Node* n = node(Kind::Yield, s, end_prev());
    slot(n, FI(Yield, value)).node = value;
    return n;
}

// An f-string field's expression, parsed as 3.8 does: "(" + expression + ")" in eval mode. The
// parentheses stand at the opening brace and at the character that ends the expression.
Node* Parser::parse_fstring_field(Pos open, Pos close) {
    // A position ends just after its last character, so the span includes the character that
    // closes the field.
    const Pos after_close{close.line, close.col + 1};
    if (at(Tok::KwYield)) {
        Node* y = parse_yield_expr();
        // The expression must fill the whole field. Anything left before the end token of the
        // field's tokenizer is a syntax error.
        expect(Tok::FStringEnd);
        return y;
    }
    Node* first = at(Tok::Star) ? parse_star_expr() : parse_namedexpr_test();
    Node* r = parse_testlist_comp_tail(first, open, Kind::Tuple);
    expect(Tok::FStringEnd);
    if (r != first) set_pos(r, open, after_close);
    return r;
}

// ---- strings ---------------------------------------------------------------------------------

struct Parser::FStringState {
    // Text gathered but not yet made into a node. Literal pieces next to each other collect here,
    // so they become one Constant up to the next field.
    std::string last_str;
    bool have_last = false;
    bool last_surrogates = false;
    // Set by the first piece with an f prefix. From then on the result is a JoinedStr, even when
    // it has no fields.
    bool fmode = false;
    // The scratch height at which the values of this string begin; fstring_finish takes everything
    // above it.
    std::size_t mark = 0;
};

void Parser::decode_literal(std::string_view body, bool raw, std::string& out, bool& surrogates) {
    // Callers also pass true for a body without a backslash, since there is nothing to decode in
    // it either.
    if (raw) {
        out.append(body);
        return;
    }
    std::string err;
    if (!detail::decode_str_escapes(body, out, surrogates, err)) string_error(err);
}

Node* Parser::parse_strings() {
    // STRING+: implicit concatenation into one Constant or JoinedStr.
    const Pos s = here();
    const Token first = tok_;
    advance();
    if (!at(Tok::String)) {
        // Fast path: one literal without escapes or f-prefix is a view of the module text.
        std::string_view t = text_of(first);
        std::size_t p = 0;
        bool plain = true, bytes = false;
        while (t[p] != '\'' && t[p] != '"') {
            // Setting this bit turns an ASCII capital into its small letter, so F and f are
            // treated alike.
            const char c = static_cast<char>(t[p] | 0x20);
            if (c == 'f') plain = false;
            if (c == 'b') bytes = true;
            ++p;
        }
        std::string_view body = t.substr(p);
        const char quote = body[0];
        // The length test tells the empty string from a triple quote: two quote characters are an
        // empty body, while six or more that open with three alike are triple-quoted. It also
        // keeps body[2] within the text.
        if (body.size() >= 6 && body[1] == quote && body[2] == quote)
            body = body.substr(3, body.size() - 6);
        else
            body = body.substr(1, body.size() - 2);
        if (plain && body.find('\\') == std::string_view::npos) {
            bool ascii = true;
            // Bytes with a non-ASCII character are not handled here; they go on to the general
            // path, which reports the error.
            if (bytes)
                for (unsigned char c : t) ascii = ascii && c < 0x80;
            if (ascii) {
                Node* c = constant(bytes ? ConstType::Bytes : ConstType::Str, body, s, end_prev());
                // Only a small "u" sets the mark; "U" does not.
                if (t[0] == 'u') c->inline_field = 1;
                return c;
            }
        }
    }
    // The general path: several literals, escapes or an f prefix. All nodes made from the run,
    // fields included, share the span from the first literal to the last.
    std::vector<Token> parts{first};
    while (at(Tok::String)) {
        parts.push_back(tok_);
        advance();
    }
    const Pos e = end_prev();
    // string_error takes its place from here, so it is set before any decoding starts.
    string_pos_ = s;
    // An error can be thrown while lists are half built. These heights let the handler put the
    // stacks back, or enclosing builders would take the leftovers as their own items.
    const std::size_t mk0 = mark();
    const std::size_t imk0 = sh_.idents.size();
    const std::size_t omk0 = sh_.ops.size();
    try {
        bool bytesmode = false;
        const bool kind_u = text_of(parts[0])[0] == 'u';
        FStringState st;
        st.mark = mark();
        std::string bytes_value;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::string_view t = text_of(parts[i]);
            bool b = false, r = false, f = false;
            std::size_t p = 0;
            while (p < t.size() && t[p] != '\'' && t[p] != '"') {
                char c = static_cast<char>(t[p] | 0x20);
                if (c == 'b') b = true;
                else if (c == 'r') r = true;
                else if (c == 'f') f = true;
                ++p;
            }
            const char quote = t[p];
            std::string_view body = t.substr(p);
            if (body.size() >= 6 && body[1] == quote && body[2] == quote)
                body = body.substr(3, body.size() - 6);
            else
                body = body.substr(1, body.size() - 2);
            // The first literal settles the mode, and every later one must match it.
            if (i == 0) bytesmode = b;
            else if (bytesmode != b) string_error("cannot mix bytes and nonbytes literals");
            if (f) {
                const char* str = body.data();
                fstring_concat(st, str, body.data() + body.size(), r, 0, s, e, kind_u);
            } else if (b) {
                for (unsigned char c : t)
                    if (c >= 0x80) string_error("bytes can only contain ASCII literal characters.");
                if (r || body.find('\\') == std::string_view::npos) {
                    bytes_value.append(body);
                } else {
                    std::string err;
                    if (!detail::decode_bytes_escapes(body, bytes_value, err)) string_error(err);
                }
            } else {
                std::string piece;
                bool sur = false;
                decode_literal(body, r || body.find('\\') == std::string_view::npos, piece, sur);
                if (!piece.empty()) {
                    // Plain pieces are added to the same pending text as the literal parts of
                    // f-strings: 'a' f'b{x}' gives the one constant "ab" before the field.
                    st.last_str += piece;
                    st.have_last = true;
                    st.last_surrogates = st.last_surrogates || sur;
                }
            }
        }
        if (bytesmode) {
            std::string_view stored = m_.arena.copy_string(bytes_value);
            return constant(ConstType::Bytes, stored, s, e);
        }
        return fstring_finish(st, s, e, kind_u);
    } catch (const SyntaxError& err) {
        // Any syntax error in the literals, including one from the expression of a field, becomes
        // the deferred error if there is none yet. An empty string takes the place of the literal
        // so that parsing can go on and a later grammar error can still win.
        if (!sh_.deferred) sh_.deferred.emplace(err);
        // Nodes made before the error stay on the pending list, which does no harm: slots not
        // filled yet are zero, and adopt_pending skips null nodes and empty lists.
        sh_.scratch.resize(mk0);
        sh_.idents.resize(imk0);
        sh_.ops.resize(omk0);
        return constant(ConstType::Str, {}, s, e);
    }
}

Node* Parser::fstring_finish(FStringState& st, Pos s, Pos e, bool kind_u) {
    auto make_str = [&]() {
        std::string_view stored = m_.arena.copy_string(st.last_str);
        Node* c = constant(ConstType::Str, stored, s, e, st.last_surrogates);
        if (kind_u) c->inline_field = 1;
        st.last_str.clear();
        st.have_last = false;
        st.last_surrogates = false;
        return c;
    };
    // Without any f piece the result is a plain constant, even an empty one.
    if (!st.fmode) return make_str();
    // Text after the last field becomes the last value. Empty text is left out, so f"{x}" holds
    // the field alone and f"" has no values at all.
    if (st.have_last && !st.last_str.empty()) push(make_str());
    Node* j = node(Kind::JoinedStr, s, e);
    slot(j, FI(JoinedStr, values)).list = take(st.mark);
    return j;
}

// FstringParser_ConcatFstring of ast.c.
void Parser::fstring_concat(FStringState& st, const char*& str, const char* end, bool raw,
                            int recurse_lvl, Pos s, Pos e, bool kind_u) {
    st.fmode = true;
    for (;;) {
        std::string literal;
        bool have_literal = false;
        std::string expr_text;
        bool have_expr_text = false;
        Node* expression = nullptr;
        // A result of 1 means that a doubled brace was found and more literal text may follow.
        // With 0 the cursor stands at a single brace or at the end.
        int result = fstring_find_literal(str, end, raw, literal, have_literal, recurse_lvl);
        if (result == 0 && !(str >= end || *str == '}')) {
            expression = fstring_find_expr(str, end, raw, recurse_lvl, expr_text, have_expr_text,
                                           s, e, kind_u);
        }
        if (have_literal && !literal.empty()) {
            st.last_str += literal;
            st.have_last = true;
            if (string_surrogates_) st.last_surrogates = true;
        }
        string_surrogates_ = false;
        if (have_expr_text && !expr_text.empty()) {
            st.last_str += expr_text;
            st.have_last = true;
        }
        // Goes round again before the pending text is turned into a node, so that f"a{{b" yields
        // one constant: the first round adds "a{" and the second adds "b".
        if (result == 1) continue;
        if (!expression) break;
        // The text before a field must be pushed ahead of it, since the values are kept in source
        // order.
        if (st.have_last && !st.last_str.empty()) {
            std::string_view stored = m_.arena.copy_string(st.last_str);
            Node* c = constant(ConstType::Str, stored, s, e, st.last_surrogates);
            if (kind_u) c->inline_field = 1;
            push(c);
            st.last_str.clear();
            st.have_last = false;
            st.last_surrogates = false;
        }
        push(expression);
    }
    if (recurse_lvl == 0 && str < end - 1) string_error("f-string: unexpected end of string");
    // Inside a format spec the cursor has to rest on the brace that closes the outer field. It is
    // not consumed here; fstring_find_expr does that.
    if (recurse_lvl != 0 && (str >= end || *str != '}')) string_error("f-string: expecting '}'");
}

int Parser::fstring_find_literal(const char*& str, const char* end, bool raw,
                                 std::string& literal, bool& have_literal, int recurse_lvl) {
    const char* s = str;
    const char* literal_start = s;
    int result = 0;
    while (s < end) {
        char ch = *s++;
        // An escaped character is looked at together with its backslash. In a raw string the
        // backslash is an ordinary character, so a brace after it keeps its meaning.
        if (!raw && ch == '\\' && s < end) {
            ch = *s++;
            if (ch == 'N') {
                // The braces of a named character such as "\N{DASH}" belong to the escape and must
                // not open a field, so everything up to the closing one is skipped.
                if (s < end && *s++ == '{') {
                    while (s < end && *s++ != '}') {
                    }
                    continue;
                }
                break;
            }
        }
        if (ch == '{' || ch == '}') {
            // Doubling a brace works only at the top level. Within a format spec a single brace
            // already ends the literal part.
            if (recurse_lvl == 0) {
                if (s < end && *s == ch) {
                    // The cursor moves past both braces while s stands after the first, so the
                    // literal cut out below contains exactly one of them.
                    str = s + 1;
                    result = 1;
                    goto done;
                }
                if (ch == '}') {
                    str = s - 1;
                    string_error("f-string: single '}' is not allowed");
                }
            }
            // Steps back so that the cursor rests on the brace, which tells the caller whether a
            // field begins or the spec ends.
            s--;
            break;
        }
    }
    str = s;
done:
    if (literal_start != s) {
        have_literal = true;
        bool sur = false;
        decode_literal(std::string_view(literal_start, static_cast<std::size_t>(s - literal_start)),
                       raw, literal, sur);
        string_surrogates_ = sur;
    }
    return result;
}

Node* Parser::fstring_find_expr(const char*& str, const char* end, bool raw, int recurse_lvl,
                                std::string& expr_text, bool& have_expr_text, Pos s, Pos e,
                                bool kind_u) {
    // The string itself is level 0 and each format spec adds one. "{a:{b}}" is accepted, with b at
    // level 1; in "{a:{b:{c}}}" the field c is at level 2 and is refused.
    if (recurse_lvl >= 2) string_error("f-string: expressions nested too deeply");
    str += 1;
    // The loop below does not parse the expression, it only looks for its end. It keeps track of
    // quotes and brackets, so that a colon or brace inside them does not count.
    const char* expr_start = str;
    char quote_char = 0;
    // 1 or 3: the number of quote characters that opened the string inside the expression, and so
    // the number that closes it.
    int string_type = 0;
    int nested_depth = 0;
    char parenstack[200];
    for (; str < end; str++) {
        char ch = *str;
        if (ch == '\\') string_error("f-string expression part cannot include a backslash");
        // Inside a nested string just the matching quote matters, which is how f"{d['}']}" keeps
        // its inner brace. The backslash test stands before this one, so it applies within nested
        // strings too.
        if (quote_char) {
            if (ch == quote_char) {
                if (string_type == 3) {
                    if (str + 2 < end && str[1] == ch && str[2] == ch) {
                        // Two steps here and one by the loop pass all three closing quotes.
                        str += 2;
                        string_type = 0;
                        quote_char = 0;
                        continue;
                    }
                } else {
                    quote_char = 0;
                    string_type = 0;
                    continue;
                }
            }
            continue;
        }
        if (ch == '\'' || ch == '"') {
            if (str + 2 < end && str[1] == ch && str[2] == ch) {
                string_type = 3;
                str += 2;
            } else {
                string_type = 1;
            }
            quote_char = ch;
        } else if (ch == '[' || ch == '{' || ch == '(') {
            // Tested before the push, so the index stays within the 200 entries of the array.
            if (nested_depth >= 200) string_error("f-string: too many nested parenthesis");
            parenstack[nested_depth++] = ch;
        } else if (ch == '#') {
            string_error("f-string expression part cannot include '#'");
        } else if (nested_depth == 0 &&
                   (ch == '!' || ch == ':' || ch == '}' || ch == '=' || ch == '>' || ch == '<')) {
            // "!=", "==", "<=" and ">=" are operators of the expression and do not end it, and
            // neither does a single "<" or ">". A lone "=", "!", ":" or "}" outside brackets does:
            // "{a != b}" is all expression, while "{a!r}" ends after the a.
            if (str + 1 < end) {
                char next = str[1];
                if ((ch == '!' && next == '=') || (ch == '=' && next == '=') ||
                    (ch == '<' && next == '=') || (ch == '>' && next == '=')) {
                    str += 1;
                    continue;
                }
                if (ch == '>' || ch == '<') continue;
            }
            break;
        } else if (ch == ']' || ch == '}' || ch == ')') {
            if (!nested_depth) string_error(std::string("f-string: unmatched '") + ch + "'");
            nested_depth--;
            char opening = parenstack[nested_depth];
            if (!((opening == '(' && ch == ')') || (opening == '[' && ch == ']') ||
                  (opening == '{' && ch == '}')))
                string_error(std::string("f-string: closing parenthesis '") + ch +
                             "' does not match opening parenthesis '" + opening + "'");
        }
    }
    const char* expr_end = str;
    // An open quote is reported before an open bracket, because brackets within an unfinished
    // string were never looked at.
    if (quote_char) string_error("f-string: unterminated string");
    if (nested_depth)
        string_error(std::string("f-string: unmatched '") + parenstack[nested_depth - 1] + "'");
    if (str >= end) string_error("f-string: expecting '}'");
    // The expression is parsed before the conversion and the format spec are read, so its errors
    // come ahead of theirs.
    Node* simple_expression = fstring_compile_expr(expr_start, expr_end);
    if (*str == '=') {
        str += 1;
        while (*str == ' ' || *str == '\t' || *str == '\n' || *str == '\r' || *str == '\f' ||
               *str == '\v')
            str += 1;
        // The "=" form repeats the source as text, with the sign and the blanks around it: f"{x =
        // }" puts "x = " before the value.
        expr_text.assign(expr_start, static_cast<std::size_t>(str - expr_start));
        have_expr_text = true;
    }
    // -1 stands for no conversion; otherwise this is the character code of s, r or a.
    int conversion = -1;
    if (*str == '!') {
        str += 1;
        if (str >= end) string_error("f-string: expecting '}'");
        conversion = static_cast<unsigned char>(*str);
        str += 1;
        if (!(conversion == 's' || conversion == 'r' || conversion == 'a'))
            string_error("f-string: invalid conversion character: expected 's', 'r', or 'a'");
    }
    if (str >= end) string_error("f-string: expecting '}'");
    Node* format_spec = nullptr;
    if (*str == ':') {
        str += 1;
        if (str >= end) string_error("f-string: expecting '}'");
        FStringState spec;
        spec.mark = mark();
        // The spec is parsed like a string of its own and can contain fields, one level deeper.
        // fstring_finish then gives a JoinedStr even for plain text.
        fstring_concat(spec, str, end, raw, recurse_lvl + 1, s, e, kind_u);
        format_spec = fstring_finish(spec, s, e, kind_u);
    }
    if (str >= end || *str != '}') string_error("f-string: expecting '}'");
    str += 1;
    // "{x=}" shows the repr by default. With a spec or an explicit conversion this does not apply:
    // "{x=:>5}" keeps -1.
    if (have_expr_text && !format_spec && conversion == -1) conversion = 'r';
    Node* fv = node(Kind::FormattedValue, s, e);
    slot(fv, FI(FormattedValue, value)).node = simple_expression;
    slot(fv, FI(FormattedValue, conversion)).integer = conversion;
    slot(fv, FI(FormattedValue, format_spec)).node = format_spec;
    return fv;
}

Node* Parser::fstring_compile_expr(const char* expr_start, const char* expr_end) {
    // An expression of blanks only is refused here; the tokenizer would otherwise meet an empty
    // field.
    const char* p = expr_start;
    for (; p != expr_end; ++p)
        if (!(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\f')) break;
    if (p == expr_end) string_error("f-string: empty expression not allowed");
    // The expression's real place in the module text: count the lines before it.
    const char* base = m_.buf.data();
    // The pointers lie in the module buffer, so the difference is the true offset. This holds for
    // nested fields as well, because the cursor never leaves the buffer.
    const auto begin = static_cast<std::uint32_t>(expr_start - base);
    const auto endpos = static_cast<std::uint32_t>(expr_end - base);
    const auto& starts = m_.line_starts;
    auto it = std::upper_bound(starts.begin(), starts.end(), begin);
    const int line = static_cast<int>(it - starts.begin());
    const std::uint32_t line_start = starts[static_cast<std::size_t>(line) - 1];
    auto line_of = [&](std::uint32_t off) {
        auto i = std::upper_bound(starts.begin(), starts.end(), off);
        const int l = static_cast<int>(i - starts.begin());
        return Pos{l, static_cast<std::int32_t>(off - starts[static_cast<std::size_t>(l) - 1])};
    };
    // One byte before the expression stands the opening brace, which acts as the opening
    // parenthesis.
    const Pos open = line_of(begin - 1);
    const Pos close = line_of(endpos);
    Tokenizer sub(m_.buf, begin, endpos, line, line_start, true);
    // The second parser has its own look-ahead, so the outer one keeps its current token. Through
    // sh_ both use the same arena, stacks, depth and deferred error.
    Parser p2(sh_, sub);
    return p2.parse_fstring_field(open, close);
}

// Python 3.8's SyntaxError rewrites the message for a line that looks like a Python 2 print or
// exec statement (no opening parenthesis on the line).
SyntaxError with_legacy_hint(const SyntaxError& e, std::string_view buf,
                             const std::vector<std::uint32_t>& starts) {
    if (e.line() < 1 || static_cast<std::size_t>(e.line()) > starts.size()) return e;
    const std::size_t b = starts[static_cast<std::size_t>(e.line()) - 1];
    std::size_t end = buf.find('\n', b);
    if (end == std::string_view::npos) end = buf.size();
    std::string_view line = buf.substr(b, end - b);
    if (line.find('(') != std::string_view::npos) return e;
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
    // Looks at the text from `start` on, after leading blanks, and gives the new message, or
    // nothing when there is no print or exec followed by a space.
    auto check = [&](std::size_t start) -> std::optional<std::string> {
        while (start < line.size() && is_space(line[start])) ++start;
        std::string_view rest = line.substr(start);
        if (rest.substr(0, 6) == "print ") {
            std::string_view arg = rest.substr(6);
            // Only the statement itself is quoted: a second one after ";" is cut off and blanks at
            // both ends are dropped.
            arg = arg.substr(0, arg.find(';'));
            while (!arg.empty() && (arg.front() == ' ' || arg.front() == '\t')) arg.remove_prefix(1);
            while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.remove_suffix(1);
            // In Python 2 a trailing comma suppressed the line end, so "print x," leads to the
            // suggestion print(x, end=" ").
            std::string hint = !arg.empty() && arg.back() == ',' ? " end=\" \"" : "";
            return "Missing parentheses in call to 'print'. Did you mean print(" +
                   std::string(arg) + hint + ")?";
        }
        if (rest.substr(0, 5) == "exec ") return std::string("Missing parentheses in call to 'exec'");
        return std::nullopt;
    };
    auto msg = check(0);
    if (!msg) {
        // A second try after the first colon catches a body on the same line, as in "if a: print
        // b".
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) msg = check(colon + 1);
    }
    if (!msg) return e;
    // Only the message changes; the kind and the place stay those of the error that was raised.
    return SyntaxError(e.kind(), *msg, e.line(), e.column());
}

}  // namespace

ParseMemory::ParseMemory() : cache_(std::make_unique<detail::BlockCache>()) {}
// Defined here because unique_ptr needs the complete BlockCache to destroy it. A module returns
// its blocks to this cache when it goes, so the ParseMemory must outlive every module parsed with
// it.
ParseMemory::~ParseMemory() = default;
// Modules still alive may go on returning blocks afterwards; the cache then hands them straight
// back to the system.
void ParseMemory::stop_keeping() noexcept { cache_->stop_keeping(); }

Module parse_module(std::string_view text, ParseMemory* memory) {
    // Zero bytes are refused at once, because a zero byte is added below to mark the end of the
    // buffer.
    if (text.find('\0') != std::string_view::npos)
        throw ValueError("source code string cannot contain null bytes");
    auto impl = std::make_unique<Module::Impl>();
    // Must come before the first allocation, so that every block the arena later gives to the
    // cache has also been obtained through it.
    if (memory) impl->arena.use_cache(memory->cache_.get());
    // Also has to precede the first allocation, as it sets the size of the first block: 100,000
    // bytes of text ask for 800,000, and a tiny text gets the minimum of 16 KiB.
    impl->arena.reserve_for(text.size());
    // Room for the text, a final line end and the sentinel.
    char* const out = static_cast<char*>(impl->arena.allocate(text.size() + 2));
    std::size_t size = 0;
    // Stray carriage returns count as line ends, as CPython's string input translates them.
    if (text.find('\r') != std::string_view::npos) {
        // "\r\n" becomes one "\n" and so does a lone "\r". The result is never longer than the
        // input, so the space reserved above is enough. All offsets and columns refer to this
        // translated text.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                out[size++] = '\n';
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                out[size++] = text[i];
            }
        }
    } else if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
        size = text.size();
    }
    // Recorded before the line end and the zero byte are added, so it counts the translated text
    // alone.
    impl->text_size = size;
    impl->line_starts.push_back(0);
    for (const char* p = out, *end = out + size;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));) {
        ++p;
        // A line end that closes the text opens no further line: "a\nb\n" gives the starts 0 and
        // 2.
        if (p == end) break;
        impl->line_starts.push_back(static_cast<std::uint32_t>(p - out));
    }
    if (size == 0 || out[size - 1] != '\n') out[size++] = '\n';
    // Where the tokenizer stops: after the last line end and before the zero byte.
    const auto parse_end = static_cast<std::uint32_t>(size);
    out[size++] = '\0';
    impl->buf = std::string_view(out, size);
    const std::string_view buf = impl->buf;
    // Offsets are kept in 32 bits, so a buffer that does not fit is refused before parsing.
    if (buf.size() > 0xFFFFFFF0u) throw SyntaxError(SyntaxErrorKind::SyntaxError, "source too large", 0, 0);
    // Lines of the parse buffer (the added final '\n' may open no new line).
    Shared sh{*impl, {}, {}, {}, {}, std::nullopt, 0, nullptr};
    UErrorCode status = U_ZERO_ERROR;
    sh.nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw lingwell::Error("Unicode normalisation data is unavailable");
    Node* root = nullptr;
    try {
        Tokenizer tz(buf, 0, parse_end, 1, 0, false);
        Parser p(sh, tz);
        root = p.parse_file_input();
        // Thrown only after the whole text has parsed. The handler below then treats it like any
        // other syntax error.
        if (sh.deferred) throw *sh.deferred;
    } catch (const SyntaxError& e) {
        // When this throws, impl is destroyed and its arena frees all nodes made so far at once.
        throw with_legacy_hint(e, buf, impl->line_starts);
    }
    impl->root = root;
    // Nodes made after the last simple statement, such as the compound statements around it and
    // the Module itself, have not been linked yet.
    adopt_pending(sh);
    return Module(std::move(impl));
}

}  // namespace lingwell::pyast
