// File discovery, relative paths and reading sources, with the POSIX and the Windows rules.
#include <gtest/gtest.h>

#include "scanner/scanner.hpp"
#include "support/links.hpp"
#include "support/platform_text.hpp"
#include "test_support.hpp"

namespace lingwell::scanner {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Works on the path text alone without touching the disk, and writes forward slashes on either
// platform. The input order is kept, so the comparisons in the tests below check the sorting as
// well as the selection.
std::vector<std::string> relative_names(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.lexically_relative(base).generic_string());
    return out;
}

TEST(Discovery, SortsComponentWiseAndLeavesOutSkipFolders) {
    TempDir dir;
    for (const char* f : {"sub.py", "a_b.py", "a.py", "sub/y.py", "b/x.py", "B.py", "notes.txt", ".hidden.py",
                          ".venv/lib.py", "build/gen.py", "Build/kept.py", "pkg/__pycache__/c.py", "pkg/env/e.py",
                          "LingwellOutput/o.py", "LingwellBackups/b.py", "dist/d.py", ".git/hook.py", "pkg/build.py",
                          "deep/er/est/z.py", "upper.PY"})
        dir.write(f, "x = 1\n");
    // The order compares one path component at a time. For sub/y.py and sub.py the first
    // components are "sub" and "sub.py", and the shorter prefix sorts first. Comparing whole
    // strings would reverse them, because "." comes before "/" in ASCII.
    std::vector<std::string> expected = {".hidden.py", "B.py",      "Build/kept.py", "a.py",   "a_b.py",
                                         "b/x.py",     "deep/er/est/z.py", "pkg/build.py", "sub/y.py", "sub.py"};
    // A file system without case puts Build/kept.py into the folder build, which is left out.
    if (platform_text::kWindows) std::erase(expected, "Build/kept.py");
    // The rules are passed explicitly, so the POSIX behaviour is tested on a Windows host too.
    EXPECT_EQ(relative_names(iter_python_files(dir.path(), false, PathRules{false}), dir.path()), expected);
}

TEST(Discovery, WindowsRulesIgnoreCaseInNameAndSort) {
    TempDir dir;
    // With case ignored, A.PY and C.Py count as Python files. The sort folds case as well: "b.py"
    // comes before "Build" because "." is less than "u", and both come before "C.Py". The names
    // returned keep the spelling they have on disk.
    for (const char* f : {"b.py", "A.PY", "C.Py", "a/x.py", "Build/y.py", "build/z.py"}) dir.write(f, "");
    // SKIP_DIRS stays case-sensitive under both rules. A file system without case puts both
    // files into the folder made first, Build, which is no skip folder.
    const std::vector<std::string> expected =
        platform_text::kWindows ? std::vector<std::string>{"a/x.py", "A.PY", "b.py", "Build/y.py", "Build/z.py", "C.Py"}
                                : std::vector<std::string>{"a/x.py", "A.PY", "b.py", "Build/y.py", "C.Py"};
    EXPECT_EQ(relative_names(iter_python_files(dir.path(), false, PathRules{true}), dir.path()), expected);
}

// Skip names are matched only below the scanned root. The root's own path runs through build and
// env, both skip folders elsewhere, yet app.py is found; the venv inside the project is still left
// out.
TEST(Discovery, ProjectBelowASkipFolderIsScanned) {
    TempDir dir;
    dir.write("build/env/project/app.py", "");
    dir.write("build/env/project/venv/lib.py", "");
    const fs::path root = dir.path() / "build" / "env" / "project";
    EXPECT_EQ(relative_names(iter_python_files(root, false), root), std::vector<std::string>{"app.py"});
}

TEST(Discovery, RegularFilesOnlyAndLinkedFoldersNotEntered) {
    TempDir dir;
    dir.write("folder.py/inner.py", "");
    dir.write("outside/linked.py", "");
    dir.write("proj/real.py", "");
    // The last argument is true for a link to a folder and false for a link to a file. Entering
    // this link would add link/linked.py to the result.
    MAKE_LINK_OR_SKIP(dir.path() / "outside", dir.path() / "proj" / "link", true);
    // A link whose target is a regular file is listed under the link's own name, whereas the next
    // one, whose target does not exist, is dropped.
    MAKE_LINK_OR_SKIP(dir.path() / "outside" / "linked.py", dir.path() / "proj" / "file_link.py", false);
    MAKE_LINK_OR_SKIP(dir.path() / "missing.py", dir.path() / "proj" / "dangling.py", false);
    // A folder whose name ends in .py must be walked like any other folder and not listed as a
    // source, so only folder.py/inner.py is expected.
    fs::rename(dir.path() / "folder.py", dir.path() / "proj" / "folder.py");
    const fs::path root = dir.path() / "proj";
    const std::vector<std::string> expected = {"file_link.py", "folder.py/inner.py", "real.py"};
    EXPECT_EQ(relative_names(iter_python_files(root, false), root), expected);
}

TEST(Discovery, MissingFolderAndSingleFileMode) {
    TempDir dir;
    // A missing folder gives an empty list and no exception.
    EXPECT_TRUE(iter_python_files(dir.path() / "gone", false).empty());
    // Single-file mode hands back the given path untouched: neither the .txt extension nor the
    // parent folder build filters it. The path need not exist either, so a missing file shows up
    // only when it is read.
    const fs::path odd = dir.write("build/script.txt", "");
    EXPECT_EQ(iter_python_files(odd, true), std::vector<fs::path>{odd});
    EXPECT_EQ(iter_python_files(dir.path() / "gone.py", true), std::vector<fs::path>{dir.path() / "gone.py"});
}

