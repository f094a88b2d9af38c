// The value flow over a whole project. Each module's facts join in discovery order while the
// scan merges them: their names get project-wide ids (hashed by the module's own worker), and
// modules, classes' methods and the texts used as data are indexed then, so the work left for
// the end is integer look-ups. The edges of all modules then form one graph whose nodes are
// symbols, attribute names and method hubs; what reaches a data use, and what reaches the
// interface, is found by two walks against the edges, so the work stays linear in the number of
// edges and the result depends only on the discovery order of files.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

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

std::size_t id_hash(std::uint64_t v) noexcept {
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(v ^ (v >> 31));
}

// Runs `f(i)` for each i below `count`, shared out among up to `threads` threads (one for each
// 64 at most: fewer are not worth a thread).
template <class F>
void for_each_shared(std::size_t count, unsigned threads, F&& f) {
    const std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), (count + 63) / 64);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) f(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) f(i);
    };
    std::vector<std::jthread> pool;
    try {
        for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are share the work.
    }
    work();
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

struct FnRef {
    std::uint32_t file;
    std::uint32_t fn;
    std::uint32_t offset;  // parameters the call does not pass (self, cls)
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

}  // namespace

struct ProjectFlow::Impl {
    struct File {
        FileFlowFactsPtr facts;
        std::size_t first;            // where its findings begin in the project's
        std::uint32_t base;           // its first symbol's node
        std::vector<std::uint32_t> ids;  // its name ids -> project name ids
        // Resolved on demand by the one thread that resolves the file's edges: name id -> entry
        // of `callees` for its plain call, and -> the file of the project module it imports.
        std::vector<std::uint32_t> plain;
        std::vector<std::uint32_t> module_of_name;
        std::vector<std::vector<FnRef>> callees;
        // Project name id -> its own name id, made once by whichever thread first asks.
        HashedIds<std::uint32_t> own_ids;
        std::vector<const std::string_view*> label_of;  // its label ids -> the project's copies
    };
    std::vector<File> files;
    std::uint32_t symbols = 0;

    // Project name ids (keys into the files' name texts).
    HashedIds<std::string_view> name_ids;
    std::uint32_t name_count = 0;
    // The project's methods of each name id, in discovery order, with what a positional
    // argument place needs of them at hand.
    struct Method {
        std::uint32_t file;
        std::uint32_t first_param;  // its first parameter the call passes, in the file's lists
        std::uint32_t params;       // how many parameters the call passes
        std::uint32_t positional;   // how many of them positionally
        std::uint32_t next;         // the next method of its name
    };
    std::vector<std::uint32_t> method_head, method_tail;
    std::vector<Method> methods;
    // The parameters of the project's methods by method name id and parameter name id, each
    // list in discovery order: where a keyword argument of a method call goes. Made for a
    // method name when a keyword argument of a call of that name first needs it.
    struct KeywordParam {
        std::uint32_t node;  // the parameter's symbol node
        std::uint32_t next;
    };
    struct PairKey {
        std::uint32_t method, param;
        bool operator==(const PairKey&) const = default;
        std::size_t hash() const noexcept { return id_hash(std::uint64_t{method} << 32 | param); }
    };
    HashedIds<PairKey> keyword_lists;
    std::vector<std::uint32_t> keyword_head, keyword_tail;
    std::vector<KeywordParam> keyword_params;
    std::vector<std::uint8_t> keywords_indexed;  // by method name id
    // The first file of each module name, and of each trailing part of a module name.
    HashedIds<std::string_view> modules, suffixes;
    // The texts used as data (a key, an index, a compared value), each with the first such
    // use in discovery order.
    HashedIds<std::string_view> text_ids;
    std::vector<const std::string_view*> text_uses;
    // The data uses of every file, each text once (files' labels point here, so a file's facts
    // can go once it is rated, while other files' ratings still show its uses).
    HashedIds<std::string_view> label_ids;
    std::deque<std::string_view> label_texts;
    TextStore kept;

    static constexpr std::uint32_t kUnresolved = 0xFFFFFFFEu;
    std::unique_ptr<std::once_flag[]> own_ids_made;  // one for each file, while the flow is applied

