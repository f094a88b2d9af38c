// The replacement code builder: string literals, the `_` and `_n` calls, f-string conversion
// into one str.format message with named placeholders, and the plural proposal.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "scanner/scanner.hpp"
#include "scanner/source_index.hpp"
#include "scanner/tree.hpp"
#include "text/regex.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::scanner {

using pyast::Kind;
using pyast::Node;

namespace {

// The Python literal of `value` appended to `out`: the runs between the characters that need
// an escape are copied whole.
void append_py_string(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(value, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(value, run, value.size() - run);
    out += '"';
}

}  // namespace

std::string py_string(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    append_py_string(out, value);
    return out;
}

std::string gettext_replacement(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 5);
    out += "_(";
    append_py_string(out, text);
    out += ')';
    return out;
}

std::string ngettext_replacement(std::string_view singular, std::string_view plural, std::string_view count_expr) {
    std::string out = "_n(";
    append_py_string(out, singular);
    out += ", ";
    append_py_string(out, plural);
    out += ", ";
    out += count_expr;
    out += ')';
    return out;
}

namespace {

// Doubles literal braces so that str.format gives them back as single ones: "a {b}" becomes "a
// {{b}}" and is not taken for a field.
std::string escape_literal_braces_for_format(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '{' || c == '}') out += c;
    }
    return out;
}

