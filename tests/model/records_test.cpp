// The shared records: defaults, AITranslateResult's add and summary, and the field-named JSON
// forms with their checks.
#include <gtest/gtest.h>

#include "app/i18n.hpp"
#include "model/records_json.hpp"

namespace lingwell {
namespace {

// "is_plural" and "confidence" differ from their defaults, false and "Medium", so a member lost in
// the JSON form would break the equality check. The note and the plural replacement stay empty to
// cover unset text.
StringFinding sample_finding() {
    StringFinding f{7, "pkg/main.py", "Save {name}", 3, 4, 3, 20, "_(\"Save {name}\").format(name=name)"};
    f.context = "Button";
    f.is_plural = true;
    f.plural_text = "Save all";
    f.warnings = {"one", "two"};
    f.confidence = "High";
    return f;
}

// Only the eight leading members are given, so everything checked here comes from the defaults.
TEST(Records, DefaultsAreFreshAndUnshared) {
    StringFinding a{1, "a.py", "A", 1, 0, 1, 3, "_(\"A\")"};
    StringFinding b{2, "b.py", "B", 1, 0, 1, 3, "_(\"B\")"};
    EXPECT_TRUE(a.enabled);
    EXPECT_FALSE(a.is_plural);
    EXPECT_EQ(a.confidence, "Medium");
    EXPECT_TRUE(a.context.empty() && a.note.empty() && a.plural_text.empty() && a.plural_replacement.empty() &&
                a.confidence_reason.empty() && a.warnings.empty());
    // A warning added to one finding must not appear in the other, so each record needs a list of
    // its own.
    a.warnings.push_back("w");
    EXPECT_TRUE(b.warnings.empty());
    Language l{"de", "German"};
    EXPECT_TRUE(l.translations.empty() && l.plural_translations.empty());
}

TEST(AITranslateResult, AddMergesByKeyAndSumsCounters) {
    // The inner braces are an empty set of translations, and the counters start from their
    // defaults.
    AITranslateResult total{{}};
    total.add(AITranslateResult{{{"a", "A1"}, {"b", "B1"}}, 10, 5, 15});
    total.add(AITranslateResult{{{"c", "C2"}, {"a", "A2"}}, 1, 2, 3});
    // "a" takes the later text "A2" and "c" is new. The counters simply add up: 10 + 1 = 11, 5 + 2
    // = 7 and 15 + 3 = 18.
    EXPECT_EQ(total.translations, (OrderedMap<std::string>{{"a", "A2"}, {"b", "B1"}, {"c", "C2"}}));
    EXPECT_EQ(total.prompt_tokens, 11);
    EXPECT_EQ(total.completion_tokens, 7);
    EXPECT_EQ(total.total_tokens, 18);
    const auto before = total.translations;
    // A result without translations still counts its tokens, so the total goes from 18 to 19 while
    // the map stays the same.
    total.add(AITranslateResult{{}, 1, 1, 1});
    EXPECT_EQ(total.translations, before);
    EXPECT_EQ(total.total_tokens, 19);
}

TEST(AITranslateResult, Summary) {
    // The expected texts are English, so the active translation is reset before summary() is
    // called.
    reset_translation();
    struct Case {
        std::int64_t prompt, completion, total;
        std::string expected;
    };
    // The total alone decides which text appears. 15 with no input or output is still reported,
    // while 10 and 5 with a total of 0 read as unavailable; the parts are not added up to replace
    // it.
    const Case cases[] = {
        {10, 5, 15, "15 total tokens (10 input, 5 output)"},
        {0, 0, 15, "15 total tokens (0 input, 0 output)"},
        {10, 5, 0, "token usage unavailable for this provider/model response"},
        {0, 0, 0, "token usage unavailable for this provider/model response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro arguments at the commas inside the braces.
        EXPECT_EQ((AITranslateResult{{}, c.prompt, c.completion, c.total}.summary()), c.expected);
    }
}

TEST(RecordsJson, FieldsInOrderAndRoundTrip) {
    const StringFinding f = sample_finding();
    const json::Value v = to_json(f);
    // The names are collected in the order the object yields them, so the comparison covers the
    // order of the members as well as their presence.
    std::vector<std::string> names;
    for (const auto& [k, _v] : v.as_object()) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "file_path", "text", "line", "col", "end_line", "end_col",
                                               "replacement", "enabled", "context", "note", "is_plural",
                                               "plural_text", "plural_replacement", "warnings", "confidence",
                                               "confidence_reason"}));
    EXPECT_EQ(finding_from_json(v), f);

