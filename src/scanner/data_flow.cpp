// The value flow of the data-use rule. While the scanner visits a module, every place where a
// literal, a name or an attribute hands its value on becomes an edge: into a name it is assigned
// to (tuple unpacking and loop targets over displays element by element), into a parameter of
// whatever project function a call names, into a data use, or into a widget or dialog. Names are
// resolved to the module's symbols once its visit is over. Over the project, the edges of all
// modules form one graph whose nodes are symbols and attribute names; what reaches a data use,
// and what reaches the interface, is found by two walks against the edges, so the work stays
// linear in the number of edges and the result depends only on the discovery order of files.
#include "scanner/data_flow.hpp"

#include "scanner/data_flow_facts.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "app/i18n.hpp"
#include "scanner/data_use.hpp"
#include "scanner/rules.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "scanner/tree.hpp"
#include "text/format.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;
using namespace flow;

void FileFlowFactsDeleter::operator()(FileFlowFacts* facts) const noexcept { delete facts; }

namespace {

constexpr int For_target = tree::field<Kind::For>("target");
constexpr int For_iter = tree::field<Kind::For>("iter");
constexpr int AsyncFor_target = tree::field<Kind::AsyncFor>("target");
constexpr int AsyncFor_iter = tree::field<Kind::AsyncFor>("iter");
constexpr int comprehension_target = tree::field<Kind::comprehension>("target");
constexpr int AugAssign_target = tree::field<Kind::AugAssign>("target");
constexpr int AugAssign_value = tree::field<Kind::AugAssign>("value");
constexpr int AnnAssign_value = tree::field<Kind::AnnAssign>("value");
constexpr int NamedExpr_target = tree::field<Kind::NamedExpr>("target");
constexpr int NamedExpr_value = tree::field<Kind::NamedExpr>("value");
constexpr int Set_elts = tree::field<Kind::Set>("elts");
constexpr int Subscript_value = tree::field<Kind::Subscript>("value");
constexpr int Starred_value = tree::field<Kind::Starred>("value");
constexpr int Compare_left = tree::field<Kind::Compare>("left");
constexpr int Compare_comparators = tree::field<Kind::Compare>("comparators");
constexpr int FunctionDef_args = tree::field<Kind::FunctionDef>("args");
constexpr int FunctionDef_decorators = tree::field<Kind::FunctionDef>("decorator_list");
constexpr int AsyncFunctionDef_args = tree::field<Kind::AsyncFunctionDef>("args");
constexpr int AsyncFunctionDef_decorators = tree::field<Kind::AsyncFunctionDef>("decorator_list");
constexpr int ClassDef_name = tree::field<Kind::ClassDef>("name");
constexpr int arguments_posonlyargs = tree::field<Kind::arguments>("posonlyargs");
constexpr int arguments_args = tree::field<Kind::arguments>("args");
constexpr int arguments_kwonlyargs = tree::field<Kind::arguments>("kwonlyargs");
constexpr int arg_arg = tree::field<Kind::arg>("arg");
constexpr int Import_names = tree::field<Kind::Import>("names");
constexpr int ImportFrom_level = tree::field<Kind::ImportFrom>("level");
constexpr int Global_names = tree::field<Kind::Global>("names");

// Calls whose text goes to the console or a log: beside a data use they do not make a value text.
constexpr std::array<std::string_view, 5> CONSOLE_OR_LOG_CALL_NAMES = {"print", "input", "LogMessage", "LogError",
                                                                       "LogWarning"};
// String methods whose result keeps the text of the string they are called on, besides those
// the place rule follows.
constexpr std::array<std::string_view, 7> MORE_VALUE_KEEPING_METHODS = {"replace", "ljust", "rjust", "center",
                                                                       "zfill", "title", "capitalize"};
// Methods that put their argument into the container they are called on.
constexpr std::array<std::string_view, 5> CONTAINER_FILLING_METHODS = {"append", "extend", "insert", "add",
                                                                      "appendleft"};
// Methods and functions that hand on the value of their arguments as part of their result.
constexpr std::array<std::string_view, 4> VALUE_BUILDING_CALL_NAMES = {"format", "format_map", "join", "str"};

// The context of a Name or Attribute, kept in the node itself.
pyast::Ctx ctx_of(const Node& n) { return static_cast<pyast::Ctx>(n.inline_field); }

// The most slots a table keeps from one file to the next on a worker: enough for all but the
// largest modules, and little to clear for each small one after a large one.
constexpr std::size_t kKeptSlots = 4096;

// Empties an open-addressing table that held `used` entries, down to the slots that many need:
// the next file is cleared in the time this one was filled, whatever a larger one before left.
template <class Slot>
void reset_slots(std::vector<Slot>& slots, std::size_t used) {
    const std::size_t fit = std::max<std::size_t>(64, std::bit_ceil(2 * used + 2));
    if (fit > kKeptSlots) slots = {};
    else slots.assign(std::min(fit, slots.size()), Slot{});
}

// Empties a list, keeping its room unless that is more than the next file is worth.
template <class T>
void clear(std::vector<T>& v) {
    if (v.capacity() > kKeptSlots) v = {};
    else v.clear();
}

// A map from keys to ids with open addressing, for the collector's many small look-ups: one
// allocation per growth instead of one per entry.
template <class Key, class Hash>
class FlatIds {
public:
    // The id of `key`, or `fresh` after storing it with that id when it is new.
    std::uint32_t find_or_add(const Key& key, std::uint32_t fresh) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        const auto hash = static_cast<std::uint32_t>(Hash{}(key));
        Slot* s = probe(key, hash);
        if (s->id != kEmpty) return s->id;
        *s = Slot{key, hash, fresh};
        ++size_;
        return fresh;
    }
    std::uint32_t find(const Key& key) const {
        if (slots_.empty()) return kEmpty;
        return const_cast<FlatIds*>(this)->probe(key, static_cast<std::uint32_t>(Hash{}(key)))->id;
    }
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    // Empty again, keeping slots for the next file (see reset_slots).
    void reset() {
        reset_slots(slots_, size_);
        size_ = 0;
    }

private:
    // The hash is kept beside the key: a probe compares keys only where the hashes agree, and
    // growing hashes nothing again.
    struct Slot {
        Key key{};
        std::uint32_t hash = 0;
        std::uint32_t id = kEmpty;
    };
    Slot* probe(const Key& key, std::uint32_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask)
            if (slots_[i].id == kEmpty || (slots_[i].hash == hash && slots_[i].key == key)) return &slots_[i];
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.id != kEmpty) *probe(s.key, s.hash) = s;
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// The ids of texts kept elsewhere (in the lists the ids index): a slot holds only a text's
// hash and id, so the table of a large module stays in the cache, and a probe reads a text
// only where the hashes agree. `same(id)` tells whether the text of `id` is the one sought.
class TextIds {
public:
    static std::uint32_t hash_of(std::string_view text) { return static_cast<std::uint32_t>(word_hash(text)); }
    template <class Same>
    std::uint32_t find(std::uint32_t hash, Same same) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id == kNone) return kNone;
            if (s.hash == hash && same(s.id)) return s.id;
        }
    }
    // A text find() did not find.
    void add(std::uint32_t hash, std::uint32_t id) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        place(Slot{hash, id});
        ++size_;
    }
    void reset() {
        reset_slots(slots_, size_);
        size_ = 0;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = kNone;
    };
    void place(Slot slot) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots_[i].id != kNone) i = (i + 1) & mask;
        slots_[i] = slot;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.id != kNone) place(s);
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// A name as the name table compares it: its length and its first and last eight bytes, which
// hold all of a name of up to sixteen bytes (most identifiers), and a hash of all its bytes. So
// a look-up of such a name reads one slot and never the text it was first met as.
struct NameKey {
    std::uint64_t head = 0, tail = 0;
    std::uint32_t size = 0, hash = 0;
    bool operator==(const NameKey&) const = default;
};
constexpr std::uint32_t kWholeKey = 16;

