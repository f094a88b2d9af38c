// The tree API that the scanner and the output code read: typed field access, parent links,
// the walk, source segments and positions, failures and limits, and re-entrancy.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

#include "pyast/pyast.hpp"
#include "test_support.hpp"

namespace lingwell::pyast {
namespace {

// Parses short Python sources and checks the resulting tree through its public accessors, from the
// static kind table up to parses on several threads. A test calls parse_module, takes the
// statements from the root's "body" list and goes down with child and list to the node it wants.
// Nodes belong to their Module, so each test keeps that Module alive while it reads them. Failures
// are checked by exception type, or by the text that testing::describe gives and
// testing::result_class reduces to a class name. The threaded tests first compute the expected
// text on one thread and then compare the others with it.
const Node& only_expr(const Module& m) {
    NodeList body = m.root().list("body");
    EXPECT_EQ(body.size(), 1u);
    return *body[0]->child("value");
}

TEST(Schema, TableDescribesPython38Grammar) {
    EXPECT_EQ(kind_name(Kind::Module), "Module");
    EXPECT_EQ(kind_from_name("ExtSlice"), Kind::ExtSlice);
    // Pattern matching came to Python after 3.8, so its node kinds must be unknown here; the
    // matching source text is refused in the failure table further down.
    EXPECT_FALSE(kind_from_name("MatchValue").has_value());
    // Indices follow the grammar's field order: func 0, args 1, keywords 2. For arguments,
    // defaults comes last, after six others. An unknown field gives -1, which must not be used as
    // an index.
    EXPECT_EQ(field_index(Kind::Call, "keywords"), 2);
    EXPECT_EQ(field_index(Kind::arguments, "defaults"), 6);
    EXPECT_EQ(field_index(Kind::Name, "nope"), -1);
    // In the 3.8 grammar a keyword has no line and column of its own, unlike an arg.
    EXPECT_FALSE(kind_info(Kind::keyword).has_positions);
    EXPECT_TRUE(kind_info(Kind::arg).has_positions);
    std::set<std::string_view> names;
    for (const auto& k : kKinds) {
        // insert reports false for a name already seen, so two kinds sharing a name would be
        // caught, which would make kind_from_name ambiguous.
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        EXPECT_LE(k.count, kMaxFields);
    }
}

TEST(Access, FieldsTheScannerReads) {
    Module m = parse_module(
        "import gettext as g\n"
        "from .. pkg import (a as b, c)\n"
        "global x, y\n"
        "t = wx.StaticText(self, label=_(\"Hello\"), **kw)\n"
        "d = {'k': 1, **e}\n"
        "c = a < b is not c\n"
        "s = x[1:2, 3]\n"
        "f = f'{v!r:>{w}}'\n"
        "def h(p: 'int' = 1) -> 'str': '''doc'''\n");
    NodeList body = m.root().list("body");
    // An assertion rather than an expectation: the lines below index up to body[8] and would read
    // past the end of a shorter list.
    ASSERT_EQ(body.size(), 9u);

    const Node& imp = *body[0];
    EXPECT_EQ(imp.list("names")[0]->str_field("name"), "gettext");
    EXPECT_EQ(imp.list("names")[0]->str_field("asname"), "g");

    const Node& from = *body[1];
    EXPECT_EQ(from.str_field("module"), "pkg");
    // The level counts the leading dots and the module name excludes them, even with a space
    // between the two.
    EXPECT_EQ(from.int_field("level"), 2);
    EXPECT_EQ(from.list("names")[1]->str_field("asname"), std::nullopt);

    EXPECT_EQ(body[2]->ident_list("names"), (std::vector<std::string_view>{"x", "y"}));

    const Node& assign = *body[3];
    ASSERT_EQ(assign.list("targets").size(), 1u);
    EXPECT_EQ(assign.list("targets")[0]->ctx(), Ctx::Store);
    const Node& call = *assign.child("value");
    EXPECT_EQ(call.kind, Kind::Call);
    EXPECT_EQ(call.child("func")->str_field("attr"), "StaticText");
    EXPECT_EQ(call.child("func")->child("value")->str_field("id"), "wx");
    ASSERT_EQ(call.list("keywords").size(), 2u);
    EXPECT_EQ(call.list("keywords")[0]->str_field("arg"), "label");
    EXPECT_EQ(call.list("keywords")[1]->str_field("arg"), std::nullopt);  // **kw
    const Node& inner = *call.list("keywords")[0]->child("value");
    // constant() gives null for a node that is not a Constant, so this has to hold before the
    // pointer is used.
    ASSERT_NE(inner.list("args")[0]->constant(), nullptr);
    EXPECT_EQ(inner.list("args")[0]->constant()->text(), "Hello");
    EXPECT_EQ(inner.list("args")[0]->constant()->type, ConstType::Str);

    NodeList keys = body[4]->child("value")->list("keys");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], nullptr);
    EXPECT_EQ(keys[1], nullptr);  // the ** entry has no key

