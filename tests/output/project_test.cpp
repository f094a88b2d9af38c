// The generated project on disk: what a write puts there, the backups it takes, restoring
// them safely, and the paths and folders a write refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "support/platform_text.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using namespace lingwell::output;
using lingwell::testing::read_file;
using lingwell::testing::write_file;
using platform_text::line_ends;
using platform_text::separators;

namespace {

// The fixture's module in a sub-folder, named as the scan names it on this platform.
const std::string kUi = separators("pkg/ui.py");

// A file as the tests compare it. The defaulted comparison covers the modification time as well as
// the bytes, so a file rewritten with the same text but a new time counts as changed.
struct Entry {
    std::string content;
    fs::file_time_type mtime;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// Maps each path below `dir`, relative and with forward slashes, to its entry. A missing folder
// gives an empty map instead of the exception the iterator would throw.
Snapshot snapshot(const fs::path& dir) {
    Snapshot out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string rel = e.path().lexically_relative(dir).generic_string();
        // A folder's key ends in a slash and its time stays at the default: adding or removing an
        // entry changes a folder's own time, which would make equal trees compare unequal. Empty
        // folders still count, by their key.
        if (e.is_directory()) out[rel + "/"] = Entry{"", {}};
        else out[rel] = Entry{read_file(e.path()), fs::last_write_time(e.path())};
    }
    return out;
}

// A project whose modules live mostly in memory: app.py alone is on disk, while `state.files` also
// holds a module in a sub-folder and one without findings. With the test seams built in, the clock
// moves only when a test changes `now`, so a test decides whether two writes fall in the same
// second.
class GeneratedProject : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.dir.path() / "work" / "tool";
        write_file(root / "app.py", "print('Hello')\n");
        state.root_path = root;
        state.single_file_mode = false;
        state.files.insert_or_assign("app.py", "print('Hello')\n");
        state.files.insert_or_assign(kUi, "title = 'Settings'\nother = 1\n");
        state.files.insert_or_assign("plain.py", "x = 1\n");
        // Lines count from 1 and columns from 0, with the end column excluded. In print('Hello')
        // the literal with its quotes starts after the six characters of "print(" and is seven
        // long, hence 6 to 13. The spans must match the texts above, or the splice fails.
        state.findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
        state.findings.push_back(StringFinding{2, kUi, "Settings", 1, 8, 1, 18, "_(\"Settings\")"});
        // A finding for a module that `state.files` does not hold. The tests below expect it to be
        // passed over: no error, no file in the output and no mention in the diff.
        state.findings.push_back(StringFinding{3, "gone.py", "Lost", 1, 0, 1, 6, "_(\"Lost\")"});
        state.languages.insert_or_assign("de", Language{"de", "German", {{"Hello", "Hallo"}}});
#ifdef LINGWELL_TEST_SEAMS
        // The lambda reads `now` through `this` at each call, so adding to `now` in a test takes
        // effect at once.
        set_clock_for_testing([this] { return now; });
#endif
    }
    void TearDown() override {
#ifdef LINGWELL_TEST_SEAMS
        // The installed clock points into this fixture object, so it has to go before the object
        // does; otherwise later calls would read a destroyed member.
        set_clock_for_testing({});
#endif
    }
    // The entries of the backup folder sorted by path, hidden ones included. The folder must
    // exist, since the iterator throws on a missing one. A name starting with a dot sorts before
    // "output-...", so back() is the latest output backup even when replaced outputs lie beside
    // it.
    std::vector<fs::path> backups() const {
        std::vector<fs::path> out;
        fs::path dir = state.backup_dir();
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    lingwell::testing::PrivateHome home;
    fs::path root;
    ProjectState state;
    std::time_t now = 1798000000;  // a fixed second for the backup names
};

TEST_F(GeneratedProject, GeneratedFilesFollowTheStateFiles) {
    auto generated = build_generated_files(state);
    std::vector<std::string> keys;
    for (const auto& [rel, text] : generated) keys.push_back(rel);
    EXPECT_EQ(keys, (std::vector<std::string>{"app.py", kUi, "plain.py"}));
    // A search and not a full comparison, because a module with findings also gets set-up code.
    // That code finds the catalogs relative to the module: pkg/ui.py lies one folder down, so its
    // path climbs one '..' to reach locale.
    EXPECT_NE(generated.at("app.py").find("print(_(\"Hello\"))\n"), std::string::npos);
    EXPECT_NE(generated.at(kUi).find("os.path.dirname(__file__), '..', 'locale')"), std::string::npos);
    EXPECT_EQ(generated.at("plain.py"), "x = 1\n");
}

