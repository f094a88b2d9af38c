// The ancestor facts the visitor hands down with each child agree with the facts that one walk
// up the parent links gives, and the children come in the tree's own order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/ancestry.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

using pyast::Node;
using testing::Parsed;

// A readable form of the facts, so that a difference names the fact that differs.
std::string shown(const AncestorFacts& f) {
    auto at = [](const Node* n) {
        return n ? std::string(n->kind_name()) + "@" + std::to_string(n->lineno) + ":" + std::to_string(n->col_offset)
                 : std::string("-");
    };
    return "call=" + at(f.call) + " keyword=" + std::string(f.keyword) + " seen=" + std::to_string(f.keyword_seen) +
           " arg=" + std::to_string(f.call_arg_index) + " statement=" + at(f.statement) + " function=" +
           at(f.function) + " carrier=" + at(f.carrier) + " parent_carrier=" + at(f.parent_carrier);
}

void preorder(const Node& n, std::vector<const Node*>& out) {
    out.push_back(&n);
    n.for_each_child([&](const Node& c) { preorder(c, out); });
}

TEST(ChildCursor, HandsDownTheFactsTheParentLinksGive) {
    const std::vector<std::string> sources = {
        // Arguments by position and keyword, the callee, nested calls, starred arguments.
        "f('a', g('b', k='c'), *rest, key='d', **more)\n",
        "obj.method(x)('y')\n",
        // A keyword inside a keyword's call: the nearest keyword names the way in.
        "show(title=fmt('x', sep=' '))\n",
        // A conditional: its test is used there, its branches carry their value on.
        "print('a' if flag == 'b' else 'c')\n",
        // Displays, operators and value-keeping string methods carry their value.
        "run(['a', ('b', 'c')], {'k': 'v'}, 'x' + 'y', ' '.join(p), 'z'.strip().upper())\n",
        // Statements: assignments, functions, classes, lambdas and comprehensions.
        "NAME: str = 'n'\nA = B = call('t')\n"
        "class C:\n    def m(self, a='d'):\n        async def inner():\n            return {'k': [v for v in 'ab']}\n"
        "        return lambda q='l': q\n",
        // An f-string's fields and format specs.
        "log(f'{a!r:>{width}} and {b}')\n",
        // Subscripts, comparisons and boolean operations.
        "x = d['key'][1:2] if a in ('p', 'q') and not b else None\n",
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        Parsed parsed(source);
        std::vector<const Node*> expected_order;
        preorder(parsed.root(), expected_order);

        std::vector<const Node*> order;
        std::vector<ChildCursor> open;
        AncestorFacts facts = ancestor_facts(parsed.root());
        const Node* n = &parsed.root();
        while (n) {
            order.push_back(n);
            EXPECT_EQ(shown(facts), shown(ancestor_facts(*n))) << n->kind_name() << " at " << n->lineno << ":"
                                                               << n->col_offset;
            open.emplace_back(*n, facts);
            n = nullptr;
            while (!open.empty() && !(n = open.back().next(facts))) open.pop_back();
        }
        EXPECT_EQ(order, expected_order);
    }
}

TEST(ChildCursor, ALeafHasNoChildren) {
    Parsed parsed("x\n");
    const Node& name = *parsed.root().slot(0).list.data[0]->slot(0).node;
    ASSERT_EQ(name.kind, pyast::Kind::Name);
    ChildCursor cursor(name, ancestor_facts(name));
    AncestorFacts out;
    EXPECT_EQ(cursor.next(out), nullptr);
    EXPECT_EQ(cursor.next(out), nullptr);
}

}  // namespace
}  // namespace lingwell::scanner
