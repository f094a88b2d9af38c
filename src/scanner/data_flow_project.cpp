// The value flow over a whole project. Each module's facts join in discovery order while the
// scan merges them, and are taken apart at once into the project's own compact lists: names get
// project-wide ids (hashed by the module's own worker) and are kept once, every edge between
// symbols and attribute names is numbered then, and modules, functions, classes' methods and
// the texts used as data are indexed, so the module's facts can go. What is left for the end
// needs the whole project: the calls (their callee may lie in a later module) and the method
// hubs. The edges then form one graph whose nodes are symbols, attribute names and method hubs;
// what reaches a data use, and what reaches the interface, is found by two walks against the
// edges, so the work stays linear in the number of edges and the result depends only on the
// discovery order of files.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/i18n.hpp"
#include "scanner/data_flow.hpp"
#include "scanner/data_flow_facts.hpp"
#include "text/format.hpp"

namespace lingwell::scanner {

using namespace flow;

namespace {

// `translated` is `_` of `english`; a translation whose placeholder does not fit is passed over.
std::string fill_use(const std::string& translated, std::string_view english, std::string_view value) {
    try {
        return text::format_named(translated, {{"use", std::string(value)}});
    } catch (const Error&) {
        return text::format_named(english, {{"use", std::string(value)}});
    }
}

// Ids of keys whose hash the caller has worked out: open addressing, one allocation per growth.
template <class Key>
class HashedIds {
public:
    HashedIds() = default;
    // Room for `expected` keys before the first growth.
    explicit HashedIds(std::size_t expected) {
        std::size_t size = 16;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, Slot{});
    }
    // The id of `key`, or `fresh` after storing it with that id when it is new.
    std::uint32_t find_or_add(const Key& key, std::size_t hash, std::uint32_t fresh) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        Slot& s = slots_[probe(key, hash)];
        if (s.id != kNone) return s.id;
        s = Slot{key, hash, fresh};
        ++size_;
        return fresh;
    }
    std::uint32_t find(const Key& key, std::size_t hash) const {
        return slots_.empty() ? kNone : slots_[probe(key, hash)].id;
    }
    // Room for `more` keys without growing, and the fetching ahead of the slot where the
    // look-up of `hash` begins (see TextIds).
    void reserve(std::size_t more) {
        while ((size_ + more + 1) * 2 > slots_.size()) grow();
    }
    void fetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
    // The id of the key of `hash` that `same(key)` accepts: the key is looked at only where the
    // hashes agree.
    template <class Same>
    std::uint32_t find_if(std::size_t hash, Same&& same) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask)
            if (slots_[i].id == kNone || (slots_[i].hash == hash && same(slots_[i].key))) return slots_[i].id;
    }

private:
    struct Slot {
        Key key{};
        std::size_t hash = 0;
        std::uint32_t id = kNone;
    };
    std::size_t probe(const Key& key, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask)
            if (slots_[i].id == kNone || (slots_[i].hash == hash && slots_[i].key == key)) return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.id != kNone) slots_[probe(s.key, s.hash)] = s;
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// Ids of texts kept in a list of the caller's, by their hash: a slot holds only the id and part
// of the hash, so the table of a project's names stays small enough to be read fast.
class TextIds {
public:
    // The id of `text` among `texts`, or `fresh` after storing it with that id when it is new
    // (the caller then appends it to `texts`).
    std::uint32_t find_or_add(const std::vector<std::string_view>& texts, std::string_view text, std::size_t hash,
                              std::uint32_t fresh) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        const auto tag = static_cast<std::uint32_t>(hash >> 32) | 1u;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.tag == 0) {
                s = Slot{tag, static_cast<std::uint32_t>(hash), fresh};
                ++size_;
                return fresh;
            }
            if (s.tag == tag && s.low == static_cast<std::uint32_t>(hash) && texts[s.id] == text) return s.id;
        }
    }
    // Room for `more` keys without growing, so that the slots a look-up will read can be
    // fetched ahead.
    void reserve(std::size_t more) {
        while ((size_ + more + 1) * 2 > slots_.size()) grow();
    }
    // A project's table is far larger than the caches: the look-ups of a module's names fetch
    // ahead in three steps, the slot, then the text's view, then the text, each step reading
    // only what the one before it fetched.
    void fetch_slot(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
    void fetch_view(const std::vector<std::string_view>& texts, std::size_t hash) const {
        if (const Slot* s = first_match(hash)) __builtin_prefetch(&texts[s->id]);
    }
    void fetch_text(const std::vector<std::string_view>& texts, std::size_t hash) const {
        if (const Slot* s = first_match(hash)) __builtin_prefetch(texts[s->id].data());
    }

private:
    struct Slot {
        std::uint32_t tag = 0;  // the hash's high half, never 0 in a used slot
        std::uint32_t low = 0;  // its low half
        std::uint32_t id = 0;
    };
    // The slot where the look-up of `hash` begins, when it holds that hash.
    const Slot* first_match(std::size_t hash) const {
        const Slot& s = slots_[hash & (slots_.size() - 1)];
        return s.tag == (static_cast<std::uint32_t>(hash >> 32) | 1u) && s.low == static_cast<std::uint32_t>(hash) ? &s
                                                                                                                : nullptr;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.tag == 0) continue;
            std::size_t i = s.low & mask;
            while (slots_[i].tag != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

std::size_t id_hash(std::uint64_t v) noexcept {
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(v ^ (v >> 31));
}

// Texts may be long: the library's hash reads them a word at a time.
std::size_t text_hash(std::string_view text) noexcept { return std::hash<std::string_view>{}(text); }

// Texts that must stay where they are while more are added: kept in chunks that never move.
class TextStore {
public:
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > left_) {
            const std::size_t size = std::max<std::size_t>(text.size(), kChunk);
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            at_ = chunks_.back().get();
            left_ = size;
        }
        std::memcpy(at_, text.data(), text.size());
        const std::string_view out(at_, text.size());
        at_ += text.size();
        left_ -= text.size();
        return out;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* at_ = nullptr;
    std::size_t left_ = 0;
};

// A function a call may name, and the parameters the call does not pass (self, cls).
struct FnRef {
    std::uint32_t fn;
    std::uint32_t offset;
};

// One argument place of every project method of one name: name and keyword by project id
// (kNone for a positional place), and the position (-1 for a keyword).
struct HubKey {
    std::uint32_t name;
    std::uint32_t keyword;
    std::int32_t position;
    bool operator==(const HubKey&) const = default;
    std::size_t hash() const noexcept {
        return id_hash((std::uint64_t{name} << 32 | keyword) ^ static_cast<std::uint32_t>(position) * 0xC2B2AE3Dull);
    }
};

// A pair of project ids: (file, name), (method name, parameter name).
struct PairKey {
    std::uint32_t first, second;
    bool operator==(const PairKey&) const = default;
    std::size_t hash() const noexcept { return id_hash(std::uint64_t{first} << 32 | second); }
};

// Where a value goes, before the calls are resolved: a node, or (with this bit) a call.
constexpr std::uint32_t kCallBit = 0x80000000u;
constexpr std::uint32_t kHubResult = 0xFFFFFFFFu;  // a call that goes to its method hub

void run_shared(const ProjectFlow::ShareOut& share, std::size_t count, const std::function<void(std::size_t)>& task) {
    if (share && count > 1) {
        share(count, task);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) task(i);
}

}  // namespace