    Language l{"pt_BR", "Portuguese Brazil", {{"Save", "Salvar"}, {"Open", "Abrir"}}, {{"file", {"arquivo", "arquivos"}}}};
    // An indent of -1 puts everything on one line, with a space after each comma and colon. "Save"
    // stays ahead of "Open", which shows that translations keep their insertion order and are not
    // sorted.
    EXPECT_EQ(json::dump(to_json(l), {.indent = -1}),
              R"({"code": "pt_BR", "name": "Portuguese Brazil", "translations": {"Save": "Salvar", "Open": "Abrir"}, )"
              R"("plural_translations": {"file": ["arquivo", "arquivos"]}})");
    EXPECT_EQ(language_from_json(to_json(l)), l);

    AITranslateResult r{{{"x", "y"}}, 1, 2, 3};
    EXPECT_EQ(ai_result_from_json(to_json(r)), r);
}

TEST(RecordsJson, MissingMembersTakeDefaults) {
    // These eight members are the smallest finding that is accepted; for a language, "code" and
    // "name" are enough.
    const StringFinding f = finding_from_json(json::parse(
        R"({"id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})"));
    EXPECT_EQ(f, (StringFinding{1, "a.py", "T", 1, 0, 1, 3, "r"}));
    EXPECT_EQ(language_from_json(json::parse(R"({"code": "de", "name": "German"})")), (Language{"de", "German"}));
}

TEST(RecordsJson, BadFormsFailWithAClearError) {
    // The members stand without their braces so that a case can append one more and close the
    // object itself.
    const std::string base =
        R"("id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r")";
    struct Case {
        const char* name;
        std::string json;
        const char* message_part;
    };
    // The messages use Python's type names, such as str, int and NoneType. Types are strict: 1.0
    // is no integer and 1 is no boolean. For "warnings" the message names the type of the whole
    // value when it is no list, but the type of the bad element when it is one.
    const Case findings[] = {
        {"extra member", "{" + base + R"(, "colour": "red"})", "\"colour\" is not a field"},
        {"missing text", R"({"id": 1, "file_path": "a.py", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})",
         "\"text\" is missing"},
        {"missing id", R"({"file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})",
         "\"id\" is missing"},
        {"id as string", R"({"id": "1", "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})",
         "\"id\" must be an integer, not str"},
        {"line as float", R"({"id": 1, "file_path": "a.py", "text": "T", "line": 1.0, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})",
         "\"line\" must be an integer, not float"},
        {"enabled as int", "{" + base + R"(, "enabled": 1})", "\"enabled\" must be true or false, not int"},
        {"warnings as string", "{" + base + R"(, "warnings": "w"})", "\"warnings\" must be a list of strings, not str"},
        {"warning not a string", "{" + base + R"(, "warnings": ["w", 2]})", "\"warnings\" must be a list of strings, not int"},
        {"note null", "{" + base + R"(, "note": null})", "\"note\" must be a string, not NoneType"},
        {"not an object", "[1, 2]", "expected a JSON object, found list"},
    };
    for (const auto& c : findings) {
        SCOPED_TRACE(c.name);
        try {
            finding_from_json(json::parse(c.json));
            ADD_FAILURE() << "no error";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            // The message must also name the record type, so that a reader can tell which kind of
            // record was refused.
            EXPECT_NE(std::string(e.what()).find("StringFinding"), std::string::npos) << e.what();
        }
    }
    // For the two nested maps only the field name is checked, which leaves the rest of the wording
    // free.
    const Case languages[] = {
        {"missing code", R"({"name": "German"})", "\"code\" is missing"},
        {"extra member", R"({"code": "de", "name": "German", "x": 1})", "\"x\" is not a field"},
        {"translation not a string", R"({"code": "de", "name": "German", "translations": {"a": 1}})", "\"translations\""},
        {"plural forms not a list", R"({"code": "de", "name": "German", "plural_translations": {"a": "b"}})",
         "\"plural_translations\""},
    };
    for (const auto& c : languages) {
        SCOPED_TRACE(c.name);
        try {
            language_from_json(json::parse(c.json));
            ADD_FAILURE() << "no error";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // Unlike the optional members above, what is absent here is not filled in: a result holding
    // just "prompt_tokens" is refused.
    EXPECT_THROW(ai_result_from_json(json::parse(R"({"prompt_tokens": 1})")), RecordError);
}

}  // namespace
}  // namespace lingwell
