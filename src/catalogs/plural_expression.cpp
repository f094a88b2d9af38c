// Plural-Forms rules as the two readers of a compiled catalog see them. Python's gettext turns
// the rule into Python code through its own small parser (gettext.c2py) and fails to load the
// catalog when that parser refuses; the parse below follows it step by step, down to the text
// of Python code it builds, whose parenthesis depth Python limits. GNU msgfmt evaluates the rule
// in unsigned C arithmetic for 0 to 1000 to find division by zero and forms beyond nplurals.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/i18n.hpp"
#include "catalogs/plural_forms.hpp"
#include "text/format.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {

namespace {

// Turns the text of a plural rule into tokens, then into an expression tree, and tests that tree
// against a catalog header's nplurals. Tokenizing and parsing stop at the first problem by
// throwing Refused, whose text becomes the reason shown to the user; division by zero is thrown
// separately, during evaluation. The parser builds Python text and the tree side by side: the text
// serves only to count nested parentheses, the tree only to compute form numbers. The header check
// first passes over the lines Python would read, then takes its own slice of the header, parses it
// again and evaluates it, and the first error found ends the check.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool word_char(char32_t c) { return c == '_' || text::is_alnum(c); }

// The tokens of gettext._tokenize; "" ends them.
std::vector<std::string> tokenize(std::string_view expr) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    // Gives 0 past the end, which is not a word character, so callers need no bounds check of
    // their own.
    auto code_at = [&](std::size_t pos) -> char32_t {
        if (pos >= expr.size()) return 0;
        std::size_t k = pos;
        return text::next_code_point(expr, k);
    };
    // Plays the part of \b in a regular expression: a number or "n" counts as a token only when no
    // word character follows it.
    auto boundary_after = [&](std::size_t pos) { return pos >= expr.size() || !word_char(code_at(pos)); };
    while (i < expr.size()) {
        const char c = expr[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c >= '0' && c <= '9') {
            std::size_t j = i;
            while (j < expr.size() && expr[j] >= '0' && expr[j] <= '9') ++j;
            // In "12n" the digits are followed by a word character, so no number is taken and
            // control falls to the invalid branch, which reports the whole run "12n".
            if (boundary_after(j)) {
                tokens.emplace_back(expr.substr(i, j - i));
                i = j;
                continue;
            }
        } else if (c == 'n' && boundary_after(i + 1)) {
            tokens.emplace_back("n");
            ++i;
            continue;
        } else if (c == '(' || c == ')') {
            tokens.emplace_back(1, c);
            ++i;
            continue;
        } else if (std::string_view("-*/%+?:").find(c) != std::string_view::npos) {
            tokens.emplace_back(1, c);
            ++i;
            continue;
        } else if (c == '>' || c == '<' || c == '!' || c == '=') {
            const bool eq = i + 1 < expr.size() && expr[i + 1] == '=';
            // A lone "=" is no operator and falls through to the invalid branch, while "<", ">"
            // and "!" stand alone or take a following "=".
            if (c != '=' || eq) {
                tokens.emplace_back(expr.substr(i, eq ? 2 : 1));
                i += eq ? 2 : 1;
                continue;
            }
        } else if ((c == '&' || c == '|') && i + 1 < expr.size() && expr[i + 1] == c) {
            tokens.emplace_back(expr.substr(i, 2));
            i += 2;
            continue;
        }
        // INVALID: a run of word characters, else one character.
        std::size_t j = i;
        if (word_char(code_at(i))) {
            while (j < expr.size() && word_char(code_at(j))) text::next_code_point(expr, j);
        } else {
            text::next_code_point(expr, j);
        }
        throw Refused("invalid token in plural form: " + std::string(expr.substr(i, j - i)));
    }
    // No real token is empty, so the empty string can mark the end without a separate token type.
    tokens.emplace_back();
    return tokens;
}

// A higher number binds tighter. 0 means the token is no binary operator, which ends the operator
// loop in parse, as happens at ")", "?", ":" and the end.
int binary_priority(const std::string& op) {
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "==" || op == "!=") return 3;
    if (op == "<" || op == ">" || op == "<=" || op == ">=") return 4;
    if (op == "+" || op == "-") return 5;
    if (op == "*" || op == "/" || op == "%") return 6;
    return 0;
}

Refused unexpected(const std::string& token) {
    return Refused(token.empty() ? "unexpected end of plural form" : "unexpected token in plural form: " + token);
}