struct ProjectFlow::Impl {
    struct File {
        std::size_t first;         // where its findings begin in the project's
        std::string_view module;   // dotted module name (kept)
        bool package;              // an __init__ module
        std::uint32_t imports_begin, imports_end;
        std::uint32_t calls_begin, calls_end;
        std::uint32_t literals_begin, literals_end;
    };
    std::vector<File> files;
    std::uint32_t nodes = 0;  // symbols and attribute names so far; the hubs come at the end
    TextStore kept;

    // Project name ids; the keys are the project's one copy of each name.
    TextIds name_ids;
    std::vector<std::string_view> name_texts;
    std::vector<std::uint32_t> attr_node;  // by name id, kNone until an edge names the attribute

    // Every function's parameters: the symbol node (kNone for the instance or class of a
    // method) and the name id.
    std::vector<std::uint32_t> param_node, param_name;
    struct Fn {
        std::uint32_t first_param, params, positional;
        std::uint32_t next;  // the next function of its name in its module (see fn_heads)
    };
    std::vector<Fn> functions;
    // The first module-level function, and the first class's __init__, of each (file, name).
    HashedIds<PairKey> fn_heads, ctor_heads;
    // The project's methods of each name id, in discovery order, with what a positional
    // argument place needs of them at hand.
    struct Method {
        std::uint32_t first_param;  // its first parameter the call passes
        std::uint32_t params;       // how many parameters the call passes
        std::uint32_t positional;   // how many of them positionally
        std::uint32_t next;         // the next method of its name
    };
    std::vector<std::uint32_t> method_head, method_tail;
    std::vector<Method> methods;

    struct Import {
        std::uint32_t local, module, name;  // project ids; module and name kNone where absent
        std::int32_t level;
    };
    std::vector<Import> imports;
    struct Call {
        std::uint32_t file;
        std::uint32_t name, receiver, keyword;  // project ids
        std::int32_t position;
        std::uint32_t hub;  // its method hub, for a call `x.m(...)`
        bool method;
    };
    std::vector<Call> calls;
    std::vector<HubKey> hub_keys;
    HashedIds<HubKey> hub_ids;

    // The first file of each module name, and of each trailing part of a module name.
    HashedIds<std::string_view> modules, suffixes;
    // The texts used as data (a key, an index, a compared value), each with the label of the
    // first such use in discovery order.
    HashedIds<std::string_view> text_ids;
    std::vector<std::uint32_t> text_uses;
    // The data uses of every file, each text once.
    HashedIds<std::string_view> label_ids;
    std::vector<std::string_view> label_texts;

    // The edges between nodes against their direction, in discovery order: (to, from), `to`
    // with kCallBit for the call it names; and the nodes that reach a data use or a widget.
    struct Entry {
        std::uint32_t to, from;
    };
    std::vector<Entry> entries;
    std::vector<Entry> data_seeds;  // (node, label)
    std::vector<std::uint32_t> iface_seeds;
    // The literals that can be rated or give a rating, with what they reach where they stand.
    struct Lit {
        std::uint32_t finding;     // in the project's findings
        std::uint32_t group;       // the project's display it is an element of, or kNone
        std::uint32_t seed_label;  // the use where it stands, when the rule found one there
        std::uint32_t use;         // the first data use it reaches
        std::uint32_t targets_begin, targets_end;  // into literal_targets
        std::size_t text_hash;     // of its text, for an open literal passed on
        bool open, passed_on, beside_own_label, iface, rated;
    };
    std::vector<Lit> literals;
    std::vector<std::uint32_t> literal_targets;  // nodes, or calls with kCallBit
    std::vector<std::uint32_t> literal_calls;    // the calls among them, in order
    // How many edges go into each node so far, counted as they come; and the calls the edges
    // between nodes go into, in order.
    std::vector<std::uint32_t> in_degree;
    std::vector<std::uint32_t> graph_calls;
    std::uint32_t groups = 0;

