// Regular expressions written in Python 3 re syntax, run by PCRE2 with UTF and Unicode
// properties (\w \b \s \d in the Unicode sense, as Python's str patterns have them).
// A Regex is compiled once and may be used from any number of threads at the same time.
// Where the dialects differ, the pattern is read as Python reads it: \Z is the very end, \s is
// str.isspace() (\S its complement, inside [...] too), \v is the vertical tab
// only, \uXXXX and \UXXXXXXXX are code points, {,n} is a quantifier, and the leading flags
// (?a) and (?u) work. Only "\n" ends a line for ^ $ and the dot.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.hpp"

namespace lingwell::text {

enum class RegexOptions : unsigned {
    none = 0,
    ignore_case = 1u << 0,  // re.IGNORECASE
    multiline = 1u << 1,    // re.MULTILINE
    dotall = 1u << 2,       // re.DOTALL
    verbose = 1u << 3,      // re.VERBOSE
    ascii = 1u << 4,        // re.ASCII: \w \b \s \d in the ASCII sense
};
constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_option(RegexOptions set, RegexOptions o) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(o)) != 0;
}

// An invalid pattern; what() names the problem and its offset in the pattern.
class RegexError : public Error {
public:
    using Error::Error;
};

namespace detail {
struct CompiledRegex;
}

// One match. Offsets are bytes of the subject; the subject must outlive the match.
class Match {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    // Group 0 is the whole match. A group that took no part has start() == npos and the empty
    // text. A group number above group_count() or an unknown name throws RegexError.
    std::size_t start(std::size_t group = 0) const;
    std::size_t end(std::size_t group = 0) const;
    bool matched(std::size_t group) const;
    std::string_view group(std::size_t group = 0) const;

    std::size_t start(std::string_view name) const;
    std::size_t end(std::string_view name) const;
    bool matched(std::string_view name) const;
    std::string_view group(std::string_view name) const;

    std::size_t group_count() const;  // capture groups, like Python's Pattern.groups
    std::string_view subject() const { return subject_; }

private:
    friend class Regex;
    Match(std::string_view subject, std::vector<std::size_t> offsets,
          std::shared_ptr<const detail::CompiledRegex> code)
        : subject_(subject), offsets_(std::move(offsets)), code_(std::move(code)) {}
    std::size_t index_of(std::string_view name) const;
    void check(std::size_t group) const;

    std::string_view subject_;
    std::vector<std::size_t> offsets_;  // start, end per group
    std::shared_ptr<const detail::CompiledRegex> code_;
};

class Regex {
public:
    // Compiles `pattern` (Python re syntax). Throws RegexError when it is invalid.
    explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::none);

    // Python's Pattern.search / match / fullmatch, starting at byte `pos` (lookbehind and \b
    // still see the text before it; ^ and \A match only at the subject's start, as in Python).
    std::optional<Match> search(std::string_view subject, std::size_t pos = 0) const;
    std::optional<Match> match(std::string_view subject, std::size_t pos = 0) const;
    std::optional<Match> fullmatch(std::string_view subject, std::size_t pos = 0) const;
    // search(subject).has_value(), without building the match.
    bool contains(std::string_view subject) const;

    // Every non-overlapping match, left to right, as Python's finditer (an empty match may
    // follow a non-empty one directly, never another empty one at the same place).
    std::vector<Match> find_all(std::string_view subject) const;
    // The same, one match at a time; return false from `visit` to stop.
    void for_each_match(std::string_view subject, const std::function<bool(const Match&)>& visit) const;

    // Python's sub: each match replaced by repl(match); count 0 replaces all.
    std::string sub(std::string_view subject, const std::function<std::string(const Match&)>& repl,
                    std::size_t count = 0) const;
    // The same with a fixed replacement text, taken literally (no \1 or \g<name> expansion).
    std::string sub(std::string_view subject, std::string_view replacement, std::size_t count = 0) const;

    // Python's re.split: the pieces between matches, with the text of every capture group
    // (a group that took no part gives an empty piece) between them; maxsplit 0 splits at all.
    std::vector<std::string> split(std::string_view subject, std::size_t maxsplit = 0) const;

    std::size_t group_count() const;
    const std::string& pattern() const;  // as given, Python syntax

private:
    std::optional<Match> run(std::string_view subject, std::size_t pos, unsigned mode) const;
    std::shared_ptr<const detail::CompiledRegex> code_;
};

// Python's re.escape (3.7 and later): a backslash before each character that can have a
// meaning in a pattern; everything else stays as it is.
std::string regex_escape(std::string_view text);

}  // namespace lingwell::text
