// The fingerprints of the catalogs Lingwell wrote: a file edited since is told apart from one
// never stamped, one unchanged, one gone, and the stamps survive a save and a load.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "model/catalog_stamps.hpp"
#include "model/project_state.hpp"
#include "model_test_support.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;

// Follows one catalog file through a chain of writes and checks after each whether CatalogStamps
// reports it as changed since it was recorded. The steps share one file and one stamps object, so
// their order matters: each expectation builds on what the steps before it left behind. The base
// class supplies the scratch folder and points the application data there.
class CatalogStampsTest : public ScratchHome {
protected:
    void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next check reads them.
        std::ofstream(file, std::ios::binary) << text;
    }
};

TEST_F(CatalogStampsTest, TellsEditedFilesApart) {
    ProjectState state;
    state.root_path = dir_ / "project";
    state.single_file_mode = false;
    const fs::path po = dir_ / "out" / "locale" / "de" / "LC_MESSAGES" / "messages.po";
    write(po, "msgid \"Hello\"\nmsgstr \"Hallo\"\n");
    struct Step {
        const char* what;
        std::function<void(CatalogStamps&)> act;
        bool changed;
    };
    // A new file time with the same bytes is no change, so the content decides. Saving and loading
    // must keep the stamp of the recorded text, not renew it from the edited file, hence true
    // after the reload. A missing file is not reported.
    const Step steps[] = {
        {"never stamped", [](CatalogStamps&) {}, false},
        {"stamped as written", [&](CatalogStamps& s) { s.record(po); }, false},
        {"touched with the same bytes",
         [&](CatalogStamps&) { fs::last_write_time(po, fs::last_write_time(po) + std::chrono::seconds(3)); }, false},
        {"edited", [&](CatalogStamps&) { write(po, "msgid \"Hello\"\nmsgstr \"Servus\"\n"); }, true},
        {"saved and loaded again",
         [&](CatalogStamps& s) {
             s.save(state);
             s = CatalogStamps::load(state);
         },
         true},
        {"written again", [&](CatalogStamps& s) { s.record(po); }, false},
        {"edited once more", [&](CatalogStamps&) { write(po, "msgid \"Hello\"\nmsgstr \"Moin\"\n"); }, true},
        {"gone", [&](CatalogStamps&) { fs::remove(po); }, false},
    };
    // Nothing has been saved yet; loading without a stamps file gives an empty set.
    CatalogStamps stamps = CatalogStamps::load(state);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(stamps);
        EXPECT_EQ(stamps.changed_since_written(po), step.changed);
    }
    // Stamps that cannot be read know nothing, and ask nothing.
    write(po, "edited");
    write(CatalogStamps::stamps_path(state), "{ not json");
    EXPECT_FALSE(CatalogStamps::load(state).changed_since_written(po));
    // A state without a root must load too, without an error and without any stamps.
    EXPECT_FALSE(CatalogStamps::load(ProjectState{}).changed_since_written(po));
}

}  // namespace
}  // namespace lingwell
