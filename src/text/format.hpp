// Filling named placeholders into a (translated) text as Python's str.format(**fields) does:
// "{count} strings" with count=3 gives "3 strings"; "{{" and "}}" stand for single braces.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/error.hpp"

namespace lingwell::text {

struct NamedArg {
    std::string_view name;
    std::string value;

    NamedArg(std::string_view n, std::string_view v) : name(n), value(v) {}
    NamedArg(std::string_view n, const std::string& v) : name(n), value(v) {}
    NamedArg(std::string_view n, const char* v) : name(n), value(v) {}
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    NamedArg(std::string_view n, T v) : name(n), value(std::to_string(v)) {}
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
