// What Apply, Save and Restore may touch: nothing through a link planted on the way to the
// output or the backups, a link the user made at Documents/lingwell followed by all alike, no
// project loaded from inside the tool's own folders, a folder link in the project that leads
// back copied once, a mirror that removes only what Apply wrote, hard-linked snapshots of the
// output left as they were, and backups ordered by a clock that does not jump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalogs/catalogs.hpp"
#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "support/links.hpp"
#include "test_support.hpp"
#include "write_test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using namespace lingwell::output;
using lingwell::testing::read_file;
using lingwell::testing::run;
using lingwell::testing::quoted;
using lingwell::testing::Tree;
using lingwell::testing::tree_of;
using lingwell::testing::without_record;
using lingwell::testing::write_file;

namespace {

class OwnedFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.dir.path() / "work" / "tool";
        outside = home.dir.path() / "outside";
        write_file(outside / "secret.txt", "untouched\n");
        write_file(root / "app.py", "print('Hello')\n");
        write_file(root / "data" / "levels.json", "{}\n");
        state.root_path = root;
        state.single_file_mode = false;
        state.files.insert_or_assign("app.py", "print('Hello')\n");
        state.findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
        state.languages.insert_or_assign("de", Language{"de", "German", {{"Hello", "Hallo"}}});
#ifdef LINGWELL_TEST_SEAMS
        set_clock_for_testing([this] { return now; });
#endif
    }
    void TearDown() override {
#ifdef LINGWELL_TEST_SEAMS
        set_clock_for_testing({});
#endif
    }
    fs::path documents_output() const { return home.dir.path() / "home" / "Documents" / "lingwell"; }

    lingwell::testing::PrivateHome home;
    fs::path root, outside;
    ProjectState state;
    std::time_t now = 1798000000;
};

TEST_F(OwnedFolders, PlantedLinksOnTheWayToTheOutputOrTheBackupsAreRefused) {
    REQUIRE_SEAMS();
    const fs::path out = state.output_dir();
    struct Case {
        const char* where;
        fs::path link;
    };
    const Case cases[] = {{"the project's folder below Documents/lingwell", out.parent_path()},
                          {"the output folder", out},
                          {"the project's backup folder", state.backup_dir()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        write_generated_project(state);
        now += 1;
        write_generated_project(state);  // a backup exists
        const Tree before = tree_of(outside);
        // The folder moves aside and a link to the outside takes its place.
        const fs::path moved = c.link.parent_path() / "moved-away";
        fs::rename(c.link, moved);
        MAKE_LINK_OR_SKIP(outside, c.link, true);
        now += 1;
        EXPECT_THROW(write_generated_project(state), Error);
        EXPECT_THROW(restore_latest_backup(state), Error);
        if (c.link != out) {
            try {
                write_generated_project(state);
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.link.string() + " is a symbolic link"), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(tree_of(outside), before);
        ASSERT_TRUE(test_links::remove_link(c.link));
        fs::rename(moved, c.link);
    }
}

// A link planted inside the output where Apply puts a file or a folder, or inside a folder
// where Apply puts a file: the link goes, never what it points to, and nothing is written
// through it. (Wine cannot remove a host's link through Windows calls, so there Apply stops
// and names the entry instead of replacing it.)
TEST_F(OwnedFolders, LinksPlantedInsideTheOutputAreNeverWrittenOrEmptiedThrough) {
    REQUIRE_SEAMS();
    struct Case {
        const char* name;  // what Apply writes
        const char* link;  // where the link to the outside is planted
    };
    const Case cases[] = {{"app.py", "app.py"}, {"data", "data"}, {"app.py", "app.py/inner"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path name = c.name;
        now += 1;  // each write takes a backup named by its second
        const fs::path out = write_generated_project(state);
        const Tree before = tree_of(outside);
        fs::remove_all(out / name);
        fs::create_directories((out / c.link).parent_path());
        MAKE_LINK_OR_SKIP(outside, out / c.link, true);
        now += 1;
        bool written = true;
        try {
            write_generated_project(state);
        } catch (const Error& e) {
            written = false;
            EXPECT_NE(std::string(e.what()).find((out / name).string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(tree_of(outside), before);
#ifndef _WIN32
        EXPECT_TRUE(written);
#endif
        if (written) {
            EXPECT_FALSE(fs::is_symlink(fs::symlink_status(out / name)));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "app.py")));
            EXPECT_EQ(read_file(out / "data" / "levels.json"), "{}\n");
        } else {
            ASSERT_TRUE(test_links::remove_link(out / c.link));
        }
    }
}

// A folder link in the project that leads back to a folder above it: Apply ends, with the
// project in the output once. Linux copies the link as a link; Windows, whose output holds
// copies of what links lead to, leaves the looping link out.
TEST_F(OwnedFolders, AFolderLinkLeadingBackIntoTheProjectIsCopiedOnce) {
    REQUIRE_SEAMS();
    MAKE_LINK_OR_SKIP(root, root / "data" / "again", true);
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write);
        now += 1;
        const fs::path out = write_generated_project(state);
        EXPECT_EQ(read_file(out / "data" / "levels.json"), "{}\n");
        EXPECT_NE(read_file(out / "app.py").find("_(\"Hello\")"), std::string::npos);
#ifdef _WIN32
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / "data" / "again")));
#else
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out / "data" / "again")));
#endif
    }
    EXPECT_TRUE(test_links::remove_link(root / "data" / "again"));
}

