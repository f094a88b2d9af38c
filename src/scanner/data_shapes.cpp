// Data that real programs keep in string literals and that reads like no Python: memory layouts
// and code of C, C++, Perl or Lisp, markers that generated code is searched for by, alphabets
// that encode bytes by position, tag-heavy markup, calendar and mail property lines, HTTP
// product tokens. Each test looks for a mark that no interface text carries, so the near misses
// (a sentence that ends a line with a comma, "Save &As...", "Error: %s", "Yes/No") stay text.
//
// Also the program's own translation calls, and output streams that are the console because a
// parameter defaults to it.
#include "scanner/data_shapes.hpp"

#include "app/i18n.hpp"
#include "scanner/ancestry.hpp"
#include "scanner/rules.hpp"
#include "scanner/tables.hpp"
#include "scanner/tree.hpp"
#include "text/char_set.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

// printf conversions and brace fields that stay on one line and hold no blank or ";": a brace
// pair of C code ("{ int a; }", or "{" and "}" on lines of their own) is no placeholder. A text
// without "%" or "{" is read where it is; only one with them is rewritten into `buffer`.
std::string_view with_named_placeholders(std::string_view text, const text::CharSet& marks, std::string& buffer) {
    static const text::Regex placeholder(
        R"(%(\([^)\n]*\))?[-#0 +]*(\*|\d+)?(\.(\*|\d+))?[hlL]?[diouxXeEfFgGcrsa]|\{[^{}\s;]*\})");
    if (!marks.contains('%') && !marks.contains('{')) return text;
    buffer = placeholder.sub(text, "x");
    return buffer;
}

// A run of six letters or digits that follow each other in the alphabet ("ABCDEF", "012345",
// "абвгде"): no word is spelled so, and a table of characters looked up by position holds one.
bool holds_character_table(std::string_view text) {
    // Six code points take six bytes at least.
    if (text.size() < 6) return false;
    // `run` counts the code points since the last one that did not follow its predecessor;
    // whether they are letters or digits is asked only of a run long enough to matter.
    std::size_t pos = 0, run = 0;
    char32_t prev = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        const char32_t c = byte < 0x80 ? (++pos, byte) : text::next_code_point(text, pos);
        run = run > 0 && c == prev + 1 ? run + 1 : 1;
        prev = c;
        if (run < 6) continue;
        bool alnum = true;
        for (char32_t k = c - 5; alnum && k <= c; ++k) alnum = text::is_alnum(k);
        if (alnum) return true;
    }
    return false;
}

// "name/1.2 (comment) other/%s": the tokens HTTP clients send; a version starts with a digit or
// is a placeholder, so "Yes/No" and "and/or" are none.
bool looks_like_product_tokens(std::string_view stripped, const text::CharSet& marks) {
    static const text::Regex tokens(
        R"(^[A-Za-z][\w.+-]*/(?:\d[\w.+-]*|%(?:\([^)]*\))?[sd]|\{[^{}\s]*\})(?:\s+\([^()]*\))?)"
        R"((?:\s+[A-Za-z][\w.+-]*/(?:\d[\w.+-]*|%(?:\([^)]*\))?[sd]|\{[^{}\s]*\})(?:\s+\([^()]*\))?)*$)");
    return marks.contains('/') && stripped.find('/') != std::string_view::npos && tokens.contains(stripped);
}

// A comment that generated code carries so that the generator finds its place again.
bool holds_generated_code_marker(std::string_view text, const text::CharSet& marks) {
    static const text::Regex marker(R"((?m)^[ \t]*#+[ \t]*(?:end|begin|End|Begin)\b)");
    return marks.contains('#') && marker.contains(text);
}

// A property of a calendar or address file ("SUMMARY:x", "DTSTART;VALUE=DATE:x", "PRODID:-//"):
// an upper-case name glued to its value; or a mail or HTTP header ("Content-Type: x"), whose
// hyphenated name capitalises each part. "ERROR: x" and "Name: x" are labels.
bool looks_like_property_line(std::string_view line, const text::CharSet& marks) {
    static const text::Regex upper(R"(^\s*[A-Z][A-Z0-9]+(?:-[A-Z0-9]+)*(?:;[A-Z][A-Z0-9-]*=[^:;\n]*)*:[^\s:])");
    static const text::Regex header(R"(^\s*(?:X|[A-Z][a-z0-9]+)(?:-[A-Z][A-Za-z0-9]*)+: \S)");
    if (!marks.contains(':')) return false;
    const std::string_view body = text::lstrip(line);
    if (body.empty() || body[0] < 'A' || body[0] > 'Z' || line.find(':') == std::string_view::npos) return false;
    return upper.contains(line) || header.contains(line);
}

