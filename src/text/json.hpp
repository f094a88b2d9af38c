// JSON values in insertion order, read in linear time and written byte for byte as Python's
// json.dumps(obj, indent=..., ensure_ascii=...) writes them.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "text/error.hpp"
#include "text/ordered_map.hpp"

namespace lingwell::json {

class Value;
using Array = std::vector<Value>;
using Object = OrderedMap<Value>;

// An integer too large for int64 keeps its decimal text, as Python keeps any int.
struct BigInt {
    std::string digits;
    bool operator==(const BigInt&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

class Value {
public:
    using Storage = std::variant<Null, bool, std::int64_t, BigInt, double, std::string, Array, Object>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(std::int64_t i) : v_(i) {}
    Value(BigInt i) : v_(std::move(i)) {}
    // Any other integer type (std::size_t, unsigned, long long, ...); one above INT64_MAX
    // becomes a BigInt.
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, int> &&
                 !std::is_same_v<T, std::int64_t>)
    Value(T i) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (i > static_cast<T>(INT64_MAX)) {
                v_ = BigInt{std::to_string(i)};
                return;
            }
        }
        v_ = static_cast<std::int64_t>(i);
    }
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<Null>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_big_int() const { return std::holds_alternative<BigInt>(v_); }
    bool is_double() const { return std::holds_alternative<double>(v_); }
    bool is_number() const { return is_int() || is_big_int() || is_double(); }
    bool is_string() const { return std::holds_alternative<std::string>(v_); }
    bool is_array() const { return std::holds_alternative<Array>(v_); }
    bool is_object() const { return std::holds_alternative<Object>(v_); }

    // Checked accessors: a wrong type throws json::TypeError.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_double() const;  // any number
    const std::string& as_string() const;
    const Array& as_array() const;
    Array& as_array();
    const Object& as_object() const;
    Object& as_object();

    // Python's name of the type ("str", "int", "float", "bool", "list", "dict", "NoneType"),
    // for error texts.
    const char* type_name() const;

    const Storage& storage() const { return v_; }
    Storage& storage() { return v_; }

    bool operator==(const Value&) const = default;

private:
    Storage v_;
};

class ParseError : public Error {
public:
    using Error::Error;
};
class TypeError : public Error {
public:
    using Error::Error;
};

// Parses a whole JSON document (RFC 8259, as Python's json.loads accepts it, NaN/Infinity included).
// Duplicate object keys: the last value wins at the first key's place, as in Python.
Value parse(std::string_view text);

struct DumpOptions {
    int indent = 2;             // < 0: Python's indent=None (", " and ": " separators on one line)
    bool ensure_ascii = false;  // true: every non-ASCII character as \uXXXX (surrogate pairs above U+FFFF)
};

// Exactly what Python's json.dumps(value, indent=..., ensure_ascii=...) returns, with one
// exception: a lone surrogate (kept in its generalised UTF-8 form) is always written as its
// \udxxx escape, since the raw character cannot be stored as UTF-8 (Python fails when it writes
// such a text to a file). Strings must hold (generalised) UTF-8, else lingwell::Error.
std::string dump(const Value& value, DumpOptions options = {});

// One JSON string literal, as json.dumps(text, ensure_ascii=...) writes it (same exception).
// Every escape it writes means the same character in Python source.
std::string quote(std::string_view text, bool ensure_ascii = false);

}  // namespace lingwell::json
