// Start-up around the event loop: --lang in both forms installs the catalog before the app runs,
// the run ends with 0, and a damaged catalog or a failure in the app ends with 1 and its text on
// standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/i18n.hpp"
#include "app/startup.hpp"
#include "support/posix.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;

// Drives run_startup with a made-up command line against a catalog tree that lives for one test
// only. SetUp compiles the German catalog from the source tree into a new temporary folder, start
// hands that folder and the arguments on, and the app callback records what it saw. TearDown
// resets the translation, so that an installed catalog does not reach the next test in the
// process, and removes the folder. Without msgfmt every test here is skipped.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lingwell-startup-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs a writable buffer.
        dir_ = mkdtemp(tmpl.data());
        if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU msgfmt is not installed";
        const fs::path po = fs::path(LINGWELL_SOURCE_DIR) / "locale" / "de.po";
        fs::create_directories(dir_ / "de" / "LC_MESSAGES");
        const std::string cmd = "msgfmt -o '" + (dir_ / "de" / "LC_MESSAGES" / "messages.mo").string() + "' '" +
                                po.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void TearDown() override {
        reset_translation();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int start(std::vector<std::string> args, const std::function<void()>& app) {
        // The program name takes argv[0]. Inserting it may move the strings, so their pointers are
        // taken only afterwards; argc leaves out the closing null.
        args.insert(args.begin(), "lingwell");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return run_startup(static_cast<int>(args.size()), argv.data(), dir_, app);
    }
    fs::path dir_;
};

TEST_F(Startup, LangArgumentInBothFormsTranslatesBeforeTheAppRuns) {
    for (const auto& args : {std::vector<std::string>{"--lang=de"}, std::vector<std::string>{"--lang", "de"}}) {
        SCOPED_TRACE(args.front());
        std::string seen;
        EXPECT_EQ(start(args, [&] { seen = _("Load Python file"); }), 0);
        EXPECT_EQ(seen, "Python-Datei laden");
    }
}

TEST_F(Startup, LanguageWithoutCatalogRunsUntranslated) {
    std::string seen;
    EXPECT_EQ(start({"--lang=xx"}, [&] { seen = _("Load Python file"); }), 0);
    EXPECT_EQ(seen, "Load Python file");
}

TEST_F(Startup, DamagedCatalogEndsWithStatusOneBeforeTheApp) {
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // start runs.
    std::ofstream(dir_ / "de" / "LC_MESSAGES" / "messages.mo", std::ios::binary | std::ios::trunc) << "garbage";
    bool ran = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(start({"--lang=de"}, [&] { ran = true; }), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ran);
    EXPECT_NE(err.find("messages.mo"), std::string::npos) << err;
}

TEST_F(Startup, FailureInTheAppEndsWithStatusOneAndItsText) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(start({}, [] { throw std::runtime_error("the toolkit could not start"); }), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the toolkit could not start"), std::string::npos) << err;
}

}  // namespace
}  // namespace lingwell
