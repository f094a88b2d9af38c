// The skip rules and the tree navigation they share.
#include <gtest/gtest.h>

#include "scanner/rules.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using testing::Parsed;

// One rule applied to one string: `source` is a whole module, and `literal` is the text by which
// the node is found in its tree. Several cases may share a source and pick different literals from
// it.
struct Case {
    std::string source;
    std::string_view literal;
    bool skipped;
};

// Runs a single rule over its cases, so a failure points at that rule and not at the combined
// decision.
void check(const std::vector<Case>& cases, bool (*rule)(const pyast::Node&)) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + "  [" + std::string(c.literal) + "]");
        // The tree belongs to this local, and `node` points into it, so the two must be used
        // within the same pass of the loop.
        Parsed parsed(c.source);
        const pyast::Node* node = testing::find_literal(parsed.module, c.literal);
        // A failed assertion returns from this helper, so the cases after it are not run.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(rule(*node), c.skipped);
        // A string that one rule skips must be skipped by the combined check as well. The reverse
        // is not tested, because another rule may still skip a string that this one leaves alone.
        if (c.skipped) {
            EXPECT_TRUE(should_skip_string_node(*node));
        }
    }
}

// Only the first statement of a module, class or function body counts; a second statement or the
// body of an `if` does not. An f-string in that place is skipped too, although Python does not
// treat it as a docstring. Its case looks up the constant piece `Doc ` that precedes the field.
TEST(SkipRules, Docstrings) {
    check({
              {"'''Module doc.'''\nx = 1\n", "Module doc.", true},
              {"class A:\n    'Class doc.'\n", "Class doc.", true},
              {"def f():\n    'Func doc.'\n    return 1\n", "Func doc.", true},
              {"async def f():\n    'Async doc.'\n", "Async doc.", true},
              {"def f():\n    x = 1\n    'Second statement'\n", "Second statement", false},
              {"def f():\n    f'Doc {x} here'\n", "Doc ", true},
              {"if x:\n    'In an if'\n", "In an if", false},
              {"x = 'Not a doc'\n", "Not a doc", false},
          },
          &is_docstring_node);
}

// The string has to be the annotation itself. One nested in `Optional[...]` is not matched by this
// rule, and neither are default values or the value of an annotated assignment.
TEST(SkipRules, Annotations) {
    check({
              {"def f(a: 'Param anno') -> 'Return anno': pass\n", "Param anno", true},
              {"def f(a: 'Param anno') -> 'Return anno': pass\n", "Return anno", true},
              {"async def f(*, k: 'Kw anno'): pass\n", "Kw anno", true},
              {"x: 'Ann assign' = 1\n", "Ann assign", true},
              {"x: int = 'The value'\n", "The value", false},
              {"def f(a: Optional['Inner anno']): pass\n", "Inner anno", false},
              {"def f(a='Default text'): pass\n", "Default text", false},
          },
          &is_annotation_string_node);
}

// The rule judges a string by the plain names it is assigned to, and it reaches through a list. A
// user-facing call in between lifts it: `url_note = wx.MessageBox(...)` keeps its text, while
// `url_note = show(...)` does not. Attribute targets and loop variables are not considered.
TEST(SkipRules, InternalAssignments) {
    check({
              {"APP_NAME = 'My App'\n", "My App", true},
              {"LOG_DIR = 'Log here'\n", "Log here", true},
              {"KNOWN_NAMES = ['Alpha beta']\n", "Alpha beta", true},
              {"sort_mode = 'File order'\n", "File order", true},
              {"security_note = 'Be careful'\n", "Be careful", true},
              {"direction_text = 'Go left'\n", "Go left", true},
              {"keyboard_hint = 'Press it'\n", "Press it", true},
              {"skip_reason: str = 'Not now'\n", "Not now", true},
              {"greeting = 'Hello there'\n", "Hello there", false},
              {"path_label = StaticText(label='Path here')\n", "Path here", false},
              {"load_folder_btn = wx.Button(self, label='Load folder')\n", "Load folder", false},
              {"url_note = wx.MessageBox('See the site')\n", "See the site", false},
              {"url_note = show('See the site')\n", "See the site", true},
              {"self.url = 'Attribute target'\n", "Attribute target", false},
              {"for PATH in ['Loop target']: pass\n", "Loop target", false},
          },
          &is_internal_assignment_string);
}

