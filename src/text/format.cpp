// Named-field filling with Python's str.format rules for braces.
#include "text/format.hpp"

#include <algorithm>
#include <cmath>

#include "text/json.hpp"

namespace lingwell::text {

std::string format_named(std::string_view pattern, std::span<const NamedArg> args) {
    std::string out;
    std::size_t size = pattern.size();
    for (const NamedArg& a : args) size += a.value.size();
    out.reserve(size);
    std::size_t i = 0;
    const std::size_t n = pattern.size();
    while (i < n) {
        // The text up to the next brace is copied as it stands.
        const std::size_t brace = std::min(pattern.find('{', i), pattern.find('}', i));
        if (brace == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        out.append(pattern.substr(i, brace - i));
        i = brace;
        if (pattern[i] == '}') {
            if (i + 1 < n && pattern[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            throw Error("Single '}' encountered in format string");
        }
        if (i + 1 < n && pattern[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // A field: the name runs up to the first character that ends a field name in Python.
        std::size_t j = i + 1;
        while (j < n && pattern[j] != '}' && pattern[j] != '.' && pattern[j] != '[' &&
               pattern[j] != '!' && pattern[j] != ':' && pattern[j] != '{')
            ++j;
        if (j >= n)
            throw Error(i + 1 == n ? "Single '{' encountered in format string" : "expected '}' before end of string");
        std::string_view name = pattern.substr(i + 1, j - i - 1);
        if (pattern[j] != '}')
            throw Error("unsupported format field in: " + std::string(pattern));
        if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
            throw Error("positional format field in: " + std::string(pattern));
        const NamedArg* found = nullptr;
        for (const NamedArg& a : args) {
            if (a.name == name) {
                found = &a;
                break;
            }
        }
        if (!found) throw Error("missing format field '" + std::string(name) + "'");
        out += found->value;
        i = j + 1;
    }
    return out;
}

std::string float_repr(double value) {
    // NaN and the infinities come first because the JSON writer spells them differently.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // JSON writes finite floats exactly as repr() does.
    return json::dump(json::Value(value));
}

}  // namespace lingwell::text
