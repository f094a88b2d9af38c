// The tokenizer follows CPython 3.8's tokenizer.c state by state (indentation with tab sizes
// 8 and 1, bracket stack, number and string scanning), so that its accept/reject decisions and
// error classes match the reference interpreter.
#include "pyast/tokenizer.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>

namespace lingwell::pyast::detail {

namespace {

// Limits the size of the indentation stack, whose bottom entry counts too; at_line_start tests it
// before each push.
constexpr int kMaxIndent = 100;
// Limits bracket nesting, so the highest index written in paren_stack_ and paren_line_ is 199.
constexpr int kMaxLevel = 200;

// These helpers take an int so that the -1 peekc gives at the end of input can be passed in and
// simply fails the test.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_xdigit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Any byte from 128 up is let through here; read_name checks the complete word with
// valid_identifier afterwards.
bool id_start(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 128;
}
constexpr std::array<bool, 256> make_id_char_table() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                          c == '_' || c >= 128 || (c >= '0' && c <= '9');
    return t;
}
// Built at compile time and indexed by byte value, so a char must be cast to unsigned char first
// or a high byte would give a negative index.
constexpr std::array<bool, 256> kIdChar = make_id_char_table();

// Keywords by first letter, so most names cost one or two comparisons.
Tok keyword_of(std::string_view w) {
    // The keywords run from two letters ("as") to eight ("continue"). The lower bound also keeps
    // w[0] valid for an empty view.
    if (w.size() < 2 || w.size() > 8) return Tok::Name;
    auto is = [&](std::string_view k, Tok t) { return w == k ? t : Tok::Name; };
    switch (w[0]) {
    case 'F': return is("False", Tok::KwFalse);
    case 'N': return is("None", Tok::KwNone);
    case 'T': return is("True", Tok::KwTrue);
    case 'a':
        // Length and first letter usually leave one candidate, and the full comparison then
        // decides: "apple" falls through to the test against "await" and comes out as a Name.
        if (w.size() == 2) return is("as", Tok::KwAs);
        if (w.size() == 3) return is("and", Tok::KwAnd);
        if (w.size() == 6) return is("assert", Tok::KwAssert);
        if (w == "async") return Tok::KwAsync;
        return is("await", Tok::KwAwait);
    case 'b': return is("break", Tok::KwBreak);
    case 'c': return w.size() == 5 ? is("class", Tok::KwClass) : is("continue", Tok::KwContinue);
    case 'd': return w.size() == 3 && w[1] == 'e' ? (w[2] == 'f' ? Tok::KwDef : w[2] == 'l' ? Tok::KwDel : Tok::Name) : Tok::Name;
    case 'e':
        if (w.size() == 4) return w == "elif" ? Tok::KwElif : is("else", Tok::KwElse);
        return is("except", Tok::KwExcept);
    case 'f':
        if (w.size() == 3) return is("for", Tok::KwFor);
        if (w.size() == 4) return is("from", Tok::KwFrom);
        return is("finally", Tok::KwFinally);
    case 'g': return is("global", Tok::KwGlobal);
    case 'i':
        if (w.size() == 2) return w[1] == 'f' ? Tok::KwIf : w[1] == 'n' ? Tok::KwIn : w[1] == 's' ? Tok::KwIs : Tok::Name;
        return is("import", Tok::KwImport);
    case 'l': return is("lambda", Tok::KwLambda);
    case 'n': return w.size() == 3 ? is("not", Tok::KwNot) : is("nonlocal", Tok::KwNonlocal);
    case 'o': return is("or", Tok::KwOr);
    case 'p': return is("pass", Tok::KwPass);
    case 'r': return w.size() == 5 ? is("raise", Tok::KwRaise) : is("return", Tok::KwReturn);
    case 't': return is("try", Tok::KwTry);
    case 'w': return w.size() == 5 ? is("while", Tok::KwWhile) : is("with", Tok::KwWith);
    case 'y': return is("yield", Tok::KwYield);
    default: return Tok::Name;
    }
}

// PyUnicode_IsIdentifier: XID_Start or '_' first, XID_Continue after.
bool valid_identifier(std::string_view s) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    bool first = true;
    while (i < n) {
        UChar32 c;
        // U8_NEXT moves `i` past a whole code point and sets `c` negative on malformed UTF-8,
        // which therefore fails as an identifier.
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return false;
        if (first) {
            // The underscore needs its own test because it has the XID_Continue property but not
            // XID_Start.
            if (c != '_' && !u_hasBinaryProperty(c, UCHAR_XID_START)) return false;
            first = false;
        } else if (!u_hasBinaryProperty(c, UCHAR_XID_CONTINUE)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The offsets index the whole of `buf`, so a tokenizer started on a part of it still reports
// positions in the full source. Field mode begins in the middle of a line, hence no indentation
// check at the start.
Tokenizer::Tokenizer(std::string_view buf, std::uint32_t begin, std::uint32_t end, int line,
                     std::uint32_t line_start, bool field_mode)
    : buf_(buf), pos_(begin), end_(end), line_(line), line_start_(line_start),
      field_mode_(field_mode), at_bol_(!field_mode) {
    // Field mode counts as being inside one bracket, which makes next() drop line ends. That level
    // has no entry in paren_stack_, so read_operator must refuse to close it.
    if (field_mode_) level_ = 1;
}

// Does not return: it throws, and callers rely on that by having no code for the failed case.
// `col` is zero-based and becomes one-based in the exception.
void Tokenizer::error(std::string message, int line, int col, SyntaxErrorKind kind) const {
    throw SyntaxError(kind, std::move(message), line, col + 1);
}

void Tokenizer::error_here(std::string message) const {
    // The column comes from pos_, so callers move pos_ to the offending character before they
    // report.
    error(std::move(message), line_, static_cast<int>(pos_ - line_start_));
}

// The start position is passed in because a triple-quoted string can begin on an earlier line,
// while the end is read from the current state. pos_ must therefore already be past the token.
Token Tokenizer::make(Tok t, std::uint32_t start, int line, std::uint32_t line_start) const {
    Token tok;
    tok.type = t;
    tok.non_ascii = false;
    tok.eof = eof_;
    tok.start = start;
    tok.end = pos_;
    tok.line = line;
    tok.col = static_cast<std::int32_t>(start - line_start);
    tok.end_line = line_;
    tok.end_col = static_cast<std::int32_t>(pos_ - line_start_);
    return tok;
}

// Measures the indentation of a new line; returns false for a blank or comment-only line.
bool Tokenizer::at_line_start() {
    // The indentation is measured twice, with tab stops every 8 columns and with a tab as one
    // column. Two lines must compare the same way in both: a tab gives 8 and 1, eight spaces give
    // 8 and 8, so mixing them in one block is a TabError.
    int col = 0, altcol = 0;
    for (;;) {
        int c = peekc();
        if (c == ' ') {
            ++col;
            ++altcol;
        } else if (c == '\t') {
            // Moves to the next multiple of 8: column 3 becomes 8, and column 8 becomes 16.
            col = (col / 8 + 1) * 8;
            altcol = altcol + 1;
        } else if (c == '\014') {
            // A form feed starts the count again, so what stands before it on the line does not
            // count as indentation.
            col = altcol = 0;
        } else {
            break;
        }
        ++pos_;
    }
    int c = peekc();
    if (c == '#' || c == '\n') return false;
    if (level_ != 0) return true;
    const int top = indents_.back();
    if (col == top) {
        if (altcol != alt_indents_.back())
            error("inconsistent use of tabs and spaces in indentation", line_, col,
                  SyntaxErrorKind::TabError);
    } else if (col > top) {
        if (static_cast<int>(indents_.size()) >= kMaxIndent)
            error("too many levels of indentation", line_, col,
                  SyntaxErrorKind::IndentationError);
        // A line that is deeper by the first measure has to be deeper by the second as well,
        // otherwise its nesting would depend on the tab size.
        if (altcol <= alt_indents_.back())
            error("inconsistent use of tabs and spaces in indentation", line_, col,
                  SyntaxErrorKind::TabError);
        indents_.push_back(col);
        alt_indents_.push_back(altcol);
        // pending_ is the balance of tokens owed to the caller: positive for Indent, negative for
        // Dedent. next() hands them out before it reads on.
        ++pending_;
    } else {
        // One line can close several blocks. With 0, 4, 8 on the stack, column 0 pops two entries
        // and owes two Dedents; column 2 pops the same two, then fails to match 0 and is an error.
        // The bottom entry stays.
        while (indents_.size() > 1 && col < indents_.back()) {
            --pending_;
            indents_.pop_back();
            alt_indents_.pop_back();
        }
        if (col != indents_.back())
            error("unindent does not match any outer indentation level", line_, col,
                  SyntaxErrorKind::IndentationError);
        if (altcol != alt_indents_.back())
            error("inconsistent use of tabs and spaces in indentation", line_, col,
                  SyntaxErrorKind::TabError);
    }
    return true;
}

// Works in a fixed order: line start, owed Indent or Dedent tokens, spaces and comments, then one
// token chosen by its first character. The loop runs again whenever the text read gives no token,
// as with a blank line or a line continuation.
Token Tokenizer::next() {
    for (;;) {
        if (at_bol_) {
            at_bol_ = false;
            if (pos_ >= end_) {
                // End of input: close every open block.
                eof_ = true;
                if (level_ == 0) {
                    while (indents_.size() > 1) {
                        indents_.pop_back();
                        alt_indents_.pop_back();
                        --pending_;
                    }
                }
            } else if (!at_line_start()) {
                // Blank line: skip its comment and line end without a NEWLINE token.
                while (peekc() != '\n' && peekc() != -1) ++pos_;
                if (peekc() == '\n') {
                    // newline_at takes the offset of the line end itself, so it is called before
                    // pos_ moves past it.
                    newline_at(pos_);
                    ++pos_;
                    at_bol_ = true;
                    continue;
                }
            }
        }
        if (pending_ != 0) {
            // These tokens have no width. Each call returns one and moves pending_ a step towards
            // zero, so -2 gives two Dedents over two calls before the line's first token.
            Token t = make(pending_ < 0 ? Tok::Dedent : Tok::Indent, pos_, line_, line_start_);
            pending_ += pending_ < 0 ? 1 : -1;
            return t;
        }
        // Skip spaces and comments.
        int c = peekc();
        while (c == ' ' || c == '\t' || c == '\014') {
            ++pos_;
            c = peekc();
        }
        if (c == '#') {
            const void* nl = std::memchr(buf_.data() + pos_, '\n', end_ - pos_);
            // Stops on the line end and does not consume it, so a comment after code is still
            // followed by its Newline token.
            pos_ = nl ? static_cast<std::uint32_t>(static_cast<const char*>(nl) - buf_.data()) : end_;
            c = peekc();
        }
        const std::uint32_t start = pos_;
        if (c == -1) {
            if (field_mode_) {
                Token t = make(Tok::FStringEnd, start, line_, line_start_);
                // Nothing is left to read here, so the end is set by hand to give the token a
                // width of one.
                t.end = start + 1;
                t.end_col = t.col + 1;
                return t;
            }
            // An unclosed bracket shows up here, because line ends inside brackets are skipped up
            // to the end of input. The reported line is the one before the current, but at least
            // 1.
            if (level_ > 0) error("unexpected EOF while parsing", line_ > 1 ? line_ - 1 : 1, 0);
            return make(Tok::EndMarker, start, line_, line_start_);
        }
        // Covers prefixed strings as well: read_name passes on to read_string when a quote follows
        // a legal prefix.
        if (id_start(c)) return read_name(start);
        if (c == '\n') {
            ++pos_;
            // The token is made before newline_at runs, so that it ends on the line it closes.
            Token t = make(Tok::Newline, start, line_, line_start_);
            newline_at(start);
            // Inside brackets, and so throughout field mode, a line end gives no token, and the
            // next line's indentation is not measured because at_bol_ stays false.
            if (level_ > 0) continue;
            at_bol_ = true;
            return t;
        }
        // Must come before read_operator, which would turn the point of ".5" into a Dot.
        if (c == '.' && is_digit(peekc(1))) return read_number(start);
        if (is_digit(c)) return read_number(start);
        if (c == '\'' || c == '"') return read_string(start, line_, line_start_);
        if (c == '\\') {
            ++pos_;
            // The backslash has to be the last character of its line; even a space after it is an
            // error. at_bol_ stays false, so the indentation of the continued line has no effect.
            if (peekc() != '\n') error_here("unexpected character after line continuation character");
            newline_at(pos_);
            ++pos_;
            if (pos_ >= end_) error("unexpected EOF while parsing", line_ > 1 ? line_ - 1 : 1, 0);
            continue;
        }
        return read_operator(start);
    }
}

// Takes letters as long as they can still form a string prefix. In rb'x' the quote after "b" makes
// it a string starting at "r". In "bus" the "u" cannot follow "b", so the loop ends and the
// letters taken become the start of a name.
Token Tokenizer::read_name(std::uint32_t start) {
    // String prefixes: the legal combinations of b, r, u and f.
    bool saw_b = false, saw_r = false, saw_u = false, saw_f = false;
    const int start_line = line_;
    const std::uint32_t start_line_start = line_start_;
    for (;;) {
        int c = peekc();
        // The flags encode the rules: b and f each combine with r in either order, u stands alone,
        // and no letter repeats.
        if (!(saw_b || saw_u || saw_f) && (c == 'b' || c == 'B'))
            saw_b = true;
        else if (!(saw_b || saw_u || saw_r || saw_f) && (c == 'u' || c == 'U'))
            saw_u = true;
        else if (!(saw_r || saw_u) && (c == 'r' || c == 'R'))
            saw_r = true;
        else if (!(saw_f || saw_b || saw_u) && (c == 'f' || c == 'F'))
            saw_f = true;
        else
            break;
        ++pos_;
        c = peekc();
        if (c == '"' || c == '\'') return read_string(start, start_line, start_line_start);
    }
    // The rest of the name, with local pointers (the hottest loop of the tokenizer).
    const char* p = buf_.data() + pos_;
    const char* const stop = buf_.data() + end_;
    // Collects the bits of the bytes scanned, so one test after the loop tells whether any was
    // non-ASCII. The prefix letters skipped before it are ASCII, so nothing is missed.
    unsigned char high = 0;
    while (p < stop && kIdChar[static_cast<unsigned char>(*p)]) {
        high |= static_cast<unsigned char>(*p);
        ++p;
    }
    pos_ = static_cast<std::uint32_t>(p - buf_.data());
    const bool non_ascii = (high & 0x80) != 0;
    std::string_view word = buf_.substr(start, pos_ - start);
    if (non_ascii && !valid_identifier(word))
        error("invalid character in identifier", line_, static_cast<int>(start - line_start_));
    // The keywords are all ASCII, so a word with a high byte is a Name without a lookup.
    Token t = make(non_ascii ? Tok::Name : keyword_of(word), start, line_, line_start_);
    t.non_ascii = non_ascii;
    return t;
}

// Finds only where the number ends; its value is not computed. On entry pos_ is at a digit, or at
// a point followed by a digit.
Token Tokenizer::read_number(std::uint32_t start) {
    // Reads groups of digits joined by single underscores: 1_000 passes, while 1__0 and 1_ fail
    // because a digit must follow each underscore.
    auto decimal_tail = [&]() {
        for (;;) {
            while (is_digit(peekc())) ++pos_;
            if (peekc() != '_') break;
            ++pos_;
            if (!is_digit(peekc())) error_here("invalid decimal literal");
        }
    };
    auto finish = [&]() { return make(Tok::Number, start, line_, line_start_); };
    auto exponent = [&]() -> bool {
        // At 'e'/'E'. Returns false when the 'e' is not part of the number.
        const std::uint32_t e_pos = pos_;
        ++pos_;
        int c = peekc();
        if (c == '+' || c == '-') {
            ++pos_;
            if (!is_digit(peekc())) error_here("invalid decimal literal");
        } else if (!is_digit(c)) {
            // Going back to the "e" leaves it for the next token, so "1else" splits into the
            // number 1 and the keyword else. A sign after the "e" rules this out, which makes
            // "1e+" an error.
            pos_ = e_pos;
            return false;
        }
        decimal_tail();
        return true;
    };
    auto imaginary = [&]() {
        int c = peekc();
        if (c == 'j' || c == 'J') ++pos_;
    };
    // No digit is required after the point, so "1." and "1.e5" are both accepted here.
    auto fraction_rest = [&]() {
        // After the '.'.
        if (is_digit(peekc())) decimal_tail();
        int c = peekc();
        if (c == 'e' || c == 'E') {
            if (!exponent()) return;
        }
        imaginary();
    };

    int c = peekc();
    if (c == '.') {
        ++pos_;
        fraction_rest();
        return finish();
    }
    if (c == '0') {
        ++pos_;
        c = peekc();
        if (c == 'x' || c == 'X') {
            ++pos_;
            // Each round takes an optional underscore and then at least one digit. 0x_ff and 0xf_f
            // pass; 0x, 0x_ and 0xf_ fail. The octal and binary loops have the same shape.
            do {
                if (peekc() == '_') ++pos_;
                if (!is_xdigit(peekc())) error_here("invalid hexadecimal literal");
                while (is_xdigit(peekc())) ++pos_;
            } while (peekc() == '_');
            return finish();
        }
        if (c == 'o' || c == 'O') {
            ++pos_;
            do {
                if (peekc() == '_') ++pos_;
                int d = peekc();
                if (d < '0' || d >= '8') {
                    if (is_digit(d))
                        error_here(std::string("invalid digit '") + static_cast<char>(d) +
                                   "' in octal literal");
                    error_here("invalid octal literal");
                }
                while (peekc() >= '0' && peekc() < '8') ++pos_;
            } while (peekc() == '_');
            // The loop above ends at an 8 or 9, which would otherwise begin a new number: 0o178 is
            // reported here instead of being split into 0o17 and 8.
            if (is_digit(peekc()))
                error_here(std::string("invalid digit '") + static_cast<char>(peekc()) +
                           "' in octal literal");
            return finish();
        }
        if (c == 'b' || c == 'B') {
            ++pos_;
            do {
                if (peekc() == '_') ++pos_;
                int d = peekc();
                if (d != '0' && d != '1') {
                    if (is_digit(d))
                        error_here(std::string("invalid digit '") + static_cast<char>(d) +
                                   "' in binary literal");
                    error_here("invalid binary literal");
                }
                while (peekc() == '0' || peekc() == '1') ++pos_;
            } while (peekc() == '_');
            if (is_digit(peekc()))
                error_here(std::string("invalid digit '") + static_cast<char>(peekc()) +
                           "' in binary literal");
            return finish();
        }
        // Zeros may repeat, as in 00 or 0_0, but 012 is an error. Since 012.5 and 012j are legal,
        // the verdict waits until a point, exponent and imaginary suffix have been ruled out.
        bool nonzero = false;
        for (;;) {
            if (peekc() == '_') {
                ++pos_;
                if (!is_digit(peekc())) error_here("invalid decimal literal");
            }
            if (peekc() != '0') break;
            ++pos_;
        }
        if (is_digit(peekc())) {
            nonzero = true;
            decimal_tail();
        }
        c = peekc();
        if (c == '.') {
            ++pos_;
            fraction_rest();
            return finish();
        }
        if (c == 'e' || c == 'E') {
            if (exponent()) imaginary();
            return finish();
        }
        if (c == 'j' || c == 'J') {
            ++pos_;
            return finish();
        }
        if (nonzero)
            error_here(
                "leading zeros in decimal integer literals are not permitted; use an 0o prefix "
                "for octal integers");
        return finish();
    }
    decimal_tail();
    c = peekc();
    if (c == '.') {
        ++pos_;
        fraction_rest();
        return finish();
    }
    if (c == 'e' || c == 'E') {
        if (exponent()) imaginary();
        return finish();
    }
    imaginary();
    return finish();
}

// Finds only the end of the literal and leaves its escapes undecoded. pos_ is at the opening
// quote, while `start` may lie before it at the prefix, so the token covers both.
Token Tokenizer::read_string(std::uint32_t start, int start_line,
                             std::uint32_t start_line_start) {
    const int quote = peekc();
    ++pos_;
    int quote_size = 1;
    int end_quote_size = 0;
    if (peekc() == quote) {
        ++pos_;
        if (peekc() == quote) {
            ++pos_;
            quote_size = 3;
        } else {
            // The second quote already closes the string, so the count equals quote_size and the
            // loop below does not run.
            end_quote_size = 1;  // empty string
        }
    }
    // The body, scanned with local pointers (docstrings make this a hot loop).
    const char* const base = buf_.data();
    const char* p = base + pos_;
    const char* const stop = base + end_;
    const char q = static_cast<char>(quote);
    // Counts the closing quotes seen in a row, and any other character sets the count back. In
    // """a""b""" the two inner quotes are cancelled by "b" and the last three end the string.
    while (end_quote_size != quote_size) {
        if (p >= stop) {
            pos_ = static_cast<std::uint32_t>(p - base);
            if (quote_size == 3)
                error("EOF while scanning triple-quoted string literal", line_ - 1,
                      static_cast<int>(start - start_line_start));
            error("EOL while scanning string literal", line_,
                  static_cast<int>(pos_ - line_start_));
        }
        const char c = *p;
        if (c == '\n') {
            if (quote_size == 1) {
                pos_ = static_cast<std::uint32_t>(p - base);
                error("EOL while scanning string literal", line_,
                      static_cast<int>(pos_ - line_start_));
            }
            // Only a triple-quoted string gets here. The line is counted now so that the token's
            // end and later tokens have the right position.
            newline_at(static_cast<std::uint32_t>(p - base));
            ++p;
            end_quote_size = 0;
            continue;
        }
        ++p;
        if (c == q) {
            ++end_quote_size;
            continue;
        }
        end_quote_size = 0;
        // The character after a backslash is skipped unseen, so an escaped quote does not close
        // the string; this holds for raw strings too. A skipped line end must still be counted,
        // and it lets a single-quoted string run on to the next line.
        if (c == '\\' && p < stop) {
            if (*p == '\n') newline_at(static_cast<std::uint32_t>(p - base));
            ++p;
        }
    }
    // The local pointer is written back first, because make takes the token's end from pos_.
    pos_ = static_cast<std::uint32_t>(p - base);
    return make(Tok::String, start, start_line, start_line_start);
}

// Takes the longest operator that fits by looking up to two characters ahead, so "**=" is one
// token and not three. Each path through the switch either sets `t` or throws.
Token Tokenizer::read_operator(std::uint32_t start) {
    const int c = peekc();
    const int c2 = peekc(1);
    const int c3 = peekc(2);
    Tok t;
    int len = 1;
    auto three = [&](Tok tt) { t = tt; len = 3; };
    auto two = [&](Tok tt) { t = tt; len = 2; };
    switch (c) {
    case '(': case '[': case '{': {
        // Checked before the write, because level_ is the index of the new entry.
        if (level_ >= kMaxLevel) error_here("too many nested parentheses");
        paren_stack_[level_] = static_cast<char>(c);
        paren_line_[level_] = line_;
        ++level_;
        t = c == '(' ? Tok::LPar : c == '[' ? Tok::LSqb : Tok::LBrace;
        break;
    }
    case ')': case ']': case '}': {
        // In field mode level 1 stands for the field itself, which has no opening bracket on the
        // stack, so a closing bracket there is unmatched.
        if (level_ == 0 || (field_mode_ && level_ == 1))
            error_here(std::string("unmatched '") + static_cast<char>(c) + "'");
        --level_;
        const char open = paren_stack_[level_];
        if (!((open == '(' && c == ')') || (open == '[' && c == ']') ||
              (open == '{' && c == '}'))) {
            std::string msg = std::string("closing parenthesis '") + static_cast<char>(c) +
                              "' does not match opening parenthesis '" + open + "'";
            // The opening line is named only when it differs from the current one.
            if (paren_line_[level_] != line_)
                msg += " on line " + std::to_string(paren_line_[level_]);
            error_here(msg);
        }
        t = c == ')' ? Tok::RPar : c == ']' ? Tok::RSqb : Tok::RBrace;
        break;
    }
    case ':': if (c2 == '=') two(Tok::ColonEqual); else t = Tok::Colon; break;
    case ',': t = Tok::Comma; break;
    case ';': t = Tok::Semi; break;
    case '+': if (c2 == '=') two(Tok::PlusEqual); else t = Tok::Plus; break;
    case '-':
        if (c2 == '=') two(Tok::MinEqual);
        else if (c2 == '>') two(Tok::RArrow);
        else t = Tok::Minus;
        break;
    case '*':
        if (c2 == '*') {
            if (c3 == '=') three(Tok::DoubleStarEqual); else two(Tok::DoubleStar);
        } else if (c2 == '=') {
            two(Tok::StarEqual);
        } else {
            t = Tok::Star;
        }
        break;
    case '/':
        if (c2 == '/') {
            if (c3 == '=') three(Tok::DoubleSlashEqual); else two(Tok::DoubleSlash);
        } else if (c2 == '=') {
            two(Tok::SlashEqual);
        } else {
            t = Tok::Slash;
        }
        break;
    case '|': if (c2 == '=') two(Tok::VBarEqual); else t = Tok::VBar; break;
    case '&': if (c2 == '=') two(Tok::AmperEqual); else t = Tok::Amper; break;
    case '<':
        if (c2 == '<') {
            if (c3 == '=') three(Tok::LeftShiftEqual); else two(Tok::LeftShift);
        } else if (c2 == '=') {
            two(Tok::LessEqual);
        } else if (c2 == '>') {
            // "<>" only exists under a joke __future__ import.
            error_here("invalid syntax");
        } else {
            t = Tok::Less;
        }
        break;
    case '>':
        if (c2 == '>') {
            if (c3 == '=') three(Tok::RightShiftEqual); else two(Tok::RightShift);
        } else if (c2 == '=') {
            two(Tok::GreaterEqual);
        } else {
            t = Tok::Greater;
        }
        break;
    case '=': if (c2 == '=') two(Tok::EqEqual); else t = Tok::Equal; break;
    case '!': if (c2 == '=') two(Tok::NotEqual); else t = Tok::Exclamation; break;
    case '.':
        // Two points alone are not an operator: ".." comes out as two Dot tokens, and "...." as an
        // Ellipsis and a Dot.
        if (c2 == '.' && c3 == '.') three(Tok::Ellipsis); else t = Tok::Dot;
        break;
    case '%': if (c2 == '=') two(Tok::PercentEqual); else t = Tok::Percent; break;
    case '~': t = Tok::Tilde; break;
    case '^': if (c2 == '=') two(Tok::CircumflexEqual); else t = Tok::Circumflex; break;
    case '@': if (c2 == '=') two(Tok::AtEqual); else t = Tok::At; break;
    default:
        error_here("invalid syntax");
    }
    // Must come before make, which reads pos_ as the token's end.
    pos_ += static_cast<std::uint32_t>(len);
    // A "!" without "=" is recognised only to be rejected, with the column taken from `start`
    // because pos_ has already moved past it.
    if (t == Tok::Exclamation) error("invalid syntax", line_, static_cast<int>(start - line_start_));
    return make(t, start, line_, line_start_);
}

}  // namespace lingwell::pyast::detail