    // How far ahead of its look-up each step of a name's fetching runs (see TextIds).
    static constexpr std::size_t kFetchSlot = 12, kFetchView = 8, kFetchText = 4;
    // Scratch of add(): the file's name and label ids.
    std::vector<std::uint32_t> ids, label_of;

    std::uint32_t name_id(std::string_view name, std::size_t hash) {
        const auto fresh = static_cast<std::uint32_t>(name_texts.size());
        const std::uint32_t id = name_ids.find_or_add(name_texts, name, hash, fresh);
        if (id == fresh) name_texts.push_back(kept.keep(name));
        return id;
    }

    std::uint32_t attr(std::uint32_t name) {
        if (attr_node.size() <= name) attr_node.resize(std::max<std::size_t>(name + 1, attr_node.size() * 2), kNone);
        if (attr_node[name] == kNone) attr_node[name] = nodes++;
        return attr_node[name];
    }

    // Room for the lists of a project of `source_bytes` of sources, so that they seldom grow
    // while the scan's workers merge in turn (each growth leaves the old list in the arena of
    // whichever worker merged then). A project holds about one entry of each list per 500
    // bytes of source, one parameter per 350; room never written is never resident.
    void reserve(std::uintmax_t source_bytes) {
        const auto per = [source_bytes](std::uintmax_t bytes) {
            return static_cast<std::size_t>(std::min<std::uintmax_t>(source_bytes / bytes + 64, std::uintmax_t{1} << 22));
        };
        entries.reserve(per(128));
        graph_calls.reserve(per(128));
        in_degree.reserve(per(64));
        calls.reserve(per(128));
        literals.reserve(per(128));
        literal_targets.reserve(per(128));
        literal_calls.reserve(per(128));
        param_node.reserve(per(64));
        param_name.reserve(per(64));
        functions.reserve(per(128));
        methods.reserve(per(128));
        imports.reserve(per(512));
        data_seeds.reserve(per(256));
        iface_seeds.reserve(per(256));
        name_texts.reserve(per(128));
        attr_node.reserve(per(128));
        method_head.reserve(per(128));
        method_tail.reserve(per(128));
    }
    void add(const FileFlowFacts& ff, std::size_t first, std::span<const StringFinding> findings);
    void add_function(const FileFlowFacts& ff, std::uint32_t param_base, std::uint32_t fn_base, std::uint32_t i);
    std::uint32_t module_file(std::uint32_t f, std::string_view module, std::int32_t level) const;
    void apply(std::vector<StringFinding>& findings, const ShareOut& share);
};

