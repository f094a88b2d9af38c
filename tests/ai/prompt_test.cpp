// The prompt text (checked against CPython's json.dumps for the array) and the reply parser's
// cases: fallback span, unwrapping, non-objects, member values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "ai/ai.hpp"
#include "text/json.hpp"

namespace lingwell {
namespace {

// Pins the exact wording of the singular and plural translation prompts, what the two reply
// parsers accept, drop or throw on, and the provider table. Table-driven tests put a SCOPED_TRACE
// on each row, so a failure names its case. One test runs a Python interpreter to get the expected
// array, and is skipped when none is found. This constant begins with the ")." that closes the
// language code, so an expected prompt is the opening sentence, this text, then the array.
const std::string kInstructions =
    ").\nReturn JSON only, as an object mapping each exact English source string to its translation.\n"
    "Keep every placeholder exactly as written: str.format fields such as {name}, {0}, {} and {count:>5}, printf placeholders such as %s, %d, %(name)s and %0.2f, and escaped newlines (%% and doubled braces are plain text).\n"
    "Do not translate code, variables, or placeholders. Do not add commentary.\n\n";

// A filled array is spread over lines indented by two spaces, while an empty one is a bare [] on
// the last line; both layouts are pinned.
TEST(TranslationPrompt, WholeTextForOneAndNoTexts) {
    EXPECT_EQ(translation_prompt({"Hello", "Open {path}"}, "German", "de"),
              "Translate these app UI strings into German (de" + kInstructions +
                  "[\n  \"Hello\",\n  \"Open {path}\"\n]");
    EXPECT_EQ(translation_prompt({}, "Portuguese Brazil", "pt_BR"),
              "Translate these app UI strings into Portuguese Brazil (pt_BR" + kInstructions + "[]");
}

TEST(TranslationPrompt, EscapesTextsAsJsonDumpsDoes) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\path", R"("C:\\path")"},
        {"two\nlines\r\n", R"("two\nlines\r\n")"},
        {"tab\there\b\f", R"("tab\there\b\f")"},
        {std::string("nul\x01\x1f", 5), R"("nul\u0001\u001f")"},
        {"del\x7f", "\"del\x7f\""},
        {"Grüße, 日本語, 😀", "\"Grüße, 日本語, 😀\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(translation_prompt({c.text}, "X", "x"),
                  "Translate these app UI strings into X (x" + kInstructions + "[\n  " + c.written + "\n]");
    }
}

// Takes LINGWELL_TEST_PYTHON first, when set and not empty, without checking that it runs: a wrong
// value fails the test at the command's exit status instead of skipping it.
std::optional<std::string> python3() {
    if (const char* p = std::getenv("LINGWELL_TEST_PYTHON"); p && *p) return p;
    if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    // Running an empty program also rules out a python3 that is on the PATH but cannot start.
    if (std::system("python3 -c pass >/dev/null 2>&1") == 0) return "python3";
    return std::nullopt;
}

TEST(TranslationPrompt, ArrayIsWhatCPythonWrites) {
    auto python = python3();
    if (!python) GTEST_SKIP() << "python3 not found";
    std::vector<std::string> strings{"plain", "quote \" backslash \\ slash /", "ctl \x01\x02\x1b\x1f end",
                                     "lines\n\r\t\b\f", "äöü ß € 中文 🎉", "del \x7f, separators \u2028\u2029",
                                     "{name} %(count)d %s", ""};
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("lingwell-prompt-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        json::Array a;
        for (const auto& s : strings) a.emplace_back(s);
        std::ofstream(dir / "in.json", std::ios::binary) << json::dump(json::Value(a), {.indent = -1, .ensure_ascii = true});
    }
    // The script stands in double quotes for the shell, so its own strings use single ones.
    // newline='' keeps Python from changing line ends, since the output is compared byte for byte.
    const std::string cmd = *python +
                            " -c \"import json,sys; s=json.load(open(sys.argv[1], encoding='utf-8')); "
                            "open(sys.argv[2], 'w', encoding='utf-8', newline='').write(json.dumps(s, ensure_ascii=False, indent=2))\" '" +
                            (dir / "in.json").string() + "' '" + (dir / "out.txt").string() + "'";
    // A non-zero status ends the test here, before an output file that may not have been written
    // is read.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string expected;
    {
        // Closed before the folder goes: Windows removes no folder that holds an open file.
        std::ifstream in(dir / "out.txt", std::ios::binary);
        expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);

    const std::string prompt = translation_prompt(strings, "French", "fr");
    // Having kInstructions in front of the array also pins where the array starts, so nothing can
    // slip in between.
    ASSERT_TRUE(prompt.ends_with(kInstructions + expected)) << prompt;
}

