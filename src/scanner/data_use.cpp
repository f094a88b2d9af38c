// The data-use rule: a literal whose value the program computes with (compares, looks up,
// stores, sends, runs, writes as code or file content) stays a finding but starts disabled,
// with its use named, because translating it changes what the program does.
//
// Each check follows the literal up through the few expressions that keep its value (a
// display, an operator, a conditional, a string method on it), known from the visitor's
// ancestor facts, then looks at the one place the value lands: constant time per literal. The
// text checks read the text once.
#include "scanner/data_use.hpp"

#include "app/i18n.hpp"
#include "scanner/ancestry.hpp"
#include "scanner/data_shapes.hpp"
#include "scanner/rules.hpp"
#include "scanner/tables.hpp"
#include "scanner/text_case.hpp"
#include "scanner/tree.hpp"
#include "scanner/word_set.hpp"
#include "text/char_set.hpp"
#include "text/format.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

// A use whose description names the call, keyword or callee; put in words only by text().
DataUse use_text(std::string_view english, std::string_view name) { return DataUse{english, std::string(name)}; }

// The expression that carries the literal's value to where it is used: the literal itself,
// or the display, operation, conditional or string-method call holding it (worked out as the
// visitor descends, see ancestry.hpp).
const Node* value_carrier(const Node& literal) {
    const Node* carrier = ancestor_facts(literal).carrier;
    return carrier ? carrier : &literal;
}

// "os.path.join" for a callee spelled with names and attributes only, else "".
std::string dotted_callee(const Node& call) {
    std::vector<std::string_view> parts;
    const Node* f = tree::node_at(call, tree::Call_func);
    while (f && f->kind == Kind::Attribute) {
        parts.push_back(tree::attribute_attr(*f));
        f = tree::node_at(*f, tree::Attribute_value);
    }
    if (!f || f->kind != Kind::Name) return {};
    std::string out(tree::name_id(*f));
    for (std::size_t i = parts.size(); i-- > 0;) {
        out += '.';
        out += parts[i];
    }
    return out;
}

// The module part of a dotted callee ("os.path" of "os.path.join").
std::string_view callee_module(std::string_view dotted) {
    const std::size_t dot = dotted.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : dotted.substr(0, dot);
}

// A stream named as the console is (sys.stdout, self.stream, console, tty): what goes there
// is interface text.
bool names_console(std::string_view name) {
    if (in_table(CONSOLE_STREAM_NAMES, name)) return true;
    const std::string lower = lower_text(name);
    return contains_any(lower, CONSOLE_NAME_PARTS);
}

bool names_console(const Node* stream) {
    if (!stream) return false;
    if (stream->kind == Kind::Name) return names_console(tree::name_id(*stream)) || is_console_parameter(*stream);
    if (stream->kind == Kind::Attribute) return names_console(tree::attribute_attr(*stream));
    return false;
}

bool receiver_is_console(const Node& call) {
    const Node* f = tree::node_at(call, tree::Call_func);
    return f && f->kind == Kind::Attribute && names_console(tree::node_at(*f, tree::Attribute_value));
}

// `print(..., file=f)` to anything but the console writes file content.
bool prints_to_file(const Node& call) {
    if (call_name(call) != "print") return false;
    for (const Node* kw : tree::list_at(call, tree::Call_keywords)) {
        if (!kw || tree::ident_at(*kw, tree::keyword_arg) != "file") continue;
        const Node* v = tree::node_at(*kw, tree::keyword_value);
        return v && !names_console(v);
    }
    return false;
}

// Whether `argument` is at one of `positions` of the call's arguments, in O(1).
template <std::size_t N>
bool at_position(const Node& call, const Node* argument, const std::array<int, N>& positions) {
    const pyast::NodeList args = tree::list_at(call, tree::Call_args);
    for (int i : positions)
        if (argument && static_cast<std::size_t>(i) < args.size() && args[i] == argument) return true;
    return false;
}

