// Named-field filling with Python's str.format rules for braces.
#include "text/format.hpp"

#include <cmath>

#include "text/json.hpp"

namespace lingwell::text {

// Builds the filled text in one pass over the pattern: plain bytes are copied, doubled braces
// shrink to one, and a field is swapped for the value of its argument. A field that cannot be
// filled stops the work by throwing, so a partly filled text is never returned. float_repr stands
// apart and leans on the JSON writer for finite numbers.
std::string format_named(std::string_view pattern, std::span<const NamedArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    const std::size_t n = pattern.size();
    while (i < n) {
        char c = pattern[i];
        if (c == '}') {
            if (i + 1 < n && pattern[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            throw Error("Single '}' encountered in format string");
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // A field: the name runs up to the first character that ends a field name in Python.
        std::size_t j = i + 1;
        // Stopping at more than '}' lets "{n!r}" or "{n:>3}" be told from a plain name below,
        // instead of being looked up as an odd name.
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
        // The value goes in as it is and is not scanned again, so braces inside it need no
        // doubling.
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