// Values are judged one by one: texts are kept, numbers become text (1e20 gives 1e+20, and the
// 30-digit integer keeps its digits), and a null, boolean, list or object loses only its own
// entry.
TEST(ParseJsonObject, ReadsTheObjectOrItsSpan) {
    struct Case {
        const char* name;
        std::string text;
        OrderedMap<std::string> expected;
    };
    // When the whole text is not JSON, the span from the first { to the last } is read instead, so
    // "Sure: {...} done" still gives its object. A "translations" member replaces the outer object
    // only if it is an object itself; as a text it stays an ordinary key.
    const Case cases[] = {
        {"plain object", R"({"Open": "Öffnen", "Save": "Speichern"})", {{"Open", "Öffnen"}, {"Save", "Speichern"}}},
        {"code fence", "```json\n{\"Open\": \"Ouvrir\"}\n```", {{"Open", "Ouvrir"}}},
        {"words around it", "Sure: {\"a\": \"b\"} done", {{"a", "b"}}},
        {"white space around", "\n  {\"a\": \"b\"}  \n", {{"a", "b"}}},
        {"translations unwrapped, rest dropped", R"({"translations": {"x": "y"}, "note": "n"})", {{"x", "y"}}},
        {"translations unwrapped in a span", "ok {\"translations\": {\"x\": \"y\"}}", {{"x", "y"}}},
        {"translations not an object is a key", R"({"translations": "t", "a": "b"})",
         {{"translations", "t"}, {"a", "b"}}},
        {"last duplicate wins in first place", R"({"a": "1", "b": "2", "a": "3"})", {{"a", "3"}, {"b", "2"}}},
        {"numbers become their decimal text", R"({"i": 3, "n": -7, "f": 2.5, "e": 1e20, "z": 0.0,
                                                  "big": 123456789012345678901234567890})",
         {{"i", "3"}, {"n", "-7"}, {"f", "2.5"}, {"e", "1e+20"}, {"z", "0.0"}, {"big", "123456789012345678901234567890"}}},
        {"null, booleans, lists and objects are no translations",
         R"({"a": null, "b": true, "c": false, "d": ["x"], "e": {"f": "g"}, "h": "kept"})", {{"h", "kept"}}},
        {"translations list: outer object, list dropped", R"({"translations": ["x"], "a": "b"})", {{"a", "b"}}},
        {"empty object", "{}", {}},
        {"escapes and non-ASCII", R"({"Line\nbreak \"q\"": "Zeile\nUmbruch \u00e4"})",
         {{"Line\nbreak \"q\"", "Zeile\nUmbruch ä"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_json_object(c.text), c.expected);
    }
}

