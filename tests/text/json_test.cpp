// JSON reading and writing checked byte for byte against CPython's json module.
#include "text/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "python_oracle.hpp"

namespace lingwell::json {
namespace {

using lingwell::testing::fixture;
using lingwell::testing::fresh_dir;
using lingwell::testing::have_python;
using lingwell::testing::read_file;
using lingwell::testing::write_file;

// Documents whose reading or error text is easy to get wrong.
const std::vector<std::string> tricky_documents = {
    // Accepted
    R"({"a":1,"b":2,"a":3})",
    R"({"a":{"x":1},"b":0,"a":[]})",
    R"(["\ud83d\ude00", "\uD83D\uDE00", "\ud800", "\udc00\ud800", "\ud800\u0041", "\ud800\\"])",
    R"(["\/", "\"\\\b\f\n\r\t", "\u0000\u001f\u007f\u0080\u00ff\u2028\u2029\ufeff"])",
    "[1e400, -1e400, 1e-400, -0.0, -0, 0e0, 1E5, 1.5e+3, 2.5E-3, 0.1, 100, 1e16, 1e15, 1e-5]",
    "[123456789012345678901234567890, -9223372036854775808, 9223372036854775807, "
    "9223372036854775808, -9223372036854775809, 18446744073709551616]",
    "[NaN, Infinity, -Infinity]",
    " \t\n\r[ ]\r\n",
    R"({"": "", "e\u0301": {}, "list": [[], {}, [[]], [{}]]})",
    "\"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8\"",
    "[1.0, 5e-324, 1.7976931348623157e308, 4.35, 0.30000000000000004, 1e22, 9999999999999998.0]",
    std::string(500, '[') + std::string(500, ']'),
    "true", "false", "null", "0", "-1", "\"\"",
    // Rejected
    "", "  ", "[1,]", R"({"a":1,})", R"({"a" 1})", "[1 2]", R"({"a":1 "b":2})", R"("abc)",
    R"("a\x")", R"("\u12")", R"("\u12G4")", R"("\ud800\u12G4")", R"("\ud800\u12")", R"("\ud800\udc00)", R"("\ud800\udc00")", R"("\u1234)", "\"\\ud800\\udc0",  "\"a\nb\"", "\"a\tb\"", "01", "-", "1.", "1e", "1e+",
    ".5", "+1", "nul", "tru", "-NaN", "nan", "[1] x", "{\n  \"a\": 1,\n  \"b\": ?\n}",
    "[\"\xC3\xA9\xF0\x9F\x98\x80\", x]", "\xEF\xBB\xBF[1]", "\xC2\xA0[1]", "[1]\f", "{1: 2}",
    "{'a': 1}", "[\"a\" : 1]", R"({"a")", R"({"a":)", "[", "{", R"("\)", R"("\u)",
    "\"\xFF\"", "\"\xC3\"", "\"\xC3(\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", "\"\xF4\x90\x80\x80\"",
    "[1]\n\xE9", "\"\xE0\x80", "\"\xE0\xA0", "\"\xED\xA0", "\"\xF4\x90", "\"\xF0\x90\x80", "\"\xF0\x80", std::string(100000, '['), "{\"a\":" + std::string(5000, '['),
};

struct OracleResult {
    bool ok = false;
    std::vector<std::string> parts;  // four dumps, or the error text
};