// Whether call_use may find a use for `call`: its name is in one of the tables it asks, or its
// callee is an attribute of something whose last name ends a module name of DATA_MODULE_NAMES
// (or is os.environ). Most calls are neither, and are told so by two hashed look-ups.
bool may_have_call_use(const Node& call, std::string_view name) {
    static const std::array<std::string_view, 2> more_names = {"getattr", "print"};
    static const WordSet names{WARNING_FILTER_CALL_NAMES, DATA_LOOKUP_CALL_NAMES, DATA_EVAL_CALL_NAMES,
                               DATA_KEY_CALL_NAMES,       DATA_CONFIG_CALL_NAMES, DATA_COLOUR_CALL_NAMES,
                               DATA_COMMAND_CALL_NAMES,   DATA_WRITE_CALL_NAMES,  more_names};
    static const std::vector<std::string_view> module_ends = [] {
        std::vector<std::string_view> out{"environ"};
        for (std::string_view m : DATA_MODULE_NAMES) out.push_back(m.substr(m.rfind('.') + 1));
        return out;
    }();
    static const WordSet last_module_parts{module_ends};
    if (names.contains(name)) return true;
    const Node* f = tree::node_at(call, tree::Call_func);
    if (!f || f->kind != Kind::Attribute) return false;
    const Node* receiver = tree::node_at(*f, tree::Attribute_value);
    if (!receiver) return false;
    if (receiver->kind == Kind::Name) return last_module_parts.contains(tree::name_id(*receiver));
    return receiver->kind == Kind::Attribute && last_module_parts.contains(tree::attribute_attr(*receiver));
}

// The use of a value passed to `call`, positionally (`argument`, the first or a later one) or
// through `keyword`.
std::optional<DataUse> call_use(const Node& call, const Node* argument, bool first_argument, std::string_view keyword) {
    const std::string_view name = call_name(call);
    if (!may_have_call_use(call, name)) return std::nullopt;
    if (in_table(WARNING_FILTER_CALL_NAMES, name) &&
        (in_table(WARNING_FILTER_KEYWORDS, keyword) ||
         (name == "filterwarnings" && at_position(call, argument, WARNING_FILTER_PATTERN_POSITIONS))))
        return use_text("warning filter pattern of {name}", name);
    // getattr's default is what the program shows when the attribute is missing.
    if (name == "getattr" && at_position(call, argument, std::array{2})) return std::nullopt;
    if (keyword.empty() && in_table(DATA_LOOKUP_CALL_NAMES, name))
        return use_text("look-up argument of {name}", name);
    // `re.compile` and its kin take patterns; only the built-in compiles code.
    if (in_table(DATA_EVAL_CALL_NAMES, name) && (name != "compile" || dotted_callee(call) == name)) {
        if (first_argument) return use_text("code run by {name}", name);
        if (name == "compile") return use_text("source name or mode of {name}", name);
    }
    if (keyword.empty() && first_argument && in_table(DATA_KEY_CALL_NAMES, name))
        return use_text("look-up key of {name}", name);
    if (in_table(DATA_CONFIG_CALL_NAMES, name)) return use_text("configuration entry of {name}", name);
    if (in_table(DATA_COLOUR_CALL_NAMES, name)) return use_text("colour or font of {name}", name);
    const std::string dotted = dotted_callee(call);
    const std::string_view module = callee_module(dotted);
    if (in_table(DATA_MODULE_NAMES, module) || module == "os.environ")
        return use_text("command, path or environment argument of {name}", dotted);
    if (in_table(DATA_COMMAND_CALL_NAMES, name))
        return use_text("command, path or environment argument of {name}", name);
    if (keyword.empty() && in_table(DATA_WRITE_CALL_NAMES, name) && !receiver_is_console(call))
        return use_text("content written by {name}", name);
    if (prints_to_file(call) && keyword.empty()) return use_text("content written by {name}", "print(file=...)");
    return std::nullopt;
}

