// The harness commands over a review cache file: `generate` and `diff` give what the library
// gives for the same state, `apply` writes what the window's apply writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/project_state.hpp"
#include "output/output.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::quoted;
using lingwell::testing::read_file;
using lingwell::testing::run;
using lingwell::testing::write_file;

// The harness runs as a separate process and knows the project solely through cache.json, while
// the expected values come from library calls on `state` in this process. A field lost on the way
// through the cache would therefore show as a difference in the files or in the diff.
TEST(HarnessCommands, GenerateAndDiffFollowTheCache) {
    const fs::path harness = lingwell::testing::harness_path();
    if (!fs::exists(harness)) GTEST_SKIP() << "lingwell-harness is not built";
    ProjectState state;
    state.single_file_mode = false;
    state.files.insert_or_assign("main.py", "print('Hello there')\n");
    state.files.insert_or_assign("my pkg/b.py", "x = 'Good morning to you'\n");
    // Lines count from 1 and columns from 0, with the end column just past the closing quote. In
    // print('Hello there') the opening quote is at column 6, and 11 letters plus two quotes end at
    // 19.
    state.findings.push_back(StringFinding{1, "main.py", "Hello there", 1, 6, 1, 19, "_(\"Hello there\")"});
    state.findings.push_back(StringFinding{2, "my pkg/b.py", "Good morning to you", 1, 4, 1, 25,
                                           "_(\"Good morning to you\")"});
    lingwell::testing::TempDir tmp;
    write_file(tmp.path() / "cache.json", state.cache_text());

    auto generated = run(quoted(harness) + " generate " + quoted(tmp.path() / "cache.json") + " " +
                         quoted(tmp.path() / "out"));
    ASSERT_EQ(generated.status, 0);
    // `generate` prints one relative path per line, and a path with a blank is printed without
    // quotes.
    EXPECT_EQ(generated.output, "main.py\nmy pkg/b.py\n");
    for (const auto& [rel, text] : output::build_generated_files(state))
        EXPECT_EQ(read_file(tmp.path() / "out" / rel), text) << rel;

    auto diff = run(quoted(harness) + " diff " + quoted(tmp.path() / "cache.json"));
    ASSERT_EQ(diff.status, 0);
    // The output must be the bare diff, with no message before or after it.
    EXPECT_EQ(diff.output, output::build_full_diff(state));
}