// With nothing to replace the diff is empty, yet the write still has to produce the modules, the
// template and the catalogs.
TEST_F(GeneratedProject, AllFindingsDisabledStillWritesEverything) {
    for (auto& f : state.findings) f.enabled = false;
    EXPECT_EQ(build_full_diff(state), "No changes.");
    fs::path out = write_generated_project(state);
    EXPECT_EQ(out, state.output_dir());
    EXPECT_EQ(out, home.dir.path() / "home" / "Documents" / "lingwell" / "tool" / ("tool-" + state.root_hash()));
    for (const auto& [rel, text] : state.files) EXPECT_EQ(read_file(out / rel), line_ends(text)) << rel;
    EXPECT_TRUE(fs::exists(out / "locale" / "messages.pot"));
    EXPECT_TRUE(fs::exists(out / "locale" / "de" / "LC_MESSAGES" / "messages.po"));
    EXPECT_TRUE(fs::exists(out / "locale" / "de" / "LC_MESSAGES" / "messages.mo"));
    EXPECT_EQ(state.last_output_dir, out);
    ASSERT_TRUE(state.project_path());
    EXPECT_TRUE(fs::exists(*state.project_path()));
    EXPECT_FALSE(fs::exists(out / "gone.py"));
}

TEST_F(GeneratedProject, DiffListsOnlyChangedSources) {
    std::string diff = build_full_diff(state);
    // rfind with position 0 tests for a prefix. The hunk header "-1 +1," says that one original
    // line became several, as the set-up code is added; the exact count is left open.
    EXPECT_EQ(diff.rfind("--- original/app.py\n+++ generated/app.py\n@@ -1 +1,", 0), 0u) << diff;
    EXPECT_NE(diff.find("\n--- original/" + kUi + "\n+++ generated/" + kUi + "\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("\n\n--- original/" + kUi), std::string::npos);  // a blank line between files
    EXPECT_EQ(diff.find("plain.py"), std::string::npos);
    EXPECT_EQ(diff.find("gone.py"), std::string::npos);
}

TEST_F(GeneratedProject, EachWriteBacksUpThePreviousOutput) {
    REQUIRE_SEAMS();
    fs::path out = write_generated_project(state);
    EXPECT_TRUE(backups().empty());
    Snapshot first = snapshot(out);

    // One second on, 1798000001 is 04:26:41 UTC on 23 December 2026, which gives the backup name
    // expected below.
    now += 1;
    state.files.erase("plain.py");
    state.files.at("app.py") = "print('Hello')\nprint('Bye')\n";
    write_generated_project(state);
    ASSERT_EQ(backups().size(), 1u);
    // Named by the time in UTC, which no change of time zone or daylight-saving time moves.
    EXPECT_EQ(backups()[0].filename(), "output-20261223-042641Z");
    EXPECT_EQ(snapshot(backups()[0]), first);  // contents and modification times
    // The output is a copy of the project: a module gone from both is gone, kept in the backup.
    EXPECT_FALSE(fs::exists(out / "plain.py"));
    EXPECT_EQ(read_file(backups()[0] / "plain.py"), line_ends("x = 1\n"));

    // A third write in the same second cannot make its backup and writes nothing.
    Snapshot second = snapshot(out);
    state.files.at("app.py") = "print('Third')\n";
    EXPECT_THROW(write_generated_project(state), lingwell::Error);
    EXPECT_EQ(snapshot(out), second);
    EXPECT_EQ(backups().size(), 1u);
}

TEST_F(GeneratedProject, RestoreReplacesTheOutputWithTheNewestBackup) {
    REQUIRE_SEAMS();
    // No backup is an ordinary result, not an error: nullopt both before the first write and after
    // it, since the first write had no earlier output to keep.
    EXPECT_EQ(restore_latest_backup(state), std::nullopt);
    fs::path out = write_generated_project(state);
    Snapshot first = snapshot(out);
    EXPECT_EQ(restore_latest_backup(state), std::nullopt);
    EXPECT_EQ(snapshot(out), first);

    now += 1;
    state.files.at("app.py") = "print('Changed')\n";
    write_generated_project(state);
    Snapshot second = snapshot(out);
    ASSERT_NE(second, first);

    auto used = restore_latest_backup(state);
    ASSERT_TRUE(used);
    EXPECT_EQ(*used, backups().back());
    EXPECT_EQ(snapshot(out), first);
    EXPECT_EQ(snapshot(*used), first);  // the backup itself is unchanged
    // The replaced output is kept in the backup root but is never a restore candidate.
    std::vector<fs::path> kept;
    for (const auto& b : backups())
        if (b.filename().string().rfind(".replaced-output-", 0) == 0) kept.push_back(b);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(snapshot(kept[0]), second);
    // Restoring again picks the same backup, although the output replaced a moment ago is the more
    // recent folder.
    EXPECT_EQ(restore_latest_backup(state), used);
    EXPECT_EQ(snapshot(out), first);
    for (const auto& e : fs::directory_iterator(out.parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".restoring"), std::string::npos);

    // Without an output folder the newest backup recreates it; a hand-made folder zzz wins.
    fs::create_directories(state.backup_dir() / "zzz");
    write_file(state.backup_dir() / "zzz" / "mine.txt", "mine");
    fs::remove_all(out);
    EXPECT_EQ(restore_latest_backup(state), state.backup_dir() / "zzz");
    EXPECT_EQ(read_file(out / "mine.txt"), "mine");
}

#ifndef _WIN32  // a FIFO, and a second file system at /dev/shm: Linux only
// Restore must build its copy completely before it touches the output. The bad backup's name sorts
// after the real one, so it is the one chosen, and the copy fails at the FIFO. The last loop
// checks that no partly made folder stays beside the output.
TEST_F(GeneratedProject, FailedRestoreLeavesTheOutputInPlace) {
    REQUIRE_SEAMS();
    fs::path out = write_generated_project(state);
    now += 1;
    write_generated_project(state);
    Snapshot before = snapshot(out);
    // A backup holding something that cannot be copied as a file.
    fs::path bad = state.backup_dir() / "output-99999999-999999Z";
    fs::create_directories(bad);
    ASSERT_EQ(mkfifo((bad / "pipe").c_str(), 0600), 0);
    EXPECT_THROW(restore_latest_backup(state), lingwell::Error);
    EXPECT_EQ(snapshot(out), before);
    for (const auto& e : fs::directory_iterator(out.parent_path())) EXPECT_EQ(e.path(), out);
}

// A rename cannot cross file systems, so here both bringing the backup in and keeping the replaced
// output need real copies. The snapshots compare modification times too, so those copies must
// preserve them.
TEST_F(GeneratedProject, RestoreWhenTheBackupsLieOnAnotherFileSystem) {
    REQUIRE_SEAMS();
    struct stat shm{}, tmp{};
    if (stat("/dev/shm", &shm) != 0 || stat(home.dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and
    // the path is taken from it only afterwards.
    char pattern[] = "/dev/shm/lingwell-output-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    fs::path appdata = pattern;
    {
        lingwell::testing::ScopedEnv env("APPDATA", appdata.string());
        fs::path out = write_generated_project(state);
        Snapshot first = snapshot(out);
        now += 1;
        state.files.at("app.py") = "print('Changed')\n";
        write_generated_project(state);
        Snapshot second = snapshot(out);
        ASSERT_TRUE(restore_latest_backup(state));
        EXPECT_EQ(snapshot(out), first);
        bool kept = false;
        for (const auto& b : backups())
            if (b.filename().string().rfind(".replaced-output-", 0) == 0) kept = snapshot(b) == second;
        EXPECT_TRUE(kept);
    }
    fs::remove_all(appdata);
}
#endif  // !_WIN32

TEST_F(GeneratedProject, UnsafeRelativePathsStopTheWriteBeforeAnything) {
    struct Case {
        const char* name;
        std::string key;
    };
    // A ".." component is refused even where the path would end up inside the folder, as in
    // pkg/../evil.py. Dots within a name, as in x..y.py, and a leading "./" are accepted below.
    const Case cases[] = {
        {"empty", ""}, {"absolute", "/tmp/evil.py"}, {"climbing out", "../evil.py"},
        {"climbing out deeper", "pkg/../../evil.py"}, {"dot dot inside", "pkg/../evil.py"}, {"the folder itself", "."},
        {"a folder", "pkg/"},
#ifdef _WIN32  // the Windows forms of the same, which Linux reads as plain names
        {"drive", "C:\\evil.py"}, {"drive-relative", "C:evil.py"}, {"share", "\\\\server\\share\\evil.py"},
        {"climbing out by backslash", "pkg\\..\\..\\evil.py"}, {"a folder by backslash", "pkg\\"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(check_relative_path(c.key), lingwell::Error);
        // A fresh copy for each case, so that one bad key cannot make the next case pass.
        ProjectState bad = state;
        bad.files.insert_or_assign(c.key, "x = 1\n");
        EXPECT_THROW(write_generated_project(bad), lingwell::Error);
        // The missing output folder shows that the paths are checked before anything is created,
        // though the state also holds good modules.
        EXPECT_FALSE(fs::exists(bad.output_dir()));
        EXPECT_FALSE(bad.last_output_dir);
    }
    for (const char* fine : {"a.py", "pkg/sub/b.py", "./c.py", "x..y.py"}) {
        SCOPED_TRACE(fine);
        EXPECT_NO_THROW(check_relative_path(fine));
    }
    ProjectState bad_language = state;
    // The language code becomes a folder name below locale, so it needs the same check:
    // locale/../de would leave that folder.
    bad_language.languages.insert_or_assign("../de", Language{"../de", "Bad"});
    EXPECT_THROW(write_generated_project(bad_language), lingwell::Error);
    EXPECT_FALSE(fs::exists(bad_language.output_dir()));
}

TEST_F(GeneratedProject, UnsplicableFindingStopsTheWrite) {
    REQUIRE_SEAMS();
    fs::path out = write_generated_project(state);
    Snapshot before = snapshot(out);
    now += 1;
    // Columns 10 to 12 lie within finding 2's 8 to 18 on the same line, so the two replacements
    // cannot both be made. The error has to name both findings, and it must come before the backup
    // is taken, which is why no backup exists afterwards.
    state.findings.push_back(StringFinding{9, kUi, "x", 1, 10, 1, 12, "_(\"x\")"});
    try {
        write_generated_project(state);
        ADD_FAILURE() << "no failure";
    } catch (const SpanError& e) {
        EXPECT_EQ(e.file_path(), kUi);
        EXPECT_EQ(e.finding_ids(), (std::vector<std::int64_t>{2, 9}));
    }
    EXPECT_EQ(snapshot(out), before);
    EXPECT_TRUE(backups().empty());
}

TEST_F(GeneratedProject, OutputOverlappingTheProjectIsRefused) {
    // A project folder that holds its own output folder (the output folder's name carries the
    // root's hash, so an output loaded as a project gets another output folder).
    fs::path docs = home.dir.path() / "home" / "Documents";
    struct Case {
        const char* name;
        fs::path root;
        bool single_file;
    };
    // The output goes to Documents/lingwell/<name>/<name>-<hash>. For the root
    // Documents/lingwell/tool that is a folder directly inside the project; for the root "home" it
    // lies deeper, below its Documents.
    const Case cases[] = {
        {"project folder is the output's parent", docs / "lingwell" / "tool", false},
        {"project folder holds the output", home.dir.path() / "home", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path source = c.single_file ? c.root : c.root / "app.py";
        write_file(source, "print('Hello')\n");
        ProjectState s = state;
        s.root_path = c.root;
        s.single_file_mode = c.single_file;
        s.files.clear();
        s.files.insert_or_assign(c.single_file ? "main.py" : "app.py", "print('Hello')\n");
        EXPECT_THROW(write_generated_project(s), lingwell::Error);
        // Restore replaces the same output folder, so it has to refuse the same roots.
        EXPECT_THROW(restore_latest_backup(s), lingwell::Error);
        EXPECT_EQ(read_file(source), "print('Hello')\n");
    }
    // Beside the project, in single-file mode, is fine.
    ProjectState s = state;
    // In single-file mode the root path names the module itself, not a folder, so lying below
    // Documents/lingwell does not make it contain the output.
    s.root_path = docs / "lingwell" / "x" / "main.py";
    s.single_file_mode = true;
    write_file(*s.root_path, "print('Hello')\n");
    EXPECT_NO_THROW(write_generated_project(s));
}

}  // namespace
