// The platform's atomic write: a failure (a full disk) leaves the old file and names the real
// cause, a hard-linked snapshot keeps its content, a link is replaced or followed as asked, the
// file keeps its permissions, and what a dead writer left is removed by the next write while a
// live writer's temporary file stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.hpp"
#include "text/error.hpp"

namespace fs = std::filesystem;
using namespace lingwell::platform;

namespace {

// Gives each test a fresh folder of its own, so a test can compare names() with an exact list: a
// temporary file left behind by a write shows up as an extra entry.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lingwell-atomic-XXXXXX").string();
        // mkdtemp fills in the trailing X characters in place, which is why it gets the string's
        // own buffer. A failed assertion here skips the test body, while TearDown still runs.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir = tmpl;
    }
    void TearDown() override {
#ifdef LINGWELL_TEST_SEAMS
        // The hook is set through a free function and outlives the fixture object. The one set by
        // the full-disk test also captures a loop variable by reference, so it has to be gone
        // before the next test writes anything.
        set_write_fault_for_testing({});
#endif
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // with expected text instead of throwing.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Writes in place, without the code under test. The unnamed stream is closed at the end of the
    // statement, so the text is on disk before the next line runs.
    static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // Lists only the top level, a subfolder counting as one name. Directory order is unspecified,
    // hence the sort before comparing with literal lists.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir;
};

TEST_F(AtomicFile, AFullDiskLeavesTheOldFileAndSaysSo) {
#ifndef LINGWELL_TEST_SEAMS
    GTEST_SKIP() << "needs LINGWELL_TEST_SEAMS";
#else
    const fs::path file = dir / "messages.po";
    put(file, "old catalog\n");
    struct Case {
        int error;
        const char* text;
    };
    for (const Case& c : {Case{ENOSPC, "No space left on device"}, Case{EDQUOT, "Disk quota exceeded"},
                          Case{EIO, "Input/output error"}}) {
        SCOPED_TRACE(c.text);
        // The hook ignores the path it is given, so the error applies to whichever file is being
        // written.
        set_write_fault_for_testing([&](const fs::path&) { return c.error; });
        // The two entry points report the same fault differently: this one returns an error code,
        // while write_text_atomic throws an Error whose message names the target file.
        EXPECT_EQ(replace_file(file, std::string(100000, 'x')).value(), c.error);
        try {
            write_text_atomic(file, "new catalog\n");
            ADD_FAILURE() << "no failure";
        } catch (const lingwell::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Could not write " + file.string() + ": " + c.text);
        }
        EXPECT_EQ(slurp(file), "old catalog\n");
        EXPECT_EQ(names(), std::vector<std::string>{"messages.po"});  // no temporary file left
    }
#endif
}

// Both names share one inode, so an in-place write would change the snapshot too. The link count
// falling from 2 to 1 shows that app.py became a new file.
TEST_F(AtomicFile, AHardLinkedSnapshotKeepsItsContent) {
    const fs::path file = dir / "app.py";
    put(file, "version 1\n");
    fs::create_directory(dir / "snapshot");
    fs::create_hard_link(file, dir / "snapshot" / "app.py");
    write_text_atomic(file, "version 2\n");
    EXPECT_EQ(slurp(file), "version 2\n");
    EXPECT_EQ(slurp(dir / "snapshot" / "app.py"), "version 1\n");
    EXPECT_EQ(fs::hard_link_count(file), 1u);
}

TEST_F(AtomicFile, AFinalLinkIsReplacedOrFollowedAsAsked) {
    put(dir / "target.po", "target\n");
    // A relative link target resolves against the link's own folder, not the working directory.
    fs::create_symlink("target.po", dir / "link.po");
    write_file_atomic(dir / "link.po", "through\n", FinalLink::follow);
    EXPECT_TRUE(fs::is_symlink(dir / "link.po"));
    EXPECT_EQ(slurp(dir / "target.po"), "through\n");

    // Without the third argument the link itself is replaced. The target must still hold "through"
    // from the step before, so the order of the two writes matters.
    write_file_atomic(dir / "link.po", "replaced\n");
    EXPECT_FALSE(fs::is_symlink(dir / "link.po"));
    EXPECT_EQ(slurp(dir / "link.po"), "replaced\n");
    EXPECT_EQ(slurp(dir / "target.po"), "through\n");
}