// Python's re.match(r"^[a-zA-Z_]\w*$", name) for an identifier: \w is a str word character
// (alphanumeric in the Unicode sense, or the underscore).
bool is_format_name(std::string_view name) {
    if (name.empty()) return false;
    const char first = name[0];
    // The first character must be ASCII while later ones may be any word character, so "größe"
    // passes and "été" does not.
    if (!(first == '_' || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    std::size_t pos = 1;
    while (pos < name.size()) {
        const char32_t c = text::next_code_point(name, pos);
        if (c != U'_' && !text::is_alnum(c)) return false;
    }
    return true;
}

// Kinds whose source text is not a valid keyword-argument value without parentheses.
bool needs_parentheses(const Node& expr) {
    switch (expr.kind) {
    case Kind::Tuple:
    case Kind::GeneratorExp:
    case Kind::Starred:
    case Kind::Yield:
    case Kind::YieldFrom:
    case Kind::NamedExpr:
        return true;
    default:
        return false;
    }
}

// Use one instance per f-string: the name tables carry over between calls to convert, so a second
// f-string would get needless suffixes.
class FstringConverter {
public:
    explicit FstringConverter(const SourceIndex* index) : index_(index) {}

    FormatParts convert(const Node& joined) {
        FormatParts parts;
        for (const Node* piece : tree::list_at(joined, tree::JoinedStr_values)) {
            if (!piece) continue;
            if (const pyast::ConstantValue* v = tree::str_constant(*piece)) {
                parts.text += escape_literal_braces_for_format(v->text());
            } else if (piece->kind == Kind::FormattedValue) {
                parts.text += placeholder(*piece, parts.fields);
            }
        }
        return parts;
    }

private:
    // Name and keyword-argument text of one field's expression.
    FormatField name_for_expr(const Node& expr) {
        // A name or the last part of an attribute gives the field name, as in user.name -> name;
        // calls, subscripts and other expressions fall back to "value".
        std::string_view base = "value";
        if (expr.kind == Kind::Name) base = tree::name_id(expr);
        else if (expr.kind == Kind::Attribute) base = tree::attribute_attr(expr);
        if (!is_format_name(base)) base = "value";

        std::string name;
        // Repeated bases get _2, _3 and so on, even for the same expression. The taken_ check also
        // catches a clash with a real name: for the fields x, x_2, x the third tries x_2, finds it
        // taken and becomes x_3.
        for (;;) {
            int& used = used_names_[std::string(base)];
            const int p = used++;
            name = p == 0 ? std::string(base) : std::string(base) + "_" + std::to_string(p + 1);
            if (taken_.insert(name).second) break;
        }
        return FormatField{std::move(name), field_expression(expr)};
    }

    // The source from the start of `first` to the end of `last`, widened over the parentheses
    // (and a trailing comma) that belong to those parts but not to their spans.
    std::optional<std::string> widened(const Node& first, const Node& last) const {
        // Without an index or positions there is no source to cut from, and the caller falls back
        // to source_for_expr.
        if (!index_ || !first.has_position || !last.has_position) return std::nullopt;
        auto start = index_->offset(first.lineno, first.col_offset);
        auto end = index_->offset(last.end_lineno, last.end_col_offset);
        if (!start || !end || *end < *start) return std::nullopt;
        const std::string_view text = index_->text();
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; };
        // The scan stops at the field's own brace, or at a ! or : after the expression. For {(a),
        // (b)} the spans cover only a and b, and widening brings back the outer "(" and ")"; for
        // {a,} it keeps the comma that makes it a tuple.
        std::size_t b = *start, e = *end;
        while (b > 0 && (text[b - 1] == '(' || blank(text[b - 1]))) --b;
        while (e < text.size() && (text[e] == ')' || text[e] == ',' || blank(text[e]))) ++e;
        return "(" + std::string(text::strip(text.substr(b, e - b))) + ")";
    }

    // A tuple or generator written bare in a field borrows the field's braces as its
    // parentheses, so its own span is not its source: it is rebuilt from its parts.
    std::optional<std::string> bare_group_text(const Node& expr) const {
        if (expr.kind == Kind::Tuple) {
            auto elts = tree::list_at(expr, tree::Tuple_elts);
            // An empty tuple has no elements to measure from.
            if (elts.empty() || !elts.front() || !elts.back()) return std::nullopt;
            return widened(*elts.front(), *elts.back());
        }
        if (expr.kind == Kind::GeneratorExp) {
            const Node* elt = tree::node_at(expr, tree::GeneratorExp_elt);
            auto generators = tree::list_at(expr, tree::GeneratorExp_generators);
            if (!elt || generators.empty() || !generators.back()) return std::nullopt;
            const Node& last = *generators.back();
            auto ifs = tree::list_at(last, tree::comprehension_ifs);
            // The generator's text ends with the last condition of its last for clause, or with
            // that clause's iterable when it has no condition.
            const Node* end = !ifs.empty() && ifs.back() ? ifs.back() : tree::node_at(last, tree::comprehension_iter);
            if (!end) return std::nullopt;
            return widened(*elt, *end);
        }
        return std::nullopt;
    }

    std::string field_expression(const Node& expr) const {
        // Tried first, because the span of a bare tuple or generator cannot be relied on;
        // source_for_expr would copy the wrong text.
        if (auto group = bare_group_text(expr)) return *group;
        std::string expression = source_for_expr(expr, index_);
        if (needs_parentheses(expr)) expression = "(" + expression + ")";
        return expression;
    }

    // "{name!conv:spec}" of one field, its keyword argument appended to `fields` (the
    // arguments of nested spec fields after it).
    std::string placeholder(const Node& formatted, std::vector<FormatField>& fields) {
        const Node* value = tree::node_at(formatted, tree::FormattedValue_value);
        FormatField field = value ? name_for_expr(*value) : FormatField{"value", "value"};
        std::string out = "{" + field.name;
        // Added before the spec is read, so the outer argument precedes those of its nested
        // fields. The name is already copied into out, which makes the move possible here.
        fields.push_back(std::move(field));
        // The conversion is stored as the character code of r, s or a; any other number adds
        // nothing.
        switch (formatted.slot(tree::FormattedValue_conversion).integer) {
        case 114: out += "!r"; break;
        case 115: out += "!s"; break;
        case 97: out += "!a"; break;
        default: break;
        }
        if (const Node* spec = tree::node_at(formatted, tree::FormattedValue_format_spec)) {
            std::string spec_text = format_spec_text(*spec, fields);
            // An empty spec drops its colon as well, so {x:} becomes {x}.
            if (!spec_text.empty()) {
                out += ':';
                out += spec_text;
            }
        }
        out += '}';
        return out;
    }

    // A nested field of the spec is a placeholder of its own (str.format fills nested fields
    // too), keeping its conversion and spec so the formatted text stays the same.
    std::string format_spec_text(const Node& spec, std::vector<FormatField>& fields) {
        if (spec.kind != Kind::JoinedStr) return source_for_expr(spec, index_);
        std::string out;
        for (const Node* piece : tree::list_at(spec, tree::JoinedStr_values)) {
            if (!piece) continue;
            if (const pyast::ConstantValue* v = tree::str_constant(*piece)) {
                out += v->text();
            } else if (piece->kind == Kind::FormattedValue) {
                // For {price:>{width}.2f} the pieces are ">", the field width and ".2f", which
                // give back the same spec and add width to the arguments after price.
                out += placeholder(*piece, fields);
            } else {
                out += source_for_expr(*piece, index_);
            }
        }
        return out;
    }

    // Borrowed and possibly null; it must outlive the converter.
    const SourceIndex* index_;
    // How many candidates have been tried for each base name, so that a repeated base continues at
    // the next number.
    std::unordered_map<std::string, int> used_names_;
    // Every field name given out so far, whatever its base.
    std::unordered_set<std::string> taken_;
};

}  // namespace