// A line of C, C++, Perl or Lisp: a call ended by ";" ("Name(...);", "a->b(...);"), a member
// reached through "->", a declaration with a pointer or reference type ("wxString& name,",
// "char *buf;") that opens the line or a parameter list, Perl's "$self->{...}", Lisp's "(setf ...". An accelerator ("Save &As...")
// has its "&" glued to the word after a blank and no declaration's ending after that word.
bool looks_like_other_language_line(std::string_view line, const text::CharSet& marks) {
    static const text::Regex call(R"(^\s*(?:[A-Za-z_]\w*(?:->|\.|::))*[A-Za-z_]\w*\([^\n]*\)\s*;\s*$)");
    static const text::Regex member(R"(\b[A-Za-z_]\w*->[A-Za-z_]\w*\s*[(;])");
    static const text::Regex declaration(
        R"((?:^|[(,])\s*(?:(?:const|unsigned|signed|struct|static)\s+)*[A-Za-z_][\w:]*(?:<[^<>\n]*>)?(?:[&*]+\s+\**|\s+\*+)[A-Za-z_]\w*\s*(?:[,;)=]|\[[^\]\n]*\]))");
    static const text::Regex perl(R"(\$[A-Za-z_]\w*->[\w{\[])");
    static const text::Regex lisp(R"(\((?:setf|setq|defun|defvar|defparameter|defmacro|defclass|defmethod|progn)\s)");
    static constexpr text::CharSet pointer_marks("&*");
    if (marks.contains(';') && line.find(';') != std::string_view::npos && call.contains(line)) return true;
    if (marks.contains('>') && line.find("->") != std::string_view::npos && (member.contains(line) || perl.contains(line)))
        return true;
    if (marks.intersects(pointer_marks) && pointer_marks.any_in(line) && declaration.contains(line)) return true;
    return marks.contains('(') && line.find('(') != std::string_view::npos && lisp.contains(line);
}

// A preprocessor or layout directive ("#offset 0x10;", "#include"); "# of items" is no such line.
bool opens_with_directive(std::string_view body) {
    return body.size() >= 2 && body[0] == '#' && ((body[1] >= 'a' && body[1] <= 'z') || (body[1] >= 'A' && body[1] <= 'Z'));
}

// Whether a line that ends in ";" reads as a statement or a field ("u8 mode : 4;", "int count;",
// "margin: 0;") rather than as a clause of a sentence ("Unable to save the file;"): it holds a
// digit or a mark of code, or at most four words.
bool reads_as_statement(std::string_view body) {
    static constexpr text::CharSet code_marks("=:[](){}#0123456789");
    if (code_marks.any_in(body)) return true;
    std::size_t words = 0;
    bool in_word = false;
    for (char c : body) {
        const bool blank = c == ' ' || c == '\t';
        words += !blank && !in_word;
        in_word = !blank;
    }
    return words <= 4;
}

struct LineCounts {
    std::size_t lines = 0;
    std::size_t property = 0, other_language = 0;
    std::size_t closing = 0;     // ends in "{" or "}" or as a statement in ";", or opens with a directive
    std::size_t structural = 0;  // the same, or ends in ","
    bool first_property = false, first_other_language = false;
};

LineCounts count_lines(std::string_view named, const text::CharSet& marks) {
    LineCounts c;
    std::size_t start = 0;
    while (start <= named.size()) {
        std::size_t end = named.find('\n', start);
        if (end == std::string_view::npos) end = named.size();
        const std::string_view line = named.substr(start, end - start);
        start = end + 1;
        const std::string_view body = text::strip(line);
        if (body.empty()) continue;
        const bool property = looks_like_property_line(line, marks);
        const bool other = !property && looks_like_other_language_line(line, marks);
        if (c.lines == 0) {
            c.first_property = property;
            c.first_other_language = other;
        }
        ++c.lines;
        c.property += property;
        c.other_language += other;
        const char last = body.back();
        const bool closing = (last == ';' && reads_as_statement(body)) || last == '{' || last == '}' ||
                             opens_with_directive(body);
        c.closing += closing;
        c.structural += closing || last == ',';
    }
    return c;
}