TEST(RelativePath, PlatformSeparatorsAndOutsidePaths) {
    struct Case {
        const char* path;
        const char* base;
        // Chooses both the separator in the result and whether the base is matched without regard
        // to case.
        bool windows;
        const char* expected;
    };
    // A path outside the base is reduced to its file name, so /elsewhere/x/y.py gives y.py. The
    // /Work/Proj pair shows the effect of case: under Windows rules it lies inside /work/proj,
    // under POSIX rules outside. A "." component is dropped, and a path equal to its base gives
    // its last component, even with a trailing slash.
    const Case cases[] = {
        {"/work/proj/pkg/dialogs.py", "/work/proj", false, "pkg/dialogs.py"},
        {"/work/proj/pkg/dialogs.py", "/work/proj", true, "pkg\\dialogs.py"},
        {"/work/proj/main.py", "/work/proj", false, "main.py"},
        {"/Work/Proj/pkg/a.py", "/work/proj", true, "pkg\\a.py"},
        {"/Work/Proj/pkg/a.py", "/work/proj", false, "a.py"},
        {"/elsewhere/x/y.py", "/work/proj", false, "y.py"},
        {"main.py", "", false, "main.py"},
        {"proj/./a/b.py", "proj", false, "a/b.py"},
        {"/work/proj/", "/work/proj", false, "proj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " vs " + c.base);
        EXPECT_EQ(relative_to_base(c.path, c.base, PathRules{c.windows}), c.expected);
    }
}

#ifdef _WIN32
// A Windows name may hold an unpaired surrogate, which no UTF-8 carries: it comes out as the
// three bytes it would take (so the scan names the file as not valid UTF-8) instead of failing
// the conversion; a pair stays one character.
TEST(RelativePath, WindowsNamesWithUnpairedSurrogates) {
    struct Case {
        std::wstring name;
        const char* expected;
        // The printable form: bytes that are not valid UTF-8 become \x escapes, while valid
        // characters such as the accented letter pass through unchanged.
        const char* shown;
    };
    // The lone surrogate D800 becomes the bytes ED A0 80 and DC00 becomes ED B0 80. The pair D83D
    // DE00 is joined first and gives the four-byte form F0 9F 98 80.
    const Case cases[] = {
        {L"bad\xD800.py", "pkg\\bad\xED\xA0\x80.py", "pkg\\bad\\xed\\xa0\\x80.py"},
        {L"\xDC00x.py", "pkg\\\xED\xB0\x80x.py", "pkg\\\\xed\\xb0\\x80x.py"},
        {L"smile\xD83D\xDE00.py", "pkg\\smile\xF0\x9F\x98\x80.py", "pkg\\smile\xF0\x9F\x98\x80.py"},
        {L"caf\xE9.py", "pkg\\caf\xC3\xA9.py", "pkg\\caf\xC3\xA9.py"},
    };
    const fs::path base = L"C:\\work\\proj";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string rel = relative_to_base(base / L"pkg" / c.name, base, PathRules{true});
        EXPECT_EQ(rel, c.expected);
        EXPECT_EQ(shown_path_text(rel), c.shown);
    }
}
#endif

TEST(ReadSource, NormalisesLineEndsAndDropsTheByteOrderMark) {
    TempDir dir;
    struct Case {
        std::string_view bytes, expected;
    };
    // A CR LF pair counts as one line end and a lone CR as another, so CR, CR LF, LF comes to
    // three line feeds. The byte order mark is dropped only at the very start; inside a string
    // literal it is part of the text and stays.
    const Case cases[] = {
        {"a\r\nb\rc\n", "a\nb\nc\n"},
        {"\r\r\n\n", "\n\n\n"},
        {"\xEF\xBB\xBFx = 'caf\xC3\xA9'\r\n", "x = 'caf\xC3\xA9'\n"},
        {"y = '\xEF\xBB\xBF'", "y = '\xEF\xBB\xBF'"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        // Each case rewrites the same s.py, so a write has to replace the earlier content for the
        // empty case to hold.
        EXPECT_EQ(read_source_text(dir.write("s.py", c.bytes)), c.expected);
    }
}

TEST(ReadSource, FailsOnInvalidUtf8AndUnreadablePaths) {
    TempDir dir;
    // FF occurs nowhere in UTF-8, ED A0 80 encodes a surrogate, and C0 AF is an overlong slash.
    // The first sample starts with a valid line, so one bad byte must fail the whole read and not
    // return the part before it.
    for (std::string_view bytes : {std::string_view("ok = 1\n\xFF"), std::string_view("s = '\xED\xA0\x80'"),
                                   std::string_view("\xC0\xAF")}) {
        SCOPED_TRACE(std::string(bytes));
        EXPECT_THROW(read_source_text(dir.write("bad.py", bytes)), Error);
    }
    EXPECT_THROW(read_source_text(dir.path() / "missing.py"), Error);
    // The .py name does not help here: opening or reading a folder has to end in Error, just as a
    // missing file does.
    fs::create_directories(dir.path() / "folder.py");
    EXPECT_THROW(read_source_text(dir.path() / "folder.py"), Error);
}

}  // namespace
}  // namespace lingwell::scanner