// The use of the carrier `p` at its parent.
std::optional<DataUse> place_use(const Node& p, std::string_view text) {
    const Node* parent = p.parent;
    if (!parent) return std::nullopt;
    switch (parent->kind) {
    case Kind::Compare: return DataUse{N_("comparison operand"), {}};
    case Kind::Index: {
        const Node* sub = parent->parent;
        if (sub && sub->kind == Kind::Subscript) return DataUse{N_("subscript index"), {}};
        return std::nullopt;
    }
    case Kind::Dict:
        if (is_key_of(*parent, p)) return DataUse{N_("dictionary key"), {}};
        return std::nullopt;
    case Kind::keyword: {
        const std::string_view keyword = tree::ident_at(*parent, tree::keyword_arg);
        const std::string_view stripped = text::strip(text);
        static constexpr text::CharSet blanks(" \t\n");
        if (keyword == "name" && !stripped.empty() && !blanks.any_in(stripped))
            return use_text("internal name keyword {name}", keyword);
        if (in_table(DATA_NAME_KEYWORDS, keyword)) return use_text("internal name keyword {name}", keyword);
        if (in_table(DATA_KEYWORDS, keyword)) return use_text("setting keyword {name}", keyword);
        const Node* call = parent->parent;
        if (call && call->kind == Kind::Call && !keyword.empty()) return call_use(*call, nullptr, false, keyword);
        return std::nullopt;
    }
    case Kind::Call: {
        // The callee itself is no argument; the first argument is told apart in O(1).
        if (tree::node_at(*parent, tree::Call_func) == &p) return std::nullopt;
        const pyast::NodeList args = tree::list_at(*parent, tree::Call_args);
        return call_use(*parent, &p, !args.empty() && args[0] == &p, {});
    }
    default: return std::nullopt;
    }
}

// printf-style conversions (with mapping keys, flags, width, precision) and brace fields.
const text::Regex& placeholder_pattern() {
    static const text::Regex re(R"(%(\([^)]*\))?[-#0 +]*(\*|\d+)?(\.(\*|\d+))?[hlL]?[diouxXeEfFgGcrsa%]|\{[^{}]*\})");
    return re;
}

// A text's placeholders, searched for once however many checks read the text without them.
class Placeholders {
public:
    Placeholders(std::string_view text, const text::CharSet& marks) : text_(text) {
        if (!marks.contains('%') && !marks.contains('{')) return;
        placeholder_pattern().for_each_match(text, [this](const text::Match& m) {
            spans_.emplace_back(m.start(), m.end());
            return true;
        });
    }

    // The text with each placeholder replaced; most texts hold none and are read where they
    // are, the others are rewritten into `buffer`.
    std::string_view without(std::string_view replacement, std::string& buffer) const {
        if (spans_.empty()) return text_;
        buffer.clear();
        std::size_t copied = 0;
        for (const auto& [start, end] : spans_) {
            buffer.append(text_.substr(copied, start - copied));
            buffer.append(replacement);
            copied = end;
        }
        buffer.append(text_.substr(copied));
        return buffer;
    }

private:
    std::string_view text_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // start and end of each
};

