// Where the marked block goes in a module, how an existing block is recognised, and what an
// insertion leaves around the block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "output/output.hpp"
#include "text/regex.hpp"

using namespace lingwell::output;

namespace {

// Ends in a blank line on purpose: the marked form drops it, so a test using this text also checks
// the trimming.
const std::string kBlock = "import gettext\nimport locale\nimport os\nimport sys\n\n";
// The line reads `_translation`, then `_lingwell_translation`, from the module's globals when it
// runs. If neither exists, `getattr(None, 'ngettext', None)` gives None and the `or` falls back to
// the `ngettext` of an empty `NullTranslations`, so `_n` is bound in each case and no NameError
// can arise.
const std::string kAnyTranslationPlural =
    "_n = getattr(globals().get('_translation', globals().get('_lingwell_translation')), 'ngettext', None) "
    "or __import__('gettext').NullTranslations().ngettext";
// What `kBlock` must look like once framed: one LF after the begin marker, one LF before the end
// marker, and one empty line that separates the block from the code below it.
const std::string kMarked = std::string(BOOTSTRAP_BEGIN_MARKER) +
                            "\nimport gettext\nimport locale\nimport os\nimport sys\n" +
                            std::string(BOOTSTRAP_END_MARKER) + "\n\n";

TEST(BootstrapInsertion, MarkedBlockFramesTheBlock) {
    EXPECT_EQ(marked_gettext_bootstrap(kBlock), kMarked);
    // Outer blank lines of the input are dropped on both sides: two leading LFs and the second
    // trailing one go, which leaves exactly `x = 1` and its LF between the markers.
    EXPECT_EQ(marked_gettext_bootstrap("\n\nx = 1\n\n"),
              std::string(BOOTSTRAP_BEGIN_MARKER) + "\nx = 1\n" + std::string(BOOTSTRAP_END_MARKER) + "\n\n");
    // The other tests build their texts from the constants, so they would still pass if a marker
    // changed. The literal text is pinned here because modules already written contain it, and a
    // block with a different marker would no longer be recognised.
    EXPECT_EQ(BOOTSTRAP_BEGIN_MARKER, "# lingwellation insertion begins");
    EXPECT_EQ(BOOTSTRAP_END_MARKER, "# lingwellation translation ends");
}

TEST(BootstrapInsertion, InsertOffset) {
    struct Case {
        const char* name;
        std::string text;
        std::string before_block;  // the text that must stand before the offset
    };
    // In a text that parses, the block goes below the last top-level `__future__` import, or else
    // below the docstring, since Python requires both to stay ahead of other code. Otherwise it
    // goes below a shebang on the first line and coding comments directly at the top. The offset
    // falls after the whole statement line, including what follows a semicolon, even over several
    // lines. A text with a syntax error uses only the shebang and coding rule. The literal split
    // before `b` stops the compiler from reading that letter as part of the hex escape.
    const Case cases[] = {
        {"empty text", "", ""},
        {"plain code", "x = 1\n", ""},
        {"docstring first", "\"\"\"Doc.\"\"\"\nx = 1\n", "\"\"\"Doc.\"\"\"\n"},
        {"docstring over several lines", "\"\"\"A\nB\n\"\"\"\nx = 1\n", "\"\"\"A\nB\n\"\"\"\n"},
        {"docstring after comments", "#!/usr/bin/env python\n# note\n'''D.'''\nx = 1\n",
         "#!/usr/bin/env python\n# note\n'''D.'''\n"},
        {"bytes first is no docstring", "b'x'\nx = 1\n", ""},
        {"f-string first is no docstring", "f'x'\nx = 1\n", ""},
        {"blank line before a coding comment", "\n# -*- coding: utf-8 -*-\nx = 1\n", ""},
        {"plain comment before a coding comment", "# hello\n# coding: utf-8\nx = 1\n", ""},
        {"shebang and coding comment", "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\nx = 1\n",
         "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n"},
        {"two coding comments", "# coding: utf-8\n# vim: set fileencoding=utf-8 :\nx = 1\n",
         "# coding: utf-8\n# vim: set fileencoding=utf-8 :\n"},
        {"two shebang lines", "#!/a\n#!/b\nx = 1\n", "#!/a\n"},
        {"coding comment on the third line", "#!/a\nx = 1\n# coding: utf-8\n", "#!/a\n"},
        {"coding inside a longer word", "# the encoding=latin-1 is used\nx = 1\n", "# the encoding=latin-1 is used\n"},
        {"decoding with a colon", "  # decoding: ascii  \nx = 1\n", "  # decoding: ascii  \n"},
        {"coding without a word", "# coding: \nx = 1\n", ""},
        {"shebang alone without line end", "#!/usr/bin/python", "#!/usr/bin/python"},
        {"docstring then future import", "\"\"\"D.\"\"\"\nfrom __future__ import annotations\nx = 1\n",
         "\"\"\"D.\"\"\"\nfrom __future__ import annotations\n"},
        {"two future imports", "from __future__ import division\nimport os\nfrom __future__ import annotations\nx = 1\n",
         "from __future__ import division\nimport os\nfrom __future__ import annotations\n"},
        {"parenthesised future import", "from __future__ import (\n    annotations,\n    division,\n)\nx = 1\n",
         "from __future__ import (\n    annotations,\n    division,\n)\n"},
        {"statement after a semicolon", "from __future__ import annotations; import os\nx = 1\n",
         "from __future__ import annotations; import os\n"},
        {"multi-line statement after a semicolon",
         "from __future__ import annotations; s = '''a\nb'''\nx = 1\n",
         "from __future__ import annotations; s = '''a\nb'''\n"},
        {"multi-line statement after a docstring", "\"\"\"D.\"\"\"; s = (1,\n 2)\nx = 1\n",
         "\"\"\"D.\"\"\"; s = (1,\n 2)\n"},
        {"future import on the last line without line end", "from __future__ import annotations",
         "from __future__ import annotations"},
        {"future import in a text that does not parse", "from __future__ import annotations\nx = (\n", ""},
        {"syntax error keeps shebang rule", "#!/x\nfrom __future__ import annotations\nx = (\n", "#!/x\n"},
        {"nested future import is not looked at", "if True:\n    from __future__ import annotations\n", ""},
        {"CR LF line ends", "#!/x\r\n# coding: utf-8\r\nx = 1\r\n", "#!/x\r\n# coding: utf-8\r\n"},
        {"lone CR ends a line", "#!/x\rx = 1\n", "#!/x\r"},
        {"byte-order mark first", "\xEF\xBB\xBF#!/x\nx = 1\n", ""},
        {"page break between docstring and future import",
         "\"\"\"D.\"\"\"\n\f\nfrom __future__ import annotations\nx = 1\n",
         "\"\"\"D.\"\"\"\n\f\nfrom __future__ import annotations\n"},
        {"line separator and form feed inside lines do not end them",
         "# a\xE2\x80\xA8" "b\fc\x1c\nfrom __future__ import annotations\nx = 1\n",
         "# a\xE2\x80\xA8" "b\fc\x1c\nfrom __future__ import annotations\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bootstrap_insert_offset(c.text), c.before_block.size());
        // Checks the table itself: an entry with the right length but the wrong text would
        // otherwise pass the comparison above.
        EXPECT_EQ(c.text.substr(0, c.before_block.size()), c.before_block);
    }
}

TEST(BootstrapInsertion, ExistingBlockDetection) {
    const std::string b(BOOTSTRAP_BEGIN_MARKER), e(BOOTSTRAP_END_MARKER);
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // A marker counts only at the start of a line with nothing but blanks or a CR after it, and
    // the end marker must stand on a later line than the begin marker. The search is over plain
    // text, not Python syntax, so markers inside a string literal count too. A begin line that
    // fails, such as one followed by ` x`, does not end the search: the next begin marker can
    // still open the block.
    const Case cases[] = {
        {"both markers", b + "\nx = 1\n" + e + "\n", true},
        {"adjacent marker lines", b + "\n" + e + "\n", true},
        {"end marker at the very end", "y\n" + b + "\n" + e, true},
        {"trailing blanks and CR", b + "  \r\nimport os\n" + e + "\t\r\n", true},
        {"inside a string literal", "s = '''\n" + b + "\n" + e + "\n'''\n", true},
        {"end before begin", e + "\n" + b + "\n", false},
        {"begin only", b + "\nx = 1\n", false},
        {"both on one line", b + " " + e + "\n", false},
        {"indented begin", "  " + b + "\n" + e + "\n", false},
        {"indented end", b + "\n  " + e + "\n", false},
        {"text after the marker", b + " here\n" + e + "\n", false},
        {"marker inside a longer line", "x = 1  " + b + "\n" + e + "\n", false},
        {"second begin finds a later end", b + " x\n" + b + "\n" + e + "\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_existing_bootstrap_block(c.text), c.expected);
    }
}

TEST(BootstrapInsertion, InsertKeepsTheTextAroundTheBlock) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // Only a LF counts as the end of the text before the block. `#!/x` with a lone CR therefore
    // gains a LF, which turns the pair into CR LF, while a prefix already ending in CR LF stays as
    // it is. The block keeps its own LF ends even in a CR LF module, and the text after it is
    // unchanged.
    const Case cases[] = {
        {"empty text", "", kMarked},
        {"plain code", "x = 1\n", kMarked + "x = 1\n"},
        {"shebang without line end", "#!/usr/bin/python", "#!/usr/bin/python\n" + kMarked},
        {"future import without line end", "from __future__ import annotations",
         "from __future__ import annotations\n" + kMarked},
        {"CR LF prefix gets nothing added", "#!/x\r\nx = 1\r\n", "#!/x\r\n" + kMarked + "x = 1\r\n"},
        {"lone CR prefix gets a LF", "#!/x\rx = 1\n", "#!/x\r\n" + kMarked + "x = 1\n"},
        {"docstring stays first", "\"\"\"Doc.\"\"\"\nx = 1\n", "\"\"\"Doc.\"\"\"\n" + kMarked + "x = 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insert_gettext_bootstrap(c.text, kBlock), c.expected);
    }
}

TEST(BootstrapInsertion, ExistingBlockIsKeptAndOnlyGainsThePluralBinding) {
    const std::string b(BOOTSTRAP_BEGIN_MARKER), e(BOOTSTRAP_END_MARKER);
    // This block binds `_` but neither `_n` nor a translation name the insertion knows, so it
    // leads to the fallback form of the plural line.
    const std::string with_block = "x = 1\n" + b + "\nimport gettext\n_ = t.gettext\n" + e + "\n\ny = 2\n";
    const std::string plural_block = gettext_bootstrap(true);
    const std::string single_block = gettext_bootstrap(false);
    // Without a plural binding to add, the module must come back byte for byte, although its block
    // differs from the one passed in.
    EXPECT_EQ(insert_gettext_bootstrap(with_block, single_block), with_block);
    // The block binds neither translation name: its `_n` takes whichever exists when it runs.
    const std::string gained = "x = 1\n" + b + "\nimport gettext\n_ = t.gettext\n" + kAnyTranslationPlural + "\n" + e +
                               "\n\ny = 2\n";
    EXPECT_EQ(insert_gettext_bootstrap(with_block, plural_block), gained);
    // A second run must change nothing: the block now binds `_n`, so no further line is added.
    EXPECT_EQ(insert_gettext_bootstrap(gained, plural_block), gained);
    // With `_translation` bound at the top level of the block, the new line can read it directly
    // instead of searching the globals.
    const std::string plain = "x = 1\n" + b + "\n_translation = t\n" + e + "\n";
    EXPECT_EQ(insert_gettext_bootstrap(plain, plural_block),
              "x = 1\n" + b + "\n_translation = t\n_n = _translation.ngettext\n" + e + "\n");
    // A block that names its translation `_lingwell_translation` gains a `_n` that reads it.
    const std::string older = b + "\n_lingwell_translation = gettext.NullTranslations()\n"
                                  "_ = _lingwell_translation.gettext\n" + e + "\n\n";
    // The new line goes last in the block, directly before the end marker, so that the translation
    // it reads is already bound when it runs.
    const std::string older_gained = b + "\n_lingwell_translation = gettext.NullTranslations()\n"
                                         "_ = _lingwell_translation.gettext\n_n = _lingwell_translation.ngettext\n" +
                                     e + "\n\n";
    EXPECT_EQ(insert_gettext_bootstrap(older, plural_block), older_gained);
    EXPECT_EQ(insert_gettext_bootstrap(older_gained, plural_block), older_gained);
    // `_n` reads only a translation that the block binds for certain by its end.
    struct Case {
        const char* name;
        // Must end in a LF, because the end marker is appended directly and is recognised only at
        // the start of a line.
        std::string bindings;
        // Empty when the block must stay unchanged.
        std::string plural_line;
    };
    // A name counts as bound only if each path through the block leaves it bound: both arms of an
    // `if`, or a `try` body and its handler. One arm alone, a later `del` or a bare annotation is
    // not enough, and the line then falls back to the lookup at run time. A block that does not
    // parse gets the same fallback, and one that already binds `_n` gains nothing.
    const Case cases[] = {
        {"inside an if", "if t:\n    _lingwell_translation = t\n", kAnyTranslationPlural},
        {"inside both arms of an if", "if t:\n    _lingwell_translation = t\nelse:\n    _lingwell_translation = u\n",
         "_n = _lingwell_translation.ngettext"},
        {"annotated", "_lingwell_translation: T = t\n", "_n = _lingwell_translation.ngettext"},
        {"tuple target", "_lingwell_translation, x = t, 1\n", "_n = _lingwell_translation.ngettext"},
        {"starred target", "*_lingwell_translation, = [t]\n", "_n = _lingwell_translation.ngettext"},
        {"annotation alone binds nothing", "_translation: T\n_lingwell_translation = t\n",
         "_n = _lingwell_translation.ngettext"},
        {"annotations alone", "_translation: T\n_lingwell_translation: T\n", kAnyTranslationPlural},
        {"deleted again", "_translation = t\ndel _translation\n", kAnyTranslationPlural},
        {"in a try and its handler", "try:\n    _translation = t\nexcept E:\n    _translation = u\n",
         "_n = _translation.ngettext"},
        {"in a try only", "try:\n    _translation = t\nexcept E:\n    pass\n", kAnyTranslationPlural},
        {"a block that does not parse", "if t\n", kAnyTranslationPlural},
        {"_n bound already", "_n = t.ngettext\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string block = b + "\n" + c.bindings + e + "\n";
        // The LF belongs to the added line, so a case without one must not gain a blank line
        // either.
        const std::string added = c.plural_line.empty() ? "" : c.plural_line + "\n";
        EXPECT_EQ(insert_gettext_bootstrap(block, plural_block), b + "\n" + c.bindings + added + e + "\n");
    }
    // A begin marker alone is no block: a new one is inserted.
    const std::string half = b + "\nx = 1\n";
    // The old begin marker stays in the text below the new block, as it is just a comment there.
    EXPECT_EQ(insert_gettext_bootstrap(half, kBlock), kMarked + half);
}

}  // namespace

namespace {

// The line scan agrees with the multi-line regular-expression search that defines a block.
TEST(BootstrapInsertion, ExistingBlockDetectionMatchesTheRegularExpression) {
    const std::string b(BOOTSTRAP_BEGIN_MARKER), e(BOOTSTRAP_END_MARKER);
    // In multiline mode `^` and `$` match at line ends, and `[\s\S]*?` lets the match run over as
    // many lines as needed to reach an end marker.
    lingwell::text::Regex block("^" + lingwell::text::regex_escape(b) + "\\s*$[\\s\\S]*?^" +
                                    lingwell::text::regex_escape(e) + "\\s*$",
                                lingwell::text::RegexOptions::multiline);
    // Besides whole markers, the pieces hold blanks, ordinary text and characters that line
    // splitters treat differently, such as a lone CR, a form feed and U+2028. Those are where a
    // line scan and the expression could disagree.
    const std::string pieces[] = {b, e, "\n", "\r\n", " ", "\t", "x", "  ", "\xE2\x80\xA8", "\f", "# c", "\r"};
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        // Joins 0 to 8 pieces, so the empty text occurs as well. The count is drawn once, before
        // the loop starts.
        for (int k = static_cast<int>(rng() % 9); k > 0; --k) text += pieces[rng() % std::size(pieces)];
        SCOPED_TRACE(text);
        EXPECT_EQ(has_existing_bootstrap_block(text), block.contains(text));
    }
}

}  // namespace
