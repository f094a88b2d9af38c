// Placeholder extraction and the warnings of findings and translations.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"

namespace lingwell::scanner {
namespace {

using Strings = std::vector<std::string>;

TEST(Placeholders, ExtractsOnlyTheExactShapes) {
    struct Case {
        std::string_view text;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"Hello {name}, {_count2} left", {"{name}", "{_count2}"}},
        {"%(count)d files and %s", {"%(count)d", "%s"}},
        {"{name!r} {value:>10} {0} {}", {}},
        {"%5d %.2f %x %S %(n)5d", {}},
        {"{{name}}", {"{name}"}},
        {"%%s", {"%s"}},
        {"%(a)s%(a)s%s%s", {"%(a)s", "%s"}},
        {"{a}{b}{a}", {"{a}", "{b}"}},
        {"{\xC3\xA9t\xC3\xA9} %(\xC3\xA9)s", {}},
        {"{1a} {a b} %(1)s", {}},
        {"50% off, %", {}},
        {"%(name)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(extract_placeholders(c.text), c.expected);
    }
}

StringFinding finding(std::string text, std::string replacement, bool plural) {
    StringFinding f{1, "a.py", std::move(text), 1, 0, 1, 5, std::move(replacement)};
    f.is_plural = plural;
    return f;
}

TEST(Placeholders, FindingWarnings) {
    const std::string lost = "replacement may have lost placeholders";
    const std::string plural = "plural candidate; review ngettext suggestion";
    struct Case {
        StringFinding f;
        Strings expected;
    };
    const Case cases[] = {
        {finding("Hello {name}", gettext_replacement("Hello"), false), {lost}},
        {finding("Hello {name}", gettext_replacement("Hello {name}"), false), {}},
        {finding("Hello", "anything()", false), {}},
        {finding("{count} files", gettext_replacement("{count} files"), true), {plural}},
        {finding("{count} files in {dir}", gettext_replacement("{count} files"), true), {lost, plural}},
        // only `replacement` is read, and extra placeholders there are fine
        {finding("{a}", gettext_replacement("{a} {b}"), false), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f.text + " / " + c.f.replacement);
        EXPECT_EQ(validate_finding(c.f), c.expected);
    }
}

TEST(Placeholders, TranslationWarnings) {
    struct Case {
        std::string_view source, translated;
        Strings expected;
    };
    const Case cases[] = {
        {"%(count)d files in {folder}", "{folder}: %d",
         {"missing placeholders: %(count)d", "extra placeholders: %d"}},
        {"{a} {b}", "", {"missing placeholders: {a}, {b}", "empty translation"}},
        {"Hello", "   ", {"empty translation"}},
        {"{a} {b} {a}", "{b} {a}", {}},
        {"{name!r}", "{name}", {"extra placeholders: {name}"}},
        // code-point order: every percent form before every brace form
        {"", "{b} {a} %s %d %(name)s", {"extra placeholders: %(name)s, %d, %s, {a}, {b}"}},
        {"Hallo", "Hallo", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + std::string(c.translated));
        EXPECT_EQ(validate_translation(c.source, c.translated), c.expected);
    }
}

}  // namespace
}  // namespace lingwell::scanner