    const Node& cmp = *body[5]->child("value");
    // A chained comparison is one node, with the first operand in "left" and the others in
    // "comparators". Here two operators go with two comparators, and "is not" counts as a single
    // operator.
    EXPECT_EQ(std::vector<Op>(cmp.ops().begin(), cmp.ops().end()), (std::vector<Op>{Op::Lt, Op::IsNot}));
    EXPECT_EQ(cmp.list("comparators").size(), 2u);

    const Node& sub = *body[6]->child("value");
    // In the 3.8 tree a subscript that mixes a slice with a plain index becomes an ExtSlice, and
    // the plain 3 is wrapped in an Index node.
    EXPECT_EQ(sub.child("slice")->kind, Kind::ExtSlice);
    EXPECT_EQ(sub.child("slice")->list("dims")[1]->kind, Kind::Index);

    const Node& js = *body[7]->child("value");
    ASSERT_EQ(js.kind, Kind::JoinedStr);
    const Node& fv = *js.list("values")[0];
    // The conversion is stored as the character's code, so !r reads as 'r', which is 114.
    EXPECT_EQ(fv.int_field("conversion"), 'r');
    // The format part is itself an f-string, because it can hold replacement fields such as {w}.
    EXPECT_EQ(fv.child("format_spec")->kind, Kind::JoinedStr);

    const Node& def = *body[8];
    EXPECT_EQ(def.str_field("name"), "h");
    EXPECT_EQ(def.child("returns")->constant()->text(), "str");
    EXPECT_EQ(def.child("args")->list("args")[0]->child("annotation")->constant()->text(), "int");
    // A docstring is an ordinary expression statement, so its text is reached through the
    // statement's value.
    EXPECT_EQ(def.list("body")[0]->child("value")->constant()->text(), "doc");

    // Asking for a field the kind lacks gives the empty answer.
    EXPECT_EQ(def.child("value"), nullptr);
    EXPECT_TRUE(def.list("targets").empty());
    EXPECT_EQ(def.str_field("id"), std::nullopt);
    EXPECT_EQ(def.constant(), nullptr);
}

// A trailing ctx and Constant.kind live in the node itself; the accessors and the JSON read
// them there, next to the slots of the fields before them.
TEST(Access, FieldsKeptInTheNode) {
    // Counts the slots that remain once the trailing fields are moved out: Name keeps id, Constant
    // its value, Attribute value and attr. BinOp keeps all three, as its operator sits between two
    // operands. A change of layout stops the build here.
    static_assert(stored_slot_count(Kind::Name) == 1 && stored_slot_count(Kind::Constant) == 1 &&
                  stored_slot_count(Kind::Attribute) == 2 && stored_slot_count(Kind::BinOp) == 3);
    const Module m = parse_module("del a.b, c[0]\n[y, *z] = u'v', 'w'\n");
    const NodeList body = m.root().list("body");
    const NodeList deleted = body[0]->list("targets");
    EXPECT_EQ(deleted[0]->ctx(), Ctx::Del);
    EXPECT_EQ(deleted[0]->str_field("attr"), "b");
    // Only the outermost target is deleted: in a.b the name a is merely read, so its context stays
    // Load.
    EXPECT_EQ(deleted[0]->child("value")->ctx(), Ctx::Load);
    EXPECT_EQ(deleted[1]->ctx(), Ctx::Del);
    const Node& target = *body[1]->list("targets")[0];
    EXPECT_EQ(target.ctx(), Ctx::Store);
    // Store passes through the list and the starred element down to the name z, so all three
    // levels must be marked.
    EXPECT_EQ(target.list("elts")[1]->ctx(), Ctx::Store);
    EXPECT_EQ(target.list("elts")[1]->child("value")->ctx(), Ctx::Store);
    const NodeList values = body[1]->child("value")->list("elts");
    EXPECT_EQ(values[0]->str_field("kind"), "u");
    EXPECT_EQ(values[0]->constant()->text(), "v");
    EXPECT_EQ(values[1]->str_field("kind"), std::nullopt);
    EXPECT_EQ(body[1]->child("value")->ctx(), Ctx::Load);
    EXPECT_EQ(values[0]->ctx(), std::nullopt);
    // The JSON writer has to fetch these values from the node as well, otherwise they would vanish
    // from the output although the accessors still find them.
    EXPECT_NE(to_json(*values[0]).find("\"kind\":\"u\""), std::string::npos);
    EXPECT_NE(to_json(*deleted[1]).find("\"ctx\":\"Del\""), std::string::npos);
}