// Made for every name the collector looks up, so kept to a few instructions: one product
// whose high half is the hash (the tables index by its low bits).
[[gnu::always_inline]] inline NameKey name_key(std::string_view name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    NameKey k;
    k.size = static_cast<std::uint32_t>(n);
    if (n >= 8) {
        k.head = load64(p);
        k.tail = load64(p + n - 8);
    } else if (n >= 4) {
        k.head = load32(p) | load32(p + n - 4) << 32;
    } else if (n > 0) {
        k.head = std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << 8 | std::uint64_t{p[n - 1]} << 16;
    }
    std::uint64_t h = k.head ^ std::rotl(k.tail, 29) ^ (std::uint64_t{n} << 56);
    if (n > kWholeKey) [[unlikely]]
        h ^= word_hash(name.substr(8, n - kWholeKey));
    k.hash = static_cast<std::uint32_t>((h * 0x9E3779B97F4A7C15ull) >> 32);
    return k;
}

// The names of a module, each with its entry (in the order first met) and its id in the facts'
// names (given when the facts first name it).
class NameTable {
public:
    struct Slot {
        NameKey key;
        std::uint32_t entry = kNone;
        std::uint32_t id = kNone;
    };
    const Slot* find(const NameKey& k, std::string_view name) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = k.hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.entry == kNone) return nullptr;
            if (same(s, k, name)) return &s;
        }
    }
    // The slot stays valid until the next name is added.
    Slot& find_or_add(const NameKey& k, std::string_view name) {
        if ((texts_.size() + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = k.hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.entry == kNone) {
                s = Slot{k, static_cast<std::uint32_t>(texts_.size()), kNone};
                texts_.push_back(name);
                return s;
            }
            if (same(s, k, name)) return s;
        }
    }
    void reset() {
        reset_slots(slots_, texts_.size());
        if (texts_.capacity() > kKeptSlots) texts_ = {};
        else texts_.clear();
    }

private:
    bool same(const Slot& s, const NameKey& k, std::string_view name) const {
        return s.key == k && (k.size <= kWholeKey || texts_[s.entry] == name);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.entry == kNone) continue;
            std::size_t i = s.key.hash & mask;
            while (slots_[i].entry != kNone) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::vector<std::string_view> texts_;  // by entry, in the tree
};