void ProjectFlow::Impl::add(const FileFlowFacts& ff, std::size_t first, std::span<const StringFinding> findings) {
    const auto f = static_cast<std::uint32_t>(files.size());
    const std::uint32_t base = nodes;
    nodes += ff.symbols;
    const std::size_t names = ff.names.size();
    ids.resize(names);
    name_ids.reserve(names);
    const std::span<const std::size_t> hashes = ff.name_hashes;
    for (std::size_t i = 0; i < std::min<std::size_t>(names, kFetchSlot); ++i) name_ids.fetch_slot(hashes[i]);
    for (std::size_t i = 0; i < names; ++i) {
        if (i + kFetchSlot < names) name_ids.fetch_slot(hashes[i + kFetchSlot]);
        if (i + kFetchView < names) name_ids.fetch_view(name_texts, hashes[i + kFetchView]);
        if (i + kFetchText < names) name_ids.fetch_text(name_texts, hashes[i + kFetchText]);
        ids[i] = name_id(ff.names[i], hashes[i]);
    }
    auto project_id = [this](std::uint32_t local) { return local == kNone ? kNone : ids[local]; };

    File file{first, kept.keep(ff.module), ff.package, 0, 0, 0, 0, 0, 0};
    modules.find_or_add(file.module, short_hash(file.module), f);
    for (std::size_t dot = file.module.find('.'); dot != std::string::npos; dot = file.module.find('.', dot + 1)) {
        const std::string_view suffix = file.module.substr(dot + 1);
        suffixes.find_or_add(suffix, short_hash(suffix), f);
    }

    // Parameters and functions.
    const auto param_base = static_cast<std::uint32_t>(param_node.size());
    for (std::size_t p = 0; p < ff.param_ids.size(); ++p) {
        param_node.push_back(ff.param_symbols[p] == kNone ? kNone : base + ff.param_symbols[p]);
        param_name.push_back(ids[ff.param_ids[p]]);
    }
    const auto fn_base = static_cast<std::uint32_t>(functions.size());
    method_head.resize(name_texts.size(), kNone);
    method_tail.resize(name_texts.size(), kNone);
    for (std::uint32_t i = 0; i < ff.functions.size(); ++i) add_function(ff, param_base, fn_base, i);
    // The heads of the module's chains of functions and constructors by name.
    for (std::uint32_t i = 0; i < ff.functions.size(); ++i) {
        const FunctionFacts& fn = ff.functions[i];
        const std::uint32_t of = fn.class_name == kNone ? fn.name : fn.class_name;
        HashedIds<PairKey>& heads = fn.class_name == kNone ? fn_heads : ctor_heads;
        const std::span<const std::uint32_t> head = fn.class_name == kNone ? ff.function_head : ff.constructor_head;
        if (head[of] != i) continue;
        const PairKey key{f, ids[of]};
        heads.find_or_add(key, key.hash(), fn_base + i);
    }

    file.imports_begin = static_cast<std::uint32_t>(imports.size());
    for (const ImportFacts& imp : ff.imports)
        imports.push_back(Import{ids[imp.local], project_id(imp.module), project_id(imp.name), imp.level});
    file.imports_end = static_cast<std::uint32_t>(imports.size());

    const auto call_base = static_cast<std::uint32_t>(calls.size());
    hub_ids.reserve(ff.calls.size());
    auto hub_key = [&](const CallSite& c) { return HubKey{ids[c.name], project_id(c.keyword), c.position}; };
    for (std::size_t i = 0; i < std::min<std::size_t>(ff.calls.size(), kFetchSlot); ++i)
        if (ff.calls[i].method) hub_ids.fetch(hub_key(ff.calls[i]).hash());
    for (std::size_t i = 0; i < ff.calls.size(); ++i) {
        if (i + kFetchSlot < ff.calls.size() && ff.calls[i + kFetchSlot].method)
            hub_ids.fetch(hub_key(ff.calls[i + kFetchSlot]).hash());
        const CallSite& c = ff.calls[i];
        Call call{f, ids[c.name], project_id(c.receiver), project_id(c.keyword), c.position, kNone, c.method};
        if (c.method) {
            const HubKey key = hub_key(c);
            call.hub = hub_ids.find_or_add(key, key.hash(), static_cast<std::uint32_t>(hub_keys.size()));
            if (call.hub == hub_keys.size()) hub_keys.push_back(key);
        }
        calls.push_back(call);
    }
    file.calls_begin = call_base;
    file.calls_end = static_cast<std::uint32_t>(calls.size());

    label_of.resize(ff.labels.size());
    for (std::size_t i = 0; i < ff.labels.size(); ++i) {
        const std::size_t hash = short_hash(ff.labels[i]);
        std::uint32_t id = label_ids.find(ff.labels[i], hash);
        if (id == kNone) {
            id = static_cast<std::uint32_t>(label_texts.size());
            label_texts.push_back(kept.keep(ff.labels[i]));
            label_ids.find_or_add(label_texts.back(), hash, id);
        }
        label_of[i] = id;
    }
    for (std::size_t i = 0; i < ff.data_texts.size(); ++i) {
        const DataText& t = ff.data_texts[i];
        const std::size_t hash = ff.data_text_hashes[i];
        if (text_ids.find(t.text, hash) != kNone) continue;
        text_ids.find_or_add(kept.keep(t.text), hash, static_cast<std::uint32_t>(text_uses.size()));
        text_uses.push_back(label_of[t.label]);
    }

    // Where a value at `to` goes: a node, or a call to resolve once every module is in.
    auto target = [&](const Ref& to) {
        switch (to.kind) {
        case RefKind::Symbol: return base + to.index;
        case RefKind::Attr: return attr(ids[to.index]);
        case RefKind::Call: return kCallBit | (call_base + to.index);
        default: return kNone;
        }
    };
    for (const Edge& e : ff.edges) {
        std::uint32_t from;
        if (e.from.kind == RefKind::Symbol) from = base + e.from.index;
        else if (e.from.kind == RefKind::Attr) from = attr(ids[e.from.index]);
        else continue;
        if (e.to.kind == RefKind::Data) {
            if (e.to.index != kNone) data_seeds.push_back(Entry{from, label_of[e.to.index]});
        } else if (e.to.kind == RefKind::Iface) {
            iface_seeds.push_back(from);
        } else if (const std::uint32_t to = target(e.to); to != kNone) {
            entries.push_back(Entry{to, from});
            if (to & kCallBit) {
                graph_calls.push_back(to & ~kCallBit);
            } else {
                if (in_degree.size() <= to) in_degree.resize(std::max<std::size_t>(nodes, in_degree.size() * 2), 0);
                ++in_degree[to];
            }
        }
    }

    file.literals_begin = static_cast<std::uint32_t>(literals.size());
    std::uint32_t file_groups = 0;
    for (const LiteralFacts& lit : ff.literals) {
        Lit l{};
        l.finding = static_cast<std::uint32_t>(first + lit.finding);
        l.group = lit.group == kNone ? kNone : groups + lit.group;
        if (lit.group != kNone) file_groups = std::max(file_groups, lit.group + 1);
        l.seed_label = lit.seed_label == kNone ? kNone : label_of[lit.seed_label];
        l.use = kNone;
        l.open = lit.open;
        l.passed_on = lit.passed_on;
        l.beside_own_label = lit.beside_own_label;
        l.targets_begin = static_cast<std::uint32_t>(literal_targets.size());
        for (std::uint32_t ei = lit.edges_begin; ei < lit.edges_end; ++ei) {
            const Ref& to = ff.edges[ei].to;
            if (to.kind == RefKind::Data) {
                if (to.index != kNone && l.use == kNone) l.use = label_of[to.index];
            } else if (to.kind == RefKind::Iface) {
                l.iface = true;
            } else if (const std::uint32_t t = target(to); t != kNone) {
                literal_targets.push_back(t);
                if (t & kCallBit) literal_calls.push_back(t & ~kCallBit);
            }
        }
        l.targets_end = static_cast<std::uint32_t>(literal_targets.size());
        if (l.open && l.passed_on)
            l.text_hash = ff.text_hashes.size() == ff.literals.size() ? ff.text_hashes[&lit - ff.literals.data()]
                          : lit.finding < findings.size()              ? text_hash(findings[lit.finding].text)
                                                                       : 0;
        literals.push_back(l);
    }
    groups += file_groups;
    file.literals_end = static_cast<std::uint32_t>(literals.size());
    files.push_back(file);
}