OracleResult read_oracle(const std::filesystem::path& out_file) {
    std::string data = read_file(out_file);
    OracleResult r;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t nul = data.find('\0', start);
        // With no NUL left the length is npos, so substr takes the rest of the data. The last
        // field therefore needs no terminator, and an empty file still gives one empty field,
        // which keeps at(0) and begin() + 1 valid.
        fields.push_back(data.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    r.ok = fields.at(0) == "OK";
    r.parts.assign(fields.begin() + 1, fields.end());
    return r;
}

// Every document is read by both sides; what CPython writes for it, we must write too, and
// where CPython rejects it with a message, we reject it with the same message.
TEST(JsonOracle, ReadsAndWritesAsCPython) {
    if (!have_python()) GTEST_SKIP() << "python3 not found";
    auto dir = fresh_dir("json-oracle");
    for (std::size_t i = 0; i < tricky_documents.size(); ++i) {
        char name[32];
        // Even a 20-digit index gives 30 characters and a terminator, which fits the buffer.
        std::snprintf(name, sizeof name, "case_%04zu.json", i);
        write_file(dir / name, tricky_documents[i]);
    }
    // The command goes through a shell, so both paths are quoted in case they contain spaces or
    // other special characters.
    std::string cmd = "python3 " + lingwell::testing::shell_quote(fixture("json_oracle.py")) + " " +
                      lingwell::testing::shell_quote(dir.string()) + " 400";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    // The order must match the order in which the script writes its four dumps, because
    // variants[k] is compared with parts[k]. Index 1, indent 2 with ASCII output, is also the one
    // used by the read-back check.
    const DumpOptions variants[] = {{2, false}, {2, true}, {-1, false}, {-1, true}};
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The expected .out files lie in the same directory and must not be read as documents.
        if (entry.path().extension() != ".json") continue;
        ++documents;
        std::string text = read_file(entry.path());
        // replace_extension changes the path it is called on, so it works on a copy of the entry's
        // path.
        OracleResult expected = read_oracle(std::filesystem::path(entry.path()).replace_extension(".out"));
        // Directory order is unspecified, so the file name identifies the case. The text is cut to
        // 200 bytes because some documents are up to 100000 brackets long.
        SCOPED_TRACE(entry.path().filename().string() + ": " + text.substr(0, 200));
        if (!expected.ok) {
            ASSERT_EQ(expected.parts.size(), 1u);
            try {
                parse(text);
                // This failure is not fatal, so the remaining documents are still compared.
                ADD_FAILURE() << "accepted; CPython says: " << expected.parts[0];
            } catch (const ParseError& e) {
                // Python's recursion failure text names its interpreter; only the refusal matters.
                if (expected.parts[0].find("recursion") == std::string::npos) {
                    EXPECT_EQ(e.what(), expected.parts[0]);
                }
            }
            continue;
        }
        ASSERT_EQ(expected.parts.size(), 4u);
        // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its
        // own, where a new variable would go out of scope.
        Value v;
        ASSERT_NO_THROW(v = parse(text));
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("indent " + std::to_string(variants[k].indent) + " ensure_ascii " +
                         std::to_string(variants[k].ensure_ascii));
            EXPECT_EQ(dump(v, variants[k]), expected.parts[static_cast<std::size_t>(k)]);
        }
        // What we write reads back as the same value.
        EXPECT_EQ(dump(parse(dump(v, {2, true})), {2, true}), expected.parts[1]);
    }
    // Guards against a run that passes because few or no documents were compared. The tricky list
    // alone is far shorter than this, so the total also needs the .json files that the script
    // adds.
    EXPECT_GT(documents, 850);
    // A failed ASSERT returns before this line and leaves the documents and expected outputs on
    // disk.
    std::filesystem::remove_all(dir);
}

// A repeated key overwrites the value in place, as in a Python dict: "a" first holds 1, then the
// object, and still comes before "b".
TEST(JsonParse, DuplicateKeyKeepsFirstPlaceAndLastValue) {
    Value v = parse(R"({"a": 1, "b": 2, "a": {"x": true}})");
    const Object& o = v.as_object();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.begin()->first, "a");
    EXPECT_TRUE(o.begin()->second.as_object().at("x").as_bool());
    EXPECT_EQ(std::next(o.begin())->first, "b");
}

