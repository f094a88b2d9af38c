// Gettext-call detection and the names bound by assignment targets.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

// Nested tuples and lists are flattened from left to right. Only plain names count: attribute,
// subscript and starred targets bind nothing here, so `first, *rest` gives just `first`.
TEST(TargetNames, NamesOfTuplesAndListsInOrder) {
    struct Case {
        std::string source;
        std::vector<std::string_view> expected;
    };
    const Case cases[] = {
        {"a, (b, [c, d]) = v", {"a", "b", "c", "d"}},
        {"self.x = v", {}},
        {"d['k'] = v", {}},
        {"first, *rest = v", {"first"}},
        {"[x] = v", {"x"}},
        {"name = v", {"name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        testing::Parsed parsed(c.source);
        const pyast::Node* assign = parsed.root().list("body")[0];
        // Only the first target is examined; a chained assignment would hold one entry in
        // `targets` for each `=`.
        EXPECT_EQ(iter_target_names(*assign->list("targets")[0]), c.expected);
    }
}

// Names come from imports out of `gettext` and from assignments of a known function to plain
// names. An import counts wherever it stands: `w = tr` placed above the import of `tr` still adds
// `w`. A tuple assigned from a tuple, an attribute target and an annotated assignment add nothing.
TEST(GettextNames, ImportsAndAssignments) {
    struct Case {
        std::string source;
        std::set<std::string> added;  // beyond the six standard names
    };
    const Case cases[] = {
        {"print('hi')\n", {}},
        {"from gettext import gettext as tr, translation\n", {"tr"}},
        {"from gettext import ngettext, pgettext as pg, install\n", {"ngettext", "pg"}},
        {"from .gettext import gettext as rel\n", {"rel"}},
        {"from gettext import *\n", {}},
        {"import gettext as g\n", {}},
        {"from other import gettext as nope\n", {}},
        {"import gettext\nt = gettext.translation('m')\nsay = t.gettext\n", {"say"}},
        {"a = b = t.ngettext\n", {"a", "b"}},
        {"x, y = t.gettext, t.ngettext\n", {}},
        {"self.tr = t.gettext\n", {}},
        {"tr: object = t.gettext\n", {}},
        {"title = catalog.gettext('Title')\n", {"title"}},
        {"tr = _\nsay = tr\n", {"tr", "say"}},
        {"def f():\n    tr = _\nsay = tr\n", {"tr"}},
        {"(p, [q]) = _\n", {"p", "q"}},
        {"w = tr\nfrom gettext import gettext as tr\n", {"tr", "w"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        testing::Parsed parsed(c.source);
        // The full set is rebuilt for each case and compared for equality, so a name wrongly added
        // fails just like a missing one. A case with nothing in `added` expects the standard names
        // alone.
        std::set<std::string, std::less<>> expected(KNOWN_GETTEXT_FUNCTION_NAMES.begin(), KNOWN_GETTEXT_FUNCTION_NAMES.end());
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(detect_gettext_call_names(parsed.root()), expected);
    }
}

}  // namespace
}  // namespace lingwell::scanner