// The expression tree, evaluated as GNU gettext does (unsigned long arithmetic).
struct Node {
    explicit Node(std::string o) : op(std::move(o)) {}
    std::string op;  // "n", "num", "!", a binary operator, "?:"
    std::uint64_t value = 0;
    // "!" uses a alone, a binary operator a and b, and "?:" a as the condition, b as the true
    // branch and c as the false one. Numbers and "n" leave all three null.
    std::unique_ptr<Node> a, b, c;
};

struct DivisionByZero {};

// Results are unsigned 64-bit and wrap: "n - 1" at n = 0 gives 2^64 - 1, which the header check
// then reads as negative. Comparisons and logical operators give 0 or 1.
std::uint64_t eval(const Node& e, std::uint64_t n) {
    const std::string& op = e.op;
    if (op == "n") return n;
    if (op == "num") return e.value;
    if (op == "!") return eval(*e.a, n) == 0;
    // Only the chosen branch is evaluated, and "&&" and "||" stop early too. They must stay above
    // the line that evaluates both operands, or a guarded rule such as "n != 0 && 10 % n" would
    // throw at n = 0.
    if (op == "?:") return eval(*e.a, n) ? eval(*e.b, n) : eval(*e.c, n);
    if (op == "&&") return eval(*e.a, n) && eval(*e.b, n);
    if (op == "||") return eval(*e.a, n) || eval(*e.b, n);
    const std::uint64_t x = eval(*e.a, n), y = eval(*e.b, n);
    if (op == "*") return x * y;
    if (op == "/" || op == "%") {
        if (y == 0) throw DivisionByZero{};
        return op == "/" ? x / y : x % y;
    }
    if (op == "+") return x + y;
    if (op == "-") return x - y;
    if (op == "<") return x < y;
    if (op == ">") return x > y;
    if (op == "<=") return x <= y;
    if (op == ">=") return x >= y;
    if (op == "==") return x == y;
    return x != y;
}