// Keys are skipped unless the surroundings suggest display text: a target such as `TITLES`, a
// `print` call or a `label` keyword. For a chained assignment one such target is enough, as with
// `LABELS = ALIASES`. A string inside a tuple key is not itself the key, so the rule leaves it.
TEST(SkipRules, DictionaryKeys) {
    // A `**` entry has a value but no key in Python's tree, so the cases around `**more` check
    // that keys and values stay correctly told apart after it. The nested dictionaries check that
    // each string is judged by the dictionary directly holding it.
    check({
              {"{**base, 'Spread key': 1}\n", "Spread key", true},
              {"TITLES = {'Open a file': 1}\n", "Open a file", false},
              {"LABELS = ALIASES = {'Chained key': 1}\n", "Chained key", false},
              {"print({'Printed key': 1})\n", "Printed key", false},
              {"show(label={'Keyword key': 1})\n", "Keyword key", false},
              {"options = {'Option key': 1}\n", "Option key", true},
              {"options = {'k': 'Value text'}\n", "Value text", false},
              {"menu_items: dict = {'Ann key': 1}\n", "Ann key", true},
              {"x = [{'Nested key': 1} for y in z]\n", "Nested key", true},
              {"{'k1': 1, **more, 'After spread': 2}\n", "After spread", true},
              {"{'k1': 'First value', **more, 'k2': 'Second value'}\n", "Second value", false},
              {"{'k1': {'Inner key': 'Inner value'},\n 'Outer key': 2}\n", "Inner key", true},
              {"{'k1': {'Inner key': 'Inner value'},\n 'Outer key': 2}\n", "Inner value", false},
              {"{'k1': {'Inner key': 'Inner value'},\n 'Outer key': 2}\n", "Outer key", true},
              {"{('Tuple key', 'Other'): 1}\n", "Tuple key", false},
          },
          &is_dict_key_node);
}

// Only the second positional argument names an attribute. The default in third place may be shown
// to a user and stays, and a string passed by keyword is not matched.
TEST(SkipRules, AttributeNameArguments) {
    check({
              {"getattr(obj, 'attr name', 'Default text')\n", "attr name", true},
              {"getattr(obj, 'attr name', 'Default text')\n", "Default text", false},
              {"hasattr(obj, name='By keyword')\n", "By keyword", false},
              {"isinstance('First arg', str)\n", "First arg", false},
          },
          &is_import_or_attribute_metadata_string);
}

// The first positional argument is the pattern, format or separator, whatever object the method is
// called on. The replacement text of `re.sub` is second and stays. Parentheses leave no node in
// the tree and change nothing, but in `prefix + 'Joined text'` the argument is the sum, not the
// string.
TEST(SkipRules, RegexAndStructFormats) {
    check({
              {"re.compile('Pattern text')\n", "Pattern text", true},
              {"struct.unpack('Some fmt', data)\n", "Some fmt", true},
              {"line.split('Sep text')\n", "Sep text", true},
              {"pattern.sub('Replace me', s)\n", "Replace me", true},
              {"re.sub('x+', 'Replacement text', s)\n", "Replacement text", false},
              {"re.compile(('Wrapped text'))\n", "Wrapped text", true},
              {"re.compile(prefix + 'Joined text')\n", "Joined text", false},
          },
          &is_regex_or_struct_format_string);
}

