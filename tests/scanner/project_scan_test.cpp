// The project scan and the wrapped-strings probe over real folders.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::texts_of;
using Texts = std::vector<std::string>;

// The names keep the order in which the result iterates them, so comparisons with this list check
// order as well as membership.
std::vector<std::string> keys(const ProjectScanResult& r) {
    std::vector<std::string> out;
    for (const auto& [k, v] : r.files) out.push_back(k);
    return out;
}

// A folder that does not exist behaves like an empty one and does not throw, unlike a missing path
// in single-file mode.
TEST(ProjectScan, EmptyAndMissingFolders) {
    TempDir dir;
    for (const fs::path& root : {dir.path(), dir.path() / "gone"}) {
        const ProjectScanResult r = scan_project(root, false);
        EXPECT_TRUE(r.files.empty());
        EXPECT_TRUE(r.findings.empty());
    }
}

// A file that does not parse leaves neither a text entry nor a finding, and it uses up no id. The
// `match` statement counts as a syntax error here, as do an unclosed call and a missing indent.
TEST(ProjectScan, SyntaxErrorsSkipAFileAndIdsRunAcrossFiles) {
    TempDir dir;
    dir.write("a_broken.py", "print('Never seen'\n");
    dir.write("b_later.py", "match x:\n    case 1: pass\n");
    dir.write("c_first.py", "print('One here')\nprint('Two here')\nprint('Three here')\n");
    dir.write("d_bom.py", "\xEF\xBB\xBFprint('Four here')\r\n");
    dir.write("e_quiet.py", "x = 1\n");
    dir.write("pkg/f_sub.py", "print('Five here')\n");
    // The folder's own name ends in `.py`; it has to be entered as a folder and not read as a
    // source file.
    dir.write("folder.py/g.py", "print('Six here')\n");
    dir.write("indent.py", "def f():\nreturn 1\n");
    const ProjectScanResult r = scan_project(dir.path(), false);
    EXPECT_EQ(keys(r), (Texts{"c_first.py", "d_bom.py", "e_quiet.py", "folder.py/g.py", "pkg/f_sub.py"}));
    // Findings follow the order of the files, not the order of the writes: `folder.py/g.py` comes
    // before `pkg/f_sub.py`, so "Six here" precedes "Five here".
    EXPECT_EQ(texts_of(r.findings), (Texts{"One here", "Two here", "Three here", "Four here", "Six here", "Five here"}));
    for (std::size_t i = 0; i < r.findings.size(); ++i) EXPECT_EQ(r.findings[i].id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(r.findings[3].file_path, "d_bom.py");
    // Columns count from zero, and `print(` takes up columns 0 to 5.
    EXPECT_EQ(r.findings[3].col, 6);  // the byte-order mark is not part of the text
    // The stored text has lost the byte-order mark, and its CRLF has become a single line feed.
    EXPECT_EQ(*r.files.find("d_bom.py"), "print('Four here')\n");
    EXPECT_EQ(r.findings[5].file_path, "pkg/f_sub.py");
}

TEST(ProjectScan, OtherFailuresEndTheScanButNotTheProbe) {
    // A NUL byte only skips its file (see the parallel scan's tests); undecodable text ends it.
    for (std::string_view bad : {std::string_view("print('ok')\n\xFF\n"), std::string_view("x = 1\0\n", 7)}) {
        TempDir dir;
        // The bad file's name sorts before that of the good one, and the probe must still find the
        // wrapped text in `b.py`.
        dir.write("a.py", bad);
        dir.write("b.py", "_('Wrapped text')\n");
        // Undecodable bytes throw, while the file with the NUL byte is skipped and the single
        // finding comes from `b.py`.
        if (bad.find('\0') == std::string_view::npos) EXPECT_THROW(scan_project(dir.path(), false), Error);
        else EXPECT_EQ(scan_project(dir.path(), false).findings.size(), 1u);
        EXPECT_TRUE(source_has_wrapped_gettext(dir.path(), false));
        // Probing the bad file by itself answers false instead of throwing.
        EXPECT_FALSE(source_has_wrapped_gettext(dir.path() / "a.py", true));
    }
}

// A single file needs no `.py` ending, and its key is the bare file name. With an explicit base
// folder the name is relative to that base, hence `build/tool script` at the end.
TEST(ProjectScan, SingleFileMode) {
    TempDir dir;
    const fs::path file = dir.write("build/tool script", "print('In a build folder')\n");
    const ProjectScanResult r = scan_project(file, true);
    EXPECT_EQ(keys(r), Texts{"tool script"});
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].file_path, "tool script");
    EXPECT_THROW(scan_project(dir.path() / "missing.py", true), Error);
    EXPECT_EQ(scan_python_file(file, dir.path()).findings[0].text, "In a build folder");
    EXPECT_EQ(relative_to_base(file, dir.path()), "build/tool script");
}

// Wrapped-only mode filters findings but not files: `a.py` stays in the result although it
// contributes nothing.
TEST(ProjectScan, WrappedOnlyModeAndProbe) {
    TempDir dir;
    dir.write("a.py", "print('Plain text')\nprint(f'{n} things')\n");
    dir.write("b.py", "label = _('Wrapped text')\n");
    const ProjectScanResult full = scan_project(dir.path(), false);
    const ProjectScanResult wrapped = scan_project(dir.path(), false, true);
    EXPECT_EQ(texts_of(full.findings), (Texts{"Plain text", "{n} things", "Wrapped text"}));
    ASSERT_EQ(texts_of(wrapped.findings), Texts{"Wrapped text"});
    EXPECT_EQ(keys(wrapped), (Texts{"a.py", "b.py"}));
    EXPECT_EQ(wrapped.findings[0].id, 1);
    // The wrapped text is third in the full scan and first in the filtered one, so the id is the
    // only field to adjust before comparing whole findings.
    StringFinding same = full.findings[2];
    same.id = 1;
    EXPECT_EQ(wrapped.findings[0], same);
    EXPECT_TRUE(source_has_wrapped_gettext(dir.path(), false));
    EXPECT_FALSE(source_has_wrapped_gettext(dir.path() / "a.py", true));
    EXPECT_TRUE(source_has_wrapped_gettext(dir.path() / "b.py", true));
}

}  // namespace
}  // namespace lingwell::scanner

namespace lingwell::scanner {
namespace {

// The rules affect the names that are stored, not how files are opened: the scan still reads the
// real folder while both the file key and the finding carry a backslash. The upper-case `.PY`
// ending is accepted too.
TEST(ProjectScan, WindowsRulesNameFilesWithBackslashes) {
    testing::TempDir dir;
    dir.write("pkg/Dialogs.PY", "print('Hello there')\n");
    dir.write("app.py", "x = 1\n");
    const ProjectScanResult r = scan_project(dir.path(), false, false, PathRules{true});
    EXPECT_EQ(keys(r), (Texts{"app.py", "pkg\\Dialogs.PY"}));
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].file_path, "pkg\\Dialogs.PY");
}

}  // namespace
}  // namespace lingwell::scanner