TEST(JsonParse, NumbersKeepTheirKind) {
    Value v = parse("[1, -0, 1.0, 99999999999999999999, -1e400, 9223372036854775807]");
    const Array& a = v.as_array();
    EXPECT_TRUE(a[0].is_int());
    // Without a fraction or exponent, -0 is an integer and loses its sign; -0.0 would stay a
    // double and keep it.
    EXPECT_EQ(a[1].as_int(), 0);
    EXPECT_TRUE(a[2].is_double());
    ASSERT_TRUE(a[3].is_big_int());
    // The number exceeds the signed 64-bit range, so its digits are kept as text and no precision
    // is lost. as_int then throws instead of truncating.
    EXPECT_EQ(std::get<BigInt>(a[3].storage()).digits, "99999999999999999999");
    EXPECT_THROW(a[3].as_int(), TypeError);
    // An overflowing exponent becomes infinity instead of an error. isinf accepts either sign,
    // hence the second condition.
    EXPECT_TRUE(std::isinf(a[4].as_double()) && a[4].as_double() < 0);
    EXPECT_EQ(a[5].as_int(), INT64_MAX);
}

TEST(JsonValue, EveryIntegerTypeConverts) {
    EXPECT_EQ(dump(Value(std::size_t{7})), "7");
    EXPECT_EQ(dump(Value(static_cast<unsigned short>(65535))), "65535");
    EXPECT_EQ(dump(Value(-5LL)), "-5");
    // Above INT64_MAX an unsigned value has to become a BigInt; a plain cast to a signed integer
    // would turn it into -1.
    EXPECT_EQ(dump(Value(UINT64_MAX)), "18446744073709551615");
    EXPECT_TRUE(Value(UINT64_MAX).is_big_int());
    // A bool must not be caught by the integer conversions, or it would be written as 1 instead of
    // true.
    EXPECT_TRUE(Value(true).is_bool());
}