void ProjectFlow::Impl::add_function(const FileFlowFacts& ff, std::uint32_t param_base, std::uint32_t fn_base,
                                     std::uint32_t i) {
    const FunctionFacts& fn = ff.functions[i];
    const std::uint32_t next = ff.function_next[i];
    functions.push_back(Fn{param_base + fn.first_param, fn.params, fn.positional, next == kNone ? kNone : fn_base + next});
    if (fn.class_name == kNone) return;
    const std::uint32_t name = ids[fn.name];
    const std::uint32_t offset = fn.skip_first ? 1u : 0u;
    const auto at = static_cast<std::uint32_t>(methods.size());
    methods.push_back(Method{param_base + fn.first_param + offset, fn.params > offset ? fn.params - offset : 0,
                             fn.positional > offset ? fn.positional - offset : 0, kNone});
    if (method_head[name] == kNone) method_head[name] = at;
    else methods[method_tail[name]].next = at;
    method_tail[name] = at;
}

// The file of a module imported from file `f` (`level` dots of a relative import), or kNone.
std::uint32_t ProjectFlow::Impl::module_file(std::uint32_t f, std::string_view module, std::int32_t level) const {
    std::string target;
    if (level > 0) {
        std::string base(files[f].module);
        for (std::int32_t up = files[f].package ? 1 : 0; up < level; ++up) {
            const std::size_t dot = base.rfind('.');
            base = dot == std::string::npos ? std::string() : base.substr(0, dot);
        }
        target = base.empty() ? std::string(module) : module.empty() ? base : base + "." + std::string(module);
    } else {
        target = module;
    }
    if (target.empty()) return kNone;
    const std::size_t hash = short_hash(target);
    if (const std::uint32_t g = modules.find(target, hash); g != kNone) return g;
    if (const std::uint32_t g = suffixes.find(target, hash); g != kNone) return g;
    // The scanned folder may be the package itself.
    for (std::size_t dot = target.find('.'); dot != std::string::npos; dot = target.find('.', dot + 1)) {
        const std::string_view rest = std::string_view(target).substr(dot + 1);
        if (const std::uint32_t g = modules.find(rest, short_hash(rest)); g != kNone) return g;
    }
    return kNone;
}