TEST(Tree, ParentLinksAndBreadthFirstWalk) {
    Module m = parse_module("def f(a):\n    return a + 1\nx = [f(2)]\n");
    Module sub = parse_module("x[a, b][c:d, e]\n");
    // Indexing with tuples and slices builds several wrapper nodes; the walk must meet as many
    // nodes as the module counts.
    EXPECT_EQ(sub.walk().size(), sub.node_count());
    EXPECT_TRUE(testing::parents_consistent(sub));
    std::vector<std::string_view> kinds;
    for (Node* n : m.walk()) kinds.push_back(n->kind_name());
    // ast.walk's order without the context and operator singletons.
    EXPECT_EQ(kinds, (std::vector<std::string_view>{"Module", "FunctionDef", "Assign", "arguments",
                                                     "Return", "Name", "List", "arg", "BinOp",
                                                     "Call", "Name", "Constant", "Name",
                                                     "Constant"}));
    EXPECT_EQ(m.walk().size(), m.node_count());
    EXPECT_EQ(m.root().parent, nullptr);
    for (Node* n : m.walk()) {
        n->for_each_child([&](Node& c) { EXPECT_EQ(c.parent, n); });
        if (n != &m.root()) {
            EXPECT_NE(n->parent, nullptr);
        }
    }
}

TEST(Tree, DeepAndLongInputsNeedNoRecursion) {
    // A long left-associated chain and a long statement list walk and dump iteratively.
    std::string chain = "x = 1" ;
    // Addition groups to the left, so the tree is 100,000 levels deep although the source is flat;
    // a recursive walk could run out of stack.
    for (int i = 0; i < 100000; ++i) chain += "+1";
    Module m = parse_module(chain + "\n");
    // Module, Assign and the target name make 3, then come 100,000 BinOp nodes and 100,001
    // constants: 200,004 in all.
    EXPECT_EQ(m.walk().size(), 200004u);
    EXPECT_GT(to_json(m.root()).size(), 1000000u);

    // An elif chain nests If nodes as deep as it is long.
    std::string elifs = "if a:\n    pass\n";
    for (int i = 0; i < 50000; ++i) elifs += "elif a:\n    pass\n";
    Module e = parse_module(elifs);
    EXPECT_TRUE(testing::parents_consistent(e));
    // The module, plus an If, its test name and a Pass for each of the 50,001 branches.
    EXPECT_EQ(e.walk().size(), 1u + 50001u * 3u);

    // Many keyword arguments: the repeated-keyword check stays linear.
    std::string call = "f(";
    for (int i = 0; i < 50000; ++i) call += "k" + std::to_string(i) + "=1, ";
    Module c = parse_module(call + ")\n");
    EXPECT_EQ(c.root().list("body")[0]->child("value")->list("keywords").size(), 50000u);
    // The counterpart to the long call: the check must still notice a name repeated after a
    // different one in between.
    EXPECT_EQ(testing::result_class(testing::describe("f(a=1, b=2, a=3)\n")), "SyntaxError");
}

