// Python 3.8 tokenizer over a UTF-8 buffer: produces one token at a time, with positions in
// bytes, and raises the tokenizer's own syntax, indentation and tab errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/pyast.hpp"

namespace lingwell::pyast::detail {

enum class Tok : std::uint8_t {
    EndMarker, Name, Number, String, Newline, Indent, Dedent,
    LPar, RPar, LSqb, RSqb, Colon, Comma, Semi, Plus, Minus, Star, Slash, VBar, Amper, Less,
    Greater, Equal, Dot, Percent, LBrace, RBrace, EqEqual, NotEqual, LessEqual, GreaterEqual,
    Tilde, Circumflex, LeftShift, RightShift, DoubleStar, PlusEqual, MinEqual, StarEqual,
    SlashEqual, PercentEqual, AmperEqual, VBarEqual, CircumflexEqual, LeftShiftEqual,
    RightShiftEqual, DoubleStarEqual, DoubleSlash, DoubleSlashEqual, At, AtEqual, RArrow,
    Ellipsis, ColonEqual, Exclamation,
    // Keywords (NAME tokens that the grammar spells out), async/await included.
    KwFalse, KwNone, KwTrue, KwAnd, KwAs, KwAssert, KwAsync, KwAwait, KwBreak, KwClass,
    KwContinue, KwDef, KwDel, KwElif, KwElse, KwExcept, KwFinally, KwFor, KwFrom, KwGlobal,
    KwIf, KwImport, KwIn, KwIs, KwLambda, KwNonlocal, KwNot, KwOr, KwPass, KwRaise, KwReturn,
    KwTry, KwWhile, KwWith, KwYield,
    // End of an f-string field's expression (stands for the closing parenthesis that 3.8
    // wraps the expression in).
    FStringEnd,
};

struct Token {
    Tok type;
    bool non_ascii;       // Name: holds non-ASCII characters (needs NFKC)
    bool eof;             // produced after the end of input was reached
    std::uint32_t start;  // byte offsets into the buffer
    std::uint32_t end;
    std::int32_t line, col, end_line, end_col;
};

class Tokenizer {
public:
    // Tokenizes buf[begin, end). `buf` must stay valid, end with '\n' in file mode and be
    // followed by a NUL byte. In field mode the tokens of one f-string expression are read
    // as if inside parentheses, ending with FStringEnd at `end`.
    Tokenizer(std::string_view buf, std::uint32_t begin, std::uint32_t end, int line,
              std::uint32_t line_start, bool field_mode);

    Token next();

    [[noreturn]] void error(std::string message, int line, int col,
                            SyntaxErrorKind kind = SyntaxErrorKind::SyntaxError) const;

private:
    int peekc() const { return pos_ < end_ ? static_cast<unsigned char>(buf_[pos_]) : -1; }
    int peekc(std::uint32_t ahead) const {
        return pos_ + ahead < end_ ? static_cast<unsigned char>(buf_[pos_ + ahead]) : -1;
    }
    void newline_at(std::uint32_t nl_pos) {
        ++line_;
        line_start_ = nl_pos + 1;
    }
    Token make(Tok t, std::uint32_t start, int line, std::uint32_t line_start) const;
    Token read_number(std::uint32_t start);
    Token read_string(std::uint32_t start, int start_line, std::uint32_t start_line_start);
    Token read_name(std::uint32_t start);
    Token read_operator(std::uint32_t start);
    bool at_line_start();  // indentation; returns false if the line is blank
    [[noreturn]] void error_here(std::string message) const;

    std::string_view buf_;
    std::uint32_t pos_;
    std::uint32_t end_;
    int line_;
    std::uint32_t line_start_;
    bool field_mode_;
    bool at_bol_;
    bool eof_ = false;
    int pending_ = 0;  // >0 indents, <0 dedents to emit
    int level_ = 0;    // bracket nesting
    std::vector<int> indents_{0};
    std::vector<int> alt_indents_{0};
    char paren_stack_[200];
    int paren_line_[200];
};

}  // namespace lingwell::pyast::detail