// A symbol's key: its name's entry and its scope.
struct PairHash {
    std::size_t operator()(std::uint64_t k) const noexcept {
        k = (k ^ (k >> 31)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<std::size_t>(k ^ (k >> 29));
    }
};

struct PointerHash {
    std::size_t operator()(const Node* p) const noexcept {
        const auto v = reinterpret_cast<std::uintptr_t>(p);
        return static_cast<std::size_t>((v >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }
};

// Two ASCII letters in a row: a word, not placeholders and signs alone.
bool has_letter_pair(std::string_view text) {
    bool previous = false;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && previous) return true;
        previous = letter;
    }
    return false;
}

bool is_display(const Node& n) { return n.kind == Kind::Tuple || n.kind == Kind::List; }

pyast::NodeList elements(const Node& n) {
    switch (n.kind) {
    case Kind::Tuple: return tree::list_at(n, tree::Tuple_elts);
    case Kind::List: return tree::list_at(n, tree::List_elts);
    case Kind::Set: return tree::list_at(n, Set_elts);
    default: return {};
    }
}

// The index of `child` among `list`, found by position (elements stand in source order).
std::int32_t index_in(pyast::NodeList list, const Node* child) {
    if (!child) return -1;
    if (child->has_position) {
        auto before = [child](const Node* n) {
            return n && (n->lineno < child->lineno || (n->lineno == child->lineno && n->col_offset < child->col_offset));
        };
        const auto it = std::partition_point(list.begin(), list.end(), before);
        if (it != list.end() && *it == child) return static_cast<std::int32_t>(it - list.begin());
    }
    const auto it = std::find(list.begin(), list.end(), child);
    return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

// Attribute names whose call keeps the text of the string they are called on.
bool keeps_value(std::string_view attr) {
    static const WordSet methods{VALUE_KEEPING_STRING_METHODS, MORE_VALUE_KEEPING_METHODS};
    return methods.contains(attr);
}

bool interface_call(std::string_view name) {
    static const WordSet interface_names{TRANSLATABLE_CALL_NAMES, TEXT_RENDER_CALL_NAMES};
    return interface_names.contains(name) &&
           (!in_table(CONSOLE_OR_LOG_CALL_NAMES, name) || in_table(TEXT_RENDER_CALL_NAMES, name));
}
// Calls where an attribute passed to them counts: those that write it out, and widget and
// dialog calls. Most calls are neither, told by one hashed look-up.
bool counts_attribute(std::string_view call_name) {
    static const WordSet names{DATA_WRITE_CALL_NAMES, TRANSLATABLE_CALL_NAMES, TEXT_RENDER_CALL_NAMES};
    return names.contains(call_name) && (in_table(DATA_WRITE_CALL_NAMES, call_name) || interface_call(call_name));
}
bool interface_keyword(std::string_view keyword) {
    return keyword != "name" && in_table(TRANSLATABLE_KEYWORDS, keyword);
}

// Whether a call builds its result from the value of its arguments (`"{}".format(x)`,
// `sep.join(lines)`, `str(x)`); `os.path.join` and alike are uses of their own.
bool builds_value(const Node& call) {
    const Node* f = tree::node_at(call, tree::Call_func);
    if (!f) return false;
    if (f->kind == Kind::Name) return tree::name_id(*f) == "str";
    if (f->kind != Kind::Attribute) return false;
    const Node* receiver = tree::node_at(*f, tree::Attribute_value);
    if (!receiver || !in_table(VALUE_BUILDING_CALL_NAMES, tree::attribute_attr(*f))) return false;
    if (receiver->kind == Kind::Name) {
        static const WordSet data_modules{DATA_MODULE_NAMES};
        return !data_modules.contains(tree::name_id(*receiver));
    }
    return tree::str_constant(*receiver) != nullptr || receiver->kind == Kind::JoinedStr;
}

// Whether `parent` hands the value of its child `c` on as its own value.
bool carries(const Node& parent, const Node& c) {
    switch (parent.kind) {
    case Kind::Tuple:
    case Kind::List:
    case Kind::Set:
    case Kind::BinOp:
    case Kind::BoolOp:
    case Kind::JoinedStr:
    case Kind::Starred: return true;
    case Kind::IfExp: return tree::node_at(parent, tree::IfExp_test) != &c;
    case Kind::FormattedValue: return tree::node_at(parent, tree::FormattedValue_value) == &c;
    case Kind::Subscript: return tree::node_at(parent, Subscript_value) == &c;
    case Kind::Attribute: {
        const Node* call = parent.parent;
        return call && call->kind == Kind::Call && tree::node_at(*call, tree::Call_func) == &parent &&
               keeps_value(tree::attribute_attr(parent));
    }
    case Kind::Call:
        // A string method that keeps the value: its call stands for the string.
        if (tree::node_at(parent, tree::Call_func) == &c)
            return c.kind == Kind::Attribute && keeps_value(tree::attribute_attr(c));
        return builds_value(parent);
    case Kind::keyword: return parent.parent && parent.parent->kind == Kind::Call && builds_value(*parent.parent);
    default: return false;
    }
}

// Where a value is handed on: the outermost expression that carries it, and which element of
// that display (and of the display within it) holds the value, -1 where it is none.
struct Landing {
    const Node* carrier;
    const Node* site = nullptr;  // where the value comes from; nullptr once the indexes are known
    std::int32_t index[2] = {-1, -1};
};

constexpr int kClimbLimit = 64;

// The ancestor facts' carrier already covers the expressions the place rule follows; from
// there a few more steps are taken (formatting calls, f-string fields, subscripts).
// Only the carrier is found here: the element indexes matter only where the value is bound to
// targets, so indexed() works them out there.
Landing landing_of(const Node& site, const Node* known_carrier) {
    const Node* c = known_carrier ? known_carrier : &site;
    for (int steps = 0; steps < kClimbLimit && c->parent && carries(*c->parent, *c); ++steps) c = c->parent;
    return Landing{c, &site};
}

Landing indexed(const Landing& l) {
    Landing out{l.carrier, nullptr, {l.index[0], l.index[1]}};
    const Node* c = l.carrier;
    if (!l.site || c == l.site) return out;
    // The two nodes below the carrier on the way to the site.
    const Node* below = nullptr;
    const Node* below2 = nullptr;
    const Node* n = l.site;
    for (int steps = 0; n && n != c && steps < kClimbLimit; ++steps) {
        below2 = below;
        below = n;
        n = n->parent;
    }
    if (n != c) return out;
    // `below` is the carrier's child on the way to the site, `below2` that child's child.
    if (is_display(*c) || c->kind == Kind::Set) out.index[0] = index_in(elements(*c), below);
    if (below2 && is_display(*below)) out.index[1] = index_in(elements(*below), below2);
    return out;
}

// A module's facts while they are gathered: the lists grow as the visit goes, and the views
// point into the tree.
struct Gathered {
    std::vector<std::string_view> names;
    std::vector<std::string_view> param_names;
    std::vector<std::uint32_t> param_symbols;
    std::vector<std::string> labels;
    std::vector<Edge> edges;
    std::vector<CallSite> calls;
    std::vector<FunctionFacts> functions;
    std::vector<ImportFacts> imports;
    std::vector<LiteralFacts> literals;
    std::vector<DataText> data_texts;
    std::vector<std::uint32_t> function_head, constructor_head, function_next;
    std::vector<std::size_t> name_hashes, param_hashes;
    std::string module;
    bool package = false;

    // keep_what_rates()'s lists, kept with the rest for the next file.
    struct Spare {
        std::vector<std::uint8_t> open_group;
        std::vector<std::uint32_t> owner, kept_as, call_at;
        std::vector<LiteralFacts> literals;
        std::vector<CallSite> calls;
        std::vector<Edge> edges;
    } spare;

    // Empty for the next file, keeping the room of its lists.
    void reset() {
        clear(names), clear(param_names), clear(param_symbols), clear(labels), clear(edges), clear(calls);
        clear(functions), clear(imports), clear(literals), clear(data_texts), clear(function_head);
        clear(constructor_head), clear(function_next), clear(name_hashes), clear(param_hashes);
        clear(spare.open_group), clear(spare.owner), clear(spare.kept_as), clear(spare.call_at);
        clear(spare.literals), clear(spare.calls), clear(spare.edges);
        module.clear();
        package = false;
    }
};

// Lays lists and texts out one after the other in one block: run once without a block to
// measure it, then again to fill it.
class BlockLayout {
public:
    explicit BlockLayout(std::byte* block) : block_(block) {}
    template <class T>
    std::span<T> list(const std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        const std::size_t at = used_;
        used_ += v.size() * sizeof(T);
        if (!block_ || v.empty()) return {};
        T* p = reinterpret_cast<T*>(block_ + at);
        std::memcpy(p, v.data(), v.size() * sizeof(T));
        return {p, v.size()};
    }
    std::string_view text(std::string_view t) {
        const std::size_t at = used_;
        used_ += t.size();
        if (!block_ || t.empty()) return {};
        std::memcpy(block_ + at, t.data(), t.size());
        return {reinterpret_cast<const char*>(block_ + at), t.size()};
    }
    std::size_t used() const { return used_; }

private:
    std::byte* block_;
    std::size_t used_ = 0;
};

// Keeps of a module's literals only those that can take a rating or give one: the open ones,
// and those whose use where they stand passes to an open one of their display. Only an open
// literal's own edges are followed, and an edge into a use without a label (a call of a
// builtin) leads nowhere; the call sites no kept edge names go too. What is left keeps its order.
void keep_what_rates(Gathered& g) {
    Gathered::Spare& k = g.spare;
    k.open_group.clear();
    for (const LiteralFacts& lit : g.literals)
        if (lit.open && lit.group != kNone) {
            if (k.open_group.size() <= lit.group) k.open_group.resize(lit.group + 1, 0);
            k.open_group[lit.group] = 1;
        }
    k.owner.assign(g.edges.size(), kNone);
    k.kept_as.assign(g.literals.size(), kNone);
    k.literals.clear();
    for (std::uint32_t i = 0; i < g.literals.size(); ++i) {
        LiteralFacts lit = g.literals[i];
        const bool seeds = lit.seed_label != kNone && lit.group != kNone && lit.group < k.open_group.size() &&
                           k.open_group[lit.group];
        if (!lit.open && !seeds) continue;
        if (lit.open)
            for (std::uint32_t e = lit.edges_begin; e < lit.edges_end; ++e) k.owner[e] = i;
        lit.edges_begin = lit.edges_end = 0;
        k.kept_as[i] = static_cast<std::uint32_t>(k.literals.size());
        k.literals.push_back(lit);
    }
    k.call_at.assign(g.calls.size(), kNone);
    k.calls.clear();
    k.edges.clear();
    for (std::uint32_t i = 0; i < g.edges.size(); ++i) {
        Edge e = g.edges[i];
        if (e.to.kind == RefKind::Data && e.to.index == kNone) continue;
        if (e.from.kind == RefKind::Literal) {
            if (k.owner[i] == kNone) continue;
            LiteralFacts& lit = k.literals[k.kept_as[k.owner[i]]];
            if (lit.edges_begin == lit.edges_end) lit.edges_begin = static_cast<std::uint32_t>(k.edges.size());
            lit.edges_end = static_cast<std::uint32_t>(k.edges.size() + 1);
            e.from.index = k.kept_as[k.owner[i]];
        }
        if (e.to.kind == RefKind::Call) {
            std::uint32_t& at = k.call_at[e.to.index];
            if (at == kNone) {
                at = static_cast<std::uint32_t>(k.calls.size());
                k.calls.push_back(g.calls[e.to.index]);
            }
            e.to.index = at;
        }
        k.edges.push_back(e);
    }
    // What was gathered becomes the spare lists of the next file.
    g.literals.swap(k.literals);
    g.edges.swap(k.edges);
    g.calls.swap(k.calls);
}

}  // namespace

// The tables and lists of one file's visit, kept cleared on each worker for the next file:
// most files are small, and tables made anew would grow again from their first slots for
// each. A collector made while another lives on the same worker starts from empty ones.
struct VisitTables {
    // Every name the facts or the symbols hold.
    NameTable name_table;
    TextIds label_ids;      // into facts->labels
    TextIds data_text_ids;  // into facts->data_texts

    // Scopes: 0 the module, then one per function, in the order met.
    struct Scope {
        std::uint32_t parent;
        bool globals = false;  // a global statement in it names some names of the module
    };
    std::vector<Scope> scopes;  // the module's is pushed when the collector is made
    std::vector<std::pair<std::uint32_t, std::string_view>> global_names;  // scope, name
    FlatIds<const Node*, PointerHash> function_scopes;

    // Symbols: a name of one scope that may hold a literal's value (a parameter, an imported
    // name, a name something flows into). Names that never do are not tracked at all, so a
    // read of a name costs one look-up, and only where its value lands somewhere.
    // Symbols by name entry and scope.
    FlatIds<std::uint64_t, PairHash> symbol_ids;
    std::vector<std::string_view> symbol_names;
    std::vector<std::uint8_t> symbol_scope_module;  // bound at module level by assignment

    std::vector<const Node*> literal_nodes;
    FlatIds<const Node*, PointerHash> groups;  // display -> group
    std::vector<const Node*> group_nodes;

    std::vector<Ref> targets;  // scratch: where the current site's value goes

    // Each data use met, with its label in facts->labels.
    TextIds use_ids;
    std::vector<std::pair<DataUse, std::uint32_t>> uses;

    Gathered gathered;
};

struct FlowCollector::Impl : VisitTables {
    const std::set<std::string, std::less<>>& translation_names;
    Gathered* const facts = &gathered;

    const Node* last_function = nullptr;
    std::uint32_t last_scope = 0;