TEST(Positions, SourceSegmentsAndOffsets) {
    const std::string text = "é = f'{a + b!r} x' + ('c'\n     'd')\nyield_ = g(\n  1)\n";
    Module m = parse_module(text);
    const Node& assign = *m.root().list("body")[0];
    EXPECT_EQ(assign.col_offset, 0);
    EXPECT_EQ(assign.list("targets")[0]->end_col_offset, 2);  // bytes, not characters
    const Node& binop = *assign.child("value");
    const Node& js = *binop.child("left");
    EXPECT_EQ(m.source_segment(js), "f'{a + b!r} x'");
    const Node& field = *js.list("values")[0];
    EXPECT_EQ(m.source_segment(field), "f'{a + b!r} x'");  // pieces carry the whole f-string
    EXPECT_EQ(m.source_segment(*field.child("value")), "a + b");
    // The parentheses are not part of the node, but the line break and the spaces between the two
    // adjacent literals are, since both form one constant.
    EXPECT_EQ(m.source_segment(*binop.child("right")), "'c'\n     'd'");
    const Node& call = *m.root().list("body")[1]->child("value");
    EXPECT_EQ(m.source_segment(call), "g(\n  1)");

    EXPECT_EQ(m.offset_of(1, 0), 0u);
    // Lines count from 1 and columns are byte offsets from 0, so this is the first of the five
    // spaces that open the second line.
    EXPECT_EQ(m.offset_of(2, 0), text.find("     'd'"));
    EXPECT_EQ(m.offset_of(1, 1), std::nullopt);  // inside "é"
    EXPECT_EQ(m.offset_of(1, 1000), std::nullopt);
    EXPECT_EQ(m.offset_of(99, 0), std::nullopt);
    EXPECT_EQ(m.offset_of(0, 0), std::nullopt);
    EXPECT_EQ(m.offset_of(5, 0), text.size());  // just past the last line end
    Module no_eol = parse_module("x = 1");
    EXPECT_EQ(no_eol.offset_of(1, 5), 5u);
    // Without a final line end there is no second line to point to, whereas the end of the first
    // line, offset 5, is still a valid position.
    EXPECT_EQ(no_eol.offset_of(2, 0), std::nullopt);

    // Nodes without positions, or with positions the text does not have, give no segment.
    EXPECT_EQ(m.source_segment(*call.list("args")[0]->parent), "g(\n  1)");
    const Node& kw_less = m.root();
    EXPECT_EQ(m.source_segment(kw_less), std::nullopt);
    // Built by hand, as the parser would not give such positions. It starts at column 3 and ends
    // at column 1 of the same line.
    Node fake{};
    fake.kind = Kind::Pass;
    fake.has_position = true;
    fake.lineno = 1;
    fake.col_offset = 3;
    fake.end_lineno = 1;
    fake.end_col_offset = 1;
    EXPECT_EQ(m.source_segment(fake), std::nullopt);  // reversed
    fake.end_lineno = 40;
    EXPECT_EQ(m.source_segment(fake), std::nullopt);  // out of range
}

TEST(Positions, CarriageReturnsCountAsLineEnds) {
    Module m = parse_module("x = 1\r\ny = 2\rz = 3");
    NodeList body = m.root().list("body");
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[1]->lineno, 2);
    EXPECT_EQ(body[2]->lineno, 3);
    // Both "\r\n" and a lone "\r" become one "\n", so the module's text can be shorter than the
    // input: here 17 bytes instead of 18.
    EXPECT_EQ(m.text(), "x = 1\ny = 2\nz = 3");
}

