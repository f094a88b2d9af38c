// Apply, Save, Restore and the catalog editor's save killed at each of their writes (strace's
// fault injection kills the harness at the Nth call of one system call, for every N): after
// each kill every module, copy, catalog and backup is the old or the new version, Restore never
// takes a half-made backup, and the next run completes the work and leaves no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/project_state.hpp"
#include "output/output.hpp"
#include "test_support.hpp"
#include "write_test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::quoted;
using lingwell::testing::read_file;
using lingwell::testing::run;
using lingwell::testing::Tree;
using lingwell::testing::tree_of;
using lingwell::testing::without_record;
using lingwell::testing::write_file;

namespace {

// The calls a write is made of; the copy, flush and rename calls are where a crash hurts.
const char* const kCalls[] = {"write", "copy_file_range", "fsync", "syncfs", "rename", "renameat2", "unlink", "mkdir"};

class InterruptedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(harness) || !lingwell::testing::have_program("strace")) GTEST_SKIP() << "needs lingwell-harness and strace";
        if (run("strace -qq -o /dev/null true").status != 0) GTEST_SKIP() << "strace cannot trace here";
        root = home.dir.path() / "work" / "tool";
        write_file(root / "app.py", "print('Hello')\n");
        write_file(root / "pkg" / "__init__.py", "");
        write_file(root / "pkg" / "ui.py", "title = 'Settings'\n");
        write_file(root / "data" / "big.bin", std::string(300 * 1024, 'a'));
        write_file(root / "data" / "note.txt", "first\n");
        write_file(root / "old.txt", "gone in the second version\n");
        state.root_path = root;
        state.single_file_mode = false;
        state.files.insert_or_assign("app.py", "print('Hello')\n");
        state.files.insert_or_assign("pkg/ui.py", "title = 'Settings'\n");
        state.findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
        state.findings.push_back(StringFinding{2, "pkg/ui.py", "Settings", 1, 8, 1, 18, "_(\"Settings\")"});
        state.languages.insert_or_assign("de", Language{"de", "German", {{"Hello", "Hallo"}}});
        state.languages.insert_or_assign("fr", Language{"fr", "French", {{"Hello", "Bonjour"}}});
        out = output::write_generated_project(state);
        v1 = without_record(tree_of(out));

        // The second version: sources changed, added and removed, translations changed.
        write_file(root / "app.py", "print('Hello')\nprint('Bye')\n");
        write_file(root / "data" / "big.bin", std::string(200 * 1024, 'b'));
        write_file(root / "data" / "note.txt", "second\n");
        write_file(root / "new.txt", "new in the second version\n");
        fs::remove(root / "old.txt");
        state.files.at("app.py") = "print('Hello')\nprint('Bye')\n";
        state.languages.at("de").translations.insert_or_assign("Hello", "Hallo!");
        state.languages.at("de").translations.insert_or_assign("Settings", "Einstellungen");
        state.languages.at("fr").translations.insert_or_assign("Hello", "Salut");
        state.save();
        keep("before");
    }

    // Saves the private home (Documents and application data) as `name`, or puts it back.
    void keep(const std::string& name) {
        for (const char* part : {"home", "appdata"})
            lingwell::testing::copy_folder(home.dir.path() / part, home.dir.path() / "kept" / name / part);
    }
    void put_back(const std::string& name) {
        for (const char* part : {"home", "appdata"})
            lingwell::testing::copy_folder(home.dir.path() / "kept" / name / part, home.dir.path() / part);
    }

    // A command line of the harness; each gets a later second for its backup's name.
    std::string harness_command(const std::string& args) {
        return "env LINGWELL_TEST_CLOCK=" + std::to_string(++clock) + " " + quoted(harness) + " " + args + " 2>&1";
    }

    // How often one run of `args` makes each call.
    std::map<std::string, int> call_counts(const std::string& args) {
        const fs::path log = home.dir.path() / "calls.log";
        std::string set;
        for (const char* call : kCalls) set += std::string(set.empty() ? "" : ",") + call;
        EXPECT_EQ(run("strace -f -qq -c -o " + quoted(log) + " -e trace=" + set + " " + harness_command(args)).status, 0);
        std::map<std::string, int> counts;
        std::istringstream lines(read_file(log));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string w; fields >> w;) f.push_back(w);
            // "% time seconds usecs/call calls [errors] syscall"
            if (f.size() >= 5 && std::isdigit(static_cast<unsigned char>(f[3][0])) && f.back() != "total")
                counts[f.back()] = std::stoi(f[3]);
        }
        return counts;
    }

    // Runs `args` once per call of every kind, killed at that call, from the saved home `from`;
    // `check` looks at what the kill left, then `repair` runs `args` to its end and checks.
    void kill_at_every_call(const std::string& args, const std::string& from, const std::function<void()>& check,
                            const std::function<void()>& repaired, int at_least) {
        put_back(from);
        const auto counts = call_counts(args);
        int kills = 0;
        for (const auto& [call, count] : counts) {
            for (int n = 1; n <= count; ++n) {
                SCOPED_TRACE("killed at " + call + " #" + std::to_string(n) + " of " + std::to_string(count));
                put_back(from);
                run("strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call + ":signal=KILL:when=" +
                    std::to_string(n) + " " + harness_command(args));
                ++kills;
                check();
                const auto again = run(harness_command(args));
                ASSERT_EQ(again.status, 0) << again.output;
                repaired();
                if (HasFailure()) return;
            }
        }
        EXPECT_GE(kills, at_least);
        RecordProperty("kills", kills);
    }

    // Every folder Restore could take holds one of `versions` in full.
    void expect_restorable_backups(const std::vector<const Tree*>& versions) {
        for (const auto& e : fs::directory_iterator(state.backup_dir())) {
            const std::string name = e.path().filename().string();
            if (name[0] == '.') continue;
            const auto manifest = output::read_manifest(e.path());
            if (manifest && !manifest->complete) continue;
            const Tree backup = without_record(tree_of(e.path()));
            bool known = false;
            for (const Tree* v : versions) known = known || backup == *v;
            EXPECT_TRUE(known) << name << " is not a complete copy of an earlier output";
        }
    }

    void expect_no_temporaries() {
        for (const fs::path& dir : {out, state.backup_dir(), home.dir.path() / "appdata"}) {
            for (const auto& e : fs::recursive_directory_iterator(dir)) {
                const std::string name = e.path().filename().string();
                EXPECT_FALSE(platform::is_temporary_name(name)) << e.path();
            }
        }
    }

    // The review cache loads after any kill: it is the old or the new one.
    void expect_cache_loads() {
        ProjectState again;
        EXPECT_NO_THROW(EXPECT_TRUE(again.load_for_root(root, false)));
    }

    const fs::path harness = lingwell::testing::harness_path();
    lingwell::testing::PrivateHome home;
    fs::path root, out;
    ProjectState state;
    Tree v1;
    long long clock = 1798000000;
};

