// Filling named placeholders into a (translated) text as Python's str.format(**fields) does:
// "{count} strings" with count=3 gives "3 strings"; "{{" and "}}" stand for single braces.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/error.hpp"

namespace lingwell::text {

// One field's name and text. The text is a view of the argument, which lives until the end of
// the call it is written in (format_named(p, {{"path", shown}})), so filling a field copies its
// text once, into the result; a number is written into the argument itself.
struct NamedArg {
    std::string_view name;
    std::string_view value;

    NamedArg(std::string_view n, std::string_view v) : name(n), value(v) {}
    NamedArg(std::string_view n, const std::string& v) : name(n), value(v) {}
    NamedArg(std::string_view n, const char* v) : name(n), value(v) {}
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    NamedArg(std::string_view n, T v) : name(n) {
        const std::to_chars_result r = std::is_signed_v<T>
                                           ? std::to_chars(digits_, digits_ + sizeof digits_, static_cast<long long>(v))
                                           : std::to_chars(digits_, digits_ + sizeof digits_,
                                                           static_cast<unsigned long long>(v));
        value = std::string_view(digits_, static_cast<std::size_t>(r.ptr - digits_));
    }
    NamedArg(const NamedArg& other) : name(other.name), value(other.value) { keep_digits(other); }
    NamedArg& operator=(const NamedArg& other) {
        if (this != &other) {
            name = other.name;
            value = other.value;
            keep_digits(other);
        }
        return *this;
    }

private:
    // A copy of a number's argument views its own digits.
    void keep_digits(const NamedArg& other) {
        if (other.value.data() != other.digits_) return;
        std::copy(other.value.begin(), other.value.end(), digits_);
        value = std::string_view(digits_, other.value.size());
    }

    char digits_[24] = {};
};

// Replaces every "{name}" by its argument's text. Only plain named fields are supported: a
// field that names no argument, a positional field ("{}" or "{0}"), a conversion or format
// spec ("{n!r}", "{n:>3}"), or a single unmatched brace throws lingwell::Error, where Python
// raises KeyError, IndexError or ValueError.
std::string format_named(std::string_view pattern, std::span<const NamedArg> args);
inline std::string format_named(std::string_view pattern, std::initializer_list<NamedArg> args) {
    return format_named(pattern, std::span<const NamedArg>(args.begin(), args.size()));
}

// Python's repr(float): the shortest text that reads back as the same double ("1.0", "1e-05",
// "1e+16", "inf", "-inf", "nan").
std::string float_repr(double value);

}  // namespace lingwell::text