std::string source_for_expr(const Node& expr, const SourceIndex* index) {
    if (index && !index->text().empty()) {
        if (auto segment = index->segment(expr)) {
            std::string_view stripped = text::strip(*segment);
            if (!stripped.empty()) return std::string(stripped);
        }
    }
    if (expr.kind == Kind::Name) return std::string(tree::name_id(expr));
    if (expr.kind == Kind::Attribute) {
        const Node* value = tree::node_at(expr, tree::Attribute_value);
        std::string base = value ? source_for_expr(*value, index) : std::string();
        if (base.empty()) return std::string(tree::attribute_attr(expr));
        return base + "." + std::string(tree::attribute_attr(expr));
    }
    if (expr.kind == Kind::Constant) {
        const pyast::ConstantValue& v = expr.slot(tree::Constant_value).constant;
        if (v.is_str()) return py_string(v.text());
        return v.repr();
    }
    return "value";
}

// Builds an index for each call; with many expressions from one module, build one SourceIndex and
// use the pointer overload.
std::string source_for_expr(const Node& expr, std::string_view source_text) {
    if (source_text.empty()) return source_for_expr(expr, static_cast<const SourceIndex*>(nullptr));
    SourceIndex index(source_text);
    return source_for_expr(expr, &index);
}

FormatParts format_parts_for_fstring(const Node& joined_str, const SourceIndex* index) {
    return FstringConverter(index).convert(joined_str);
}

FormatParts format_parts_for_fstring(const Node& joined_str, std::string_view source_text) {
    if (source_text.empty()) return format_parts_for_fstring(joined_str, static_cast<const SourceIndex*>(nullptr));
    SourceIndex index(source_text);
    return format_parts_for_fstring(joined_str, &index);
}

// An empty list gives ".format()", which still turns doubled braces back into single ones.
std::string format_call_suffix(const std::vector<FormatField>& fields) {
    std::string out = ".format(";
    bool first = true;
    for (const FormatField& f : fields) {
        if (!first) out += ", ";
        first = false;
        out += f.name;
        out += '=';
        out += f.expression;
    }
    out += ')';
    return out;
}

// The format call comes after the gettext call, so the look-up sees the message with its
// placeholders and not the filled-in text. The text must already have its literal braces doubled.
std::string replacement_for_format(std::string_view text, const std::vector<FormatField>& fields) {
    return gettext_replacement(text) + format_call_suffix(fields);
}

std::optional<std::string> maybe_plural_pair(std::string_view text) {
    // Only the exact field {count} qualifies; {count:d} or {count_2} gives no plural.
    if (text.find("{count}") == std::string_view::npos) return std::nullopt;
    // \bfile\b and \bitem\b, case-insensitive as in Python's re, where an i also matches U+0130
    // and U+0131 (PCRE2's caseless matching leaves those two out).
    static const text::Regex file_word(R"(\bf[i\u0130\u0131]le\b)", text::RegexOptions::ignore_case);
    static const text::Regex item_word(R"(\b[i\u0130\u0131]tem\b)", text::RegexOptions::ignore_case);
    // "file" wins over "item" when a text holds both. "{count} File" becomes "{count} files",
    // since the new word is always lower-case, while "files" or "profile" does not match as a
    // whole word.
    if (file_word.contains(text)) return file_word.sub(text, std::string_view("files"));
    if (item_word.contains(text)) return item_word.sub(text, std::string_view("items"));
    return std::nullopt;
}

}  // namespace lingwell::scanner