TEST_F(InterruptedWrites, ApplyKilledAtAnyCallLeavesEachFileOldOrNew) {
    ASSERT_EQ(run(harness_command("apply-root " + quoted(root))).status, 0);
    const Tree v2 = without_record(tree_of(out));
    ASSERT_NE(v2, v1);
    ASSERT_FALSE(v2.contains("old.txt"));
    kill_at_every_call(
        "apply-root " + quoted(root), "before",
        [&] {
            lingwell::testing::expect_old_or_new(without_record(tree_of(out)), v1, v2);
            expect_restorable_backups({&v1});
            expect_cache_loads();
        },
        [&] {
            EXPECT_EQ(without_record(tree_of(out)), v2);
            const auto manifest = output::read_manifest(out);
            ASSERT_TRUE(manifest);
            EXPECT_TRUE(manifest->complete);
            expect_restorable_backups({&v1, &v2});
            expect_no_temporaries();
        },
        60);
}

TEST_F(InterruptedWrites, SaveKilledAtAnyCallLeavesEachCatalogOldOrNew) {
    ASSERT_EQ(run(harness_command("save-root " + quoted(root))).status, 0);
    const Tree saved = without_record(tree_of(out));
    ASSERT_NE(saved.at("locale/de/LC_MESSAGES/messages.po"), v1.at("locale/de/LC_MESSAGES/messages.po"));
    kill_at_every_call(
        "save-root " + quoted(root), "before",
        [&] {
            lingwell::testing::expect_old_or_new(without_record(tree_of(out)), v1, saved);
            expect_cache_loads();
        },
        [&] {
            EXPECT_EQ(without_record(tree_of(out)), saved);
            expect_no_temporaries();
        },
        12);
}

TEST_F(InterruptedWrites, RestoreKilledAtAnyCallLeavesTheOldOrTheRestoredOutput) {
    ASSERT_EQ(run(harness_command("apply-root " + quoted(root))).status, 0);
    const Tree v2 = without_record(tree_of(out));
    keep("applied");
    kill_at_every_call(
        "restore-root " + quoted(root), "applied",
        [&] {
            // The output folder swaps in one step: all of it is one version or the other.
            const Tree now = without_record(tree_of(out));
            EXPECT_TRUE(now == v1 || now == v2) << "the output is a mix of the two versions";
            expect_restorable_backups({&v1});
        },
        [&] {
            EXPECT_EQ(without_record(tree_of(out)), v1);
            for (const auto& e : fs::directory_iterator(out.parent_path()))
                EXPECT_FALSE(platform::is_temporary_name(e.path().filename().string())) << e.path();
        },
        20);
}

TEST_F(InterruptedWrites, CatalogEditorSaveKilledAtAnyCallLeavesThePoAndMoOldOrNew) {
    const fs::path dir = home.dir.path() / "catalogs";
    const std::string old_po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n";
    std::string new_po = old_po;
    for (int i = 0; i < 2000; ++i) new_po += "\nmsgid \"Text " + std::to_string(i) + "\"\nmsgstr \"Text " + std::to_string(i) + "!\"\n";
    write_file(dir / "messages.po", old_po);
    write_file(home.dir.path() / "edited.po", new_po);
    ASSERT_EQ(run(harness_command("save-po " + quoted(dir / "messages.po") + " " + quoted(home.dir.path() / "edited.po"))).status, 0);
    const Tree new_tree = tree_of(dir);
    write_file(dir / "messages.po", old_po);
    ASSERT_EQ(run(harness_command("save-po " + quoted(dir / "messages.po") + " " + quoted(dir / "messages.po"))).status, 0);
    const Tree old_tree = tree_of(dir);
    // The saved home holds the old catalogs, so every run starts from them.
    lingwell::testing::copy_folder(dir, home.dir.path() / "home" / "catalogs");
    keep("catalogs");
    const fs::path po = home.dir.path() / "home" / "catalogs" / "messages.po";
    kill_at_every_call(
        "save-po " + quoted(po) + " " + quoted(home.dir.path() / "edited.po"), "catalogs",
        [&] { lingwell::testing::expect_old_or_new(tree_of(po.parent_path()), old_tree, new_tree); },
        [&] { EXPECT_EQ(tree_of(po.parent_path()), new_tree); }, 8);
}

}  // namespace