TEST(JsonParse, LoneSurrogateEscapeKeepsItsCodePoint) {
    // Python keeps "\ud800" as a lone surrogate; so do we, in its generalised UTF-8 form.
    EXPECT_EQ(parse(R"("\ud800x")").as_string(), "\xED\xA0\x80x");
    // A valid pair joins into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, stored as
    // four UTF-8 bytes.
    EXPECT_EQ(parse(R"("\ud83d\ude00")").as_string(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(dump(Value("\xED\xA0\x80"), {2, true}), R"("\ud800")");
    // Written raw, the file would not be UTF-8 and could never be read back.
    std::string written = dump(Value(Array{Value("a\xED\xB0\x80" "b\xC3\xA9")}), {2, false});
    EXPECT_EQ(written, "[\n  \"a\\udc00b\xC3\xA9\"\n]");
    // The string literal is split before b because b is a hex digit and would otherwise be read as
    // part of the \x80 escape.
    EXPECT_EQ(parse(written).as_array()[0].as_string(), "a\xED\xB0\x80" "b\xC3\xA9");
}

TEST(JsonAccess, WrongTypesThrowTypeErrorNamingPythonTypes) {
    Value v = parse(R"({"s": "x", "n": 1, "f": 1.5, "l": [], "d": {}, "z": null, "b": false})");
    const Object& o = v.as_object();
    struct Case {
        const char* key;
        const char* type;
    };
    for (const Case& c : {Case{"s", "str"}, Case{"n", "int"}, Case{"f", "float"}, Case{"l", "list"},
                          Case{"d", "dict"}, Case{"z", "NoneType"}, Case{"b", "bool"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(o.at(c.key).type_name(), c.type);
    }
    EXPECT_THROW(o.at("s").as_int(), TypeError);
    EXPECT_THROW(o.at("n").as_string(), TypeError);
    // Stricter than Python, where bool is a subclass of int: a JSON bool is refused as an integer.
    EXPECT_THROW(o.at("b").as_int(), TypeError);
    EXPECT_THROW(o.at("l").as_object(), TypeError);
    // The one widening checked here: an integer can be read as a double, while the other
    // mismatches throw.
    EXPECT_DOUBLE_EQ(o.at("n").as_double(), 1.0);
    try {
        o.at("l").as_string();
        // Without this a call that does not throw would pass unnoticed.
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "expected str, got list");
    }
}

TEST(JsonDump, BuiltValuesAsPythonWritesThem) {
    Object inner;
    inner["k"] = Value(Array{Value(1), Value(2.5), Value(nullptr)});
    Object o;
    o["name"] = Value("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x91\x8B");
    o["empty_list"] = Value(Array{});
    o["empty_dict"] = Value(Object{});
    o["inner"] = Value(std::move(inner));
    o["big"] = Value(BigInt{"-123456789012345678901234567890"});
    Value v(std::move(o));
    // The default options are indent 2 with non-ASCII text left raw. Members keep their insertion
    // order, and empty containers stay on one line even when indenting.
    EXPECT_EQ(dump(v),
              "{\n  \"name\": \"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x91\x8B\",\n  \"empty_list\": [],\n"
              "  \"empty_dict\": {},\n  \"inner\": {\n    \"k\": [\n      1,\n      2.5,\n      null\n"
              "    ]\n  },\n  \"big\": -123456789012345678901234567890\n}");
    EXPECT_EQ(dump(v, {-1, true}),
              R"({"name": "Gr\u00fc\u00dfe \ud83d\udc4b", "empty_list": [], "empty_dict": {}, )"
              R"("inner": {"k": [1, 2.5, null]}, "big": -123456789012345678901234567890})");
    // Indent 0 still breaks lines but adds no spaces, unlike -1, which writes everything on one
    // line.
    EXPECT_EQ(dump(Value(Array{Value(1)}), {0, false}), "[\n1\n]");
}

TEST(JsonDump, FloatsAsPythonRepr) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the switch to exponent form: 1e15 and 1e-4 are written out,
    // 1e16 and 1e-5 are not. Exponents have at least two digits, and whole numbers keep .0 so that
    // they read back as doubles. Infinities and NaN use the JSON module's spellings, not the inf
    // and nan of repr.
    const Case cases[] = {
        {1.0, "1.0"},       {0.1, "0.1"},         {-0.0, "-0.0"},        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"}, {1e-4, "0.0001"}, {1e-5, "1e-05"},  {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"}, {123.456, "123.456"}, {HUGE_VAL, "Infinity"}, {-HUGE_VAL, "-Infinity"},
        {std::nan(""), "NaN"}, {2.0 / 3.0, "0.6666666666666666"}, {1e100, "1e+100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dump(Value(c.value)), c.text);
    }
}

TEST(JsonQuote, EscapesAsPython) {
    struct Case {
        // A std::string with an explicit length is needed for the row with an embedded NUL, which
        // a C string would cut to "a".
        std::string text;
        bool ascii;
        std::string expected;
    };
    // The ASCII flag decides about byte 0x7f and U+2028: both stay raw without it and are escaped
    // with it. Control characters below 0x20 are escaped even without the flag, and a slash is
    // left as it is.
    const Case cases[] = {
        {"a\"b\\c/", false, R"("a\"b\\c/")"},
        {"\b\f\n\r\t\x01\x1b\x1f\x7f", false, "\"\\b\\f\\n\\r\\t\\u0001\\u001b\\u001f\x7f\""},
        {"\x7f\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80", true, R"("\u007f\u00e9\u2028\ud83d\ude00")"},
        {"\xC3\xA9\xE2\x80\xA8", false, "\"\xC3\xA9\xE2\x80\xA8\""},
        {std::string("a\0b", 3), false, R"("a\u0000b")"},
        {"\xEF\xBF\xBD", true, R"("\ufffd")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(quote(c.text, c.ascii), c.expected);
    }
    // Bytes that are not UTF-8 cannot be written as a JSON string.
    EXPECT_THROW(quote("\xFF", false), Error);
    // A sequence cut off at the end of the text is refused as well, and ASCII output does not
    // avoid the error, since there is no code point to escape.
    EXPECT_THROW(quote("a\xC3", true), Error);
}

}  // namespace
}  // namespace lingwell::json