// Three failures are told apart: no { with a } after it, valid JSON that is not an object, and a
// span that does not parse.
TEST(ParseJsonObject, Failures) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // nullptr: the JSON reader's own failure
    };
    // Text that parses as a whole gets no second look, so [{"a": "b"}] fails although it holds an
    // object. In the span rows the last } counts: a closing ":}" pulls the words before it into
    // the span, which then is no JSON.
    const Case cases[] = {
        {"empty text", "", "AI response did not contain JSON."},
        {"no braces", "I cannot help with that.", "AI response did not contain JSON."},
        {"braces the wrong way round", "} nothing {", "AI response did not contain JSON."},
        {"only an opening brace", "{ \"a\": ", "AI response did not contain JSON."},
        {"array of objects, no fallback", R"([{"a": "b"}])", "AI response JSON was not an object."},
        {"a JSON text holding an object", R"("{\"a\": \"b\"}")", "AI response JSON was not an object."},
        {"a number", "42", "AI response JSON was not an object."},
        {"null", "null", "AI response JSON was not an object."},
        {"two objects with text between", "{\"a\": \"b\"} and also {\"c\": \"d\"}", nullptr},
        {"span runs to a brace in the closing words", "Here:\n{\"a\": \"b\"}\nHope this helps :}", nullptr},
        {"broken object in a fence", "```\n{\"a\": \"b\",}\n```", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message) {
            try {
                parse_json_object(c.text);
                // Reached only if the parser returned. ADD_FAILURE does not leave the function, so
                // the remaining rows still run.
                ADD_FAILURE() << "no failure";
            } catch (const AIValueError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } else {
            // Only the type is checked, so the reader may reword its message without breaking
            // these rows.
            EXPECT_THROW(parse_json_object(c.text), json::ParseError);
        }
    }
}

// The plural request's prompt in full: the rule and the number of forms named, the texts as an
// array of singular/plural objects.
TEST(PluralPrompt, WholeText) {
    // The second pair holds quotes and a line feed, to cover escaping inside the objects too.
    const std::vector<PluralSource> texts = {{"{n} file", "{n} files"}, {"One \"tab\"", "Many\ntabs"}};
    EXPECT_EQ(plural_translation_prompt(texts, "Polish", "pl", 3, "(n==1 ? 0 : 2)"),
              "Translate these app UI strings, which have plural forms, into Polish (pl).\n"
              "The language has 3 plural forms. For a number n, the gettext rule plural=(n==1 ? 0 : 2) gives the "
              "index of the form to use: 0 for the first form, 1 for the second, and so on.\n"
              "Return JSON only, as an object mapping each exact English singular string to a list of exactly "
              "3 translations, one for each form in that order.\n"
              "Keep every placeholder exactly as written: str.format fields such as {name}, {0}, {} and {count:>5}, printf placeholders such as %s, %d, %(name)s and %0.2f, and escaped newlines (%% and doubled braces are plain text).\n"
              "Do not translate code, variables, or placeholders. Do not add commentary.\n\n"
              "[\n"
              "  {\n    \"singular\": \"{n} file\",\n    \"plural\": \"{n} files\"\n  },\n"
              "  {\n    \"singular\": \"One \\\"tab\\\"\",\n    \"plural\": \"Many\\ntabs\"\n  }\n"
              "]");
    // The array is what json.dumps(..., ensure_ascii=False, indent=2) writes for such objects.
    const std::string prompt = plural_translation_prompt(texts, "Polish", "pl", 3, "0");
    // The last blank line is the one before the array: the array's own line feeds are single, and
    // one inside a text is written as the two characters \n. Adding 2 steps over the blank line.
    const json::Value array = json::parse(prompt.substr(prompt.rfind("\n\n") + 2));
    ASSERT_TRUE(array.is_array());
    EXPECT_EQ(array.as_array().size(), 2u);
    EXPECT_EQ(array.as_array()[1].as_object().at("plural").as_string(), "Many\ntabs");
}

TEST(ParsePluralObject, TakesOnlyCompleteAnswersToWhatWasAsked) {
    // The text "g" has no entry in the reply at all, unlike "b" to "f", whose entries are each
    // unusable in a different way.
    const std::vector<PluralSource> asked = {{"a", "as"}, {"b", "bs"}, {"c", "cs"}, {"d", "ds"}, {"e", "es"},
                                             {"f", "fs"}, {"g", "gs"}};
    const std::string reply = "```json\n{\"translations\": {"
                              "\"a\": [\"a0\", \"a1\", \"a2\"],"   // complete
                              "\"b\": [\"b0\", \"b1\"],"             // one form short
                              "\"c\": [\"c0\", \"c1\", \"c2\", \"c3\"],"  // one too many
                              "\"d\": [\"d0\", \" \", \"d2\"],"     // a blank form
                              "\"e\": \"e0\","                        // not a list
                              "\"f\": [\"f0\", null, 7],"             // not texts
                              "\"x\": [\"x0\", \"x1\", \"x2\"]"     // not asked for
                              "}}\n```";
    AIPluralResult result = parse_plural_object(reply, asked, 3);
    EXPECT_EQ(result.translations, (OrderedMap<std::vector<std::string>>{{"a", {"a0", "a1", "a2"}}}));
    // Whatever was asked and not fully answered is listed, so the caller can tell what is still
    // open; "x" was not asked for and shows up in neither result.
    EXPECT_EQ(result.unanswered, (std::vector<std::string>{"b", "c", "d", "e", "f", "g"}));

    // Numbers are texts, as in the singular reply; one form may come as a lone text.
    result = parse_plural_object(R"({"a": [1, 2.5], "b": "x"})", asked, 2);
    EXPECT_EQ(*result.translations.find("a"), (std::vector<std::string>{"1", "2.5"}));
    // A lone text counts as one form, which is too few when two are asked; the next call asks for
    // one and accepts both "eins" and ["zwei"].
    EXPECT_FALSE(result.translations.find("b"));
    result = parse_plural_object(R"({"a": "eins", "b": ["zwei"]})", {{"a", "as"}, {"b", "bs"}}, 1);
    EXPECT_EQ(result.translations, (OrderedMap<std::vector<std::string>>{{"a", {"eins"}}, {"b", {"zwei"}}}));
    EXPECT_TRUE(result.unanswered.empty());

    // A reply without an object throws, instead of coming back with each text unanswered.
    EXPECT_THROW(parse_plural_object("no JSON here", asked, 2), AIValueError);
    EXPECT_THROW(parse_plural_object("[[\"a\"]]", asked, 2), AIValueError);
}

TEST(ProviderTable, OrderAndDefaultModels) {
    std::vector<std::string_view> names;
    for (const auto& p : AI_PROVIDER_MODEL_SUGGESTIONS) names.push_back(p.provider);
    EXPECT_EQ(names, (std::vector<std::string_view>{"OpenAI", "Gemini", "OpenRouter"}));
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(provider_models("Gemini"), nullptr);
    EXPECT_EQ(provider_models("Gemini")->models[0], "gemini-2.5-flash");
    // The lookup is case-sensitive: "OpenAI" is in the table, "openai" gives nullptr.
    EXPECT_EQ(provider_models("openai"), nullptr);
}

}  // namespace
}  // namespace lingwell