// Three situations meet in this rule: certain keywords such as `encoding` and `indent`, a string
// whose own method is called, and a value assigned to an upper-case name ending in `_HELPER`. The
// last holds at any depth, through calls and even a lambda, and for any target of a chain.
TEST(SkipRules, CodeAndFileTemplates) {
    // In `print('Strip me '.strip())` the string is the object of the inner call, not an argument
    // of `print`, and that decides it.
    check({
              {"path.read_text(encoding='Some encoding')\n", "Some encoding", true},
              {"json.dumps(x, indent='Indent text')\n", "Indent text", true},
              {"json.dumps('Dumped value')\n", "Dumped value", false},
              {"print('Strip me '.strip())\n", "Strip me ", true},
              {"print('Direct text')\n", "Direct text", false},
              {"', '.join(names)\n", ", ", true},
              {"CODE_HELPER = 'def f(): pass'\n", "def f(): pass", true},
              {"A = B_HELPER = ['Chained helper']\n", "Chained helper", true},
              {"X_HELPER = foo(bar('Deep text'))\n", "Deep text", true},
              {"x_helper = 'Lower case helper'\n", "Lower case helper", false},
              {"X_HELPER = lambda: [print('In a lambda')]\n", "In a lambda", true},
          },
          &is_generated_code_template_context);
}

// Checks the two upward walks that the rules build on: the nearest enclosing call with its
// keyword, and the names a value is assigned to.
TEST(TreeNavigation, ParentCallKeywordAndAssignmentNames) {
    struct NavCase {
        std::string source;
        std::string_view literal;
        // An empty name is different from "-": `callbacks[0](...)` is a call, but its callee has
        // no name to report.
        std::string_view call;  // call_name of the parent call, "-" for none
        // Empty for a positional argument and for `**` unpacking. A class keyword such as `title=`
        // is reported even though no call surrounds it.
        std::string_view keyword;
        // Names do not follow the source order: `a = B_title = 'Chain'` lists `B_title` first.
        // Attribute targets and `+=` give none.
        std::vector<std::string_view> names;
    };
    const std::vector<NavCase> cases = {
        {"b = Button(label='Lbl')\n", "Lbl", "Button", "label", {"b"}},
        {"f(a=['In list'])\n", "In list", "f", "a", {}},
        {"f(a=g('Inner'))\n", "Inner", "g", "", {}},
        {"class C(Base, title='Class kw'): pass\n", "Class kw", "-", "title", {}},
        {"', '.join(x)\n", ", ", "join", "", {}},
        {"callbacks[0]('Sub callee')\n", "Sub callee", "", "", {}},
        {"title_label = wx.StaticText(self, label='T')\n", "T", "StaticText", "label", {"title_label"}},
        {"self.caption = 'Attr'\n", "Attr", "-", "", {}},
        {"a = B_title = 'Chain'\n", "Chain", "-", "", {"B_title", "a"}},
        {"x: str = 'Ann'\n", "Ann", "-", "", {"x"}},
        {"x += 'Aug'\n", "Aug", "-", "", {}},
        {"f(**{'k': 'Star star'})\n", "Star star", "f", "", {}},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        const pyast::Node* node = testing::find_literal(parsed.module, c.literal);
        ASSERT_NE(node, nullptr);
        // The walk ends at the nearest call, so in `f(a=g('Inner'))` the answer is `g` with no
        // keyword, and the outer `a` is not picked up. A list in between is passed through, which
        // is why `f(a=['In list'])` still reports `a`.
        const ParentCall pc = find_parent_call(*node);
        if (c.call == "-") {
            EXPECT_EQ(pc.call, nullptr);
        } else {
            // The assertion must come first, since the next line dereferences the pointer.
            ASSERT_NE(pc.call, nullptr);
            EXPECT_EQ(call_name(*pc.call), c.call);
        }
        EXPECT_EQ(pc.keyword_name, c.keyword);
        // The assignment is found even when a call lies between it and the string, as with
        // `title_label = wx.StaticText(self, label='T')`.
        EXPECT_EQ(assignment_target_names_for_node(*node), c.names);
    }
}

}  // namespace
}  // namespace lingwell::scanner