TEST(Constants, ValuesAndTheirPythonForms) {
    struct Case {
        std::string_view source;
        ConstType type;
        std::string_view repr;
    };
    // The first integer is 2 to the 72nd minus 1, too large for 64 bits, so digits must be
    // computed at any length. Floats follow Python's repr, which switches to an exponent from 1e16
    // up. Strings are put in double quotes only if they contain a single quote and no double
    // quote; with both, the single one is escaped.
    const Case cases[] = {
        {"0x_FF_FF_FF_FF_FF_FF_FF_FF_FF", ConstType::Int, "4722366482869645213695"},
        {"0o17", ConstType::Int, "15"},
        {"0b101", ConstType::Int, "5"},
        {"00", ConstType::Int, "0"},
        {"1_000", ConstType::Int, "1000"},
        {"1.5e3", ConstType::Float, "1500.0"},
        {"1e16", ConstType::Float, "1e+16"},
        {"1e-5", ConstType::Float, "1e-05"},
        {"1e999", ConstType::Float, "inf"},
        {"2.5j", ConstType::Complex, "2.5j"},
        {"1j", ConstType::Complex, "1j"},
        {"\"it's\"", ConstType::Str, "\"it's\""},
        {"'a\\'b\"'", ConstType::Str, "'a\\'b\"'"},
        {"'\\ud800x'", ConstType::Str, "'\\ud800x'"},
        {"b'\\x00\\xff'", ConstType::Bytes, "b'\\x00\\xff'"},
        {"True", ConstType::Bool, "True"},
        {"None", ConstType::None, "None"},
        {"...", ConstType::Ellipsis, "Ellipsis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Module m = parse_module(std::string(c.source) + "\n");
        const ConstantValue* v = only_expr(m).constant();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(v->repr(), c.repr);
    }
    Module m = parse_module("'\\ud800'\n");
    const ConstantValue* v = only_expr(m).constant();
    EXPECT_TRUE(v->has_surrogates);
    // A lone surrogate is kept as the three bytes its code point would give, a form that strict
    // UTF-8 does not allow; has_surrogates tells callers of this case.
    EXPECT_EQ(v->text(), "\xED\xA0\x80");
}

TEST(Failures, KindsAndLimits) {
    struct Case {
        std::string name;
        std::string source;
        std::string klass;  // "SyntaxError", "IndentationError", "TabError", "ValueError", "ok"
    };
    std::string deep_indent, ok_indent;
    // Each line is indented one space more than the one before, so the "pass" after the loop opens
    // level 100, one more than the variant below, which must still parse.
    for (int i = 0; i < 100; ++i) deep_indent += std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
    deep_indent += std::string(100, ' ') + "pass\n";
    for (int i = 0; i < 99; ++i) ok_indent += std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
    ok_indent += std::string(99, ' ') + "pass\n";
    // The sources with a NUL are built with an explicit length, because a plain C string would end
    // at that byte. In the last row a tab and eight spaces reach the same column only if tabs are
    // eight wide, which makes the indentation ambiguous.
    const Case cases[] = {
        {"nul", std::string("x = 1\0\n", 7), "ValueError"},
        {"nul in string", std::string("x = '\0'\n", 8), "ValueError"},
        {"byte-order mark", "\xEF\xBB\xBFx = 1\n", "SyntaxError"},
        {"201 brackets", std::string(201, '[') + std::string(201, ']'), "SyntaxError"},
        {"150 brackets", std::string(150, '(') + "1" + std::string(150, ')'), "ok"},
        {"100 indentation levels", deep_indent, "IndentationError"},
        {"99 indentation levels", ok_indent, "ok"},
        {"deep unary", std::string(100000, '-') + "x", "SyntaxError"},
        {"deep not", [] { std::string s; for (int i = 0; i < 50000; ++i) s += "not "; return s + "x"; }(), "SyntaxError"},
        {"deep lambda", [] { std::string s; for (int i = 0; i < 50000; ++i) s += "lambda: "; return s + "x"; }(), "SyntaxError"},
        {"deep power", [] { std::string s = "x"; for (int i = 0; i < 50000; ++i) s += "**-x"; return s; }(), "SyntaxError"},
        {"deep conditional", [] { std::string s = "x"; for (int i = 0; i < 50000; ++i) s += " if x else x"; return s; }(), "SyntaxError"},
        {"f-string nesting", "f'{a:{b:{c}}}'\n", "SyntaxError"},
        {"match statement", "match x:\n    case 1:\n        pass\n", "SyntaxError"},
        {"tab then spaces", "if x:\n\ty\n        z\n", "TabError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string r = testing::describe(c.source);
        // describe gives text for a tree as well as for a failure, so the table's "ok" is
        // translated to the class "tree". The message is cut to 200 characters, as a dump can be
        // very long.
        EXPECT_EQ(testing::result_class(r), c.klass == "ok" ? "tree" : c.klass) << r.substr(0, 200);
    }
    try {
        parse_module("x = (\n");
        FAIL() << "no error";
    } catch (const SyntaxError& e) {
        EXPECT_EQ(e.kind(), SyntaxErrorKind::SyntaxError);
        EXPECT_EQ(e.message(), "unexpected EOF while parsing");
        EXPECT_EQ(e.line(), 1);
        EXPECT_NE(std::string(e.what()).find("unexpected EOF"), std::string::npos);
    }
    // NUL is not a syntax error, so callers that skip syntax errors do not skip it.
    EXPECT_THROW(parse_module(std::string("\0", 1)), ValueError);
    // EXPECT_THROW would also accept a type derived from ValueError, so the handler for
    // SyntaxError stands first here: it would catch the exception if the two classes were related
    // that way.
    try {
        parse_module(std::string("\0", 1));
    } catch (const SyntaxError&) {
        FAIL() << "NUL reported as a syntax error";
    } catch (const ValueError&) {
    }
}

TEST(Reentrancy, ParsesOnManyThreadsAtOnce) {
    const std::string text = testing::read_file(LINGWELL_SOURCE_DIR "/tests/pyast/fixtures/cases.txt");
    // The fixture file itself is not Python; use a block of real code instead.
    std::string code;
    for (int i = 0; i < 200; ++i)
        code += "def f" + std::to_string(i) + "(a, *b, c=1):\n    return f'{a!r:>{c}}' + 'é' * len(b)\n";
    const std::string expected = testing::describe(code);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves while they run.
    std::vector<std::string> results(8);
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = testing::describe(code); });
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
    EXPECT_FALSE(text.empty());
}