// gettext._parse: the Python text it builds (for the depth limit) and the tree.
class Parser {
public:
    explicit Parser(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

    // The token in next has already been taken from the list, so the caller must go on with it;
    // calling next() instead would skip a token.
    struct Result {
        std::string python;
        std::unique_ptr<Node> tree;
        std::string next;
    };

    // Only operators of at least this priority are consumed; a weaker one is handed back in next.
    // The whole rule, a parenthesis and a false branch use -1, a true branch 0, and a right
    // operand 2 to 7.
    Result parse(int priority = -1, int depth = 0) {
        // Python's recursion limit ends a deeper parse with the same verdict as the depth limit.
        if (depth > 400) throw Refused("plural form expression is too complex");
        std::string result;
        std::string tok = next();
        int nots = 0;
        while (tok == "!") {
            result += "not ";
            ++nots;
            tok = next();
        }
        std::unique_ptr<Node> tree;
        if (tok == "(") {
            Result sub = parse(-1, depth + 1);
            result += "(" + sub.python + ")";
            tree = std::move(sub.tree);
            if (sub.next != ")") throw Refused("unbalanced parenthesis in plural form");
        } else if (tok == "n") {
            result += "n";
            tree = std::make_unique<Node>("n");
        } else {
            if (tok.empty() || tok.find_first_not_of("0123456789") != std::string::npos) throw unexpected(tok);
            tree = std::make_unique<Node>("num");
            for (char d : tok) tree->value = tree->value * 10 + static_cast<std::uint64_t>(d - '0');
            // The text carries the number without leading zeros, as Python prints an integer:
            // "007" becomes "7" and "000" becomes "0".
            const std::size_t nonzero = tok.find_first_not_of('0');
            result += nonzero == std::string::npos ? std::string("0") : tok.substr(nonzero);
        }
        // Wrapping happens before any binary operator is read, so in the tree "!" binds to its
        // operand alone: "!n == 1" is evaluated as (!n) == 1.
        for (int k = 0; k < nots; ++k) {
            auto wrapped = std::make_unique<Node>("!");
            wrapped->a = std::move(tree);
            tree = std::move(wrapped);
        }
        tok = next();
        // Holds the priority of the last operator joined; 100 matches no priority, so neither
        // parenthesis test below fires before an operator was seen.
        int j = 100;
        while (int i = binary_priority(tok)) {
            if (i < priority) break;
            // Python would chain two comparisons, so the left one is closed off first: "n < 2 ==
            // 1" becomes "(n < 2) == 1". These added parentheses count toward the depth limit as
            // well.
            if ((i == 3 || i == 4) && (j == 3 || j == 4)) result = "(" + result + ")";
            const std::string op = tok == "||" ? "or" : tok == "&&" ? "and" : tok == "/" ? "//" : tok;
            // Asking for a higher priority makes equal operators group to the left: in "n - 2 - 1"
            // the right operand is just 2, and the second "-" comes back to this loop, giving (n -
            // 2) - 1.
            Result right = parse(i + 1, depth + 1);
            result += " " + op + " " + right.python;
            auto joined = std::make_unique<Node>(tok);
            joined->a = std::move(tree);
            joined->b = std::move(right.tree);
            tree = std::move(joined);
            tok = right.next;
            j = i;
        }
        // Applies to the right operand of "==" or "!=", parsed with priority 4: "n == 1 < 2"
        // becomes "n == (1 < 2)", again to avoid a chain.
        if (j == priority && priority == 4) result = "(" + result + ")";
        // A right operand has a priority of 2 or more and leaves "?" to its caller, so in "n == 1
        // ? 0 : 1" the whole comparison becomes the condition.
        if (tok == "?" && priority <= 0) {
            Result if_true = parse(0, depth + 1);
            if (if_true.next != ":") throw unexpected(if_true.next);
            Result if_false = parse(-1, depth + 1);
            result = if_true.python + " if " + result + " else " + if_false.python;
            if (priority == 0) result = "(" + result + ")";
            auto cond = std::make_unique<Node>("?:");
            cond->a = std::move(tree);
            cond->b = std::move(if_true.tree);
            cond->c = std::move(if_false.tree);
            tree = std::move(cond);
            tok = if_false.next;
        }
        return {std::move(result), std::move(tree), std::move(tok)};
    }

private:
    std::string next() { return pos_ < tokens_.size() ? tokens_[pos_++] : std::string(); }

    std::vector<std::string> tokens_;
    std::size_t pos_ = 0;
};

// gettext.c2py without its exec: the tree of an accepted expression, or Refused.
std::unique_ptr<Node> python_parse(std::string_view expr) {
    // The limit counts code points, not bytes, hence the decoding, which is done only for valid
    // UTF-8.
    if (text::is_valid_utf8(expr) && text::utf8_decode(expr).size() > 1000)
        throw Refused("plural form expression is too long");
    Parser parser(tokenize(expr));
    Parser::Result result = parser.parse();
    // A token left after a complete expression, as in "n n" or "n)", refuses the rule.
    if (!result.next.empty()) throw unexpected(result.next);
    int depth = 0;
    for (char c : result.python) {
        // Twenty nested parentheses pass and the twenty-first is refused, whether the rule wrote
        // them or the parser added them.
        if (c == '(' && ++depth > 20) throw Refused("plural form expression is too complex");
        if (c == ')') --depth;
    }
    return std::move(result.tree);
}

bool iequals(std::string_view a, std::string_view b) {
    return text::lower(a) == text::lower(b);
}

std::string refused_text(std::string_view expression, const std::string& reason) {
    return text::format_named(_("Python's gettext cannot read the plural rule \"{rule}\" ({reason}), so it could "
                                "not load the compiled catalog."),
                              {{"rule", std::string(expression)}, {"reason", reason}});
}

}  // namespace

std::optional<std::string> python_plural_error(std::string_view expression) {
    try {
        python_parse(expression);
        return std::nullopt;
    } catch (const Refused& refused) {
        return std::string(refused.what());
    }
}