    void add(FileFlowFactsPtr facts, std::size_t first) {
        const auto f = static_cast<std::uint32_t>(files.size());
        File& file = files.emplace_back(File{std::move(facts), first, symbols, {}, {}, {}, {}, {}, {}});
        const FileFlowFacts& ff = *file.facts;
        symbols += ff.symbols;
        file.ids.resize(ff.names.size());
        for (std::size_t i = 0; i < ff.names.size(); ++i) file.ids[i] = name_id(ff.names[i], ff.name_hashes[i]);
        modules.find_or_add(ff.module, short_hash(ff.module), f);
        for (std::size_t dot = ff.module.find('.'); dot != std::string::npos; dot = ff.module.find('.', dot + 1)) {
            const std::string_view suffix = std::string_view(ff.module).substr(dot + 1);
            suffixes.find_or_add(suffix, short_hash(suffix), f);
        }
        method_head.resize(name_count, kNone);
        method_tail.resize(name_count, kNone);
        for (const FunctionFacts& fn : ff.functions)
            if (fn.class_name != kNone) add_method(file, f, fn);
        file.label_of.resize(ff.labels.size());
        for (std::size_t i = 0; i < ff.labels.size(); ++i) {
            const std::size_t hash = short_hash(ff.labels[i]);
            std::uint32_t id = label_ids.find(ff.labels[i], hash);
            if (id == kNone) {
                id = static_cast<std::uint32_t>(label_texts.size());
                label_texts.push_back(kept.keep(ff.labels[i]));
                label_ids.find_or_add(label_texts.back(), hash, id);
            }
            file.label_of[i] = &label_texts[id];
        }
        for (const DataText& t : ff.data_texts) {
            const std::size_t hash = text_hash(t.text);
            if (text_ids.find(t.text, hash) != kNone) continue;
            text_ids.find_or_add(kept.keep(t.text), hash, static_cast<std::uint32_t>(text_uses.size()));
            text_uses.push_back(file.label_of[t.label]);
        }
    }

    std::uint32_t name_id(std::string_view name, std::size_t hash) {
        const std::uint32_t id = name_ids.find_or_add(name, hash, name_count);
        if (id == name_count) ++name_count;
        return id;
    }

    void add_method(const File& file, std::uint32_t f, const FunctionFacts& fn) {
        const std::uint32_t name = file.ids[fn.name];
        const std::uint32_t offset = fn.skip_first ? 1u : 0u;
        const auto at = static_cast<std::uint32_t>(methods.size());
        methods.push_back(Method{f, fn.first_param + offset, fn.params > offset ? fn.params - offset : 0,
                                 fn.positional > offset ? fn.positional - offset : 0, kNone});
        if (method_head[name] == kNone) method_head[name] = at;
        else methods[method_tail[name]].next = at;
        method_tail[name] = at;
    }

    // Indexes the parameters of every method named `name` by their names. A keyword goes to
    // the first parameter of its name after the instance or class; a parameter named as no
    // name of the project is never passed by keyword.
    void index_keywords(std::uint32_t name) {
        keywords_indexed[name] = 1;
        for (std::uint32_t m = method_head[name]; m != kNone; m = methods[m].next) {
            const Method& method = methods[m];
            const File& file = files[method.file];
            const FileFlowFacts& ff = *file.facts;
            for (std::uint32_t p = method.first_param; p < method.first_param + method.params; ++p) {
                bool seen = false;
                for (std::uint32_t q = method.first_param; q < p && !seen; ++q) seen = ff.param_names[q] == ff.param_names[p];
                if (seen || ff.param_symbols[p] == kNone) continue;
                const std::uint32_t param = name_ids.find(ff.param_names[p], ff.param_hashes[p]);
                if (param == kNone) continue;
                const PairKey key{name, param};
                const auto fresh = static_cast<std::uint32_t>(keyword_head.size());
                const std::uint32_t list = keyword_lists.find_or_add(key, key.hash(), fresh);
                const auto entry = static_cast<std::uint32_t>(keyword_params.size());
                keyword_params.push_back(KeywordParam{file.base + ff.param_symbols[p], kNone});
                if (list == fresh) {
                    keyword_head.push_back(entry);
                    keyword_tail.push_back(entry);
                } else {
                    keyword_params[keyword_tail[list]].next = entry;
                    keyword_tail[list] = entry;
                }
            }
        }
    }

