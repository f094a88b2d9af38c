// Loading a project whose saved review cache cannot be used: the user is told why before any
// question, a copy of the file is kept before anything can replace it, and the cache's
// languages are never dropped without a word.
#include <filesystem>
#include <fstream>

#include "review_fixture.hpp"

#include "model/project_state.hpp"
#include "platform/atomic_file.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* const kCaption = "Saved review cache cannot be read";

// A cache that holds a translated language, damaged by one member that does not fit.
std::string damaged_cache(const fs::path& root, const std::string& finding_member) {
    return "{\n  \"root_path\": \"" + root.string() +
           "\",\n  \"single_file_mode\": false,\n  \"files\": {\"app.py\": \"x\"},\n"
           "  \"findings\": [{\"id\": 1, \"file_path\": \"app.py\", \"text\": \"T\", \"line\": 1, \"col\": 0, "
           "\"end_line\": 1, \"end_col\": 3, \"replacement\": \"r\", " +
           finding_member +
           "}],\n  \"languages\": {\"de\": {\"code\": \"de\", \"name\": \"German\", \"translations\": "
           "{\"T\": \"Übersetzt\"}}}\n}";
}

std::vector<fs::path> damaged_copies(const fs::path& cache) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(cache.parent_path()))
        if (entry.path().filename().string().rfind(cache.filename().string() + ".damaged-", 0) == 0)
            out.push_back(entry.path());
    return out;
}

using damaged_cache_loading = ReviewTest;

TEST_F(damaged_cache_loading, IsReportedFirstCopiedAsideAndItsLanguagesKept) {
    struct Case {
        const char* name;
        std::string member;
        const char* reason;  // part of the reason the box gives
    };
    const Case cases[] = {
        {"a member a newer version writes", "\"reviewed_by\": \"ana\"", "\"reviewed_by\" is not a field"},
        {"a line written as a float", "\"enabled\": true, \"line\": 4.0", "\"line\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectCopy project("plain");
        ProjectState probe;
        probe.root_path = project.root();
        probe.single_file_mode = false;
        const fs::path cache = *probe.project_path();
        const std::string bytes = damaged_cache(project.root(), c.member);
        platform::write_text_atomic(cache, bytes);

        // Cancel: nothing loaded, but the copy is already kept.
        frame->show_load_screen();
        const auto before = frame->state;
        ModalScript cancelled;
        load_folder(project.root(), cancelled, {wxID_CANCEL});
        ASSERT_EQ(cancelled.boxes.size(), 1u) << "no question before the report";
        EXPECT_EQ(cancelled.boxes[0].caption, kCaption);
        EXPECT_EQ(cancelled.boxes[0].style & (wxOK | wxCANCEL | wxICON_WARNING), wxOK | wxCANCEL | wxICON_WARNING);
        EXPECT_TRUE(on_load_screen());
        EXPECT_EQ(frame->state, before);
        std::vector<fs::path> copies = damaged_copies(cache);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(platform::read_file(copies[0]), bytes);
        const std::string& message = cancelled.boxes[0].message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find(copies[0].string()), std::string::npos) << message;
        EXPECT_NE(message.find("languages and translations"), std::string::npos) << message;

        // OK: a scan without the cache, and no cache question (reading it is what failed).
        ModalScript scanned;
        load_folder(project.root(), scanned, {wxID_OK});
        ASSERT_EQ(scanned.captions(), std::vector<std::string>{kCaption});
        ASSERT_TRUE(on_review_screen());
        EXPECT_EQ(frame->state->findings.size(), 9u);
        EXPECT_TRUE(frame->state->languages.empty());

        // A save replaces the cache; the copy keeps the language, once.
        frame->state->save();
        EXPECT_NE(platform::read_file(cache), bytes);
        copies = damaged_copies(cache);
        ASSERT_EQ(copies.size(), 1u) << "the same damaged file is kept once";
        EXPECT_EQ(platform::read_file(copies[0]), bytes);
        EXPECT_NE(platform::read_file(copies[0]).find("Übersetzt"), std::string::npos);
        fs::remove(cache);
        fs::remove(copies[0]);
    }
}

TEST_F(damaged_cache_loading, ACacheOfAnotherFolderIsNeverShown) {
    ProjectCopy mine("plain"), theirs("wrapped");
    ProjectState other;
    other.root_path = theirs.root();
    other.single_file_mode = false;
    other.findings.push_back(StringFinding{1, "main.py", "Their finding", 1, 0, 1, 5, "r"});
    other.languages.insert_or_assign("fr", Language{"fr", "French"});
    // Their cache text under my project's name, as a copied application-data folder could hold.
    ProjectState probe;
    probe.root_path = mine.root();
    probe.single_file_mode = false;
    platform::write_text_atomic(*probe.project_path(), other.cache_text());

    ModalScript script;
    load_folder(mine.root(), script, {wxID_OK});
    ASSERT_EQ(script.captions(), std::vector<std::string>{kCaption});
    EXPECT_NE(script.boxes[0].message.find(theirs.root().string()), std::string::npos) << script.boxes[0].message;
    ASSERT_TRUE(on_review_screen());
    EXPECT_EQ(frame->state->findings.size(), 9u);
    for (const StringFinding& f : frame->state->findings) EXPECT_NE(f.text, "Their finding");
    EXPECT_TRUE(frame->state->languages.empty());
    for (const fs::path& copy : damaged_copies(*probe.project_path())) fs::remove(copy);
    fs::remove(*probe.project_path());
}

}  // namespace
}  // namespace lingwell::ui