// Trees parsed with one memory, on several threads at once, each thread keeping its previous tree
// while it parses the next: a block is reused only once its tree is gone, and every tree reads
// as the one parsed on its own, also after the memory stops keeping blocks in the middle. The
// sizes cross the point where blocks come from the system.
TEST(Reentrancy, TreesSharingParseMemoryStayApart) {
    // The seed goes into each variable name, so trees from different sources differ in every line
    // and a block shared by mistake would show up in the JSON.
    auto source = [](int lines, int seed) {
        std::string code;
        for (int i = 0; i < lines; ++i)
            code += "name_" + std::to_string(seed) + "_" + std::to_string(i) + " = call('text %d' % " +
                    std::to_string(i) + ", key=[1, 2, 3])\n";
        return code;
    };
    const int sizes[] = {10, 2000, 40, 6000, 1500, 12000, 3};
    std::vector<std::string> sources, expected;
    for (int i = 0; i < 7; ++i) {
        sources.push_back(source(sizes[i], i));
        // Parsed without the shared memory, so the reference does not depend on what is being
        // tested. The temporary Module lives until the full expression ends, long enough for
        // to_json.
        expected.push_back(to_json(parse_module(sources.back()).root()));
    }
    // Declared before the threads and outlives them; each thread's last tree is destroyed when its
    // function returns, so no tree remains once they are joined.
    ParseMemory memory;
    std::vector<std::thread> threads;
    // One int per thread, so that the threads count without a lock; elements of a vector<bool>
    // could share a byte and would not allow that.
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            std::optional<Module> previous;
            std::size_t previous_at = 0;
            // Three passes over the seven sources make 21 rounds. The offset t below lets each
            // thread begin with a different size, so large and small trees are requested at the
            // same time.
            for (std::size_t round = 0; round < 3 * sources.size(); ++round) {
                const std::size_t at = (round + t) % sources.size();
                // Halfway through, one thread has the memory give back what it keeps.
                if (t == 0 && round == sources.size()) memory.stop_keeping();
                Module next = parse_module(sources[at], &memory);
                // Read only after the next parse has finished, as that is when a block taken too
                // early from the previous tree would have been overwritten. The first round has no
                // previous tree to check.
                if (previous && to_json(previous->root()) != expected[previous_at]) ++mismatches[t];
                // Destroys the older tree and so releases its blocks for reuse; doing this before
                // the comparison would leave nothing to test.
                previous.emplace(std::move(next));
                previous_at = at;
            }
            // The loop checks each tree one round late, so the last one still has to be compared
            // here.
            if (to_json(previous->root()) != expected[previous_at]) ++mismatches[t];
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace lingwell::pyast