    // A bit for the length and first and last letters of every symbol's name: most names
    // read are of no symbol, and most of those are told so without hashing the name.
    std::array<std::uint64_t, 64> symbol_filter{};

    static std::uint64_t symbol_key(std::uint32_t entry, std::uint32_t scope) {
        return std::uint64_t{entry} << 32 | scope;
    }
    static std::uint32_t filter_bit(std::string_view name) {
        if (name.empty()) return 0;
        const std::uint32_t key = static_cast<std::uint32_t>(name.size()) << 16 |
                                  std::uint32_t{static_cast<unsigned char>(name.front())} << 8 |
                                  static_cast<unsigned char>(name.back());
        return (key * 0x9E3779B1u) >> 20;
    }
    bool may_be_symbol(std::string_view name) const {
        const std::uint32_t bit = filter_bit(name);
        return (symbol_filter[bit >> 6] >> (bit & 63)) & 1;
    }

    std::uint32_t find_entry(std::string_view name) const {
        const NameTable::Slot* s = name_table.find(name_key(name), name);
        return s ? s->entry : kNone;
    }

    std::uint32_t find_symbol(std::uint32_t scope, std::string_view name) const {
        if (!may_be_symbol(name)) return kNone;
        const std::uint32_t e = find_entry(name);
        return e == kNone ? kNone : symbol_ids.find(symbol_key(e, scope));
    }

    std::uint32_t store_symbol(std::uint32_t scope, std::string_view name, bool assigned) {
        if (declared_global(scope, name)) scope = 0;
        const std::uint32_t e = name_table.find_or_add(name_key(name), name).entry;
        const std::uint32_t bit = filter_bit(name);
        symbol_filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        const auto fresh = static_cast<std::uint32_t>(symbol_names.size());
        const std::uint32_t id = symbol_ids.find_or_add(symbol_key(e, scope), fresh);
        if (id == fresh) {
            symbol_names.push_back(name);
            symbol_scope_module.push_back(0);
        }
        if (scope == 0 && assigned) symbol_scope_module[id] = 1;
        return id;
    }

    // The symbol a read of `name` in `scope` sees: the nearest enclosing scope's, as Python
    // resolves a name in a function. The caller has asked may_be_symbol() already.
    std::uint32_t read_symbol(std::uint32_t scope, std::string_view name) const {
        const std::uint32_t e = find_entry(name);
        if (e == kNone) return kNone;
        for (std::uint32_t s = scope;;) {
            if (declared_global(s, name)) s = 0;
            if (const std::uint32_t id = symbol_ids.find(symbol_key(e, s)); id != kNone) return id;
            if (s == 0) return kNone;
            s = scopes[s].parent;
        }
    }