    // The id of project name `name` among file `f`'s names, or kNone.
    std::uint32_t own_id(std::uint32_t f, std::uint32_t name) {
        File& file = files[f];
        std::call_once(own_ids_made[f], [&file] {
            for (std::uint32_t i = 0; i < file.ids.size(); ++i) file.own_ids.find_or_add(file.ids[i], id_hash(file.ids[i]), i);
        });
        return file.own_ids.find(name, id_hash(name));
    }

    // The functions a call of file `f` names when it names module functions or classes (a plain
    // name, or `m.f` of an imported module `m`); nullptr when it calls every method of its name.
    // Resolved once per file and name; `scratch` holds the functions of an imported module's.
    const std::vector<FnRef>* module_callees(std::uint32_t f, const CallSite& c, std::vector<FnRef>& scratch) {
        File& file = files[f];
        if (file.plain.empty()) {
            file.plain.resize(file.ids.size(), kNone);
            file.module_of_name.resize(file.ids.size(), kUnresolved);
        }
        if (!c.method) {
            std::uint32_t& slot = file.plain[c.name];
            if (slot == kNone) {
                file.callees.push_back(resolve_plain(f, c.name));
                slot = static_cast<std::uint32_t>(file.callees.size() - 1);
            }
            return &file.callees[slot];
        }
        if (c.receiver == kNone) return nullptr;
        const std::uint32_t g = imported_module(f, c.receiver);
        if (g == kNone) return nullptr;
        // A module's function, never a method.
        scratch.clear();
        const std::uint32_t name = own_id(g, file.ids[c.name]);
        const FileFlowFacts& there = *files[g].facts;
        if (name != kNone)
            for (std::uint32_t i = there.function_head[name]; i != kNone; i = there.function_next[i])
                scratch.push_back(FnRef{g, i, 0});
        return &scratch;
    }

    // The parameter of `fn` that takes the value passed at position `position` or through
    // `keyword`, or kNone.
    std::uint32_t parameter(const FnRef& r, std::int32_t position, std::string_view keyword) const {
        const FileFlowFacts& ff = *files[r.file].facts;
        const FunctionFacts& fn = ff.functions[r.fn];
        if (position >= 0) {
            const std::uint32_t i = static_cast<std::uint32_t>(position) + r.offset;
            return i < fn.positional ? ff.param_symbols[fn.first_param + i] : kNone;
        }
        for (std::uint32_t i = r.offset; i < fn.params; ++i)
            if (ff.param_names[fn.first_param + i] == keyword) return ff.param_symbols[fn.first_param + i];
        return kNone;
    }

    std::vector<FnRef> resolve_plain(std::uint32_t f, std::uint32_t name) {
        std::vector<FnRef> out;
        if (module_functions(f, name, out)) return out;
        const FileFlowFacts& ff = *files[f].facts;
        for (const ImportFacts& imp : ff.imports) {
            if (imp.name == kNone || imp.local != name) continue;
            const std::uint32_t g =
                module_file(f, imp.module == kNone ? std::string_view{} : ff.names[imp.module], imp.level);
            if (g == kNone) continue;
            const std::uint32_t there = own_id(g, files[f].ids[imp.name]);
            if (there != kNone && module_functions(g, there, out)) return out;
        }
        return out;
    }

    // The project file that the local name `local` of file `f` imports as a module, or kNone.
    std::uint32_t imported_module(std::uint32_t f, std::uint32_t local) {
        std::uint32_t& slot = files[f].module_of_name[local];
        if (slot != kUnresolved) return slot;
        slot = kNone;
        const FileFlowFacts& ff = *files[f].facts;
        for (const ImportFacts& imp : ff.imports) {
            if (imp.local != local) continue;
            std::string module = imp.module == kNone ? std::string() : std::string(ff.names[imp.module]);
            if (imp.name != kNone) {
                if (!module.empty()) module += '.';
                module += ff.names[imp.name];
            }
            slot = module_file(f, module, imp.level);
            break;
        }
        return slot;
    }

    bool module_functions(std::uint32_t f, std::uint32_t name, std::vector<FnRef>& out) const {
        const FileFlowFacts& ff = *files[f].facts;
        for (std::uint32_t i = ff.function_head[name]; i != kNone; i = ff.function_next[i]) out.push_back(FnRef{f, i, 0});
        if (!out.empty()) return true;
        for (std::uint32_t i = ff.constructor_head[name]; i != kNone; i = ff.function_next[i]) out.push_back(FnRef{f, i, 1});
        return !out.empty();
    }