// One node's callee, when it is a translation call or marker of the program.
std::optional<std::string_view> translation_callee(const Node& call) {
    const Node* f = tree::node_at(call, tree::Call_func);
    if (!f || (f->kind != Kind::Name && f->kind != Kind::Attribute)) return std::nullopt;
    const bool method = f->kind == Kind::Attribute;
    const std::string_view name = method ? tree::attribute_attr(*f) : tree::name_id(*f);
    if (method && (name == "_" || name == "tr")) return name;
    // str.translate takes a table; Qt's translate is a static method of the application class.
    if (method && name == "translate") {
        const Node* owner = tree::node_at(*f, tree::Attribute_value);
        const std::string_view owner_name = !owner                        ? std::string_view{}
                                            : owner->kind == Kind::Name      ? tree::name_id(*owner)
                                            : owner->kind == Kind::Attribute ? tree::attribute_attr(*owner)
                                                                             : std::string_view{};
        if (owner_name.ends_with("Application")) return name;
    }
    if (in_table(PROGRAM_TRANSLATION_CALL_NAMES, name)) return name;
    for (std::string_view suffix : PROGRAM_TRANSLATION_NAME_SUFFIXES)
        if (name.ends_with(suffix)) return name;
    return std::nullopt;
}

// Whether `value` is the console: sys.stdout, sys.stderr and their originals, or the bare names
// after `from sys import stdout`.
bool is_console_default(const Node* value) {
    if (!value) return false;
    if (value->kind == Kind::Name) return in_table(CONSOLE_STREAM_NAMES, tree::name_id(*value));
    if (value->kind != Kind::Attribute || !in_table(CONSOLE_STREAM_NAMES, tree::attribute_attr(*value))) return false;
    const Node* owner = tree::node_at(*value, tree::Attribute_value);
    return owner && owner->kind == Kind::Name && tree::name_id(*owner) == "sys";
}

constexpr int arguments_posonlyargs = tree::field<Kind::arguments>("posonlyargs");
constexpr int arguments_args = tree::field<Kind::arguments>("args");
constexpr int arguments_kwonlyargs = tree::field<Kind::arguments>("kwonlyargs");
constexpr int arguments_kw_defaults = tree::field<Kind::arguments>("kw_defaults");
constexpr int arguments_defaults = tree::field<Kind::arguments>("defaults");
constexpr int arg_arg = tree::field<Kind::arg>("arg");
constexpr int FunctionDef_args = tree::field<Kind::FunctionDef>("args");
constexpr int AsyncFunctionDef_args = tree::field<Kind::AsyncFunctionDef>("args");
constexpr int Lambda_args = tree::field<Kind::Lambda>("args");

// The parameter `name` of the function's signature: found, and whether its default is the
// console.
struct ParameterDefault {
    bool found = false;
    bool console = false;
};

ParameterDefault parameter_default(const Node& arguments, std::string_view name) {
    // Positional defaults belong to the last positional parameters; keyword-only ones pair up.
    const pyast::NodeList posonly = tree::list_at(arguments, arguments_posonlyargs);
    const pyast::NodeList args = tree::list_at(arguments, arguments_args);
    const pyast::NodeList defaults = tree::list_at(arguments, arguments_defaults);
    const std::size_t positional = posonly.size() + args.size();
    for (std::size_t i = 0; i < positional; ++i) {
        const Node* a = i < posonly.size() ? posonly[i] : args[i - posonly.size()];
        if (!a || tree::ident_at(*a, arg_arg) != name) continue;
        const std::size_t first_default = positional - defaults.size();
        return {true, i >= first_default && is_console_default(defaults[i - first_default])};
    }
    const pyast::NodeList kwonly = tree::list_at(arguments, arguments_kwonlyargs);
    const pyast::NodeList kw_defaults = tree::list_at(arguments, arguments_kw_defaults);
    for (std::size_t i = 0; i < kwonly.size(); ++i)
        if (kwonly[i] && tree::ident_at(*kwonly[i], arg_arg) == name)
            return {true, i < kw_defaults.size() && is_console_default(kw_defaults[i])};
    return {};
}

}  // namespace

