// Save compiles catalogs only into the project's own output folder: a last output folder the
// cache names elsewhere (the project's own source tree among them) is never written to.
#include <filesystem>
#include <map>

#include "model/project_state.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Every file below `dir` but the application-data folder, with its bytes.
std::map<fs::path, std::string> files_outside(const fs::path& dir, const fs::path& app_data) {
    std::map<fs::path, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == app_data) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[it->path()] = read_file(it->path());
    }
    return files;
}

using save_foreign_output = WorkflowTest;

TEST_F(save_foreign_output, WritesNothingOutsideTheOutputFolder) {
    ModalAnswers answers;
    const fs::path project = root / "project";
    write_file(project / "app.py", "print('Hello')\n");
    write_file(project / "locale" / "de" / "LC_MESSAGES" / "messages.po", "msgid \"\"\nmsgstr \"own\\n\"\n");
    ProjectState& state = *frame->state;
    state.root_path = project;
    state.single_file_mode = false;
    state.files.insert_or_assign("app.py", "print('Hello')\n");
    state.findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
    state.languages.insert_or_assign("de", Language{"de", "German", {{"Hello", "Hallo"}}});
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));

    ProjectState namesake;  // a project of the same name elsewhere
    namesake.root_path = root / "elsewhere" / "project";
    namesake.single_file_mode = false;
    std::size_t shown = 0;
    for (const fs::path& foreign : {project, project.parent_path(), root / "elsewhere", namesake.output_dir()}) {
        SCOPED_TRACE(foreign.string());
        state.last_output_dir = foreign;
        const auto before = files_outside(root, root / "appdata");
        press("Save");
        ASSERT_EQ(answers.boxes.size(), ++shown);
        EXPECT_EQ(answers.boxes.back().message,
                  "Project saved. Apply generated output once to create the locale folder before compiling .mo files.");
        EXPECT_EQ(files_outside(root, root / "appdata"), before);
    }

    // The project's own output folder is compiled into.
    state.last_output_dir = state.output_dir();
    press("Save");
    ASSERT_EQ(answers.boxes.size(), ++shown);
    EXPECT_EQ(answers.boxes.back().message, "Project saved and compiled 1 language catalog(s).");
    EXPECT_TRUE(fs::exists(state.output_dir() / "locale" / "de" / "LC_MESSAGES" / "messages.mo"));
    EXPECT_EQ(read_file(project / "locale" / "de" / "LC_MESSAGES" / "messages.po"), "msgid \"\"\nmsgstr \"own\\n\"\n");
}

}  // namespace
}  // namespace lingwell::ui
