// Context texts and the confidence rating, untranslated interface.
#include <gtest/gtest.h>

#include "scanner/confidence.hpp"
#include "scanner/rules.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using testing::Parsed;

// Checks the whole context string for a literal: the nearest call's name, then how the literal is
// passed ("argument" or "keyword NAME"), then the enclosing function. Where no call encloses the
// literal the result is a bare "general string", without the function suffix even inside a def, as
// the row with main shows; node_context, tested next, keeps the suffix.
TEST(Context, CallKeywordFunctionOrGeneral) {
    struct Case {
        std::string source;
        std::string_view literal;
        std::string expected;
    };
    // A list is looked through, so f(a=['In a list']) reports f and keyword a, while f(a=g('Inner
    // call')) stops at g and drops the outer keyword. A subscripted callee such as callbacks[0]
    // has no name to report, which leaves the leading space in " argument in function run". A
    // class keyword does not count as a call, the innermost def wins over an outer one, and a
    // lambda is passed over in favour of the def around it.
    const Case cases[] = {
        {"class F:\n    def build(self):\n        wx.Button(self, label='Go on')\n", "Go on", "Button keyword label in function build"},
        {"print('Hello there')\n", "Hello there", "print argument"},
        {"def run():\n    callbacks[0]('Run it')\n", "Run it", " argument in function run"},
        {"def main():\n    x = 'Plain text'\n", "Plain text", "general string"},
        {"f(a=['In a list'])\n", "In a list", "f keyword a"},
        {"f(a=g('Inner call'))\n", "Inner call", "g argument"},
        {"class C(title='Class keyword'): pass\n", "Class keyword", "general string"},
        {"async def load():\n    await show(text='Async text')\n", "Async text", "show keyword text in function load"},
        {"def outer():\n    def inner():\n        print('Nested fn')\n", "Nested fn", "print argument in function inner"},
        {"def f():\n    g = lambda: print('In lambda')\n", "In lambda", "print argument in function f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        const pyast::Node* node = testing::find_literal(parsed.module, c.literal);
        // A fatal assertion, because the next line dereferences node. It leaves the test function,
        // so the remaining rows are not run after a literal is not found.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(should_prioritise_node(*node), c.expected);
    }
}

// node_context does not look for the call itself: the caller hands it the one find_parent_call
// found. The last two rows pass the result of a search that finds no enclosing call, and the text
// must then fall back to "general string", with the function suffix when there is a def.
TEST(Context, OfWrappedLiteralsNamesTheGettextCall) {
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"_('Wrapped text')\n", "_ argument"},
        {"def f():\n    _('Wrapped text')\n", "_ argument in function f"},
        {"x = 'Wrapped text'\n", "general string"},
        {"def g():\n    x = 'Wrapped text'\n", "general string in function g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        const pyast::Node* node = testing::find_literal(parsed.module, "Wrapped text");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node_context(*node, find_parent_call(*node).call), c.expected);
    }
}

