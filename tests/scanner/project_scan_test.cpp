// The project scan and the wrapped-strings probe over real folders.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "scanner/scanner.hpp"
#include "support/platform_text.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::texts_of;
using Texts = std::vector<std::string>;
using platform_text::relative_paths;
using platform_text::separators;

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

TEST(ProjectScan, SyntaxErrorsSkipAFileAndIdsRunAcrossFiles) {
    TempDir dir;
    dir.write("a_broken.py", "print('Never seen'\n");
    dir.write("b_later.py", "match x:\n    case 1: pass\n");
    dir.write("c_first.py", "print('One here')\nprint('Two here')\nprint('Three here')\n");
    dir.write("d_bom.py", "\xEF\xBB\xBFprint('Four here')\r\n");
    dir.write("e_quiet.py", "x = 1\n");
    dir.write("pkg/f_sub.py", "print('Five here')\n");
    dir.write("folder.py/g.py", "print('Six here')\n");
    dir.write("indent.py", "def f():\nreturn 1\n");
    const ProjectScanResult r = scan_project(dir.path(), false);
    EXPECT_EQ(keys(r), relative_paths({"c_first.py", "d_bom.py", "e_quiet.py", "folder.py/g.py", "pkg/f_sub.py"}));
    EXPECT_EQ(texts_of(r.findings), (Texts{"One here", "Two here", "Three here", "Four here", "Six here", "Five here"}));
    for (std::size_t i = 0; i < r.findings.size(); ++i) EXPECT_EQ(r.findings[i].id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(r.findings[3].file_path, "d_bom.py");
    EXPECT_EQ(r.findings[3].col, 6);  // the byte-order mark is not part of the text
    EXPECT_EQ(*r.files.find("d_bom.py"), "print('Four here')\n");
    EXPECT_EQ(r.findings[5].file_path, separators("pkg/f_sub.py"));
}

// A folder scan leaves out each file that cannot be read as Python text and names it with its
// reason, in discovery order; the other files are scanned as usual and the probe passes the
// file over. A syntax error is passed over without a word. One such file chosen alone still
// fails the scan with the decoder's message.
TEST(ProjectScan, FilesThatAreNoTextAreSkippedAndNamed) {
    struct Case {
        const char* name;
        std::string_view bytes;
        const char* shown;   // the skipped entry's path
        const char* reason;  // "" when the file is passed over without an entry
    };
    const Case cases[] = {
        {"legacy.py", "# coding: koi8-r\nprint('\xf0\xd2\xc9\xd7\xc5\xd4')\n", "legacy.py",
         "not valid UTF-8 (byte 0xf0 at position 24); convert it to UTF-8 to scan it"},
        {"latin1.py", "print('ok')\n\xFF\n", "latin1.py",
         "not valid UTF-8 (byte 0xff at position 12); convert it to UTF-8 to scan it"},
        {"nul_byte.py", std::string_view("x = 1\0\n", 7), "nul_byte.py",
         "it holds a NUL byte, so it is no Python source text"},
#ifndef _WIN32  // Windows names are UTF-16, so no name holds bytes that are not UTF-8
        {"caf\xe9.py", "print('Never seen')\n", "caf\\xe9.py",
         "its name is not valid UTF-8, so it cannot be stored in the review cache"},
        {"d\x9e/inner.py", "print('Never seen')\n", "d\\x9e/inner.py",
         "its name is not valid UTF-8, so it cannot be stored in the review cache"},
#endif
        {"broken.py", "print('Never seen'\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("a.py", "print('Before it')\n");
        const fs::path bad = dir.write(c.name, c.bytes);
        dir.write("z.py", "_('Wrapped text')\n");
        const ProjectScanResult r = scan_project(dir.path(), false);
        EXPECT_EQ(keys(r), (Texts{"a.py", "z.py"}));
        EXPECT_EQ(texts_of(r.findings), (Texts{"Before it", "Wrapped text"}));
        EXPECT_EQ(r.findings[1].id, 2);
        if (*c.reason) {
            EXPECT_EQ(r.skipped, (std::vector<SkippedFile>{{c.shown, c.reason}}));
        } else {
            EXPECT_TRUE(r.skipped.empty());
        }
        for (unsigned threads : {1u, 3u}) EXPECT_EQ(scan_project_with_threads(threads, dir.path(), false).skipped, r.skipped);
        EXPECT_TRUE(source_has_wrapped_gettext(dir.path(), false));
        EXPECT_FALSE(source_has_wrapped_gettext(bad, true));
    }

    // Chosen alone, an undecodable file fails with Python's decoder message, and a file whose
    // name cannot be stored fails naming it.
    TempDir dir;
    const fs::path legacy = dir.write("legacy.py", cases[0].bytes);
    try {
        scan_project(legacy, true);
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("'utf-8' codec can't decode byte 0xf0 in position 24"), std::string::npos)
            << e.what();
    }
#ifndef _WIN32
    const fs::path named = dir.write("caf\xe9.py", "print('Hello')\n");
    try {
        scan_project(named, true);
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("caf\\xe9.py"), std::string::npos) << e.what();
    }
#endif
    // Several left out: each named once, in discovery order.
    TempDir many;
    many.write("b.py", cases[1].bytes);
    many.write("a.py", cases[2].bytes);
    many.write("c.py", "print('Kept')\n");
    const ProjectScanResult r = scan_project(many.path(), false);
    ASSERT_EQ(r.skipped.size(), 2u);
    EXPECT_EQ(r.skipped[0].path, "a.py");
    EXPECT_EQ(r.skipped[1].path, "b.py");
    EXPECT_EQ(keys(r), Texts{"c.py"});
}

// Running out of memory on one file ends the scan with a message that names the file. The scan
// runs in a child process whose address space is capped a little above what it uses already.
void scan_with_little_memory(const fs::path& root, unsigned threads) {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (96u << 20);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
        scan_project_with_threads(threads, root, false);
        std::fputs("the scan ended without a failure", stderr);
    } catch (const std::exception& e) {
        std::fputs(e.what(), stderr);
    }
    std::_Exit(0);
}

TEST(ProjectScanDeathTest, OutOfMemoryNamesTheFile) {
    TempDir dir;
    dir.write("a.py", "print('Hello there')\n");
    std::string big;
    for (int i = 0; i < 150000; ++i) big += "print(\"Some user text number " + std::to_string(i) + " here\")\n";
    dir.write("pkg/big.py", big);
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        EXPECT_EXIT(scan_with_little_memory(dir.path(), threads), ::testing::ExitedWithCode(0),
                    "^pkg/big\\.py: there is not enough memory to scan this file\\.$");
    }
}

TEST(ProjectScan, ShownPathTextEscapesWhatIsNotUtf8) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"plain/path.py", "plain/path.py"},
        {"caf\xc3\xa9.py", "caf\xc3\xa9.py"},
        {"caf\xe9.py", "caf\\xe9.py"},
        {"\x9e\x9f", "\\x9e\\x9f"},
        {"a\xc3", "a\\xc3"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_path_text(c.in), c.out) << c.in;
}

TEST(ProjectScan, SingleFileMode) {
    TempDir dir;
    const fs::path file = dir.write("build/tool script", "print('In a build folder')\n");
    const ProjectScanResult r = scan_project(file, true);
    EXPECT_EQ(keys(r), Texts{"tool script"});
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].file_path, "tool script");
    EXPECT_THROW(scan_project(dir.path() / "missing.py", true), Error);
    EXPECT_EQ(scan_python_file(file, dir.path()).findings[0].text, "In a build folder");
    EXPECT_EQ(relative_to_base(file, dir.path()), separators("build/tool script"));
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