PluralFormsVerdict check_plural_forms_header(std::string_view header, bool has_plural_entries) {
    PluralFormsVerdict verdict;
    // Python: every "key: value" line whose key is plural-forms; the rule is what follows the
    // first "plural=" of the second ";"-separated piece.
    std::size_t start = 0;
    // The "<=" also visits the empty piece after a final line feed; start then moves beyond the
    // size, which ends the loop.
    while (start <= header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view item = text::strip(header.substr(start, end - start));
        start = end + 1;
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos || !iequals(text::strip(item.substr(0, colon)), "plural-forms")) continue;
        const std::string_view value = text::strip(item.substr(colon + 1));
        const std::size_t semi = value.find(';');
        if (semi == std::string_view::npos) {
            verdict.error = text::format_named(
                _("Python's gettext cannot read the plural rule \"{rule}\" (it needs \"nplurals=N; plural=EXPRESSION;\"), "
                  "so it could not load the compiled catalog."),
                {{"rule", std::string(value)}});
            return verdict;
        }
        std::string_view second = value.substr(semi + 1);
        second = second.substr(0, second.find(';'));
        const std::size_t at = second.find("plural=");
        if (at == std::string_view::npos) {
            verdict.error = text::format_named(
                _("Python's gettext cannot read the plural rule \"{rule}\" (it needs \"nplurals=N; plural=EXPRESSION;\"), "
                  "so it could not load the compiled catalog."),
                {{"rule", std::string(value)}});
            return verdict;
        }
        std::string_view rule = second.substr(at + 7);
        // A repeated "plural=" inside the piece ends the rule, so "plural=n plural=1" yields "n ".
        rule = rule.substr(0, rule.find("plural="));
        // An accepted rule does not end the loop: a later Plural-Forms line can still refuse the
        // header.
        if (auto why = python_plural_error(rule)) {
            verdict.error = refused_text(rule, *why);
            return verdict;
        }
    }

    // msgfmt: the first "nplurals=" and "plural=" anywhere in the header.
    const std::size_t plural_at = header.find("plural=");
    const std::size_t nplurals_at = header.find("nplurals=");
    if (plural_at == std::string_view::npos || nplurals_at == std::string_view::npos) {
        if (has_plural_entries)
            verdict.error = _("The catalog has plural entries, but its header has no \"Plural-Forms: nplurals=N; "
                              "plural=EXPRESSION;\" line, which GNU msgfmt requires.");
        return verdict;
    }
    std::size_t k = nplurals_at + 9;
    while (k < header.size() && (header[k] == ' ' || header[k] == '\t' || header[k] == '\n')) ++k;
    std::size_t digits = k;
    unsigned long nplurals = 0;
    while (digits < header.size() && header[digits] >= '0' && header[digits] <= '9')
        nplurals = nplurals * 10 + static_cast<unsigned long>(header[digits++] - '0');
    if (digits == k) {
        verdict.error = _("The header's Plural-Forms line has no valid nplurals value.");
        return verdict;
    }
    // Set before the rule is parsed, so a verdict with an error about the rule still carries the
    // count.
    verdict.nplurals = nplurals;
    std::string_view rule = header.substr(plural_at + 7);
    rule = rule.substr(0, rule.find_first_of(";\n"));
    std::unique_ptr<Node> tree;
    try {
        tree = python_parse(rule);
    } catch (const Refused& refused) {
        verdict.error = refused_text(rule, refused.what());
        return verdict;
    }
    // Above 100 forms no table is kept, and often stays empty even when the header is accepted.
    std::vector<int> seen(nplurals <= 100 ? nplurals : 0, 0);
    try {
        for (std::uint64_t n = 0; n <= 1000; ++n) {
            const std::uint64_t value = eval(*tree, n);
            // Must come before the range test, which would otherwise report a wrapped value as a
            // huge form number.
            if (static_cast<std::int64_t>(value) < 0) {
                verdict.error = text::format_named(_("The plural rule \"{rule}\" can give a negative form number."),
                                                   {{"rule", std::string(rule)}});
                return verdict;
            }
            // With nplurals 0 no form number is in range, so no rule can pass.
            if (value >= nplurals) {
                verdict.error = text::format_named(
                    _("The plural rule \"{rule}\" can pick form {value}, but nplurals is {nplurals}."),
                    {{"rule", std::string(rule)}, {"value", std::to_string(value)}, {"nplurals", std::to_string(nplurals)}});
                return verdict;
            }
            // Counting stops at 5, which is all that often needs; the size test covers the case
            // without a table.
            if (value < seen.size() && seen[value] < 5) ++seen[value];
        }
    } catch (const DivisionByZero&) {
        verdict.error = text::format_named(_("The plural rule \"{rule}\" can divide by zero."),
                                           {{"rule", std::string(rule)}});
        return verdict;
    }
    // For "n != 1" with two forms, form 0 is picked once, at n = 1, and gives false; form 1
    // reaches 5 and gives true.
    for (int count : seen) verdict.often.push_back(count == 5);
    return verdict;
}

}  // namespace lingwell::catalogs