    const Node* last_literal_node = nullptr;
    std::uint32_t last_literal = kNone;
    explicit Impl(const std::set<std::string, std::less<>>& names) : translation_names(names) {
        static_cast<VisitTables&>(*this) = std::exchange(kept_tables(), {});
        scopes.push_back(Scope{0, false});
        for (const std::string& name : names) {
            const std::uint32_t bit = filter_bit(name);
            translation_filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    }

    // The same bits for the names of translation calls: most calls are told apart from them
    // without a search of the set.
    std::array<std::uint64_t, 64> translation_filter{};
    bool translation_name(std::string_view name) const {
        const std::uint32_t bit = filter_bit(name);
        return ((translation_filter[bit >> 6] >> (bit & 63)) & 1) && translation_names.count(name);
    }

    ~Impl() {
        name_table.reset();
        label_ids.reset();
        data_text_ids.reset();
        function_scopes.reset();
        symbol_ids.reset();
        groups.reset();
        use_ids.reset();
        clear(uses);
        gathered.reset();
        clear(scopes);
        clear(global_names);
        clear(symbol_names);
        clear(symbol_scope_module);
        clear(literal_nodes);
        clear(group_nodes);
        clear(targets);
        kept_tables() = std::move(static_cast<VisitTables&>(*this));
    }

    static VisitTables& kept_tables() {
        static thread_local VisitTables kept;
        return kept;
    }

    std::uint32_t name_id(std::string_view name) {
        NameTable::Slot& s = name_table.find_or_add(name_key(name), name);
        if (s.id == kNone) {
            s.id = static_cast<std::uint32_t>(facts->names.size());
            facts->names.push_back(name);
        }
        return s.id;
    }

    // The uses of a value where it stands that need no look at a call: translated once.
    std::array<std::uint32_t, 3> place_labels{kNone, kNone, kNone};
    std::uint32_t place_label(int which) {
        std::uint32_t& id = place_labels[static_cast<std::size_t>(which)];
        if (id == kNone)
            id = label_id(which == 0 ? _("comparison operand") : which == 1 ? _("subscript index") : _("dictionary key"));
        return id;
    }

    std::uint32_t label_id(const std::string& label) {
        const std::uint32_t hash = TextIds::hash_of(label);
        const std::uint32_t known = label_ids.find(hash, [&](std::uint32_t id) { return facts->labels[id] == label; });
        if (known != kNone) return known;
        const auto id = static_cast<std::uint32_t>(facts->labels.size());
        facts->labels.push_back(label);
        label_ids.add(hash, id);
        return id;
    }

    std::uint32_t scope_of(const Node* function) {
        if (!function) return 0;
        if (function == last_function) return last_scope;
        const std::uint32_t found = function_scopes.find(function);
        const std::uint32_t s = found == kNone ? 0 : found;
        last_function = function;
        last_scope = s;
        return s;
    }

    const Node* last_class = nullptr;
    std::uint32_t last_class_name = kNone;

    [[gnu::noinline]] void add_function(const Node& def, const AncestorFacts& f) {
        const bool async = def.kind == Kind::AsyncFunctionDef;
        const auto scope = static_cast<std::uint32_t>(scopes.size());
        scopes.push_back(Scope{scope_of(f.function), false});
        function_scopes.find_or_add(&def, scope);
        FunctionFacts fn{};
        fn.name = name_id(tree::ident_at(def, async ? tree::AsyncFunctionDef_name : tree::FunctionDef_name));
        const bool method = def.parent && def.parent->kind == Kind::ClassDef;
        if (method && def.parent != last_class) {
            // The methods of a class come one after another.
            last_class = def.parent;
            last_class_name = name_id(tree::ident_at(*def.parent, ClassDef_name));
        }
        fn.class_name = method ? last_class_name : kNone;
        bool is_static = false;
        for (const Node* d : tree::list_at(def, async ? AsyncFunctionDef_decorators : FunctionDef_decorators))
            if (d && d->kind == Kind::Name && tree::name_id(*d) == "staticmethod") is_static = true;
        fn.skip_first = method && !is_static;
        const Node* args = tree::node_at(def, async ? AsyncFunctionDef_args : FunctionDef_args);
        fn.first_param = static_cast<std::uint32_t>(facts->param_names.size());
        fn.params = fn.positional = 0;
        if (args) {
            auto add_param = [&](const Node* a) {
                if (!a) return;
                const std::string_view n = tree::ident_at(*a, arg_arg);
                // The instance or class a method is called through holds no literal.
                const bool receiver = fn.skip_first && fn.params == 0;
                facts->param_names.push_back(n);
                facts->param_symbols.push_back(receiver ? kNone : store_symbol(scope, n, false));
                ++fn.params;
            };
            for (const Node* a : tree::list_at(*args, arguments_posonlyargs)) add_param(a);
            for (const Node* a : tree::list_at(*args, arguments_args)) add_param(a);
            fn.positional = fn.params;
            for (const Node* a : tree::list_at(*args, arguments_kwonlyargs)) add_param(a);
        }
        facts->functions.push_back(fn);
    }

    [[gnu::noinline]] void add_imports(const Node& node, const AncestorFacts& f) {
        const std::uint32_t scope = scope_of(f.function);
        const bool from = node.kind == Kind::ImportFrom;
        const std::string_view module = from ? tree::ident_at(node, tree::ImportFrom_module) : std::string_view{};
        const auto level = from ? static_cast<std::int32_t>(node.slot(ImportFrom_level).integer) : 0;
        for (const Node* alias : tree::list_at(node, from ? tree::ImportFrom_names : Import_names)) {
            if (!alias) continue;
            const std::string_view name = tree::ident_at(*alias, tree::alias_name);
            if (name == "*") continue;
            const std::string_view as = tree::ident_at(*alias, tree::alias_asname);
            std::string_view local = as;
            if (local.empty()) local = from ? name : name.substr(0, name.find('.'));
            if (from) store_symbol(scope, local, false);
            ImportFacts imp{scope, name_id(local), kNone, kNone, level};
            if (from) {
                imp.module = module.empty() ? kNone : name_id(module);
                imp.name = name_id(name);
            } else {
                imp.module = name_id(as.empty() ? local : name);
            }
            facts->imports.push_back(imp);
        }
    }

    // The value goes into the assignment target `t`; `value` is the part of the assigned
    // expression that stands for `t` (a display element by element), `level` how deep.
    void bind(const Node& t, const Node* value, int level, const Landing& l, std::uint32_t scope, bool class_body) {
        switch (t.kind) {
        case Kind::Name:
            if (class_body) targets.push_back(Ref{RefKind::Attr, name_id(tree::name_id(t))});
            else targets.push_back(Ref{RefKind::Symbol, store_symbol(scope, tree::name_id(t), true)});
            return;
        case Kind::Attribute: targets.push_back(Ref{RefKind::Attr, name_id(tree::attribute_attr(t))}); return;
        case Kind::Starred:
            if (const Node* v = tree::node_at(t, Starred_value)) bind(*v, nullptr, 2, l, scope, class_body);
            return;
        case Kind::Tuple:
        case Kind::List: {
            const pyast::NodeList ts = elements(t);
            if (value && is_display(*value) && level < 2 && l.index[level] >= 0) {
                const pyast::NodeList vs = elements(*value);
                const auto i = static_cast<std::size_t>(l.index[level]);
                if (vs.size() == ts.size() && i < ts.size() && ts[i] && ts[i]->kind != Kind::Starred) {
                    bind(*ts[i], vs[i], level + 1, l, scope, class_body);
                    return;
                }
            }
            if (value && is_display(*value)) return;  // no element known for the value: none
            for (const Node* e : ts)
                if (e) bind(*e, nullptr, 2, l, scope, class_body);
            return;
        }
        default: return;
        }
    }

    // Where the value of `site` lands: into `targets`. Returns whether it is passed on as an
    // argument of a call.
    // Whether a value handed to `p` by `c` may land anywhere the flow follows.
    static bool may_land(const Node& p, const Node& c) {
        switch (p.kind) {
        case Kind::Call: return tree::node_at(p, tree::Call_func) != &c;
        case Kind::keyword:
        case Kind::Compare:
        case Kind::Index:
        case Kind::Dict:
        case Kind::Assign:
        case Kind::AnnAssign:
        case Kind::AugAssign:
        case Kind::NamedExpr:
        case Kind::For:
        case Kind::AsyncFor:
        case Kind::comprehension: return true;
        default: return false;
        }
    }

    // The label of a use, found by what names it before it is put in words: a module meets
    // the same few uses again and again, and each is put in words and translated once.
    std::uint32_t use_label(const DataUse& use) {
        // The English words are a text of the program: where they stand tells them apart.
        const auto words = reinterpret_cast<std::uintptr_t>(use.english.data());
        const auto hash = static_cast<std::uint32_t>(word_hash(use.name) ^ (words * 0x9E3779B97F4A7C15ull >> 32));
        const std::uint32_t known = use_ids.find(hash, [&](std::uint32_t id) {
            const DataUse& u = uses[id].first;
            return u.english.data() == use.english.data() && u.english.size() == use.english.size() && u.name == use.name;
        });
        if (known != kNone) return uses[known].second;
        const std::uint32_t label = label_id(use.text());
        use_ids.add(hash, static_cast<std::uint32_t>(uses.size()));
        uses.emplace_back(use, label);
        return label;
    }

    // The label of the data use where `carrier` stands, kNone for none.
    std::uint32_t use_at(const Node& carrier, std::string_view text) {
        const std::optional<DataUse> found = find_data_use_at(carrier, text);
        return found ? use_label(*found) : kNone;
    }

    // `no_use_there`: the data-use rule already found no use of the value where the carrier
    // stands, so data_use_at() need not ask again.
    bool land(const Landing& l, const AncestorFacts& f, std::string_view text, bool name_site,
              bool no_use_there = false) {
        const Node& c = *l.carrier;
        const Node* p = c.parent;
        if (!p) return false;
        const std::uint32_t scope = scope_of(f.function);
        switch (p->kind) {
        case Kind::Compare:
            if (!(name_site && trivial_comparison(*p))) targets.push_back(Ref{RefKind::Data, place_label(0)});
            return false;
        case Kind::Index:
            if (p->parent && p->parent->kind == Kind::Subscript) targets.push_back(Ref{RefKind::Data, place_label(1)});
            return false;
        case Kind::Dict:
            if (is_key_of(*p, c)) targets.push_back(Ref{RefKind::Data, place_label(2)});
            return false;
        case Kind::Call: {
            if (tree::node_at(*p, tree::Call_func) == &c || c.kind == Kind::Starred) return false;
            // Where the site's nearest call is this one, the visitor already knows which
            // argument holds the value.
            const std::int32_t position =
                p == f.call ? f.call_arg_index : index_in(tree::list_at(*p, tree::Call_args), &c);
            CallInfo& info = call_info(*p);
            if (info.kind == CallInfo::Iface) {
                targets.push_back(Ref{RefKind::Iface, 0});
                return false;
            }
            if (info.fills) {
                // `lines.append(value)`: the value is now the container's.
                const Node* receiver = tree::node_at(*tree::node_at(*p, tree::Call_func), tree::Attribute_value);
                bind(*receiver, nullptr, 2, l, scope, false);
                return false;
            }
            // The use of a call's argument depends only on whether it is the first one.
            std::uint32_t& use = position == 0 ? info.first_use : info.later_use;
            if (use == kUnknown) {
                use = kNone;
                if (!no_use_there) use = use_at(c, text);
            }
            if (use != kNone) {
                targets.push_back(Ref{RefKind::Data, use});
                return false;
            }
            return call_site(info, position, kNone);
        }
        case Kind::keyword: {
            const std::string_view keyword = tree::ident_at(*p, tree::keyword_arg);
            const Node* call = p->parent;
            if (keyword.empty() || !call || call->kind != Kind::Call) return false;
            if (!no_use_there)
                if (const std::uint32_t use = use_at(c, text); use != kNone) {
                    targets.push_back(Ref{RefKind::Data, use});
                    return false;
                }
            CallInfo& info = call_info(*call);
            if (interface_keyword(keyword) || info.kind == CallInfo::Iface) {
                targets.push_back(Ref{RefKind::Iface, 0});
                return false;
            }
            return call_site(info, -1, name_id(keyword));
        }
        case Kind::Assign: {
            if (tree::node_at(*p, tree::Assign_value) != &c) return false;
            const bool class_body = p->parent && p->parent->kind == Kind::ClassDef;
            const Landing at = indexed(l);
            for (const Node* t : tree::list_at(*p, tree::Assign_targets))
                if (t) bind(*t, &c, 0, at, scope, class_body);
            return false;
        }
        case Kind::AnnAssign:
            if (tree::node_at(*p, AnnAssign_value) == &c)
                if (const Node* t = tree::node_at(*p, tree::AnnAssign_target))
                    bind(*t, &c, 0, indexed(l), scope, p->parent && p->parent->kind == Kind::ClassDef);
            return false;
        case Kind::AugAssign:
            if (tree::node_at(*p, AugAssign_value) == &c)
                if (const Node* t = tree::node_at(*p, AugAssign_target)) bind(*t, nullptr, 2, l, scope, false);
            return false;
        case Kind::NamedExpr:
            if (tree::node_at(*p, NamedExpr_value) == &c)
                if (const Node* t = tree::node_at(*p, NamedExpr_target)) bind(*t, nullptr, 2, l, scope, false);
            return false;
        case Kind::For:
        case Kind::AsyncFor:
        case Kind::comprehension: {
            const int iter_field = p->kind == Kind::For        ? For_iter
                                   : p->kind == Kind::AsyncFor ? AsyncFor_iter
                                                               : tree::comprehension_iter;
            const int target_field = p->kind == Kind::For        ? For_target
                                     : p->kind == Kind::AsyncFor ? AsyncFor_target
                                                                 : comprehension_target;
            if (tree::node_at(*p, iter_field) != &c) return false;
            const Node* t = tree::node_at(*p, target_field);
            if (!t) return false;
            if (is_display(c) || c.kind == Kind::Set) {
                // One element of the display stands for the target.
                const pyast::NodeList es = elements(c);
                const Landing at = indexed(l);
                if (at.index[0] < 0 || static_cast<std::size_t>(at.index[0]) >= es.size()) return false;
                Landing inner{&c, nullptr, {at.index[1], -1}};
                bind(*t, es[static_cast<std::size_t>(at.index[0])], 0, inner, scope, false);
            } else if (t->kind == Kind::Name) {
                bind(*t, nullptr, 2, l, scope, false);
            }
            return false;
        }
        default: return false;
        }
    }

    // `x is None`, `x == ""` and alike test for a missing value, not a value.
    static bool trivial_comparison(const Node& compare) {
        for (pyast::Op op : compare.ops())
            if (op == pyast::Op::Is || op == pyast::Op::IsNot) return true;
        auto trivial = [](const Node* n) {
            if (!n || n->kind != Kind::Constant) return false;
            const pyast::ConstantValue& v = n->slot(tree::Constant_value).constant;
            return v.type == pyast::ConstType::None || (v.type == pyast::ConstType::Str && v.size == 0);
        };
        if (trivial(tree::node_at(compare, Compare_left))) return true;
        for (const Node* n : tree::list_at(compare, Compare_comparators))
            if (trivial(n)) return true;
        return false;
    }

    // What a call is, worked out once for all the values passed to it: a widget or
    // translation call, a console or log call, a call the flow may follow, or none (no name).
    struct CallInfo {
        enum Kind : std::uint8_t { None, Iface, Console, Follow };
        const Node* call = nullptr;
        Kind kind = None;
        // The names of the callee and of the receiver it is called on, given ids once a call
        // site names them.
        std::string_view name_text, receiver_text;
        std::uint32_t name = kNone;
        std::uint32_t receiver = kNone;
        bool method = false;
        bool fills = false;  // a method that puts its argument into a named container
        std::uint32_t first_use = kUnknown;  // label of a first argument's use, kNone for none
        std::uint32_t later_use = kUnknown;
    };
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFEu;
    std::array<CallInfo, 16> call_cache{};

    CallInfo& call_info(const Node& call) {
        CallInfo& info = call_cache[(reinterpret_cast<std::uintptr_t>(&call) >> 4) & 15];
        if (info.call == &call) return info;
        info = CallInfo{};
        info.call = &call;
        const Node* func = tree::node_at(call, tree::Call_func);
        const std::string_view name = call_name(call);
        if (!func || name.empty()) return info;
        if (interface_call(name) || (func->kind == Kind::Name && translation_name(name)) ||
            (func->kind == Kind::Attribute && is_known_gettext_method_name(name))) {
            info.kind = CallInfo::Iface;
            return info;
        }
        if (in_table(CONSOLE_OR_LOG_CALL_NAMES, name)) {
            info.kind = CallInfo::Console;
            return info;
        }
        info.kind = CallInfo::Follow;
        info.name_text = name;
        info.method = func->kind == Kind::Attribute;
        if (info.method) {
            const Node* receiver = tree::node_at(*func, tree::Attribute_value);
            if (receiver && receiver->kind == Kind::Name) info.receiver_text = tree::name_id(*receiver);
            info.fills = receiver && (receiver->kind == Kind::Name || receiver->kind == Kind::Attribute) &&
                         in_table(CONTAINER_FILLING_METHODS, name);
        }
        return info;
    }

    bool call_site(CallInfo& info, std::int32_t position, std::uint32_t keyword) {
        if (info.kind != CallInfo::Follow) return false;
        if (info.name == kNone) {
            info.name = name_id(info.name_text);
            if (!info.receiver_text.empty()) info.receiver = name_id(info.receiver_text);
        }
        facts->calls.push_back(CallSite{info.name, info.receiver, keyword, position, info.method});
        targets.push_back(Ref{RefKind::Call, static_cast<std::uint32_t>(facts->calls.size() - 1)});
        return true;
    }

    void emit(Ref from) {
        for (const Ref& to : targets) facts->edges.push_back(Edge{from, to});
        targets.clear();
    }

    // Most names read are of no symbol: that is asked before any climb.
    [[gnu::noinline]] void name_site(const Node& n, const AncestorFacts& f) {
        const std::uint32_t symbol = read_symbol(scope_of(f.function), tree::name_id(n));
        if (symbol == kNone) return;
        const Landing l = landing_of(n, f.carrier);
        const Node* p = l.carrier->parent;
        if (!p || !may_land(*p, *l.carrier)) return;
        targets.clear();
        land(l, f, {}, true);
        emit(Ref{RefKind::Symbol, symbol});
    }

    // Whether the parent of `c` may carry its value on or be one of the places where an
    // attribute counts: most attributes read stand where neither is so (an assigned value, a
    // statement of their own), told before any climb.
    static bool may_count_at(const Node& c) {
        const Node* p = c.parent;
        if (!p) return false;
        switch (p->kind) {
        case Kind::Compare:
        case Kind::Index:
        case Kind::Dict:
        case Kind::Call:
        case Kind::keyword: return true;
        default: return carries(*p, c);
        }
    }

    // An attribute counts where its value is compared, used as a key or written, and where it
    // is shown in a widget.
    [[gnu::noinline]] void attribute_site(const Node& n, const AncestorFacts& f) {
        if (!may_count_at(f.carrier ? *f.carrier : n)) return;
        const Landing l = landing_of(n, f.carrier);
        const Node* p = l.carrier->parent;
        if (!p) return;
        switch (p->kind) {
        case Kind::Compare:
        case Kind::Index:
        case Kind::Dict: break;
        case Kind::Call: {
            if (tree::node_at(*p, tree::Call_func) == l.carrier) return;
            const std::string_view name = call_name(*p);
            if (!counts_attribute(name)) return;
            break;
        }
        case Kind::keyword:
            if (!interface_keyword(tree::ident_at(*p, tree::keyword_arg))) return;
            break;
        default: return;
        }
        targets.clear();
        land(l, f, {}, true);
        emit(Ref{RefKind::Attr, name_id(tree::attribute_attr(n))});
    }

    // A literal where it stands: a dictionary key, subscript or compared value gives its text
    // a use for the whole project.
    void text_use(const Node& literal, const AncestorFacts& f, std::string_view text) {
        const Node* c = f.carrier ? f.carrier : &literal;
        const Node* p = c->parent;
        if (!p || text.empty()) return;
        if (p->kind == Kind::Compare) data_text(text, 0);
        else if (p->kind == Kind::Index && p->parent && p->parent->kind == Kind::Subscript) data_text(text, 1);
        else if (p->kind == Kind::Dict && is_key_of(*p, *c)) data_text(text, 2);
    }
    [[gnu::noinline]] void data_text(std::string_view text, int use) {
        const std::uint32_t hash = TextIds::hash_of(text);
        if (data_text_ids.find(hash, [&](std::uint32_t id) { return facts->data_texts[id].text == text; }) != kNone)
            return;
        data_text_ids.add(hash, static_cast<std::uint32_t>(facts->data_texts.size()));
        facts->data_texts.push_back(DataText{text, place_label(use)});
    }

    // The data-use rule puts the use it found in the reason of its rating, in the words the
    // project's flow gives its own ("used as data: {use}"): the use is read back from there
    // instead of being worked out again. The words around the use, found once per module by
    // filling in a mark; none where they do not hold the use exactly once.
    std::string rule_reason;  // of the last finding the rule found a use for
    std::optional<std::pair<std::string, std::string>> reason_words;
    bool reason_words_known = false;
    std::optional<std::string_view> rule_use() {
        if (!reason_words_known) {
            reason_words_known = true;
            const std::string mark = "\x01";
            std::string filled;
            try {
                filled = text::format_named(_("used as data: {use}"), {{"use", mark}});
            } catch (const Error&) {
                filled = text::format_named("used as data: {use}", {{"use", mark}});
            }
            const std::size_t at = filled.find(mark);
            if (at != std::string::npos && filled.find(mark, at + 1) == std::string::npos)
                reason_words.emplace(filled.substr(0, at), filled.substr(at + 1));
        }
        if (!reason_words) return std::nullopt;
        const auto& [before, after] = *reason_words;
        const std::string_view reason = rule_reason;
        if (reason.size() < before.size() + after.size() || !reason.starts_with(before) || !reason.ends_with(after))
            return std::nullopt;
        return reason.substr(before.size(), reason.size() - before.size() - after.size());
    }

    // Whether the display that carries a value is taken apart into targets element by element:
    // its elements are then no neighbours.
    static bool unpacked(const Landing& l) {
        const Node* p = l.carrier->parent;
        if (!p) return false;
        auto tuple = [](const Node* t) { return t && is_display(*t); };
        switch (p->kind) {
        case Kind::Assign:
            for (const Node* t : tree::list_at(*p, tree::Assign_targets))
                if (tuple(t)) return true;
            return false;
        case Kind::For: return tuple(tree::node_at(*p, For_target));
        case Kind::AsyncFor: return tuple(tree::node_at(*p, AsyncFor_target));
        case Kind::comprehension: return tuple(tree::node_at(*p, comprehension_target));
        default: return false;
        }
    }

    [[gnu::noinline]] void literal_site(const Node& n, const AncestorFacts& f, std::string_view text) {
        LiteralFacts& lit = facts->literals[last_literal];
        targets.clear();
        const Landing l = landing_of(n, f.carrier);
        // The carrier the data-use rule looked at for the finding.
        const Node* c = f.carrier ? f.carrier : &n;
        if (l.carrier->parent) {
            if (lit.open) lit.passed_on = land(l, f, text, false, l.carrier == c);
            else bind_only(l, f);
        }
        lit.edges_begin = static_cast<std::uint32_t>(facts->edges.size());
        emit(Ref{RefKind::Literal, last_literal});
        lit.edges_end = static_cast<std::uint32_t>(facts->edges.size());
        if (n.parent && is_display(*n.parent) && !unpacked(l)) {
            const auto fresh = static_cast<std::uint32_t>(group_nodes.size());
            lit.group = groups.find_or_add(n.parent, fresh);
            if (lit.group == fresh) group_nodes.push_back(n.parent);
        }
        if (!lit.open && lit.group != kNone) {
            // Its neighbours in a display take its use: where it stands, or a command or code
            // of more than one word (a lone word says little about the words beside it).
            lit.seed_label = use_at(*c, text);
            if (lit.seed_label == kNone && text.find(' ') != std::string_view::npos && has_letter_pair(text)) {
                if (const std::optional<std::string_view> use = rule_use()) lit.seed_label = label_id(std::string(*use));
                else if (const std::optional<std::string> found = data_use(n, text)) lit.seed_label = label_id(*found);
            }
        }
    }

    // A literal the data-use rule found a use for follows no edge of its own: of the places its
    // value lands, only the names it is bound to count, as symbols the reads of them follow.
    void bind_only(const Landing& l, const AncestorFacts& f) {
        const Node& c = *l.carrier;
        const Node& p = *c.parent;
        switch (p.kind) {
        case Kind::Call: {
            // `lines.append(value)`: the container is bound.
            const Node* func = tree::node_at(p, tree::Call_func);
            if (func == &c || c.kind == Kind::Starred || !func || func->kind != Kind::Attribute ||
                !in_table(CONTAINER_FILLING_METHODS, tree::attribute_attr(*func)))
                return;
            const CallInfo& info = call_info(p);
            if (info.kind == CallInfo::Follow && info.fills)
                bind(*tree::node_at(*func, tree::Attribute_value), nullptr, 2, l, scope_of(f.function), false);
            return;
        }
        case Kind::Assign:
        case Kind::AnnAssign:
        case Kind::AugAssign:
        case Kind::NamedExpr:
        case Kind::For:
        case Kind::AsyncFor:
        case Kind::comprehension: land(l, f, {}, false, true); return;
        default: return;
        }
    }

    // Most names and attributes are the receiver of an attribute or the callee of a call, whose
    // value goes nowhere the flow follows: told at once, before any climb.
    static bool hands_value_on(const Node& n) {
        const Node* p = n.parent;
        if (!p) return false;
        if (p->kind == Kind::Call) return tree::node_at(*p, tree::Call_func) != &n;
        if (p->kind != Kind::Attribute) return true;
        const Node* call = p->parent;
        return call && call->kind == Kind::Call && tree::node_at(*call, tree::Call_func) == p &&
               keeps_value(tree::attribute_attr(*p));
    }

    [[gnu::noinline]] void string_site(const Node& n, const AncestorFacts& f) {
        const std::string_view text = tree::str_constant(n)->text();
        if (&n == last_literal_node) literal_site(n, f, text);
        text_use(n, f, text);
    }

    // The visitor calls see() for every node of the kinds it wants, and most need nothing: the
    // work on the others stays out of line, one call each, so the calls that return at once
    // stay cheap.
    void see(const Node& n, const AncestorFacts& f) {
        // Names are most of the nodes: told before the others.
        if (n.kind == Kind::Name) {
            if (ctx_of(n) == pyast::Ctx::Load && may_be_symbol(tree::name_id(n)) && hands_value_on(n)) name_site(n, f);
            return;
        }
        switch (n.kind) {
        case Kind::Attribute:
            if (ctx_of(n) == pyast::Ctx::Load && hands_value_on(n)) attribute_site(n, f);
            return;
        case Kind::Constant:
            if (tree::str_constant(n)) string_site(n, f);
            return;
        case Kind::JoinedStr:
            if (&n == last_literal_node) literal_site(n, f, {});
            return;
        case Kind::FunctionDef:
        case Kind::AsyncFunctionDef: add_function(n, f); return;
        case Kind::Import:
        case Kind::ImportFrom: add_imports(n, f); return;
        case Kind::Global: add_globals(n, f); return;
        default: return;
        }
    }

    [[gnu::noinline]] void add_globals(const Node& n, const AncestorFacts& f) {
        // At module level a global statement changes nothing.
        const std::uint32_t scope = scope_of(f.function);
        if (scope == 0) return;
        scopes[scope].globals = true;
        const pyast::IdentSpan ids = n.slot(Global_names).idents;
        for (std::uint32_t i = 0; i < ids.size; ++i) global_names.emplace_back(scope, ids.data[i].view());
    }

    bool declared_global(std::uint32_t scope, std::string_view name) const {
        if (!scopes[scope].globals) return false;
        for (const auto& [s, n] : global_names)
            if (s == scope && n == name) return true;
        return false;
    }

    FileFlowFactsPtr finish() {
        std::vector<bool> has_in(symbol_names.size(), false), has_out(symbol_names.size(), false);
        for (const Edge& e : facts->edges) {
            if (e.from.kind == RefKind::Symbol) has_out[e.from.index] = true;
            if (e.to.kind == RefKind::Symbol) has_in[e.to.index] = true;
        }
        // A plain call of a name the module neither defines nor imports (a builtin) goes nowhere.
        std::vector<bool> callable(facts->names.size(), false);
        for (const FunctionFacts& fn : facts->functions) {
            if (fn.class_name == kNone) callable[fn.name] = true;
            else if (facts->names[fn.name] == "__init__") callable[fn.class_name] = true;
        }
        for (const ImportFacts& imp : facts->imports)
            if (imp.name != kNone) callable[imp.local] = true;
        for (Edge& e : facts->edges) {
            if (e.to.kind != RefKind::Call) continue;
            const CallSite& c = facts->calls[e.to.index];
            if (c.method || callable[c.name]) continue;
            e.to = Ref{RefKind::Data, kNone};
            if (e.from.kind != RefKind::Literal) e.from = Ref{RefKind::Data, kNone};
        }
        // A module-level name assigned a value is also the attribute of the module; a name
        // imported from a module is that module's attribute.
        for (std::uint32_t s = 0; s < symbol_names.size(); ++s)
            if (symbol_scope_module[s] && has_in[s])
                facts->edges.push_back(Edge{Ref{RefKind::Symbol, s}, Ref{RefKind::Attr, name_id(symbol_names[s])}});
        for (const ImportFacts& imp : facts->imports) {
            if (imp.name == kNone) continue;
            const std::uint32_t symbol = find_symbol(imp.scope, facts->names[imp.local]);
            if (symbol != kNone && has_out[symbol])
                facts->edges.push_back(Edge{Ref{RefKind::Attr, imp.name}, Ref{RefKind::Symbol, symbol}});
        }
        // A stored name beside a `_()` of the same text in one display.
        std::vector<std::vector<std::string>> own(group_nodes.size());
        for (std::size_t g = 0; g < group_nodes.size(); ++g) {
            for (const Node* e : elements(*group_nodes[g])) {
                if (!e || e->kind != Kind::Call) continue;
                const Node* func = tree::node_at(*e, tree::Call_func);
                if (!func || func->kind != Kind::Name || !translation_names.count(tree::name_id(*func))) continue;
                const pyast::NodeList args = tree::list_at(*e, tree::Call_args);
                if (args.empty() || !args[0]) continue;
                if (const pyast::ConstantValue* v = tree::str_constant(*args[0]))
                    own[g].push_back(lower_text(v->text()));
            }
        }
        for (std::size_t i = 0; i < facts->literals.size(); ++i) {
            LiteralFacts& lit = facts->literals[i];
            if (lit.group == kNone || own[lit.group].empty()) continue;
            const pyast::ConstantValue* v = tree::str_constant(*literal_nodes[i]);
            const std::vector<std::string>& texts = own[lit.group];
            if (v && std::find(texts.begin(), texts.end(), lower_text(v->text())) != texts.end())
                lit.beside_own_label = true;
        }
        keep_what_rates(*facts);
        // Parameters by the module's name ids, so the project looks each name up once.
        std::vector<std::uint32_t> param_ids(facts->param_names.size());
        for (std::size_t p = 0; p < param_ids.size(); ++p) param_ids[p] = name_id(facts->param_names[p]);
        std::vector<std::size_t> data_text_hashes(facts->data_texts.size());
        for (std::size_t i = 0; i < data_text_hashes.size(); ++i)
            data_text_hashes[i] = std::hash<std::string_view>{}(facts->data_texts[i].text);
        facts->function_head.assign(facts->names.size(), kNone);
        facts->constructor_head.assign(facts->names.size(), kNone);
        facts->function_next.assign(facts->functions.size(), kNone);
        for (std::size_t i = facts->functions.size(); i-- > 0;) {
            const FunctionFacts& fn = facts->functions[i];
            std::uint32_t* head = fn.class_name == kNone                  ? &facts->function_head[fn.name]
                                  : facts->names[fn.name] == "__init__" ? &facts->constructor_head[fn.class_name]
                                                                        : nullptr;
            if (!head) continue;
            facts->function_next[i] = *head;
            *head = static_cast<std::uint32_t>(i);
        }
        facts->name_hashes.resize(facts->names.size());
        for (std::size_t i = 0; i < facts->names.size(); ++i) facts->name_hashes[i] = short_hash(facts->names[i]);
        // The facts leave the tree and the growing lists: one block holds them all.
        FileFlowFactsPtr out(new FileFlowFacts);
        out->symbols = static_cast<std::uint32_t>(symbol_names.size());
        out->package = facts->package;
        std::vector<std::string_view> label_views(facts->labels.begin(), facts->labels.end());
        auto lay_out = [&](BlockLayout& at) {
            const std::span<std::string_view> names = at.list(facts->names);
            const std::span<std::string_view> labels = at.list(label_views);
            const std::span<DataText> data_texts = at.list(facts->data_texts);
            out->names = names;
            out->param_ids = at.list(param_ids);
            out->labels = labels;
            out->data_texts = data_texts;
            out->param_symbols = at.list(facts->param_symbols);
            out->edges = at.list(facts->edges);
            out->calls = at.list(facts->calls);
            out->functions = at.list(facts->functions);
            out->imports = at.list(facts->imports);
            out->literals = at.list(facts->literals);
            out->function_head = at.list(facts->function_head);
            out->constructor_head = at.list(facts->constructor_head);
            out->function_next = at.list(facts->function_next);
            out->name_hashes = at.list(facts->name_hashes);
            out->data_text_hashes = at.list(data_text_hashes);
            auto texts = [](BlockLayout& in, const auto& from, std::span<std::string_view> to) {
                for (std::size_t i = 0; i < from.size(); ++i) {
                    const std::string_view t = in.text(from[i]);
                    if (!to.empty()) to[i] = t;
                }
            };
            texts(at, facts->names, names);
            texts(at, label_views, labels);
            for (std::size_t i = 0; i < facts->data_texts.size(); ++i) {
                const std::string_view t = at.text(facts->data_texts[i].text);
                if (!data_texts.empty()) data_texts[i].text = t;
            }
            out->module = at.text(facts->module);
        };
        BlockLayout measure(nullptr);
        lay_out(measure);
        out->block = std::make_unique_for_overwrite<std::byte[]>(measure.used());
        BlockLayout fill(out->block.get());
        lay_out(fill);
        return out;
    }
};

FlowCollector::FlowCollector(std::string rel_file, const std::set<std::string, std::less<>>& translation_call_names)
    : impl_(std::make_unique<Impl>(translation_call_names)) {
    // The dotted module name: "pkg/mod.py" is pkg.mod, "pkg/__init__.py" the package pkg.
    std::string module;
    for (char ch : rel_file) module += (ch == '/' || ch == '\\') ? '.' : ch;
    if (module.ends_with(".py")) module.resize(module.size() - 3);
    if (module == "__init__" || module.ends_with(".__init__")) {
        impl_->facts->package = true;
        module.resize(module.size() >= 9 ? module.size() - 9 : 0);
    }
    impl_->facts->module = std::move(module);
}

FlowCollector::~FlowCollector() = default;

void FlowCollector::finding(std::size_t index, const Node& literal, const Confidence& rating) {
    Impl& d = *impl_;
    d.last_literal_node = &literal;
    d.last_literal = static_cast<std::uint32_t>(d.facts->literals.size());
    LiteralFacts lit{static_cast<std::uint32_t>(index)};
    lit.open = rating.data_rule != Confidence::DataRule::use_found;
    // The reason goes with the finding before see() reads it; only an element of a display
    // can give its use to others.
    if (!lit.open && literal.parent && is_display(*literal.parent)) d.rule_reason.assign(rating.reason);
    d.facts->literals.push_back(lit);
    d.literal_nodes.push_back(&literal);
}

void FlowCollector::see(const Node& node, const AncestorFacts& facts) { impl_->see(node, facts); }

void FlowCollector::see_fields(const Node& joined_str, const AncestorFacts& facts) {
    AncestorFacts inner = facts;
    inner.carrier = nullptr;
    std::vector<const Node*> stack;
    joined_str.for_each_child([&](const Node& c) { stack.push_back(&c); });
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->kind == Kind::Name || n->kind == Kind::Attribute) impl_->see(*n, inner);
        if (n->kind == Kind::Lambda) continue;
        n->for_each_child([&](const Node& c) { stack.push_back(&c); });
    }
}

FileFlowFactsPtr FlowCollector::finish() { return impl_->finish(); }

}  // namespace lingwell::scanner
