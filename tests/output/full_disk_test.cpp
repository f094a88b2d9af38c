// Apply and Save on a disk that fills up: at each of their writes (the platform's write seam
// failing with ENOSPC), and on a real small tmpfs filled to various levels where the test may
// mount one. Each failure names the cause, leaves every module, copy, catalog and backup the old
// or the new version, and the next Apply with room completes the output without temporaries.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "catalogs/catalogs.hpp"
#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"
#include "write_test_support.hpp"

namespace fs = std::filesystem;
using namespace lingwell;
using lingwell::testing::Tree;
using lingwell::testing::tree_of;
using lingwell::testing::without_record;
using lingwell::testing::write_file;

namespace {

constexpr const char* kNoSpace = "No space left on device";

// Two versions of one project and its output; `home_root` holds Documents and the app data.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratch.path() / "work" / "tool";
        write_file(root / "app.py", "print('Hello')\n");
        write_file(root / "pkg" / "ui.py", "title = 'Settings'\n");
        write_file(root / "data" / "big.bin", std::string(256 * 1024, 'a'));
        write_file(root / "data" / "note.txt", "first\n");
        state.root_path = root;
        state.single_file_mode = false;
        state.files.insert_or_assign("app.py", "print('Hello')\n");
        state.files.insert_or_assign("pkg/ui.py", "title = 'Settings'\n");
        state.findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
        state.findings.push_back(StringFinding{2, "pkg/ui.py", "Settings", 1, 8, 1, 18, "_(\"Settings\")"});
        state.languages.insert_or_assign("de", Language{"de", "German", {{"Hello", "Hallo"}}});
    }
    void TearDown() override {
#ifdef LINGWELL_TEST_SEAMS
        platform::set_write_fault_for_testing({});
        output::set_clock_for_testing({});
#endif
    }

    // Points HOME and APPDATA into `home_root`, writes the first version and keeps it.
    void first_version(const fs::path& home_root) {
        home.emplace("HOME", (home_root / "home").string());
        appdata.emplace("APPDATA", (home_root / "appdata").string());
        fs::create_directories(home_root / "home" / "Documents");
        out = output::write_generated_project(state);
        v1 = without_record(tree_of(out));
        write_file(root / "data" / "big.bin", std::string(300 * 1024, 'b'));
        write_file(root / "data" / "note.txt", "second\n");
        second = state;
        second.files.at("app.py") = "print('Hello')\nprint('Bye')\n";
        second.languages.at("de").translations.insert_or_assign("Hello", "Hallo!");
        second.languages.at("de").translations.insert_or_assign("Settings", "Einstellungen");
    }

    void expect_no_temporaries(const fs::path& home_root) {
        for (const auto& e : fs::recursive_directory_iterator(home_root))
            EXPECT_FALSE(platform::is_temporary_name(e.path().filename().string())) << e.path();
    }

    // Apply fails, names the cause and leaves each file old or new; once there is room again the
    // next Apply completes it.
    // Whether the Apply failed (`must_fail`: the seam guarantees it does).
    bool expect_failure_then_repair(const std::function<void()>& make_room, const fs::path& home_root, const Tree& v2,
                                    bool must_fail = true) {
        // The disk was put back to an earlier state: the review cache there is this run's own.
        ProjectState attempt = second;
        attempt.remember_cache_on_disk();
        bool failed = false;
        try {
            output::write_generated_project(attempt);
            if (must_fail) ADD_FAILURE() << "Apply reported success on a full disk";
            EXPECT_EQ(without_record(tree_of(out)), v2);
        } catch (const Error& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find(kNoSpace), std::string::npos) << e.what();
        }
        lingwell::testing::expect_old_or_new(without_record(tree_of(out)), v1, v2);
        for (const auto& e : fs::directory_iterator(attempt.backup_dir()))
            if (e.path().filename().string()[0] != '.') {
                EXPECT_EQ(without_record(tree_of(e.path())), v1) << e.path();
            }
        make_room();
        ++now;
        ProjectState repaired = second;
        repaired.remember_cache_on_disk();
        output::write_generated_project(repaired);
        EXPECT_EQ(without_record(tree_of(out)), v2);
        expect_no_temporaries(home_root);
        return failed;
    }

    lingwell::testing::TempDir scratch;
    std::optional<lingwell::testing::ScopedEnv> home, appdata;
    fs::path root, out;
    ProjectState state, second;
    Tree v1;
    std::time_t now = 1798000000;
};

