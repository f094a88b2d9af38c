// The load screen and the tool's own folders: a folder inside Lingwell's generated output is
// refused with its reason before anything is read, and a project whose last Apply did not
// finish says so before it loads.
#include "review_fixture.hpp"

#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

using review_loading_owned = ReviewTest;

fs::path applied_output(const fs::path& root) {
    ProjectState state;
    state.root_path = root;
    state.single_file_mode = false;
    return output::write_generated_project(state);
}

TEST_F(review_loading_owned, AFolderInsideTheGeneratedOutputIsRefusedWithItsReason) {
    ProjectCopy project("plain");
    const fs::path out = applied_output(project.root());
    const auto before = frame->state;
    for (const fs::path& inside : {out, out / "pkg"}) {
        SCOPED_TRACE(inside.string());
        ModalScript script;
        load_folder(inside, script);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].caption, "Load failed");
        EXPECT_NE(script.boxes[0].message.find("lies inside Lingwell's output folder"), std::string::npos)
            << script.boxes[0].message;
        EXPECT_TRUE(on_load_screen());
        EXPECT_EQ(frame->state, before);
    }
}

TEST_F(review_loading_owned, AnApplyThatDidNotFinishIsToldBeforeTheLoad) {
    ProjectCopy project("plain");
    const fs::path out = applied_output(project.root());
    auto manifest = output::read_manifest(out);
    ASSERT_TRUE(manifest);
    manifest->complete = false;
    output::write_manifest(out, *manifest);

    ModalScript script;
    load_folder(project.root(), script, {wxID_OK, wxID_NO});  // the notice, then "use the saved cache"
    ASSERT_GE(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[0].caption, "Apply did not finish");
    EXPECT_NE(script.boxes[0].message.find(out.string()), std::string::npos) << script.boxes[0].message;
    EXPECT_EQ(script.boxes[1].caption, "Saved review cache found");
    EXPECT_TRUE(on_review_screen());
}

}  // namespace
}  // namespace lingwell::ui
