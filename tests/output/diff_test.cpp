// The unified diff: exact hunks for small cases, and random edits that GNU patch must turn back
// into the generated text byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "output/output.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using lingwell::output::unified_diff_for_file;

namespace {

// Builds the text l1 to ln, one name per line, with the listed line numbers (counted from 1)
// written with a capital L. So numbered(3, {2}) gives l1, L2, l3, and comparing it with
// numbered(3) shows one changed line at a known place.
std::string numbered(int n, std::initializer_list<int> changed = {}) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        bool up = std::find(changed.begin(), changed.end(), i) != changed.end();
        out += (up ? "L" : "l") + std::to_string(i) + "\n";
    }
    return out;
}

TEST(UnifiedDiff, HunksAndRanges) {
    struct Case {
        const char* name;
        std::string before, after, expected;
    };
    // The names in `head` carry no tab because m.py holds no blank; the next test covers a name
    // that does.
    const std::string head = "--- original/m.py\n+++ generated/m.py\n";
    const Case cases[] = {
        {"same lines", "a\nb\n", "a\nb\n", ""},
        {"one changed line", "a\nb\nc\n", "a\nB\nc\n", head + "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        {"last line without line end",
         "x = 'a'", "x = _('a')",
         head + "@@ -1 +1 @@\n-x = 'a'\n\\ No newline at end of file\n+x = _('a')\n\\ No newline at end of file\n"},
        {"line end added to the last line", "a\nb", "a\nb\n",
         head + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"unchanged last line without line end", "a\nb\nc", "A\nb\nc",
         head + "@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n\\ No newline at end of file\n"},
        {"into an empty file", "", "import os\n", head + "@@ -0,0 +1 @@\n+import os\n"},
        {"everything removed", "a\nb\n", "", head + "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        {"six unchanged lines between changes share a hunk", numbered(19), numbered(19, {2, 9}),
         head + "@@ -1,12 +1,12 @@\n l1\n-l2\n+L2\n l3\n l4\n l5\n l6\n l7\n l8\n-l9\n+L9\n l10\n l11\n l12\n"},
        {"seven unchanged lines split the hunks", numbered(19), numbered(19, {2, 10}),
         head + "@@ -1,5 +1,5 @@\n l1\n-l2\n+L2\n l3\n l4\n l5\n@@ -7,7 +7,7 @@\n l7\n l8\n l9\n-l10\n+L10\n"
                " l11\n l12\n l13\n"},
        {"block inserted at the top", "x = 1\ny = 2\n", "import os\n\nx = 1\ny = 2\n",
         head + "@@ -1,2 +1,4 @@\n+import os\n+\n x = 1\n y = 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unified_diff_for_file("m.py", c.before, c.after), c.expected);
    }
}

// The tab marks where the file name ends, so that patch does not cut the name at the blank.
TEST(UnifiedDiff, NameWithABlankEndsWithATab) {
    EXPECT_EQ(unified_diff_for_file("my dir/m.py", "a\n", "b\n"),
              "--- original/my dir/m.py\t\n+++ generated/my dir/m.py\t\n@@ -1 +1 @@\n-a\n+b\n");
}

TEST(UnifiedDiff, ReplacedRunListsRemovalsBeforeAdditions) {
    std::string diff = unified_diff_for_file("p/m.py", "a\nb\nc\nd\n", "a\nB\nC\nd\n");
    EXPECT_EQ(diff, "--- original/p/m.py\n+++ generated/p/m.py\n@@ -1,4 +1,4 @@\n a\n-b\n-c\n+B\n+C\n d\n");
}

// Random texts and edits, all applied by one run of `patch -p1` over the joined diff.
TEST(UnifiedDiff, PatchReproducesTheGeneratedTexts) {
    if (!lingwell::testing::have_program("patch")) GTEST_SKIP() << "patch is not installed";
    lingwell::testing::TempDir tmp;
    // The seed is fixed and the numbers are taken with %, not with a standard distribution, so the
    // same texts and edits come up on every run and a failure can be repeated.
    std::mt19937 rng(20261221);
    // A form feed and a lone CR are content here: a line ends at LF alone, and a diff that also
    // split at these two would not apply.
    const char* pieces[] = {"x = 1", "print('a')", "", "  pass", "def f():", "\f", "s = 'é'", "# c", "\r"};
    std::string joined;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int n = 0; n < 200; ++n) {
        auto random_text = [&](int lines) {
            std::string t;
            for (int i = 0; i < lines; ++i) {
                t += pieces[rng() % std::size(pieces)];
                t += (rng() % 5 == 0) ? std::to_string(rng() % 3) : "";
                t += '\n';
            }
            // One text in four loses its final LF. Empty texts are tested first because pop_back
            // on an empty string is undefined.
            if (!t.empty() && rng() % 4 == 0) t.pop_back();
            return t;
        };
        std::string before = random_text(static_cast<int>(rng() % 40));
        std::string after;
        // Edit a copy: change, insert and delete a few lines.
        std::istringstream in(before);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line)) lines.push_back(line);
        // getline drops the line ends, so whether the last line had one is noted here for the
        // rebuild below.
        bool before_ends = !before.empty() && before.back() == '\n';
        // Between none and five edits. With none, the texts can still differ in the final line
        // end.
        for (int e = static_cast<int>(rng() % 6); e > 0; --e) {
            // The index may equal lines.size(). Insertion then appends, while the other two edits
            // skip it because no such line exists.
            std::size_t at = lines.empty() ? 0 : rng() % (lines.size() + 1);
            switch (rng() % 3) {
            case 0: lines.insert(lines.begin() + static_cast<long>(at), pieces[rng() % std::size(pieces)]); break;
            case 1: if (at < lines.size()) lines.erase(lines.begin() + static_cast<long>(at)); break;
            default: if (at < lines.size()) lines[at] = "_(" + lines[at] + ")"; break;
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            after += lines[i];
            // Inner lines get their LF in any case. The last line follows the original two times
            // in three and does the opposite otherwise, so line ends are both gained and lost at
            // the end of a file.
            if (i + 1 < lines.size() || (rng() % 3 ? before_ends : !before_ends)) after += '\n';
        }
        // The number n keeps the paths apart. Every fifth file has blanks in both folder and name,
        // as in "my dir/f 5.py", while n = 8 gives "d1/f8.py".
        std::string rel = (n % 5 == 0 ? "my dir/f " : "d" + std::to_string(n % 7) + "/f") + std::to_string(n) + ".py";
        lingwell::testing::write_file(tmp.path() / "tree" / rel, before);
        std::string diff = unified_diff_for_file(rel, before, after);
        if (before == after) {
            EXPECT_EQ(diff, "");
            continue;
        }
        // The blank line stands between two file diffs. The line counts in the hunk header have
        // already ended the hunk before it.
        if (!joined.empty()) joined += '\n';
        joined += diff;
        expected.emplace_back(rel, after);
    }
    lingwell::testing::write_file(tmp.path() / "all.diff", joined);
    // -p1 takes off the leading original/ or generated/, and --batch keeps patch from waiting for
    // an answer. The diff lies beside the tree, hence the ../ after the cd.
    std::string cmd = "cd '" + (tmp.path() / "tree").string() + "' && patch -p1 --batch --quiet --no-backup-if-mismatch < ../all.diff";
    // A failed run ends the test here, since comparing the files afterwards would say nothing
    // more.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << joined;
    for (const auto& [rel, after] : expected) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(lingwell::testing::read_file(tmp.path() / "tree" / rel), after);
    }
}

TEST(UnifiedDiff, LargeFilesStayLinear) {
    std::string before, after;
    for (int i = 0; i < 50000; ++i) {
        before += "line " + std::to_string(i) + "\n";
        after += (i % 97 == 0 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    std::string diff = unified_diff_for_file("big.py", before, after);
    EXPECT_NE(diff.find("@@ -1,4 +1,4 @@\n-line 0\n+changed 0\n"), std::string::npos);
    std::size_t removed = 0;
    for (std::size_t p = diff.find("\n-line"); p != std::string::npos; p = diff.find("\n-line", p + 1)) ++removed;
    // The multiples of 97 below 50000 run from 0 to 49955, which is 97 * 515, so counting zero
    // there are 516.
    EXPECT_EQ(removed, 516u);  // one per 97 lines
}

}  // namespace