    // The file of a module imported from file `f` (`level` dots of a relative import), or kNone.
    std::uint32_t module_file(std::uint32_t f, std::string_view module, std::int32_t level) const {
        std::string target;
        if (level > 0) {
            const FileFlowFacts& ff = *files[f].facts;
            std::string base(ff.module);
            for (std::int32_t up = ff.package ? 1 : 0; up < level; ++up) {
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

    void apply(std::vector<StringFinding>& findings, unsigned threads);
};

void ProjectFlow::Impl::apply(std::vector<StringFinding>& findings, unsigned threads) {
    // Nodes: every module's symbols, then one attribute node per project name, then method hubs
    // as they are met. A hub stands for one argument place of every project method of one name,
    // so a call of `x.m(...)` is one edge however many methods are named m.
    const std::uint32_t attrs = symbols;
    std::uint32_t nodes = symbols + name_count;
    own_ids_made = std::make_unique<std::once_flag[]>(files.size());
    keywords_indexed.assign(name_count, 0);

    // First each file on its own, shared out among the threads: where each edge and each
    // literal's value goes, a hub standing as its key until the walk in discovery order below.
    struct Target {
        std::uint32_t node;  // kNone: the hub of `hub`
        HubKey hub;
    };
    struct Reach {
        const std::string_view* use = nullptr;
        bool iface = false;
        bool rated = false;
        std::uint32_t nodes_begin = 0, nodes_end = 0;  // into the file's literal_targets
    };
    struct Resolved {
        std::vector<std::pair<Target, std::uint32_t>> edges;  // (to, from)
        std::vector<std::pair<std::uint32_t, const std::string_view*>> data_seeds;
        std::vector<std::uint32_t> iface_seeds;
        std::vector<Target> literal_targets;
        std::vector<Reach> reach;
    };
    std::vector<Resolved> resolved(files.size());
    auto resolve_file = [&](std::size_t fi) {
        const File& file = files[fi];
        const FileFlowFacts& ff = *file.facts;
        Resolved& out = resolved[fi];
        std::vector<FnRef> scratch;
        // Calls `f(target)` for each place the value at `to` goes into.
        auto each_target = [&](const Ref& to, auto&& f) {
            switch (to.kind) {
            case RefKind::Symbol: f(Target{file.base + to.index, {}}); break;
            case RefKind::Attr: f(Target{attrs + file.ids[to.index], {}}); break;
            case RefKind::Call: {
                const CallSite& c = ff.calls[to.index];
                if (const std::vector<FnRef>* callees = module_callees(static_cast<std::uint32_t>(fi), c, scratch)) {
                    const std::string_view keyword = c.keyword == kNone ? std::string_view{} : ff.names[c.keyword];
                    for (const FnRef& r : *callees)
                        if (std::uint32_t p = parameter(r, c.position, keyword); p != kNone)
                            f(Target{files[r.file].base + p, {}});
                } else if (method_head[file.ids[c.name]] != kNone) {
                    f(Target{kNone, HubKey{file.ids[c.name], c.keyword == kNone ? kNone : file.ids[c.keyword], c.position}});
                }
                break;
            }
            default: break;
            }
        };
        // The edges against their direction, and the nodes that reach a data use or a widget directly.
        for (const Edge& e : ff.edges) {
            std::uint32_t from;
            if (e.from.kind == RefKind::Symbol) from = file.base + e.from.index;
            else if (e.from.kind == RefKind::Attr) from = attrs + file.ids[e.from.index];
            else continue;
            if (e.to.kind == RefKind::Data) {
                if (e.to.index != kNone) out.data_seeds.emplace_back(from, file.label_of[e.to.index]);
            } else if (e.to.kind == RefKind::Iface) {
                out.iface_seeds.push_back(from);
            } else {
                each_target(e.to, [&](const Target& to) { out.edges.emplace_back(to, from); });
            }
        }
        // What each literal reaches directly, and the places its value goes into.
        out.reach.resize(ff.literals.size());
        for (std::size_t li = 0; li < ff.literals.size(); ++li) {
            const LiteralFacts& lit = ff.literals[li];
            Reach& r = out.reach[li];
            r.nodes_begin = static_cast<std::uint32_t>(out.literal_targets.size());
            for (std::uint32_t ei = lit.edges_begin; ei < lit.edges_end; ++ei) {
                const Ref& to = ff.edges[ei].to;
                if (to.kind == RefKind::Data) {
                    if (to.index != kNone && !r.use) r.use = file.label_of[to.index];
                } else if (to.kind == RefKind::Iface) {
                    r.iface = true;
                } else {
                    each_target(to, [&](const Target& t) { out.literal_targets.push_back(t); });
                }
            }
            r.nodes_end = static_cast<std::uint32_t>(out.literal_targets.size());
        }
    };
    for_each_shared(files.size(), threads, resolve_file);

    // Then the hubs in discovery order of the places that name them (every edge between nodes
    // first, then the literals'), each made with its edges to the parameters it stands for when
    // first met: the graph's edges then stand in the one order the walks depend on.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> reversed;  // (to, from)
    {
        std::size_t edges = 0;
        for (const Resolved& r : resolved) edges += r.edges.size();
        reversed.reserve(edges + edges / 8);
    }
    HashedIds<HubKey> hubs;
    auto node_of = [&](const Target& t) {
        if (t.node != kNone) return t.node;
        const HubKey& key = t.hub;
        const std::uint32_t hub = hubs.find_or_add(key, key.hash(), nodes);
        if (hub != nodes) return hub;
        ++nodes;
        if (key.position >= 0) {
            const auto position = static_cast<std::uint32_t>(key.position);
            for (std::uint32_t m = method_head[key.name]; m != kNone; m = methods[m].next)
                if (position < methods[m].positional) {
                    const File& there = files[methods[m].file];
                    const std::uint32_t p = there.facts->param_symbols[methods[m].first_param + position];
                    if (p != kNone) reversed.emplace_back(there.base + p, hub);
                }
        } else if (key.keyword != kNone) {
            if (!keywords_indexed[key.name]) index_keywords(key.name);
            const PairKey pair{key.name, key.keyword};
            if (const std::uint32_t list = keyword_lists.find(pair, pair.hash()); list != kNone)
                for (std::uint32_t e = keyword_head[list]; e != kNone; e = keyword_params[e].next)
                    reversed.emplace_back(keyword_params[e].node, hub);
        }
        return hub;
    };
    std::vector<std::pair<std::uint32_t, const std::string_view*>> data_seeds;
    std::vector<std::uint32_t> iface_seeds;
    {
        std::size_t data = 0, ifaces = 0;
        for (const Resolved& r : resolved) {
            data += r.data_seeds.size();
            ifaces += r.iface_seeds.size();
        }
        data_seeds.reserve(data);
        iface_seeds.reserve(ifaces);
    }
    for (Resolved& r : resolved) {
        for (const auto& [to, from] : r.edges) {
            const std::uint32_t node = node_of(to);
            reversed.emplace_back(node, from);
        }
        r.edges = {};
        data_seeds.insert(data_seeds.end(), r.data_seeds.begin(), r.data_seeds.end());
        iface_seeds.insert(iface_seeds.end(), r.iface_seeds.begin(), r.iface_seeds.end());
    }
    for (Resolved& r : resolved)
        for (Target& t : r.literal_targets) t.node = node_of(t);

    std::vector<std::uint32_t> start(nodes + 1, 0);
    for (const auto& [to, from] : reversed) ++start[to + 1];
    for (std::size_t i = 0; i < nodes; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> sources(reversed.size());
    {
        std::vector<std::uint32_t> fill_at(start.begin(), start.end() - 1);
        for (const auto& [to, from] : reversed) sources[fill_at[to]++] = from;
    }
    reversed = {};

    std::vector<std::uint8_t> iface(nodes, 0);
    std::vector<std::uint32_t> queue;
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
    std::vector<const std::string_view*> data(nodes, nullptr);
    queue.clear();
    for (const auto& [n, label] : data_seeds)
        if (!data[n]) {
            data[n] = label;
            queue.push_back(n);
        }
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (std::uint32_t i = start[queue[q]]; i < start[queue[q] + 1]; ++i)
            if (!data[sources[i]]) {
                data[sources[i]] = data[queue[q]];
                queue.push_back(sources[i]);
            }

    const std::string used_as_data = _("used as data: {use}");
    auto rate = [&](std::size_t fi, const LiteralFacts& lit, const std::string& reason) {
        StringFinding& f = findings[files[fi].first + lit.finding];
        f.confidence = "Low";
        f.confidence_reason = reason;
        f.enabled = false;
    };

    // From here each file's literals are rated from what the project gave them, one file
    // independent of another: the files are shared out among the threads.
    const std::string own_reason =
        fill_use(used_as_data, "used as data: {use}", _("stored name beside its translated label"));
    const std::string elsewhere = _("{use} elsewhere");
    auto rate_file = [&](std::size_t fi) {
        const FileFlowFacts& ff = *files[fi].facts;
        std::vector<const std::string_view*> group_use;
        // The reason of each use, filled in once for the file: a use is the project's one copy
        // of its text, so its address tells it (the low bit: its use elsewhere).
        std::unordered_map<std::uintptr_t, std::string> reasons;
        auto reason = [&](const std::string_view* use, bool used_elsewhere) -> const std::string& {
            const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(use) | (used_elsewhere ? 1u : 0u);
            auto [it, fresh] = reasons.try_emplace(key);
            if (fresh)
                it->second = used_elsewhere
                                 ? fill_use(used_as_data, "used as data: {use}", fill_use(elsewhere, "{use} elsewhere", *use))
                                 : fill_use(used_as_data, "used as data: {use}", *use);
            return it->second;
        };
        for (std::size_t li = 0; li < ff.literals.size(); ++li) {
            const LiteralFacts& lit = ff.literals[li];
            Reach& r = resolved[fi].reach[li];
            for (std::uint32_t i = r.nodes_begin; i < r.nodes_end; ++i) {
                const std::uint32_t n = resolved[fi].literal_targets[i].node;
                r.iface = r.iface || iface[n];
                if (!r.use) r.use = data[n];
            }
            if (lit.open && !r.iface) {
                if (r.use) {
                    rate(fi, lit, reason(r.use, false));
                    r.rated = true;
                } else if (lit.passed_on) {
                    const std::string_view text = findings[files[fi].first + lit.finding].text;
                    const std::uint32_t t = text_ids.find(text, text_hash(text));
                    if (t != kNone) {
                        rate(fi, lit, reason(text_uses[t], true));
                        r.rated = true;
                        r.use = text_uses[t];
                    }
                }
            }
            if (lit.group == kNone) continue;
            const std::string_view* seed = lit.seed_label != kNone ? files[fi].label_of[lit.seed_label] : r.rated ? r.use : nullptr;
            if (!seed) continue;
            if (group_use.size() <= lit.group) group_use.resize(lit.group + 1, nullptr);
            if (!group_use[lit.group]) group_use[lit.group] = seed;
        }
        // Literals of one display as those rated data, and stored names beside their labels.
        for (std::size_t li = 0; li < ff.literals.size(); ++li) {
            const LiteralFacts& lit = ff.literals[li];
            Reach& r = resolved[fi].reach[li];
            if (!lit.open || r.rated || r.iface || lit.group == kNone) continue;
            if (lit.group < group_use.size() && group_use[lit.group]) {
                rate(fi, lit, reason(group_use[lit.group], false));
                r.rated = true;
            } else if (lit.beside_own_label) {
                rate(fi, lit, own_reason);
                r.rated = true;
            }
        }
        // The file is rated: what it holds is freed by the thread that rated it (other files'
        // ratings read only the project's copies of its labels and texts).
        File& file = files[fi];
        file.facts.reset();
        file.label_of = {};
        file.ids = {};
        file.plain = {};
        file.module_of_name = {};
        file.callees = {};
        file.own_ids = {};
        resolved[fi] = Resolved{};
    };
    for_each_shared(files.size(), threads, rate_file);
}

ProjectFlow::ProjectFlow() : impl_(std::make_unique<Impl>()) {}
ProjectFlow::~ProjectFlow() = default;

void ProjectFlow::add(FileFlowFactsPtr facts, std::size_t first) { impl_->add(std::move(facts), first); }

void ProjectFlow::apply(std::vector<StringFinding>& findings, unsigned threads) {
    impl_->apply(findings, threads);
    // The facts are done with: their memory goes back before the scan's result is handed on.
    impl_ = std::make_unique<Impl>();
}

}  // namespace lingwell::scanner