TEST_F(OwnedFolders, ALinkAtDocumentsLingwellIsFollowedByApplyAndSaveAlike) {
    // Outputs kept on another disk: the user's own link, followed by every command.
    const fs::path disk = home.dir.path() / "other-disk" / "lingwell";
    fs::create_directories(disk);
    MAKE_LINK_OR_SKIP(disk, documents_output(), true);
    const fs::path out = write_generated_project(state);
    const fs::path real = disk / out.parent_path().filename() / out.filename();
    EXPECT_TRUE(fs::exists(real / "app.py"));
    state.languages.at("de").translations.insert_or_assign("Hello", "Servus");
    const auto written = catalogs::compile_project_catalogs(state);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(read_file(real / "locale" / "de" / "LC_MESSAGES" / "messages.po").find("Servus"), std::string::npos);
}

TEST_F(OwnedFolders, SaveRefusesALinkPlantedBelowDocumentsLingwell) {
    const fs::path out = write_generated_project(state);
    fs::rename(out, home.dir.path() / "moved");
    MAKE_LINK_OR_SKIP(outside, out, true);
    EXPECT_THROW(catalogs::compile_project_catalogs(state), Error);
    EXPECT_FALSE(fs::exists(outside / "locale"));
}

TEST_F(OwnedFolders, NoProjectIsLoadedFromInsideTheOutputsOrTheBackups) {
    const fs::path out = write_generated_project(state);
    struct Case {
        fs::path root;
        const char* says;
    };
    const Case refused[] = {{out, "inside Lingwell's output folder"},
                            {out / "data", "inside Lingwell's output folder"},
                            {out / "app.py", "inside Lingwell's output folder"},
                            {state.backup_dir(), "inside Lingwell's backup folder"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.root.string());
        try {
            check_project_root(c.root);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_NO_THROW(check_project_root(root));
    EXPECT_NO_THROW(check_project_root(home.dir.path() / "home" / "Documents" / "lingwell-projects" / "x"));
}

TEST_F(OwnedFolders, TheMirrorRemovesOnlyWhatAnEarlierApplyWrote) {
    REQUIRE_SEAMS();
    const fs::path out = write_generated_project(state);
    // Another project kept inside this output, a file the user added, and a stray link.
    write_file(out / "nested" / "main.py", "print('mine')\n");
    write_file(out / "data" / "notes-by-hand.txt", "mine\n");
    MAKE_LINK_OR_SKIP(outside / "secret.txt", out / "stray-link", false);
    fs::remove_all(root / "data");  // gone from the project: its copy goes, the user's file stays

    now += 1;
    write_generated_project(state);
    EXPECT_EQ(read_file(out / "nested" / "main.py"), "print('mine')\n");
    EXPECT_EQ(read_file(out / "data" / "notes-by-hand.txt"), "mine\n");
    EXPECT_FALSE(fs::exists(out / "data" / "levels.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "stray-link")));
    EXPECT_EQ(read_file(outside / "secret.txt"), "untouched\n");
    // The catalogs were never removed on the way: the mirror leaves locale/ to the export.
    EXPECT_TRUE(fs::exists(out / "locale" / "de" / "LC_MESSAGES" / "messages.mo"));
}

TEST_F(OwnedFolders, SnapshotsMadeWithHardLinksAreLeftAsTheyWere) {
    REQUIRE_SEAMS();
    const fs::path out = write_generated_project(state);
    const fs::path snapshot = home.dir.path() / "snapshot";
    ASSERT_EQ(run("cp -al " + quoted(out) + " " + quoted(snapshot)).status, 0);
    const Tree before = tree_of(snapshot);
    write_file(root / "data" / "levels.json", "{\"levels\": 2}\n");
    state.files.at("app.py") = "print('Hello')\nprint('Again')\n";
    state.languages.at("de").translations.insert_or_assign("Hello", "Moin");
    now += 1;
    write_generated_project(state);
    state.languages.at("de").translations.insert_or_assign("Hello", "Servus");
    catalogs::compile_project_catalogs(state);
    EXPECT_NE(tree_of(out), before);
    EXPECT_EQ(tree_of(snapshot), before);
}

TEST_F(OwnedFolders, RestoreTakesTheNewestCompleteBackupByItsUtcName) {
    const fs::path out = write_generated_project(state);
    const fs::path backups = state.backup_dir();
    auto backup = [&](const std::string& name, const std::string& text, bool complete = true) {
        write_file(backups / name / "app.py", text);
        if (!complete) write_manifest(backups / name, OutputManifest{{"app.py"}, false});
    };
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::string>> complete;
        std::vector<std::string> unfinished;
        const char* restored;
    };
    const Case cases[] = {
        // A local-time name of an earlier version, even one that reads later, is older than any
        // UTC name; among themselves the old names keep their order.
        {"old and new names", {{"output-20991231-235959", "old, local"}, {"output-20270101-000000Z", "new, UTC"}}, {}, "new, UTC"},
        {"old names only", {{"output-20260101-120000", "earlier"}, {"output-20260101-130000", "later"}}, {}, "later"},
        // A backup still being made, or a copy of an output whose Apply was interrupted.
        {"unfinished copies", {{"output-20270101-000000Z", "complete"}},
         {".output-20270102-000000Z.tmp-0123456789", "output-20270103-000000Z"}, "complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(backups);
        fs::create_directories(backups);
        for (const auto& [name, text] : c.complete) backup(name, text);
        for (const auto& name : c.unfinished) backup(name, "unfinished", false);
        ASSERT_TRUE(restore_latest_backup(state));
        EXPECT_EQ(read_file(out / "app.py"), c.restored);
    }
}

TEST_F(OwnedFolders, AnInterruptedApplyIsToldAtTheNextLoadAndRepairedByTheNext) {
    const fs::path out = write_generated_project(state);
    EXPECT_EQ(interrupted_apply_notice(state), std::nullopt);
    auto manifest = read_manifest(out);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->entries.contains("data/levels.json"));
    EXPECT_TRUE(manifest->entries.contains("locale/de/LC_MESSAGES/messages.mo"));
    manifest->complete = false;
    write_manifest(out, *manifest);
    const auto notice = interrupted_apply_notice(state);
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find(out.string()), std::string::npos);
    fs::remove(out / "data" / "levels.json");
#ifdef LINGWELL_TEST_SEAMS
    now += 1;
#else
    GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS for a second backup in one second";
#endif
    write_generated_project(state);
    EXPECT_EQ(interrupted_apply_notice(state), std::nullopt);
    EXPECT_EQ(read_file(out / "data" / "levels.json"), "{}\n");
}

}  // namespace