// Many rows satisfy more than one rule, so the table pins the order of the rules as well as the
// rules themselves. Moving a rule in string_confidence can change a row's reason even where its
// level stays the same.
TEST(Confidence, FirstMatchingRuleDecides) {
    struct Case {
        std::string source;
        std::string_view literal;
        // Handed to string_confidence as an input. When true it outranks the function name: the
        // second row sits in parse_x, yet stays High.
        bool wrapped;
        std::string level, reason;
    };
    // Examples of the order: 'OK' in parse_x is High, since the action word comes before the
    // internal-looking function. 'Name' assigned through title_label is Medium, since the
    // assignment comes before the StaticText call. show_file_dialog is Low, since an
    // internal-looking name comes before a display-like one. Chained targets are reported sorted
    // by byte value, so a = B_title gives "B_title, a". Function names appear in lower case in the
    // reason, call names as written. 'Saved {n}'.format(...) inside MessageBox gets no credit for
    // the outer call and is rated by its text.
    const Case cases[] = {
        {"_('Already there')\n", "Already there", true, "High", "already wrapped in gettext"},
        {"def parse_x():\n    _('Already there')\n", "Already there", true, "High", "already wrapped in gettext"},
        {"def parse_x():\n    return 'OK'\n", "OK", false, "High", "common UI action word"},
        {"wx.Button(self, label=' cancel ')\n", " cancel ", false, "High", "common UI action word"},
        {"labels = ['One label', 'Two']\n", "One label", false, "Medium", "display-like assignment: labels"},
        {"a = B_title = 'Chained'\n", "Chained", false, "Medium", "display-like assignment: B_title, a"},
        {"title_label = wx.StaticText(self, label='Name')\n", "Name", false, "Medium", "display-like assignment: title_label"},
        {"ok_buttons = make('Yes please')\n", "Yes please", false, "Medium", "display-like assignment: ok_buttons"},
        {"wx.StaticText(self, -1, 'Static')\n", "Static", false, "High", "user-facing call: StaticText"},
        {"dlg.ShowModal(message='Keyword msg')\n", "Keyword msg", false, "High", "user-facing keyword: message"},
        {"canvas.draw_text('Drawn')\n", "Drawn", false, "High", "text render/draw call: draw_text"},
        {"def on_click():\n    wx.MessageBox('Saved {n}'.format(n=n))\n", "Saved {n}", false, "Medium", "sentence-like text"},
        {"def parse_header():\n    return 'Header value'\n", "Header value", false, "Low", "internal-looking function: parse_header"},
        {"def ShowWarning():\n    return 'Careful now'\n", "Careful now", false, "Medium", "display-like function: showwarning"},
        {"def show_file_dialog():\n    return 'Pick one'\n", "Pick one", false, "Low", "internal-looking function: show_file_dialog"},
        {"def demo():\n    return 'Demo text'\n", "Demo text", false, "Low", "internal-looking function: demo"},
        {"def get_key():\n    return 'Some value'\n", "Some value", false, "Low", "internal-looking function: get_key"},
        {"def LoadJSON():\n    return 'Loaded data'\n", "Loaded data", false, "Low", "internal-looking function: loadjson"},
        {"def titl():\n    return 'Word'\n", "Word", false, "Low", "unknown or code-like context"},
        {"def _m():\n    return 'Word'\n", "Word", false, "Low", "unknown or code-like context"},
        {"def helper():\n    return 'Three word text'\n", "Three word text", false, "Medium", "sentence-like text"},
        {"prompts = ('Please enter it',)\n", "Please enter it", false, "Medium", "sentence-like text"},
        {"codes = ('abc1',)\n", "abc1", false, "Low", "used as data: identifier-like word"},
        {"class Dlg:\n    def Build(self):\n        return 'Word'\n", "Word", false, "Low", "unknown or code-like context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        const pyast::Node* node = testing::find_literal(parsed.module, c.literal);
        ASSERT_NE(node, nullptr);
        const Confidence got = string_confidence(*node, c.literal, c.wrapped);
        EXPECT_EQ(got.level, c.level);
        // The level alone would not show which rule fired, as several rules share each level; the
        // reason tells them apart.
        EXPECT_EQ(got.reason, c.reason);
    }
}

// The wrapped flag is false throughout, so the verdict has to come from the call around the
// literal. The reason ends with the last part of the callee's name: app.i18n._ is reported as "_".
TEST(Confidence, TextsTheProgramTranslatesItselfKeepItsTranslation) {
    struct Case {
        std::string source;
        std::string_view literal;
        std::string reason;  // empty: any reason but these, and enabled
    };
    // Unlike the user-facing call rule, this one sees through formatting: 'Open %s' % name and
    // 'Saved {n} files'.format(n=n) still belong to the outer _ call. The literal need not be the
    // first argument, as the dgettext row shows. The name alone does not always settle it:
    // self.tr('Main window') counts, but a bare tr('Main window') does not.
    const Case cases[] = {
        {"self._('Open the file')\n", "Open the file", "already translated by the program: _"},
        {"lbl = obj._('Open the file')\n", "Open the file", "already translated by the program: _"},
        {"app.i18n._('Open %s' % name)\n", "Open %s", "already translated by the program: _"},
        {"self._('Saved {n} files'.format(n=n))\n", "Saved {n} files", "already translated by the program: _"},
        {"N_('Open the file')\n", "Open the file", "already translated by the program: N_"},
        {"_T_('Open the file')\n", "Open the file", "already translated by the program: _T_"},
        {"trans_text('Report title', lang)\n", "Report title", "already translated by the program: trans_text"},
        {"ugettext('Open the file')\n", "Open the file", "already translated by the program: ugettext"},
        {"t.dgettext('app', 'Open the file')\n", "Open the file", "already translated by the program: dgettext"},
        {"gettext_lazy('Open the file')\n", "Open the file", "already translated by the program: gettext_lazy"},
        {"gettext_noop('Open the file')\n", "Open the file", "already translated by the program: gettext_noop"},
        {"wx.GetTranslation('Open the file')\n", "Open the file", "already translated by the program: GetTranslation"},
        {"self.setWindowTitle(self.tr('Main window'))\n", "Main window", "already translated by the program: tr"},
        {"_translate('MainWindow', 'Main window')\n", "Main window", "already translated by the program: _translate"},
        {"QCoreApplication.translate('MainWindow', 'Main window')\n", "Main window",
         "already translated by the program: translate"},
        // the rule comes before the data uses: a compared or written text is still the program's
        {"if x == self._('Open the file'): pass\n", "Open the file", "already translated by the program: _"},
        {"f.write(self._('Total of the day'))\n", "Total of the day", "already translated by the program: _"},
        // not translation calls: a plain tr() or translate(), a name merely holding "_"
        {"tr('Main window')\n", "Main window", ""},
        {"translate('Main window')\n", "Main window", ""},
        {"t = 'abc'.translate({ord('a'): 'Main window'})\n", "Main window", ""},
        {"self.x_('Open the file')\n", "Open the file", ""},
        {"wx.StaticText(self, label=self.title_('Open the file'))\n", "Open the file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        const pyast::Node* node = testing::find_literal(parsed.module, c.literal);
        ASSERT_NE(node, nullptr);
        const Confidence got = string_confidence(*node, c.literal, false);
        // Rows without a reason pass with whichever other rule decides, provided the level is
        // above Low and the reason does not mention a translation.
        if (c.reason.empty()) {
            EXPECT_NE(got.level, "Low") << got.reason;
            EXPECT_EQ(got.reason.find("already translated"), std::string::npos) << got.reason;
        } else {
            EXPECT_EQ(got.level, "Low");
            EXPECT_EQ(got.reason, c.reason);
        }
    }
}

// The value flow over the project makes a text data where the same text is used as data
// elsewhere; a text the program translates itself stays the program's.
TEST(Confidence, TextsTheProgramTranslatesStayItsOwnAcrossTheProject) {
    testing::TempDir dir;
    dir.write("report.py",
              "class Report:\n"
              "    def run(self, d):\n"
              "        print(self._('Open file'))\n"
              "        return d['Open file']\n");
    dir.write("lookup.py", "def f(d):\n    return d.get('Open file')\n");
    const ProjectScanResult result = scan_project(dir.path(), false, false, PathRules{false});
    int seen = 0;
    for (const StringFinding& f : result.findings) {
        if (f.file_path != "report.py" || f.line != 3) continue;
        ++seen;
        EXPECT_FALSE(f.enabled);
        EXPECT_EQ(f.confidence_reason, "already translated by the program: _");
    }
    // Without this count the test would pass when the scan reports nothing for that line, as the
    // checks in the loop would never run.
    EXPECT_EQ(seen, 1);
}

TEST(Confidence, SentenceTest) {
    struct Case {
        std::string_view text;
        bool expected;
    };
    // A space is not enough: "1 2" is refused, and so is the row of escaped bytes that a space
    // divides. Outer padding does no harm, but a newline or tab between words does. The last
    // literal is written in two pieces because b is a hex digit and would otherwise be read as
    // part of the escape before it.
    const Case cases[] = {
        {"three little words", true}, {"  padded words here  ", true},
        {"\xD0\xB4\xD0\xB2\xD0\xB0 \xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0", false},
        {"two\nlines", false}, {"tab\tseparated", false}, {"OK", false}, {"1 2", false}, {"a\xC2\xA0" "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(text_looks_like_sentence(c.text), c.expected);
    }
}

}  // namespace
}  // namespace lingwell::scanner
