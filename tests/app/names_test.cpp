// Safe folder names and the two user folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/names.hpp"
#include "text/error.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;

TEST(SafePathComponent, Cases) {
    struct Case {
        std::string value;
        std::string fallback;
        std::string expected;
    };
    const std::string a100(100, 'a');
    // 82 characters: the cut at 80 leaves the underscore last. The expected value keeps it, so the
    // ends are trimmed before the cut and not again after it.
    const std::string ends_in_underscore = std::string(79, 'b') + "_" + "cc";
    // Each run of other characters becomes one underscore, then dots and underscores at the ends
    // go: in "My Project (final)" the space and bracket give one underscore, and the closing one
    // is trimmed. Only ASCII letters survive, so both bytes of é and the space after it also make
    // a single underscore. The fallback is used when nothing is left.
    const Case cases[] = {
        {"My Project (final)", "project", "My_Project_final"},
        {"..hidden", "project", "hidden"},
        {"\xC3\x84rger", "project", "rger"},  // Ärger
        {"***", "project", "project"},
        {"***", "output", "output"},
        {"", "project", "project"},
        {"a/b\\c", "project", "a_b_c"},
        {"keep-this_one.v2", "project", "keep-this_one.v2"},
        {"._._x_._", "project", "x"},
        {"Caf\xC3\xA9 cr\xC3\xA8me", "project", "Caf_cr_me"},
        {a100, "project", std::string(80, 'a')},
        {ends_in_underscore, "project", std::string(79, 'b') + "_"},
        {"***", "../odd fallback", "../odd fallback"},  // the fallback is not made safe
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(safe_path_component(c.value, c.fallback), c.expected);
    }
    EXPECT_EQ(safe_path_component("***"), "project");
}

#ifndef _WIN32
// Runs each case with HOME and APPDATA set as given, in a scratch folder, restoring them after.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lingwell-names-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        // Both variables must be saved before anything changes them, or TearDown would restore the
        // scratch values.
        save("HOME");
        save("APPDATA");
        old_cwd_ = fs::current_path();
        fs::create_directories(dir_ / "home");
        // HOME points into the scratch folder, so folders made by the code under test don't land
        // in the real home.
        setenv("HOME", (dir_ / "home").c_str(), 1);
    }
    void TearDown() override {
        // Leaves the scratch folder before it is removed, because a test may have made it the
        // working folder.
        fs::current_path(old_cwd_);
        for (auto& [name, value] : saved_) {
            // A variable that was unset must be unset again, since an empty APPDATA has a meaning
            // of its own.
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void save(const char* name) {
        const char* v = std::getenv(name);
        // Copies the text at once, because a later setenv may invalidate the pointer from getenv.
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    fs::path dir_, old_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Folders, AppDataDirFollowsAppdataOrHome) {
    unsetenv("APPDATA");
    const fs::path expected = dir_ / "home" / "AppData" / "Roaming" / "Ashgrove Labs" / "Lingwell";
    EXPECT_EQ(app_data_dir(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // The second call finds the folder already there, which must not be an error.
    EXPECT_EQ(app_data_dir(), expected);  // twice is fine

    setenv("APPDATA", (dir_ / "roaming").c_str(), 1);
    EXPECT_EQ(app_data_dir(), dir_ / "roaming" / "Ashgrove Labs" / "Lingwell");

    // Empty: relative to the working folder.
    fs::create_directories(dir_ / "cwd");
    // The empty APPDATA below gives a relative path, so the folder is created wherever the process
    // stands; this keeps it in the scratch folder.
    fs::current_path(dir_ / "cwd");
    // Set but empty is not the same as unset: there is no return to HOME.
    setenv("APPDATA", "", 1);
    EXPECT_EQ(app_data_dir(), fs::path("Ashgrove Labs") / "Lingwell");
    EXPECT_TRUE(fs::is_directory(dir_ / "cwd" / "Ashgrove Labs" / "Lingwell"));
}

TEST_F(Folders, AppDataDirFailsWhenAFileIsInTheWay) {
    setenv("APPDATA", (dir_ / "blocked").c_str(), 1);
    fs::create_directories(dir_ / "blocked");
    // A plain file with the name of the needed parent folder makes creating the folder impossible,
    // whatever rights the user has.
    std::ofstream(dir_ / "blocked" / "Ashgrove Labs") << "x";
    EXPECT_THROW(app_data_dir(), Error);
}

TEST_F(Folders, DocumentsDirFallsBackToHomeAndCreatesNothing) {
    EXPECT_EQ(documents_dir(), dir_ / "home");
    EXPECT_FALSE(fs::exists(dir_ / "home" / "Documents"));
    // Created between two calls, so the second result also shows that the first answer isn't
    // remembered.
    fs::create_directories(dir_ / "home" / "Documents");
    EXPECT_EQ(documents_dir(), dir_ / "home" / "Documents");
}
#endif  // !_WIN32 (tests/platform/windows_platform_test.cpp covers the folders on Windows)

}  // namespace
}  // namespace lingwell