TEST_F(AtomicFile, TheNewFileKeepsThePermissionsOfTheOld) {
    const fs::path file = dir / "settings.json";
    put(file, "{}");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    write_text_atomic(file, "{\"model\": \"x\"}");
    // The mask limits the comparison to the read, write and execute bits.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFile, WhatADeadWriterLeftGoesAndALiveWritersFileStays) {
    const fs::path file = dir / "cache.json";
    put(file, "old");
    // A writer killed midway leaves its temporary file, unlocked once the process is gone.
    put(dir / "cache.json.tmp-0123456789", "half");
    put(dir / "cache.json.tmp-abcdefghij", "half");
    // Another instance writing right now holds the lock on its file.
    put(dir / "cache.json.tmp-livewriter", "being written");
    // An flock belongs to the open file description, so a second open within this same process
    // conflicts with it just as another process would. The descriptor stays open until the write
    // is over, since closing it drops the lock.
    const int live = ::open((dir / "cache.json.tmp-livewriter").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    // Names that only look alike are no temporary files of this target.
    put(dir / "other.json.tmp-0123456789", "another target's");
    // The suffix has five characters where the removed names have ten. "livewriter" does have ten,
    // so only its lock keeps that file.
    put(dir / "cache.json.tmp-short", "not a temporary name");

    write_text_atomic(file, "new");
    ::close(live);
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"cache.json", "cache.json.tmp-livewriter", "cache.json.tmp-short",
                                                 "other.json.tmp-0123456789"}));
}

TEST_F(AtomicFile, TemporaryNames) {
    struct Case {
        const char* name;
        bool temporary;
        const char* base;
    };
    // The accepted names end in ".tmp-" plus ten digits or lower-case letters, after a non-empty
    // base. The others each break one point: nine characters, capitals, no base, or something
    // after the suffix.
    for (const Case& c : {Case{"a.po.tmp-0123456789", true, "a.po"}, Case{"a.po.tmp-012345678", false, ""},
                          Case{"a.po.tmp-ABCDEFGHIJ", false, ""}, Case{".tmp-0123456789", false, ""},
                          Case{"x.tmp-0123456789.bak", false, ""}, Case{".output-1Z.tmp-zzzzzzzzzz", true, ".output-1Z"}}) {
        SCOPED_TRACE(c.name);
        std::string base;
        EXPECT_EQ(is_temporary_name(c.name, &base), c.temporary);
        if (c.temporary) {
            EXPECT_EQ(base, c.base);
        }
    }
}

TEST_F(AtomicFile, RenamesThatNeverClobber) {
    put(dir / "a", "a");
    put(dir / "b", "b");
    // Comparing two error codes checks the category as well as the value, so the result has to be
    // in the generic category.
    EXPECT_EQ(rename_no_replace(dir / "a", dir / "b"), std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(slurp(dir / "b"), "b");
    fs::create_directory(dir / "empty");
    fs::create_directory(dir / "full");
    // POSIX rename lets a folder replace an empty one, so a plain rename would succeed here.
    // Despite its name, "full" is empty as well.
    EXPECT_TRUE(rename_no_replace(dir / "full", dir / "empty"));  // an empty folder is not replaced
    EXPECT_TRUE(fs::exists(dir / "full"));
    EXPECT_FALSE(rename_no_replace(dir / "full", dir / "moved"));
    EXPECT_TRUE(fs::exists(dir / "moved"));
    // Swapping two folders in one step, where the file system can.
    put(dir / "moved" / "inside", "1");
    // A false result means the swap took place; where it fails, the checks inside are skipped and
    // the test still passes.
    if (!exchange_paths(dir / "moved", dir / "empty")) {
        EXPECT_TRUE(fs::exists(dir / "empty" / "inside"));
        EXPECT_TRUE(fs::is_empty(dir / "moved"));
    }
}

TEST_F(AtomicFile, ADamagedFileIsCopiedAsideOncePerContent) {
    const fs::path file = dir / "settings.json";
    put(file, "{broken");
    const fs::path copy = keep_damaged_copy(file, "{broken");
    EXPECT_EQ(copy.filename().string().rfind("settings.json.damaged-", 0), 0u);
    EXPECT_EQ(slurp(copy), "{broken");
    EXPECT_EQ(keep_damaged_copy(file, "{broken"), copy);
    put(file, "{broken again");
    EXPECT_NE(keep_damaged_copy(file, "{broken again"), copy);
    // The original plus one copy for each of the two contents; a second copy of the first content
    // would make four.
    EXPECT_EQ(names().size(), 3u);
}

}  // namespace