const text::Regex& markup_tag_pattern() {
    static const text::Regex tag(R"(</?[A-Za-z][\w:.-]*(?:\s[^<>]*)?/?>|<!--.*?-->)");
    return tag;
}

namespace {

// Characters (code points) that are not blanks.
std::size_t non_blank_characters(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += c != ' ' && c != '\t' && c != '\n' && c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

bool markup_dominated_by_tags(std::string_view stripped) {
    std::size_t tags = 0, in_tags = 0;
    markup_tag_pattern().for_each_match(stripped, [&](const text::Match& m) {
        ++tags;
        in_tags += non_blank_characters(m.group());
        return true;
    });
    if (tags < 3) return false;
    const std::size_t all = non_blank_characters(stripped);
    return (all - in_tags) * 3 <= all;
}

bool looks_like_list_comprehension(std::string_view line) {
    static const text::Regex comprehension(
        R"(^\s*\[[^\n\]]*?\b(\w+)\b[^\n\]]*?\s+for\s+(?:\w+\s*,\s*)*\1(?:\s*,\s*\w+)*\s+in\s+[^\n]+\]\s*$)");
    return line.find(" for ") != std::string_view::npos && comprehension.contains(line);
}

std::optional<std::string> data_shape_use(std::string_view text) {
    return data_shape_use(text, text::CharSet::of_text(text));
}

std::optional<std::string> data_shape_use(std::string_view text, const text::CharSet& marks) {
    if (holds_generated_code_marker(text, marks)) return std::string(_("generated-code marker"));
    if (holds_character_table(text)) return std::string(_("character table"));
    if (looks_like_product_tokens(text::strip(text), marks)) return std::string(_("product token"));
    // Every line shape needs a second line or one of these marks.
    static constexpr text::CharSet line_marks("\n;:&*($");
    if (!marks.intersects(line_marks)) return std::nullopt;
    // Placeholders become "x", which adds none of the marks the lines are searched for.
    std::string buffer;
    const std::string_view named = with_named_placeholders(text, marks, buffer);
    const LineCounts c = count_lines(named, marks);
    // The first line decides, or half the lines of a longer text, as for Python code.
    if (c.first_property || (c.lines >= 2 && c.property * 2 >= c.lines)) return std::string(_("property line"));
    // Code of another language the same way; or a layout: most lines end as statements or
    // entries do, and at least two of them close with ";", "{" or "}" or are directives; prose
    // may end a line with a comma, rarely two with a semicolon.
    if (c.first_other_language || (c.lines >= 2 && c.other_language * 2 >= c.lines) ||
        (c.lines >= 2 && c.structural * 2 > c.lines && c.closing >= 2))
        return std::string(_("code of another language or data layout"));
    return std::nullopt;
}

std::optional<std::string_view> program_translation_call(const Node& literal) {
    const AncestorFacts f = ancestor_facts(literal);
    if (f.call)
        if (auto name = translation_callee(*f.call)) return name;
    // The call that the value reaches through a display, an operator or a string method.
    const Node* carrier = f.carrier ? f.carrier : &literal;
    const Node* at = carrier->parent;
    if (at && at->kind == Kind::keyword) at = at->parent;
    if (!at || at == f.call || at->kind != Kind::Call || tree::node_at(*at, tree::Call_func) == carrier)
        return std::nullopt;
    return translation_callee(*at);
}

bool is_console_parameter(const Node& stream) {
    if (stream.kind != Kind::Name) return false;
    const std::string_view name = tree::name_id(stream);
    // The nearest signature that has the name decides; closures see their outer functions'.
    for (const Node* a : ancestor_nodes(stream)) {
        int field = -1;
        if (a->kind == Kind::FunctionDef) field = FunctionDef_args;
        else if (a->kind == Kind::AsyncFunctionDef) field = AsyncFunctionDef_args;
        else if (a->kind == Kind::Lambda) field = Lambda_args;
        if (field < 0) continue;
        const Node* arguments = tree::node_at(*a, field);
        if (!arguments) continue;
        const ParameterDefault p = parameter_default(*arguments, name);
        if (p.found) return p.console;
    }
    return false;
}

}  // namespace lingwell::scanner
