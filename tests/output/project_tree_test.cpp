// The generated project as a complete copy of the project folder: what travels with the
// rewritten modules, what stays behind, what a repeated write leaves alone, and the symbolic
// links that no write of Apply or Restore goes through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using namespace lingwell::output;
using lingwell::testing::read_file;
using lingwell::testing::write_file;

namespace {

// Asks lstat, so a symbolic link reports its own inode and not its target's; a path that cannot be
// read gives 0. An unchanged number across two writes shows that the file was left in place.
ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets a fresh fixture, so it may freely damage the project, the output or the links.
// The project and the outside folder are siblings, which makes a write that follows a link show up
// as a change in the outside folder.
class ProjectTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.dir.path() / "work" / "tool";
        outside = home.dir.path() / "outside";
        write_file(outside / "secret.txt", "untouched\n");
        write_file(root / "app.py", "print('Hello')\n");
        write_file(root / "pkg" / "__init__.py", "");
        // The length is passed because the bytes hold a NUL: without it the string would stop
        // after 8 of the 10 bytes, and the copy would no longer be tested on binary data.
        write_file(root / "pkg" / "res" / "icon.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
        write_file(root / "data" / "levels.json", "{\"levels\": 3}\n");
        write_file(root / "LICENSE", "MIT\n");
        write_file(root / "build" / "junk.o", "obj");
        write_file(root / ".git" / "HEAD", "ref: main\n");
        write_file(root / "pkg" / "__pycache__" / "x.pyc", "pyc");
        // The first target is relative and resolves from the link's own folder, so it also works
        // inside the copy. The second is an absolute path that leaves the project.
        fs::create_symlink("data/levels.json", root / "levels-link.json");
        fs::create_directory_symlink(outside, root / "shared");
        state.root_path = root;
        state.single_file_mode = false;
        // Only the two modules are in the state. The other files exist on disk alone and can reach
        // the output only by being copied.
        state.files.insert_or_assign("app.py", "print('Hello')\n");
        state.files.insert_or_assign("pkg/__init__.py", "");
        // In print('Hello') the literal starts at column 6 and its closing quote is at 12, so the
        // end column 13 is exclusive.
        state.findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
        state.languages.insert_or_assign("de", Language{"de", "German", {{"Hello", "Hallo"}}});
#ifdef LINGWELL_TEST_SEAMS
        set_clock_for_testing([this] { return now; });
#endif
    }
    void TearDown() override {
#ifdef LINGWELL_TEST_SEAMS
        // The clock holds a pointer to this fixture, so it has to be cleared before the fixture is
        // destroyed.
        set_clock_for_testing({});
#endif
    }

    lingwell::testing::PrivateHome home;
    fs::path root, outside;
    ProjectState state;
    // Tests that write more than once advance this between writes, so that each write sees a later
    // time.
    std::time_t now = 1798000000;
};

TEST_F(ProjectTree, OutputIsTheWholeProjectWithTheModulesRewritten) {
    const fs::path out = write_generated_project(state);
    // Searched for and not compared whole, since the rewritten module also carries the gettext
    // block.
    EXPECT_NE(read_file(out / "app.py").find("print(_(\"Hello\"))"), std::string::npos);
    EXPECT_EQ(read_file(out / "pkg" / "res" / "icon.png"), read_file(root / "pkg" / "res" / "icon.png"));
    EXPECT_EQ(read_file(out / "data" / "levels.json"), "{\"levels\": 3}\n");
    EXPECT_EQ(read_file(out / "LICENSE"), "MIT\n");
    // The copy has to keep the modification time, because a later write compares size and time to
    // decide whether a file may stay.
    EXPECT_EQ(fs::last_write_time(out / "LICENSE"), fs::last_write_time(root / "LICENSE"));
    EXPECT_TRUE(fs::exists(out / "locale" / "de" / "LC_MESSAGES" / "messages.mo"));
    // The folders discovery leaves out stay behind, at any depth.
    EXPECT_FALSE(fs::exists(out / "build"));
    EXPECT_FALSE(fs::exists(out / ".git"));
    EXPECT_FALSE(fs::exists(out / "pkg" / "__pycache__"));
    // Links stay links with their targets; what a link points to outside is not copied.
    ASSERT_TRUE(fs::is_symlink(out / "levels-link.json"));
    EXPECT_EQ(fs::read_symlink(out / "levels-link.json"), "data/levels.json");
    ASSERT_TRUE(fs::is_symlink(out / "shared"));
    EXPECT_EQ(fs::read_symlink(out / "shared"), outside);
    EXPECT_EQ(read_file(outside / "secret.txt"), "untouched\n");
}

