// Quoted PO strings: our encoding round-trips every text, and the decoding takes what GNU
// tools write.
#include <gtest/gtest.h>

#include <string>

#include "catalogs/catalogs.hpp"

namespace lingwell::catalogs {
namespace {

TEST(PoEscape, EncodesOnlyBackslashQuoteLineFeedAndCarriageReturn) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"two\nlines", "two\\nlines"},
        {"a literal \\n", "a literal \\\\n"},
        {"cr\r\nlf", "cr\\r\\nlf"},
        {"tab\tstays", "tab\tstays"},
        {"Grüße \x01", "Grüße \x01"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(po_escape(c.text), c.encoded);
        EXPECT_EQ(po_unescape(c.encoded), c.text);
    }
}

TEST(PoUnescape, DecodesTheEscapesGnuToolsWrite) {
    struct Case {
        std::string encoded, text;
    };
    const Case cases[] = {
        {"a\\tb", "a\tb"},
        {"\\r\\n", "\r\n"},
        {"\\a\\b\\f\\v", "\a\b\f\v"},
        {"\\303\\244", "\xc3\xa4"},  // octal bytes of UTF-8 "ä"
        {"\\0", std::string(1, '\0')},
        {"\\1234", "S4"},            // at most three octal digits
        {"\\x41\\x4a", "AJ"},
        {"\\x0041", "A"},            // every hex digit belongs to the escape; one byte results
        {"\\q", "\\q"},              // unknown escapes stay as written
        {"\\x", "\\x"},
        {"end\\", "end\\"},
        {"\\\\n", "\\n"},            // a pair is consumed whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(po_unescape(c.encoded), c.text);
    }
}

TEST(PoEscape, EveryByteRoundTrips) {
    std::string all;
    for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(po_unescape(po_escape(all)), all);
}

TEST(PoQuotedValue, TakesFirstToLastQuote) {
    EXPECT_EQ(po_quoted_value("msgid \"a \\\"b\\\" c\""), "a \"b\" c");
    EXPECT_EQ(po_quoted_value("msgstr \"x\"  # trailing"), "x");
    EXPECT_EQ(po_quoted_value("msgstr"), "");
    EXPECT_EQ(po_quoted_value("msgstr \"unterminated"), "");
}

}  // namespace
}  // namespace lingwell::catalogs