TEST_F(FullDisk, ApplyFailingAtEachWriteKeepsEveryFileOldOrNew) {
#ifndef LINGWELL_TEST_SEAMS
    GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS";
#else
    output::set_clock_for_testing([this] { return now; });
    const fs::path home_root = scratch.path() / "disk";
    first_version(home_root);
    const fs::path kept = scratch.path() / "kept";
    lingwell::testing::copy_folder(home_root, kept);

    // The writes one Apply makes, and the version it gives.
    int writes = 0;
    platform::set_write_fault_for_testing([&](const fs::path&) { return ++writes, 0; });
    ++now;
    ProjectState reference = second;
    output::write_generated_project(reference);
    const Tree v2 = without_record(tree_of(out));
    ASSERT_GT(writes, 8);

    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("the disk is full at write " + std::to_string(n) + " of " + std::to_string(writes));
        lingwell::testing::copy_folder(kept, home_root);
        int seen = 0;
        platform::set_write_fault_for_testing([&](const fs::path&) { return ++seen == n ? ENOSPC : 0; });
        ++now;
        expect_failure_then_repair([] { platform::set_write_fault_for_testing({}); }, home_root, v2);
        if (HasFailure()) return;
    }
#endif
}

TEST_F(FullDisk, SaveOnAFullDiskKeepsEveryCatalog) {
#ifndef LINGWELL_TEST_SEAMS
    GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS";
#else
    first_version(scratch.path() / "disk");
    const Tree before = tree_of(out);
    int n = 0;
    platform::set_write_fault_for_testing([&](const fs::path&) { return ++n == 2 ? ENOSPC : 0; });
    try {
        catalogs::compile_project_catalogs(second);
        ADD_FAILURE() << "Save reported success on a full disk";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(kNoSpace), std::string::npos) << e.what();
    }
    platform::set_write_fault_for_testing({});
    EXPECT_EQ(tree_of(out).at("locale/de/LC_MESSAGES/messages.mo"), before.at("locale/de/LC_MESSAGES/messages.mo"));
    EXPECT_EQ(lingwell::testing::temporaries(tree_of(out)), std::vector<std::string>{});
#endif
}

// A real file system that fills up: a 4 MB tmpfs holding Documents and the app data, filled
// to leave a little less room each time.
TEST_F(FullDisk, ApplyOnARealFullDisk) {
#ifndef LINGWELL_TEST_SEAMS
    GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS";
#else
    const fs::path disk = scratch.path() / "tmpfs";
    fs::create_directories(disk);
    if (geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here; the write seam covers the same failures";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    output::set_clock_for_testing([this] { return now; });
    const fs::path home_root = disk / "user";
    first_version(home_root);
    const fs::path kept = scratch.path() / "kept";
    lingwell::testing::copy_folder(home_root, kept);
    ++now;
    ProjectState reference = second;
    output::write_generated_project(reference);
    const Tree v2 = without_record(tree_of(out));

    const fs::path filler = disk / "filler";
    int failures = 0;
    for (std::size_t room : {0u, 4u, 64u, 300u, 500u, 800u, 1100u}) {
        SCOPED_TRACE("about " + std::to_string(room) + " KB of room");
        lingwell::testing::copy_folder(kept, home_root);
        // Fill the disk, then give back the room asked for.
        {
            std::error_code ec;
            fs::remove(filler, ec);
            FILE* f = std::fopen(filler.c_str(), "wb");
            ASSERT_TRUE(f);
            std::string block(4096, 'f');
            while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
            }
            std::fclose(f);
            fs::resize_file(filler, fs::file_size(filler) - std::min<std::uintmax_t>(fs::file_size(filler), room * 1024));
        }
        ++now;
        failures += expect_failure_then_repair([&] { fs::remove(filler); }, home_root, v2, false);
        if (HasFailure()) return;
    }
    EXPECT_GE(failures, 4);
#endif
}

}  // namespace
