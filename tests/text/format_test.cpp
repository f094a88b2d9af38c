// Named placeholder filling, with Python's str.format(**fields) as the reference for each case.
#include "text/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace lingwell::text {
namespace {

TEST(FormatNamed, FillsAsPythonStrFormat) {
    struct Case {
        const char* pattern;
        const char* expected;  // "{...}".format(count=3, path="/tmp/x", name="{count}", \u00e9t\u00e9="ok")
    };
    const Case cases[] = {
        {"{count} strings", "3 strings"},
        {"Generated project written to:\n{path}", "Generated project written to:\n/tmp/x"},
        {"{count}/{count}", "3/3"},
        {"{{count}} is {count}", "{count} is 3"},
        {"}}{{", "}{"},
        {"{name}", "{count}"},  // a value is never filled again
        {"{\xC3\xA9t\xC3\xA9}", "ok"},
        {"no fields", "no fields"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format_named(c.pattern, {{"count", 3}, {"path", "/tmp/x"}, {"name", "{count}"},
                                           {"\xC3\xA9t\xC3\xA9", std::string("ok")}}),
                  c.expected);
    }
}

TEST(FormatNamed, RefusesWhatPythonRefuses) {
    // KeyError, IndexError and ValueError in Python; fields with a spec are not ours to fill.
    for (const char* pattern : {"{missing}", "{}", "{0}", "a { b", "a } b", "{count", "{count!r}",
                                "{count:>3}", "{count.real}", "{count[0]}"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(format_named(pattern, {{"count", 3}}), Error);
    }
}

TEST(FormatNamed, IntegerKinds) {
    EXPECT_EQ(format_named("{a} {b} {c}", {{"a", std::size_t{7}}, {"b", -2}, {"c", 123456789012345LL}}),
              "7 -2 123456789012345");
}

TEST(FormatNamed, NumbersAtTheirLimits) {
    EXPECT_EQ(format_named("{a} {b} {c}", {{"a", std::numeric_limits<long long>::min()},
                                           {"b", std::numeric_limits<unsigned long long>::max()},
                                           {"c", std::uint8_t{255}}}),
              "-9223372036854775808 18446744073709551615 255");
}

TEST(FormatNamed, CopiedArgumentsKeepTheirNumbers) {
    // A number is written into its argument: a copy must show its own digits, not the ones of
    // an argument that is gone or has since been given another number.
    std::vector<NamedArg> args;
    {
        NamedArg count("count", 42);
        args.push_back(count);
        NamedArg other("other", 7);
        args.push_back(other);
        count = NamedArg("count", 1);
        other = count;
    }
    args.emplace_back("path", "/tmp/x");
    EXPECT_EQ(format_named("{count} {other} {path}", args), "42 7 /tmp/x");
    NamedArg assigned("x", 0);
    assigned = args[0];
    EXPECT_EQ(format_named("{count}", {assigned}), "42");
}

TEST(FloatRepr, AsPythonRepr) {
    struct Case {
        double value;
        const char* repr;
    };
    for (const Case& c : {Case{1.5, "1.5"}, Case{1e16, "1e+16"}, Case{-1e-7, "-1e-07"}, Case{3.0, "3.0"},
                          Case{HUGE_VAL, "inf"}, Case{-HUGE_VAL, "-inf"}, Case{std::nan(""), "nan"}}) {
        SCOPED_TRACE(c.repr);
        EXPECT_EQ(float_repr(c.value), c.repr);
    }
}

}  // namespace
}  // namespace lingwell::text