void ProjectFlow::Impl::apply(std::vector<StringFinding>& findings, const ShareOut& share) {
    // First the calls of each file: the parameters each one's value goes into, or its method hub.
    std::vector<std::uint32_t> call_first(calls.size()), call_count(calls.size());
    std::vector<std::vector<std::uint32_t>> call_nodes(files.size());
    auto resolve_file = [&](std::size_t fi) {
        const File& file = files[fi];
        const auto f = static_cast<std::uint32_t>(fi);
        if (file.calls_begin == file.calls_end) return;
        std::vector<std::uint32_t>& out = call_nodes[fi];
        // The functions a name names, resolved once per file and name: plain calls by their
        // name, calls through an imported module by the module's file.
        std::vector<FnRef> refs;
        struct Span {
            std::uint32_t begin, end;
        };
        std::vector<Span> spans;
        const std::size_t expected = file.calls_end - file.calls_begin;
        HashedIds<std::uint32_t> plain(expected), module_of(expected);
        std::vector<std::uint32_t> module_files;
        auto module_functions = [&](std::uint32_t g, std::uint32_t name) {
            const PairKey key{g, name};
            for (std::uint32_t i = fn_heads.find(key, key.hash()); i != kNone; i = functions[i].next)
                refs.push_back(FnRef{i, 0});
            return refs.size();
        };
        auto plain_callees = [&](std::uint32_t name) -> Span {
            const auto fresh = static_cast<std::uint32_t>(spans.size());
            const std::uint32_t at = plain.find_or_add(name, id_hash(name), fresh);
            if (at != fresh) return spans[at];
            const auto begin = static_cast<std::uint32_t>(refs.size());
            if (module_functions(f, name) == begin) {
                const PairKey key{f, name};
                for (std::uint32_t i = ctor_heads.find(key, key.hash()); i != kNone; i = functions[i].next)
                    refs.push_back(FnRef{i, 1});
            }
            if (refs.size() == begin) {
                for (std::uint32_t i = file.imports_begin; i < file.imports_end; ++i) {
                    const Import& imp = imports[i];
                    if (imp.name == kNone || imp.local != name) continue;
                    const std::uint32_t g =
                        module_file(f, imp.module == kNone ? std::string_view{} : name_texts[imp.module], imp.level);
                    if (g == kNone) continue;
                    if (module_functions(g, imp.name) != begin) break;
                    const PairKey key{g, imp.name};
                    for (std::uint32_t j = ctor_heads.find(key, key.hash()); j != kNone; j = functions[j].next)
                        refs.push_back(FnRef{j, 1});
                    if (refs.size() != begin) break;
                }
            }
            spans.push_back(Span{begin, static_cast<std::uint32_t>(refs.size())});
            return spans.back();
        };
        // The project file that the local name `local` imports as a module, or kNone.
        auto imported_module = [&](std::uint32_t local) {
            const auto fresh = static_cast<std::uint32_t>(module_files.size());
            const std::uint32_t at = module_of.find_or_add(local, id_hash(local), fresh);
            if (at != fresh) return module_files[at];
            std::uint32_t g = kNone;
            for (std::uint32_t i = file.imports_begin; i < file.imports_end; ++i) {
                const Import& imp = imports[i];
                if (imp.local != local) continue;
                std::string module = imp.module == kNone ? std::string() : std::string(name_texts[imp.module]);
                if (imp.name != kNone) {
                    if (!module.empty()) module += '.';
                    module += name_texts[imp.name];
                }
                g = module_file(f, module, imp.level);
                break;
            }
            module_files.push_back(g);
            return g;
        };
        // The parameter of `r` that takes the value passed at `position` or by `keyword`.
        auto parameter = [&](const FnRef& r, const Call& c) {
            const Fn& fn = functions[r.fn];
            if (c.position >= 0) {
                const std::uint32_t i = static_cast<std::uint32_t>(c.position) + r.offset;
                return i < fn.positional ? param_node[fn.first_param + i] : kNone;
            }
            for (std::uint32_t i = r.offset; i < fn.params; ++i)
                if (param_name[fn.first_param + i] == c.keyword) return param_node[fn.first_param + i];
            return kNone;
        };
        for (std::uint32_t ci = file.calls_begin; ci < file.calls_end; ++ci) {
            const Call& c = calls[ci];
            call_first[ci] = static_cast<std::uint32_t>(out.size());
            Span span{0, 0};
            if (!c.method) {
                span = plain_callees(c.name);
            } else if (const std::uint32_t g = c.receiver == kNone ? kNone : imported_module(c.receiver); g != kNone) {
                // A module's function, never a method.
                span.begin = static_cast<std::uint32_t>(refs.size());
                span.end = static_cast<std::uint32_t>(module_functions(g, c.name));
            } else {
                call_count[ci] = method_head[c.name] != kNone ? kHubResult : 0;
                continue;
            }
            for (std::uint32_t r = span.begin; r < span.end; ++r)
                if (const std::uint32_t p = parameter(refs[r], c); p != kNone) out.push_back(p);
            call_count[ci] = static_cast<std::uint32_t>(out.size()) - call_first[ci];
            if (c.method) refs.resize(span.begin);
        }
    };

    // Then the hubs: each stands for the parameters its key names, and its edges to them go
    // where it is first met in discovery order (every edge between nodes first, then the
    // literals'), so that the graph's edges stand in the one order the walks depend on. The
    // hubs are made and every edge counted first, then the edges laid out in that order.
    // Each hub's parameters, worked out for all the hubs of one method name at once (the names
    // are shared out): a positional place is that parameter of each method of the name, a
    // keyword goes to the first parameter of its name after the instance or class.
    std::vector<std::uint32_t> hub_order(hub_keys.size());
    struct NameHubs {
        std::uint32_t name, begin, end;  // into hub_order
    };
    std::vector<NameHubs> hub_names;
    {
        std::vector<std::uint32_t> first_of(name_texts.size() + 1, 0);
        for (const HubKey& key : hub_keys) ++first_of[key.name + 1];
        for (std::size_t n = 0; n < name_texts.size(); ++n) {
            if (first_of[n + 1] && method_head[n] != kNone)
                hub_names.push_back(NameHubs{static_cast<std::uint32_t>(n), first_of[n], first_of[n] + first_of[n + 1]});
            first_of[n + 1] += first_of[n];
        }
        for (std::uint32_t h = 0; h < hub_keys.size(); ++h) hub_order[first_of[hub_keys[h].name]++] = h;
    }
    std::vector<std::vector<std::uint32_t>> name_params(hub_names.size());
    std::vector<std::uint32_t> hub_params_at(hub_keys.size(), kNone), hub_group(hub_keys.size());
    auto expand_hubs = [&](std::size_t g) {
        const NameHubs& group = hub_names[g];
        std::int32_t last_position = -1;
        HashedIds<std::uint32_t> keywords(group.end - group.begin);
        std::uint32_t keyword_count = 0;
        for (std::uint32_t i = group.begin; i < group.end; ++i) {
            const HubKey& key = hub_keys[hub_order[i]];
            if (key.position >= 0) last_position = std::max(last_position, key.position);
            else if (key.keyword != kNone && keywords.find_or_add(key.keyword, id_hash(key.keyword), keyword_count) == keyword_count)
                ++keyword_count;
        }
        std::vector<std::vector<std::uint32_t>> at_position(static_cast<std::size_t>(last_position + 1));
        std::vector<std::vector<std::uint32_t>> by_keyword(keyword_count);
        for (std::uint32_t m = method_head[group.name]; m != kNone; m = methods[m].next) {
            const Method& method = methods[m];
            const std::uint32_t positions = std::min<std::uint32_t>(method.positional, at_position.size());
            for (std::uint32_t i = 0; i < positions; ++i)
                if (const std::uint32_t p = param_node[method.first_param + i]; p != kNone) at_position[i].push_back(p);
            if (!keyword_count) continue;
            for (std::uint32_t p = method.first_param; p < method.first_param + method.params; ++p) {
                bool seen = false;
                for (std::uint32_t q = method.first_param; q < p && !seen; ++q) seen = param_name[q] == param_name[p];
                if (seen || param_node[p] == kNone) continue;
                if (const std::uint32_t k = keywords.find(param_name[p], id_hash(param_name[p])); k != kNone)
                    by_keyword[k].push_back(param_node[p]);
            }
        }
        std::vector<std::uint32_t>& out = name_params[g];
        for (std::uint32_t i = group.begin; i < group.end; ++i) {
            const std::uint32_t h = hub_order[i];
            const HubKey& key = hub_keys[h];
            hub_params_at[h] = static_cast<std::uint32_t>(out.size());
            hub_group[h] = static_cast<std::uint32_t>(g);
            const std::vector<std::uint32_t>* list = nullptr;
            if (key.position >= 0) list = &at_position[static_cast<std::size_t>(key.position)];
            else if (key.keyword != kNone) list = &by_keyword[keywords.find(key.keyword, id_hash(key.keyword))];
            if (list) out.insert(out.end(), list->begin(), list->end());
            out.push_back(kNone);
        }
    };
    // The calls and the hubs, one independent of the other, in one share-out.
    run_shared(share, files.size() + hub_names.size(), [&](std::size_t i) {
        if (i < files.size()) resolve_file(i);
        else expand_hubs(i - files.size());
    });
    auto hub_params = [&](std::uint32_t h) { return name_params[hub_group[h]].data() + hub_params_at[h]; };

    in_degree.resize(nodes, 0);
    std::vector<std::uint32_t> hub_node(hub_keys.size(), kNone);
    auto hub_of = [&](std::uint32_t c) {
        const std::uint32_t h = calls[c].hub;
        if (hub_node[h] == kNone) {
            hub_node[h] = nodes++;
            in_degree.push_back(0);
            for (const std::uint32_t* p = hub_params(h); *p != kNone; ++p) ++in_degree[*p];
        }
        return hub_node[h];
    };
    auto call_targets = [&](std::uint32_t c) {
        return std::span<const std::uint32_t>(call_nodes[calls[c].file].data() + call_first[c], call_count[c]);
    };
    for (std::uint32_t c : graph_calls) {
        if (call_count[c] == kHubResult) ++in_degree[hub_of(c)];
        else
            for (std::uint32_t n : call_targets(c)) ++in_degree[n];
    }
    for (std::uint32_t c : literal_calls)
        if (call_count[c] == kHubResult) hub_of(c);

    std::vector<std::uint32_t> start(nodes + 1, 0);
    for (std::size_t i = 0; i < nodes; ++i) start[i + 1] = start[i] + in_degree[i];
    std::vector<std::uint32_t> sources(start[nodes]);
    {
        std::vector<std::uint32_t>& fill_at = in_degree;
        std::copy(start.begin(), start.end() - 1, fill_at.begin());
        std::vector<std::uint8_t> laid_out(hub_keys.size(), 0);
        auto lay_out_hub = [&](std::uint32_t c) {
            const std::uint32_t h = calls[c].hub;
            if (laid_out[h]) return;
            laid_out[h] = 1;
            for (const std::uint32_t* p = hub_params(h); *p != kNone; ++p) sources[fill_at[*p]++] = hub_node[h];
        };
        for (const Entry& e : entries) {
            if (!(e.to & kCallBit)) {
                sources[fill_at[e.to]++] = e.from;
                continue;
            }
            const std::uint32_t c = e.to & ~kCallBit;
            if (call_count[c] == kHubResult) {
                lay_out_hub(c);
                sources[fill_at[hub_node[calls[c].hub]]++] = e.from;
            } else {
                for (std::uint32_t n : call_targets(c)) sources[fill_at[n]++] = e.from;
            }
        }
        for (std::uint32_t c : literal_calls)
            if (call_count[c] == kHubResult) lay_out_hub(c);
    }

    // The two walks against the edges, one independent of the other: what reaches a widget,
    // and the first data use in discovery order of the seeds that each node reaches.
    std::vector<std::uint8_t> iface(nodes, 0);
    std::vector<std::uint32_t> data(nodes, kNone);
    auto walk = [&](std::size_t which) {
        std::vector<std::uint32_t> queue;
        if (which == 0) {
            for (std::uint32_t n : iface_seeds)
                if (!iface[n]) {
                    iface[n] = 1;
                    queue.push_back(n);
                }
            for (std::size_t q = 0; q < queue.size(); ++q)
                for (std::uint32_t i = start[queue[q]]; i < start[queue[q] + 1]; ++i)
                    if (!iface[sources[i]]) {
                        iface[sources[i]] = 1;
                        queue.push_back(sources[i]);
                    }
            return;
        }
        for (const Entry& seed : data_seeds)
            if (data[seed.to] == kNone) {
                data[seed.to] = seed.from;
                queue.push_back(seed.to);
            }
        for (std::size_t q = 0; q < queue.size(); ++q)
            for (std::uint32_t i = start[queue[q]]; i < start[queue[q] + 1]; ++i)
                if (data[sources[i]] == kNone) {
                    data[sources[i]] = data[queue[q]];
                    queue.push_back(sources[i]);
                }
    };
    run_shared(share, 2, walk);

    // The reason of each use, filled in once for the project by whichever thread first needs
    // it (the low bit of its slot: its use elsewhere).
    const std::string used_as_data = _("used as data: {use}");
    const std::string elsewhere = _("{use} elsewhere");
    const std::string own_reason =
        fill_use(used_as_data, "used as data: {use}", _("stored name beside its translated label"));
    const std::unique_ptr<std::atomic<const std::string*>[]> reasons(
        new std::atomic<const std::string*>[label_texts.size() * 2]());
    auto reason = [&](std::uint32_t use, bool used_elsewhere) -> const std::string& {
        std::atomic<const std::string*>& slot = reasons[use * 2 + (used_elsewhere ? 1 : 0)];
        if (const std::string* known = slot.load(std::memory_order_acquire)) return *known;
        const std::string_view text = label_texts[use];
        auto made = std::make_unique<const std::string>(
            used_elsewhere ? fill_use(used_as_data, "used as data: {use}", fill_use(elsewhere, "{use} elsewhere", text))
                           : fill_use(used_as_data, "used as data: {use}", text));
        const std::string* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
        return *expected;
    };
    auto rate = [&](const Lit& lit, const std::string& why) {
        StringFinding& f = findings[lit.finding];
        f.confidence = "Low";
        f.confidence_reason = why;
        f.enabled = false;
    };

    // From here each file's literals are rated from what the project gave them, one file
    // independent of another: the files are shared out among the threads.
    std::vector<std::uint32_t> group_use(groups, kNone);
    auto rate_file = [&](std::size_t fi) {
        const File& file = files[fi];
        for (std::uint32_t li = file.literals_begin; li < file.literals_end; ++li) {
            Lit& lit = literals[li];
            auto reach = [&](std::uint32_t n) {
                lit.iface = lit.iface || iface[n];
                if (lit.use == kNone) lit.use = data[n];
            };
            for (std::uint32_t i = lit.targets_begin; i < lit.targets_end; ++i) {
                const std::uint32_t t = literal_targets[i];
                if (!(t & kCallBit)) {
                    reach(t);
                    continue;
                }
                const std::uint32_t c = t & ~kCallBit;
                if (call_count[c] == kHubResult) {
                    reach(hub_node[calls[c].hub]);
                } else {
                    const std::uint32_t* nodes_of = call_nodes[fi].data() + call_first[c];
                    for (std::uint32_t k = 0; k < call_count[c]; ++k) reach(nodes_of[k]);
                }
            }
            if (lit.open && !lit.iface) {
                if (lit.use != kNone) {
                    rate(lit, reason(lit.use, false));
                    lit.rated = true;
                } else if (lit.passed_on) {
                    const std::string& text = findings[lit.finding].text;
                    const std::uint32_t t =
                        text_ids.find_if(lit.text_hash, [&](std::string_view key) { return key == text; });
                    if (t != kNone) {
                        rate(lit, reason(text_uses[t], true));
                        lit.rated = true;
                        lit.use = text_uses[t];
                    }
                }
            }
            if (lit.group == kNone) continue;
            const std::uint32_t seed = lit.seed_label != kNone ? lit.seed_label : lit.rated ? lit.use : kNone;
            if (seed != kNone && group_use[lit.group] == kNone) group_use[lit.group] = seed;
        }
        // Literals of one display as those rated data, and stored names beside their labels.
        for (std::uint32_t li = file.literals_begin; li < file.literals_end; ++li) {
            Lit& lit = literals[li];
            if (!lit.open || lit.rated || lit.iface || lit.group == kNone) continue;
            if (group_use[lit.group] != kNone) {
                rate(lit, reason(group_use[lit.group], false));
                lit.rated = true;
            } else if (lit.beside_own_label) {
                rate(lit, own_reason);
                lit.rated = true;
            }
        }
    };
    run_shared(share, files.size(), rate_file);
    for (std::size_t i = 0; i < label_texts.size() * 2; ++i) delete reasons[i].load(std::memory_order_relaxed);
}

void hash_literal_texts(FileFlowFacts& facts, std::span<const StringFinding> findings) {
    facts.text_hashes.assign(facts.literals.size(), 0);
    for (std::size_t i = 0; i < facts.literals.size(); ++i) {
        const LiteralFacts& lit = facts.literals[i];
        if (lit.open && lit.passed_on && lit.finding < findings.size())
            facts.text_hashes[i] = text_hash(findings[lit.finding].text);
    }
}

ProjectFlow::ProjectFlow() : impl_(std::make_unique<Impl>()) {}
ProjectFlow::~ProjectFlow() = default;

void ProjectFlow::reserve(std::uintmax_t source_bytes) noexcept {
    try {
        impl_->reserve(source_bytes);
    } catch (const std::bad_alloc&) {
        // The lists grow as they must.
    }
}

void ProjectFlow::add(const FileFlowFacts& facts, std::size_t first, std::span<const StringFinding> findings) {
    impl_->add(facts, first, findings);
}

void ProjectFlow::apply(std::vector<StringFinding>& findings, const ShareOut& share) { impl_->apply(findings, share); }

}  // namespace lingwell::scanner
