// Parser positions turned into offsets of the module text, for each kind of line end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scanner/source_index.hpp"

namespace lingwell::scanner {
namespace {

TEST(SourceIndex, OffsetsOfPositionsForEachLineEnd) {
    struct Case {
        std::string text;
        std::int64_t line, col;
        std::optional<std::size_t> offset;
    };
    const Case cases[] = {
        {"ab\ncd", 1, 0, 0},
        {"ab\ncd", 1, 2, 2},  // the end of a line is a place, the line end itself none
        {"ab\ncd", 1, 3, std::nullopt},
        {"ab\ncd", 2, 1, 4},
        {"ab\ncd", 2, 2, 5},
        {"ab\ncd", 3, 0, std::nullopt},
        {"ab\ncd", 0, 0, std::nullopt},
        {"ab\ncd", 1, -1, std::nullopt},
        {"a\n\nb", 2, 0, 2},
        {"a\n\nb", 3, 0, 3},
        {"x\n", 2, 0, 2},  // the empty line after the last line end
        {"x\n", 2, 1, std::nullopt},
        {"", 1, 0, 0},
        {"ab\r\ncd", 1, 2, 2},
        {"ab\r\ncd", 1, 3, std::nullopt},
        {"ab\r\ncd", 2, 0, 4},
        {"ab\rcd\n", 2, 0, 3},
        {"ab\rcd\n", 3, 0, 6},
        {"a\r\rb", 3, 0, 3},
        {"\xC3\xA9\nx", 1, 1, std::nullopt},  // inside a character
        {"\xC3\xA9\nx", 1, 2, 2},
        {"\xC3\xA9\nx", 2, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.line << ':' << c.col);
        const SourceIndex index(c.text);
        EXPECT_EQ(index.offset(c.line, c.col), c.offset);
    }
}

// One index answers many questions in whatever order they come, as a fresh one answers each.
TEST(SourceIndex, AnswersDoNotDependOnTheOrderOfTheQuestions) {
    const std::string texts[] = {"ab\ncd\n\nef", "ab\r\ncd\rx\n", "x\n", "", "one line"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        struct Question {
            std::int64_t line, col;
        };
        std::vector<Question> questions;
        for (std::int64_t line = 0; line <= 6; ++line)
            for (std::int64_t col = 0; col <= 3; ++col) questions.push_back({line, col});
        std::vector<std::optional<std::size_t>> expected;
        for (const Question& q : questions) expected.push_back(SourceIndex(text).offset(q.line, q.col));
        const SourceIndex backwards(text);
        for (std::size_t i = questions.size(); i-- > 0;)
            EXPECT_EQ(backwards.offset(questions[i].line, questions[i].col), expected[i]) << i;
        const SourceIndex forwards(text);
        for (std::size_t i = 0; i < questions.size(); ++i)
            EXPECT_EQ(forwards.offset(questions[i].line, questions[i].col), expected[i]) << i;
    }
}

}  // namespace
}  // namespace lingwell::scanner
