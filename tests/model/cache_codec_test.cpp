// The review cache's streaming writer and reader against the generic JSON writer and reader:
// the same text, the same records, the same failures, and Python's rules for repeated keys.
#include <gtest/gtest.h>

#include "model/cache_codec.hpp"
#include "model/project_state.hpp"

namespace lingwell {
namespace {

// Runs the streaming cache codec side by side with the generic JSON functions and requires the
// same result from both. A state with awkward values is written by each and read back, then many
// small texts go through both readers, valid ones, ones with wrong records and ones with broken
// syntax. The two kinds of failure differ: a wrong record may leave earlier fields already
// assigned, while a syntax error anywhere must leave the state untouched.
ProjectState rich_state() {
    ProjectState s;
    s.root_path = "/home/ana/My Project";
    s.single_file_mode = false;
    // Holds control characters and quotes that JSON has to escape, next to umlauts, a character
    // outside the 16-bit range and the line separator U+2028, so a differing choice of escapes
    // shows in the comparison.
    s.files.insert_or_assign("a.py", std::string("x = '\x01\x1f\x7f\"\\\b\f\n\r\t'  # ") + "Grüße 😀 \xE2\x80\xA8");
    s.files.insert_or_assign("empty.py", "");
    StringFinding f{1, "a.py", "T \"q\"", 1, 4, 1, 12, "_(\"T\")"};
    // The empty second warning must survive as an element of the list.
    f.warnings = {"w1", ""};
    s.findings.push_back(f);
    // Negative id, zero positions and empty texts: values a writer might wrongly leave out as
    // defaults.
    s.findings.push_back(StringFinding{-2, "b.py", "", 0, 0, 0, 0, "", false});
    // Covers an empty key with an empty value and a plural entry with an empty list, whose layout
    // under indentation differs from that of a filled one.
    s.languages.insert_or_assign("de", Language{"de", "German", {{"T \"q\"", "Ü"}, {"", ""}}, {{"n", {}}, {"m", {"a", "b"}}}});
    s.languages.insert_or_assign("x", Language{"x", ""});
    // No stored language has this code. It is written and read back as it stands, without a check
    // against the languages.
    s.current_language_code = "zz";
    return s;
}

TEST(CacheCodec, WritesWhatTheGenericWriterWrites) {
    // The default state covers empty containers, the other one filled ones.
    for (const ProjectState& s : {ProjectState{}, rich_state()}) {
        // Compared as text, so member order, indentation and escapes all have to match, not just
        // the meaning.
        EXPECT_EQ(cache_codec::write(s), json::dump(s.to_cache_json(), {.indent = 2, .ensure_ascii = false}));
    }
}

TEST(CacheCodec, ReadsWhatItWrites) {
    const ProjectState s = rich_state();
    ProjectState back;
    // The reader fills a state passed to it instead of returning one, which is why the tests below
    // can look at what was assigned before a failure.
    cache_codec::read(cache_codec::write(s), back);
    EXPECT_EQ(back.files, s.files);
    EXPECT_EQ(back.findings, s.findings);
    EXPECT_EQ(back.languages, s.languages);
    EXPECT_EQ(back.current_language_code, s.current_language_code);
    EXPECT_EQ(back.last_output_dir, s.last_output_dir);
}

// Each text is read by the streaming reader and by the generic reader plus load_cache_json:
// both must succeed with the same state or fail with the same text, having assigned the same
// attributes.
TEST(CacheCodec, AgreesWithTheGenericReader) {
    // The members of one complete finding, without braces, so that a case can append a further or
    // repeated member to it.
    const std::string f = R"("id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r")";
    // Many failing texts begin with a valid "files" member holding "k". If a later field then
    // fails, the comparison of files shows whether both readers had already assigned it.
    const std::vector<std::string> texts = {
        "{}",
        "  {\n}  ",
        R"({"files": {"a": "1", "b": "2", "a": "3"}})",  // repeated key: last value, first place
        R"({"files": {"a": "1"}, "files": {"b": "2"}})",  // repeated member: the last one counts
        R"({"findings": [{)" + f + R"(, "text": "second"}]})",
        R"({"findings": [{)" + f + R"(, "id": "x", "id": 5}]})",
        R"({"findings": [{)" + f + R"(, "warnings": ["a", "b"], "warnings": []}]})",
        R"({"findings": [{)" + f + R"(, "enabled": false, "is_plural": true, "note": "n\u00e9\ud83d\ude00\ud800"}]})",
        R"({"languages": {"de": {"code": "de", "name": "German", "translations": {"a": "b"}, "plural_translations": {"x": ["1", "2"]}}, "de": {"code": "d2", "name": "G2"}}})",
        R"({"current_language_code": null, "last_output_dir": null, "other": [1, 2.5, -3e2, true, null, {"a": []}, NaN, -Infinity]})",
        R"({"last_output_dir": "/out", "current_language_code": "de"})",
        R"([1, 2])",
        R"("text")",
        R"({"files": []})",
        R"({"files": {"a.py": 3}})",
        R"({"files": {}, "findings": {}})",
        R"({"files": {"k": "v"}, "findings": [{)" + f + R"(, "x": 0}]})",
        R"({"files": {"k": "v"}, "findings": [{"id": 1}]})",
        R"({"files": {"k": "v"}, "findings": [{)" + f + R"(, "line": 1.5}]})",
        R"({"files": {"k": "v"}, "findings": [{)" + f + R"(, "warnings": ["a", 1]}]})",
        R"({"files": {"k": "v"}, "findings": [{)" + f + R"(, "col": 99999999999999999999}]})",
        R"({"files": {"k": "v"}, "findings": [7]})",
        R"({"files": {"k": "v"}, "findings": [], "languages": []})",
        R"({"files": {"k": "v"}, "languages": {"de": {"name": "German"}}})",
        R"({"files": {"k": "v"}, "languages": {"de": {"code": "de", "name": "G", "translations": {"a": 1}}}})",
        R"({"files": {"k": "v"}, "languages": {"de": {"code": "de", "name": "G", "plural_translations": {"a": "b"}}}})",
        R"({"files": {"k": "v"}, "languages": {"de": {"code": "de", "name": "G", "extra": 1}}})",
        R"({"files": {"k": "v"}, "languages": {"de": {"code": "de", "name": 5}}})",
        R"({"files": {"k": "v"}, "current_language_code": 5})",
        R"({"files": {"k": "v"}, "last_output_dir": []})",
        R"({"findings": [{"id": 1}], "files": {"k": "v"}})",  // failure order follows the fields, not the file
        // Repeated keys: the last value, at the first key's place, decides which failure shows.
        R"({"files": {"a": "1", "b": 2, "a": 3}})",
        R"({"files": {"a": 1, "a": "x", "b": 2}})",
        R"({"languages": {"de": {"code": "de", "name": "G", "translations": {"a": 1, "b": [], "a": "x"}}}})",
        R"({"languages": {"de": {"code": "de", "name": "G", "translations": {"a": 1}, "translations": {}}}})",
        R"({"languages": {"de": {"code": "de", "name": "G", "plural_translations": {"x": [1], "y": 2, "x": []}}}})",
        R"({"languages": {"de": {"code": "de", "name": "G", "plural_translations": {"x": [1]}, "translations": {"a": 2}}}})",
    };
    // Repeated keys show why a value cannot be judged when it is first met. With a as "1", b as 2
    // and a again as 3, the bad value of a counts first, since a keeps its first place; with a as
    // 1 and then "x", the error of a is gone and b is the one to fail.
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ProjectState ours, generic;
        // An empty string stands for success, so comparing the two also catches a text that only
        // one reader accepts.
        std::string ours_error, generic_error;
        try {
            cache_codec::read(text, ours);
        } catch (const Error& e) {
            ours_error = e.what();
        }
        try {
            generic.load_cache_json(json::parse(text));
        } catch (const Error& e) {
            generic_error = e.what();
        }
        EXPECT_EQ(ours_error, generic_error);
        // The states are compared after failures too, because a partly loaded state has to be the
        // same in both.
        EXPECT_EQ(ours.files, generic.files);
        EXPECT_EQ(ours.findings, generic.findings);
        EXPECT_EQ(ours.languages, generic.languages);
        EXPECT_EQ(ours.current_language_code, generic.current_language_code);
        EXPECT_EQ(ours.last_output_dir, generic.last_output_dir);
    }
}

// A syntax error is reported in the generic reader's (Python's) words and positions, counted in
// characters; nesting deeper than the generic reader allows is refused the same way, however
// deep the text goes.
TEST(CacheCodec, SyntaxErrorsNameWhatTheGenericReaderNames) {
    const std::vector<std::string> texts = {
        "{",
        "{\"files\": {}, ",
        "\" ",
        "{\"files\": {\"ä\": \"\\u12\"}}",
        "{\"files\": {\"a\": \"\\u0u12\"}}",
        "\"\\u1234",
        "[\"Grüße\", x]",
        "\xEF\xBB\xBF{}",
        "{\"last_output_dir\": nul}",
        std::string(1001, '[') + std::string(1001, ']'),
        "{\"files\": {}, \"x\": " + std::string(100000, '[') + "}",
        "{\"findings\": [{\"warnings\": " + std::string(1000, '{') + "}]}",
    };
    for (const auto& text : texts) {
        // Shortened because one of the texts is over 100000 characters long.
        SCOPED_TRACE(text.substr(0, 40));
        std::string generic_error;
        try {
            json::parse(text);
        } catch (const json::ParseError& e) {
            generic_error = e.what();
        }
        // The generic message is the yardstick for the check below, so a text it accepts ends the
        // test here.
        ASSERT_FALSE(generic_error.empty());
        ProjectState s;
        try {
            cache_codec::read(text, s);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            // The streaming reader wraps the generic message, position included, in a sentence of
            // its own. The right side is a std::string, so the contents are compared, not
            // pointers.
            EXPECT_EQ(e.what(), "The review cache cannot be read: it is not valid JSON (" + generic_error + ")");
        }
    }
}

TEST(CacheCodec, SyntaxErrorsChangeNothing) {
    // In the text with the incomplete finding the record error comes first and the bad syntax
    // after it. The syntax error has to win, so the reader may not assign or report anything
    // before it has been through the whole text.
    const std::vector<std::string> texts = {
        "", " ", "{", "{\"files\": {}", "{\"files\": {}}}", "{\"files\": {\"a\": \"b\",}}", "{'files': {}}",
        "{\"files\": {\"a\": \"\x01\"}}", "{\"files\": {\"a\": \"\\x\"}}", "{\"files\": {\"a\": \"\\u12\"}}",
        "{\"findings\": [01]}", "{\"findings\": [-]}", "{\"findings\": [1.]}", "{\"findings\": [tru]}",
        "{\"files\": {\"a\": \"b\"}, \"findings\": [{\"id\": 1}], \"x\": }",  // record error, then bad syntax
        "{} {}",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ProjectState s;
        // Serves as a marker: a reader that replaced the files before finding the error would lose
        // it.
        s.files.insert_or_assign("old.py", "old");
        EXPECT_THROW(cache_codec::read(text, s), Error);
        // Confirms that the text is refused by the generic parser as well, and not just by the
        // streaming one.
        EXPECT_THROW(json::parse(text), Error);
        EXPECT_TRUE(s.files.contains("old.py"));
    }
}

}  // namespace
}  // namespace lingwell