TEST_F(ProjectTree, ARepeatedWriteCopiesOnlyWhatChanged) {
    REQUIRE_SEAMS();
    const fs::path out = write_generated_project(state);
    const ino_t licence = inode(out / "LICENSE");
    // The new text is as long as the old one, so its size does not give the change away.
    write_file(root / "data" / "levels.json", "{\"levels\": 4}\n");
    write_file(root / "NEW.txt", "new\n");
    // A file deleted from the project has to vanish from the output as well.
    fs::remove(root / "pkg" / "res" / "icon.png");

    now += 1;
    write_generated_project(state);
    EXPECT_EQ(inode(out / "LICENSE"), licence);  // same size and time: left as it was
    EXPECT_EQ(read_file(out / "data" / "levels.json"), "{\"levels\": 4}\n");
    EXPECT_EQ(read_file(out / "NEW.txt"), "new\n");
    EXPECT_FALSE(fs::exists(out / "pkg" / "res" / "icon.png"));
    // An edit of the output itself is replaced by the project's file, and kept in the backup.
    write_file(out / "LICENSE", "edited in the output\n");
    // The edited copy has 21 bytes against the project's 4, so it no longer passes as unchanged.
    now += 1;
    write_generated_project(state);
    EXPECT_EQ(read_file(out / "LICENSE"), "MIT\n");
}

TEST_F(ProjectTree, PlantedLinksInTheOutputAreNeverWrittenThrough) {
    REQUIRE_SEAMS();
    const fs::path out = write_generated_project(state);
    // Links where a module, a data file, a package folder and the catalog folder belong.
    fs::remove(out / "app.py");
    fs::create_symlink(outside / "secret.txt", out / "app.py");
    fs::remove(out / "LICENSE");
    fs::create_symlink(outside / "secret.txt", out / "LICENSE");
    // The real folder has to go first, as a link cannot be created over an existing name.
    fs::remove_all(out / "pkg");
    fs::create_directory_symlink(outside, out / "pkg");
    fs::remove_all(out / "locale");
    fs::create_directory_symlink(outside, out / "locale");
    // Nothing in the project has this name, so the link has to disappear and not be replaced.
    fs::create_symlink(outside / "secret.txt", out / "stray-link");

    now += 1;
    write_generated_project(state);
    EXPECT_EQ(read_file(outside / "secret.txt"), "untouched\n");
    // These three names would appear in the outside folder if the write went through the pkg or
    // locale link.
    EXPECT_FALSE(fs::exists(outside / "__init__.py"));
    EXPECT_FALSE(fs::exists(outside / "de"));
    EXPECT_FALSE(fs::exists(outside / "messages.pot"));
    for (const char* rel : {"app.py", "LICENSE", "pkg", "locale"}) {
        SCOPED_TRACE(rel);
        EXPECT_FALSE(fs::is_symlink(out / rel));
    }
    // symlink_status looks at the link itself. A plain exists would follow it and report on
    // secret.txt.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "stray-link")));
    EXPECT_NE(read_file(out / "app.py").find("print(_(\"Hello\"))"), std::string::npos);
    EXPECT_TRUE(fs::exists(out / "pkg" / "res" / "icon.png"));
    EXPECT_TRUE(fs::exists(out / "locale" / "de" / "LC_MESSAGES" / "messages.po"));
}

TEST_F(ProjectTree, AnOutputFolderThatIsALinkIsRefused) {
    const fs::path out = state.output_dir();
    // Creating a link does not create its parent folders, and no write has made them yet.
    fs::create_directories(out.parent_path());
    fs::create_directory_symlink(outside, out);
    EXPECT_THROW(write_generated_project(state), lingwell::Error);
    // The refusal has to come before the first file or catalog is written.
    EXPECT_FALSE(fs::exists(outside / "app.py"));
    EXPECT_FALSE(fs::exists(outside / "locale"));
}

TEST_F(ProjectTree, RestoreCopiesLinksAsLinksAndReadsNoPlantedBackup) {
    REQUIRE_SEAMS();
    write_generated_project(state);
    now += 1;
    // The changed module makes the second output differ from the first.
    state.files.at("app.py") = "print('Changed')\n";
    const fs::path out = write_generated_project(state);
    // A link among the backups, named to sort last, must not be taken for the newest backup.
    fs::create_directory_symlink(outside, state.backup_dir() / "output-99999999-999999Z");

    auto used = restore_latest_backup(state);
    ASSERT_TRUE(used);
    EXPECT_NE(used->filename(), "output-99999999-999999Z");
    // This file would be in the output if the planted link had been taken as the backup and its
    // contents copied.
    EXPECT_FALSE(fs::exists(out / "secret.txt"));
    ASSERT_TRUE(fs::is_symlink(out / "shared"));
    EXPECT_EQ(fs::read_symlink(out / "shared"), outside);
    ASSERT_TRUE(fs::is_symlink(out / "levels-link.json"));
    EXPECT_EQ(read_file(outside / "secret.txt"), "untouched\n");
}

TEST_F(ProjectTree, SingleFileModeWritesOnlyTheFile) {
    ProjectState single;
    // In this mode the root is the file itself, and its key in files is the bare file name.
    single.root_path = root / "app.py";
    single.single_file_mode = true;
    single.files.insert_or_assign("app.py", "print('Hello')\n");
    single.findings = state.findings;
    const fs::path out = write_generated_project(single);
    EXPECT_TRUE(fs::exists(out / "app.py"));
    EXPECT_TRUE(fs::exists(out / "locale" / "messages.pot"));
    // Both lie beside app.py in the project folder, so a copy of the folder would have brought
    // them along.
    EXPECT_FALSE(fs::exists(out / "LICENSE"));
    EXPECT_FALSE(fs::exists(out / "data"));
}

}  // namespace