// Whether the text, without its placeholders, holds a run of two letters.
bool has_word(const Placeholders& placeholders) {
    std::string buffer;
    const std::string_view bare = placeholders.without(" ", buffer);
    std::size_t run = 0, pos = 0;
    while (pos < bare.size()) {
        const auto byte = static_cast<unsigned char>(bare[pos]);
        const bool letter = byte < 0x80 ? (++pos, (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z')
                                        : text::is_alpha(text::next_code_point(bare, pos));
        if (!letter) run = 0;
        else if (++run >= 2) return true;
    }
    return false;
}

bool is_lower_identifier_word(std::string_view s) {
    if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

// One line of code once its placeholders stand for names: a statement word opening a line
// that ends as Python or C statements end, an assignment or call of a lower-case name, a
// statement of C, a preprocessor line, a section header of an INI file.
bool looks_like_code_line(std::string_view line, const text::CharSet& marks) {
    // Statement words are English words too: what follows them must read as an expression
    // ("return x", "raise Error(x)", "if a == b:"), never as more words ("return to the menu").
    static const text::Regex statement(
        R"(^\s*(?:(?:def|class)\s+\w+\s*[(:]|(?:import|from)\s+[\w.]+(?:\s+import\s+[\w.*, ()]+)?\s*$|)"
        R"((?:try|else|finally)\s*:|except\b[^\n]*:\s*$|for\s+[\w, ()]+\s+in\s+[^\n]+:\s*$|)"
        R"((?:if|elif|while)\s+(?:not\s+)?[\w.]+(?:\([^\n]*\))?(?:\s*(?:==|!=|<=|>=|<|>|in|is|and|or)\s*[^\n]+)?:\s*$|)"
        R"(with\s+[\w.]+\([^\n]*\)(?:\s+as\s+\w+)?\s*:\s*$|)"
        R"((?:return|raise|yield|assert|global|pass|lambda)(?:\s+(?:[a-z]|[\w.]*[^\w\s][^\n]*|[\w.]+\s*[-+*/%<>=!,(\[][^\n]*))?\s*$))");
    static const text::Regex assignment(
        R"(^\s*(?:self\.)?(?:[a-z_][\w.]*|[A-Z][A-Z0-9]*_[A-Z0-9_]+)(?:\[[^\]]*\])?\s*[-+*/|&]?=(?!=)\s*\S)");
    static const text::Regex call(R"(^\s*[a-z_][\w]*(?:\.\w+)*\([^()]*(?:\([^()]*\))*[^()]*\)\s*[;,]?\s*$)");
    // A message may end with ";", so only braces and preprocessor lines tell C apart.
    static const text::Regex c_like(R"((?:\{|\})\s*$|^\s*(?:\}|#(?:include|define|if|ifdef|ifndef|endif)\b))");
    // A section name holds no blank: " [Click to Go]" is the text of a link.
    static const text::Regex ini_section(R"(^\s*\[[\w.:-]+\]\s*$)");
    // Each pattern needs a mark that is cheap to look for first.
    static constexpr text::CharSet word_end(" \t:(\n");
    static constexpr text::CharSet braces("{}");
    const std::string_view body = text::lstrip(line);
    const std::string_view first_word = body.substr(0, word_end.find_in(body));
    if (in_table(CODE_STATEMENT_WORDS, first_word) && statement.contains(line)) return true;
    if (marks.contains('=') && line.find('=') != std::string_view::npos && assignment.contains(line)) return true;
    if (marks.contains('(') && line.find('(') != std::string_view::npos && call.contains(line)) return true;
    if (((marks.intersects(braces) && braces.any_in(line)) || body.starts_with("#")) && c_like.contains(line))
        return true;
    return body.starts_with("[") && (ini_section.contains(line) || looks_like_list_comprehension(line));
}

// Markup made only of tags, placeholders and spacing, or mostly of tags, or a document opening.
bool looks_like_markup(std::string_view stripped) {
    const text::Regex& tag = markup_tag_pattern();
    static const text::Regex document(R"(^<(?:\?xml|!DOCTYPE|html|svg|xml)\b)", text::RegexOptions::ignore_case);
    if (stripped.empty() || stripped.find('<') == std::string_view::npos) return false;
    if (document.contains(stripped)) return true;
    if (!tag.contains(stripped)) return false;
    const std::string bare = tag.sub(stripped, " ");
    return !has_word(Placeholders(bare, text::CharSet::of_text(bare))) || markup_dominated_by_tags(stripped);
}

// A header line of a data file: lower-case field names joined by a separator, no blank.
bool looks_like_data_header(std::string_view stripped, const text::CharSet& marks) {
    static const text::Regex header(R"(^[a-z_][\w.-]*(?:[,;\t|][a-z_][\w.-]*)+$)");
    static constexpr text::CharSet separators(",;\t|");
    return marks.intersects(separators) && stripped.find(' ') == std::string_view::npos &&
           separators.any_in(stripped) && header.contains(stripped);
}

// Code, markup or file content the program writes, told from the text alone.
// `marks` are the bytes that occur in `text`; placeholders become "x", which adds none of the
// marks the lines are searched for.
std::optional<std::string> content_use(std::string_view text, const text::CharSet& marks,
                                       const Placeholders& placeholders) {
    std::string buffer;
    const std::string_view named = placeholders.without("x", buffer);
    const std::string_view stripped = text::strip(named);
    if (marks.contains('<') && looks_like_markup(stripped)) return std::string(_("markup template"));
    if (looks_like_data_header(stripped, marks)) return std::string(_("data-file header"));
    // Code: the first line that holds anything decides, or half the lines of a longer text.
    std::size_t lines = 0, code = 0;
    bool first = true;
    std::size_t start = 0;
    while (start <= named.size()) {
        std::size_t end = named.find('\n', start);
        if (end == std::string_view::npos) end = named.size();
        const std::string_view line = named.substr(start, end - start);
        if (!text::strip(line).empty()) {
            const bool is_code = looks_like_code_line(line, marks);
            if (first && is_code) return std::string(_("code template"));
            first = false;
            ++lines;
            code += is_code ? 1 : 0;
        }
        start = end + 1;
    }
    if (lines >= 2 && code * 2 >= lines) return std::string(_("code template"));
    return data_shape_use(text, marks);
}

// A command of a device or protocol: upper-case words only ("POWER ON", "SET VOLUME %d",
// "*IDN?"), as no window or message spells its text.
bool looks_like_upper_case_command(const text::CharSet& marks, const Placeholders& placeholders) {
    static const text::Regex command(R"(^\*?[A-Z][A-Z0-9]*(?:[ :*?#/_.-]+[A-Z0-9]+)*[ :*?#/_.-]*$)");
    static constexpr text::CharSet lower_case("abcdefghijklmnopqrstuvwxyz");
    if (!marks.contains('%') && marks.intersects(lower_case)) return false;
    std::string buffer;
    const std::string_view bare = placeholders.without(" ", buffer);
    const std::string_view stripped = text::strip(bare);
    return stripped.find(' ') != std::string_view::npos && command.contains(stripped);
}

bool user_facing(const ParentCall& pc) {
    return pc.call && (in_table(TRANSLATABLE_CALL_NAMES, call_name(*pc.call)) ||
                       in_table(TRANSLATABLE_KEYWORDS, pc.keyword_name));
}

}  // namespace

std::string DataUse::text() const {
    if (name.empty() && english.find('{') == std::string_view::npos) return _(english);
    const std::string translated = _(english);
    try {
        return text::format_named(translated, {{"name", name}});
    } catch (const Error&) {
        return text::format_named(english, {{"name", name}});
    }
}

std::optional<DataUse> find_data_use_at(const Node& carrier, std::string_view text) { return place_use(carrier, text); }

std::optional<std::string> data_use_at(const Node& carrier, std::string_view text) {
    if (auto use = place_use(carrier, text)) return use->text();
    return std::nullopt;
}

std::optional<std::string> data_use(const Node& literal, std::string_view text) {
    if (auto use = place_use(*value_carrier(literal), text)) return use->text();
    const text::CharSet marks = text::CharSet::of_text(text);
    const Placeholders placeholders(text, marks);
    if (!has_word(placeholders)) return std::string(_("no words besides placeholders"));
    const std::string_view stripped = text::strip(text);
    const bool lower_word = is_lower_identifier_word(stripped);
    if ((lower_word || looks_like_upper_case_command(marks, placeholders)) && !user_facing(find_parent_call(literal)))
        return std::string(lower_word ? _("identifier-like word") : _("upper-case command"));
    return content_use(text, marks, placeholders);
}

}  // namespace lingwell::scanner