// `apply` runs the window's apply without the window: the generated copy of a project with a
// data file and a package resource runs as the original does, in German with both plural forms,
// and its catalogs pass msgfmt --check.
TEST(HarnessCommands, ApplyWritesARunnableCompleteCopy) {
    const fs::path harness = lingwell::testing::harness_path();
    if (!fs::exists(harness)) GTEST_SKIP() << "lingwell-harness is not built";
    // Takes the Python 3.8 that the test support finds, or else the python3 on the PATH.
    const std::string py = lingwell::testing::python38().empty() ? "python3" : lingwell::testing::python38();
    lingwell::testing::PrivateHome home;
    const fs::path root = home.dir.path() / "work" / "notes";
    const std::string app =
        "import os\n"
        "import sys\n"
        "n = int(sys.argv[1])\n"
        "greeting = \"Hello\"\n"
        "files = \"%d file\"\n"
        "here = os.path.dirname(os.path.abspath(__file__))\n"
        "with open(os.path.join(here, 'data', 'note.txt'), encoding='utf-8') as f:\n"
        "    note = f.read().strip()\n"
        "from pkg import loader\n"
        "print(greeting)\n"
        "print(files % n)\n"
        "print(note, loader.load())\n";
    // Opens its resource by its own __file__, so the copy needs res/word.txt at the same place
    // inside the package.
    const std::string loader =
        "import os\n"
        "def load():\n"
        "    with open(os.path.join(os.path.dirname(__file__), 'res', 'word.txt'), encoding='utf-8') as f:\n"
        "        return f.read().strip()\n";
    write_file(root / "app.py", app);
    write_file(root / "pkg" / "__init__.py", "");
    write_file(root / "pkg" / "loader.py", loader);
    write_file(root / "pkg" / "res" / "word.txt", "resource\n");
    // Neither this file nor word.txt is entered in `state.files` below. They can reach the output
    // just by being copied from `root_path`.
    write_file(root / "data" / "note.txt", "note\n");

    ProjectState state;
    state.root_path = root;
    state.single_file_mode = false;
    state.files.insert_or_assign("app.py", app);
    state.files.insert_or_assign("pkg/__init__.py", "");
    state.files.insert_or_assign("pkg/loader.py", loader);
    state.findings.push_back(StringFinding{1, "app.py", "Hello", 4, 11, 4, 18, "_(\"Hello\")"});
    // Columns 8 to 17 cover "%d file" with its quotes: seven characters plus two. The replacement
    // picks a form and leaves %d in it, and the program fills in the number later when it prints
    // files % n.
    StringFinding plural{2, "app.py", "%d file", 5, 8, 5, 17, "_(\"%d file\")"};
    plural.is_plural = true;
    plural.plural_text = "%d files";
    plural.plural_replacement = "_n(\"%d file\", \"%d files\", n)";
    state.findings.push_back(plural);
    Language de{"de", "German", {{"Hello", "Hallo"}, {"%d file", "%d Datei"}}};
    // The forms are listed by catalog index, so 0 is for one file and 1 for several.
    de.plural_translations.insert_or_assign("%d file", std::vector<std::string>{"%d Datei", "%d Dateien"});
    state.languages.insert_or_assign("de", de);
    // The cache lies outside the project folder, so it is not among the files to be copied.
    write_file(home.dir.path() / "cache.json", state.cache_text());

    auto applied = run(quoted(harness) + " apply " + quoted(home.dir.path() / "cache.json"));
    ASSERT_EQ(applied.status, 0) << applied.output;
    const fs::path out = state.output_dir();
    // Without a folder argument, `apply` writes to the output folder of the state and prints that
    // path as its whole output.
    EXPECT_EQ(applied.output, out.string() + "\n");
    EXPECT_EQ(read_file(out / "pkg" / "res" / "word.txt"), "resource\n");

    auto original = run(py + " " + quoted(root / "app.py") + " 5");
    ASSERT_EQ(original.status, 0) << original.output;
    // The source has one form for every count, so the original prints "5 file". This run also
    // shows that the program works before anything is generated.
    EXPECT_EQ(original.output, "Hello\n5 file\nnote resource\n");
    auto english = run("LANGUAGE=en " + py + " " + quoted(out / "app.py") + " 5");
    EXPECT_EQ(english.output, "Hello\n5 files\nnote resource\n");  // ngettext now picks the English plural
    // LANGUAGE is set for this one command. For 5 the rule n != 1 gives index 1, "%d Dateien"; the
    // next run passes 1, which gives index 0, "%d Datei".
    auto five = run("LANGUAGE=de " + py + " " + quoted(out / "app.py") + " 5");
    EXPECT_EQ(five.output, "Hallo\n5 Dateien\nnote resource\n");
    auto one = run("LANGUAGE=de " + py + " " + quoted(out / "app.py") + " 1");
    EXPECT_EQ(one.output, "Hallo\n1 Datei\nnote resource\n");

    const fs::path po = out / "locale" / "de" / "LC_MESSAGES" / "messages.po";
    // These two forms and this rule are what the two German runs above rely on.
    EXPECT_NE(read_file(po).find("Plural-Forms: nplurals=2; plural=(n != 1);"), std::string::npos);
    if (lingwell::testing::have_program("msgfmt")) {
        // The compiled result is thrown away. What counts is the exit status, and the catalog in
        // the copy is left alone.
        auto check = run("msgfmt --check -o /dev/null " + quoted(po));
        EXPECT_EQ(check.status, 0) << check.output;
    }

    // An output folder named on the command line gets the same copy; the first one is kept.
    auto elsewhere = run(quoted(harness) + " apply " + quoted(home.dir.path() / "cache.json") + " " +
                         quoted(home.dir.path() / "other"));
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.output;
    // The data file is looked at because it shows that the named folder gets the copied files too,
    // not just the modules.
    EXPECT_EQ(read_file(home.dir.path() / "other" / "data" / "note.txt"), "note\n");
    EXPECT_TRUE(fs::exists(out / "app.py"));
}
